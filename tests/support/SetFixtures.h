// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building join requests the way the join page does: from a listing of the
// selected piece's folder and the set's kind.
#include "JoinPieces.h"
#include "PieceListing.h"
#include "SetKind.h"

#include <string>

namespace kestrix::testing {

inline JoinRequest requestFromListing(const std::string& selectedPiece, const std::string& outputFolder,
                                      const std::string& outputName, CopyMode mode = CopyMode::Auto)
{
    const PieceListing listing = listPieceSet(selectedPiece);
    JoinRequest request = joinRequestFor(listing, recogniseKind(listing, selectedPiece), outputFolder, outputName);
    request.mode = mode;
    return request;
}

} // namespace kestrix::testing
