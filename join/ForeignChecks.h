// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where another tool's check file of a set lies: which files beside the
// pieces are tried, in what order, as the set's check (SetCheck.h).
#include "ForeignNaming.h"
#include "SetCheck.h"

#include <string>
#include <string_view>

namespace kestrix {

// The set's check file in `folder`: of the check files there (by name,
// CheckFiles.h), those named for the set first (NAME.sfv, NAME.md5 beside
// NAME.001; PREFIX.sfv beside PREFIXaa), then the others by name; the first
// readable one that names pieces of the set, or else the first that names
// the joined file `joinedName` (searchSetCheck).
CheckSearch searchForeignCheck(const std::string& folder, const ForeignNaming& naming, std::string_view joinedName);

// The place of a piece of the naming's set, as a SetCheck counts it.
PieceCounter pieceCounterFor(const ForeignNaming& naming);

} // namespace kestrix
