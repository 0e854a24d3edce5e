#pragma once
// What a join of a newly chopped set makes of older pieces of its name that
// an earlier, longer chop left beside it.
#include "PieceNaming.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrix {

enum class OlderPiecesInJoin {
    Refused, // the set's checksum file does not list them
    TakenIn, // the end rules read on into them: the joined file is wrong
    LeftOut, // listed with the set, but the join stops before them
};

// `firstPiece` is the path of the new set's first piece, `pieceCount` how
// many the chop wrote.
OlderPiecesInJoin olderPiecesInJoin(const std::string& firstPiece, PieceKind kind, std::int64_t headerLength,
                                    bool withChecksumFile, std::size_t pieceCount);

} // namespace kestrix
