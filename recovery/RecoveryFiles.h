#pragma once
// The names of PAR2 files: BASE.par2 is a set's index, BASE.volN+M.par2 (or
// BASE.volN-M.par2, as some tools write) its volumes; ".par2" and "vol" in
// any case.
#include <optional>
#include <string>
#include <string_view>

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

} // namespace kestrix
