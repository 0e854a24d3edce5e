/*
 * Decides what a join of a newly chopped set makes of older pieces beside it: a checksum file
 * refuses them; otherwise it plans a join of the set's listing, without a checksum search, and
 * compares the rows read with the chop's count.
 */
#include "OlderPieces.h"

#include "JoinPieces.h"
#include "PieceListing.h"
#include "SetKind.h"

namespace kestrix {

OlderPiecesInJoin olderPiecesInJoin(const std::string& firstPiece, PieceKind kind, std::int64_t headerLength,
                                    bool withChecksumFile, std::size_t pieceCount)
{
    if (withChecksumFile)
        return OlderPiecesInJoin::Refused;
    // The join's own end rules on the listing the join page would make.
    const PieceListing listing = ListPieceSet(firstPiece);
    SetKind setKind;
    setKind.kind = kind;
    setKind.headerLength = headerLength;
    JoinRequest join = joinRequestFor(listing, setKind, listing.pattern.folder, std::string());
    join.findChecksums = false;
    // Reading more rows than the chop wrote means the join runs on into older pieces.
    return planJoin(join).rowsToRead > pieceCount ? OlderPiecesInJoin::TakenIn : OlderPiecesInJoin::LeftOut;
}

} // namespace kestrix
