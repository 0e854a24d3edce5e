#pragma once
// Building join requests the way the join page does: from a listing of the
// selected piece's folder and the first piece's name header.
#include "Files.h"
#include "JoinPieces.h"
#include "NameHeader.h"
#include "PieceListing.h"

#include <string>

namespace kestrix::testing {

inline JoinRequest requestFromListing(const std::string& selectedPiece, const std::string& outputFolder,
                                      const std::string& outputName, CopyMode mode = CopyMode::Auto)
{
    const PieceListing listing = ListPieceSet(selectedPiece);
    JoinRequest request;
    request.piecesFolder = listing.pattern.folder;
    request.rows = listing.entries;
    request.prefixName = listing.pattern.prefixName;
    request.extension = listing.pattern.extension;
    request.chunkSize = listing.entries.empty() ? 0 : listing.entries.front().size;
    if (IsNameImbeddedExtension(listing.pattern.extension) && !listing.entries.empty()) {
        const NameHeader header =
            ReadNameHeader(JoinPath(listing.pattern.folder, listing.entries.front().name));
        if (header.found) {
            request.kind = PieceKind::NameImbedded;
            request.headerLength = header.length;
        }
    }
    request.outputFolder = outputFolder;
    request.outputName = outputName;
    request.mode = mode;
    return request;
}

} // namespace kestrix::testing
