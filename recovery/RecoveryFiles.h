// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names of PAR2 files: BASE.par2 is a set's index, BASE.volN+M.par2 (or
// BASE.volN-M.par2, as some tools write) its volumes; ".par2" and "vol" in
// any case. And the recovery files already in a folder, before a chop
// writes new ones there.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct Par2Name {
    std::string base;
    bool index = false; // BASE.par2 rather than a volume
};

// Nothing when `name` is no PAR2 file name.
std::optional<Par2Name> par2NameOf(std::string_view name);

// The folder as an absolute path, so that no name handed to par2 can start
// with "-" and par2's idea of the current folder does not matter.
std::string absoluteFolder(const std::string& folder);

// The recovery files of `base` already in `folder` (BASE.par2 and
// BASE.volN+M.par2): those whose data covers a file `isPiece` accepts (an
// earlier chop's, which no longer describe the pieces once they are
// replaced) and the others (someone else's, or unreadable). The files of
// any other PAR2 set there covering such a file count as this set's too.
struct ExistingRecoveryFiles {
    std::vector<std::string> ofThisSet; // paths
    std::vector<std::string> foreign; // paths
};
ExistingRecoveryFiles existingRecoveryFiles(const std::string& folder, const std::string& base,
                                            const std::function<bool(const std::string&)>& isPiece);

} // namespace kestrix
