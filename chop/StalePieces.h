// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pieces an earlier, longer chop left behind: a new set of n pieces replaces
// base-001 ... base-n, and base-(n+1) ... of the old set stay beside it, where
// a join would take them for part of the new set.
#include "PieceNaming.h"

#include <cstdint>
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

// The numbered pieces of `base` and `kind`'s extension in `folder` with
// counters above `lastCounter`, in counter order (folders of such names are
// not pieces and are left out). Throws FileError when the folder cannot be read.
std::vector<std::string> stalePiecesAfter(const std::string& folder, const std::string& base, PieceKind kind,
                                          std::int64_t lastCounter);

// Deletes the named files of `folder` (names as stalePiecesAfter gives
// them); one already gone is no error. Stops at the first failure with its
// FileError. A name that is not a plain file name is refused (Refusal) before
// anything is deleted.
void removePieces(const std::string& folder, const std::vector<std::string>& names);

} // namespace kestrix
