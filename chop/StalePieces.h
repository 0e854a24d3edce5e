#pragma once
// Pieces an earlier, longer chop left behind: a new set of n pieces replaces
// base-001 ... base-n, and base-(n+1) ... of the old set stay beside it, where
// a join would take them for part of the new set.
#include "PieceNaming.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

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
