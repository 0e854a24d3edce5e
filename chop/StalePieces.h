// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pieces an earlier, longer chop left behind: a new set of n pieces replaces
// base-001 ... base-n, and base-(n+1) ... of the old set stay beside it, where
// a join would take them for part of the new set.
#include "PieceNaming.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrix {

struct ExistingPiece {
    std::int64_t counter = 0;
    std::string name;
    bool isFolder = false; // an entry of a piece's name that is no file
};

// The entries of `folder` named exactly as a chop names the pieces of
// `base` and `kind` (DATA-004.CH1 is another file on a case-sensitive disk),
// in counter order. Throws FileError when the folder cannot be read.
std::vector<ExistingPiece> existingPieces(const std::string& folder, const std::string& base, PieceKind kind);

// Removes the staging files a killed run of the set of `base` and `kind`
// left in `folder` (none that a live run holds, none named in `keep`):
// those whose shown real name `belongs` accepts, and shortened ones that
// stand for `checksumName` or for a piece. A shortened name shows no
// counter, so pieces are tried up to `reach`, and one further for each
// staging file there: a killed run may have staged that far past any
// published piece. A missing folder has nothing to clean.
void removeStaleStagingOfSet(const std::string& folder, const std::string& base, PieceKind kind,
                             const std::string& checksumName, std::int64_t reach,
                             const std::function<bool(const std::string&)>& belongs,
                             const std::vector<std::string>& keep = {});

// Settles what a killed run of that set left midway through its publication
// in `folder` (see settleStalePublications), for the same names as
// removeStaleStagingOfSet.
void settleStalePublicationsOfSet(const std::string& folder, const std::string& base, PieceKind kind,
                                  const std::string& checksumName, std::int64_t reach,
                                  const std::function<bool(const std::string&)>& belongs);

} // namespace kestrix
