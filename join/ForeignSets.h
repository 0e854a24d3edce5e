// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recognising a set made by another tool from one selected piece and the
// names in its folder, and listing it.
//
// A last extension of three or more digits makes numbered volumes, one
// piece on its own included. split's names are ambiguous (any file name
// ends in some letters), so they are taken only when the piece after the
// selected one, or for a later piece the one before it, lies beside it.
// Where a name fits several namings (is xaa prefix "x" with two letters,
// or "xa" with one?), the one that starts with a piece that is there and
// takes in the most pieces wins; ties go to numbered volumes, then to a
// prefix that ends in a separator, split's default prefix "x", and split's
// default suffix length.
#include "ForeignNaming.h"
#include "PieceListing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The naming the selected name has among `folderNames` (which hold it).
std::optional<ForeignNaming> recogniseNaming(std::string_view selectedName,
                                             const std::vector<std::string>& folderNames);

struct ForeignSet {
    ForeignNaming naming;
    // The pieces by counter, then the strays (names of the pieces' shape
    // that are none of them, and folders named like a piece) by name.
    PieceListing listing;
};

// The set of the piece at `selectedPath`, its folder holding `folderNames`;
// nothing when it is no piece of another tool's set.
std::optional<ForeignSet> recogniseForeignSet(const std::string& selectedPath,
                                              const std::vector<std::string>& folderNames);

// The listing of a naming's set in `folder`.
PieceListing listForeignSet(const std::string& folder, const ForeignNaming& naming,
                            const std::vector<std::string>& folderNames);

} // namespace kestrix
