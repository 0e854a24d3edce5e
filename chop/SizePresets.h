#pragma once
// Piece sizes people often want, and the piece size that cuts a file into a
// chosen number of pieces. No Qt.
#include "PieceNaming.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrix {

struct SizePreset {
    std::string_view caption;
    std::int64_t bytes;
};

// In the order the menu offers them, smallest first.
std::span<const SizePreset> sizePresets();

// The largest piece size the size field takes: a signed 32-bit number.
inline constexpr std::int64_t kLargestPieceSize = 2'147'483'647;

// The piece size a chop starts with when none is chosen: a floppy's worth.
inline constexpr std::int64_t kStartPieceSize = 1'400'000;

struct SizeForPieces {
    enum class Outcome {
        Found,       // size gives exactly the pieces asked for
        NoPieces,    // an empty source makes no pieces at all
        TooFew,      // fewer than one piece was asked for
        TooMany,     // more than `pieces` pieces, the most any size gives
        TooLarge,    // even the largest size makes more pieces than asked
        NoExactSize, // no size gives that number: `size` makes `pieces`
                     // (fewer) and `size` - 1 makes `piecesBelow` (more)
    };
    Outcome outcome = Outcome::Found;
    std::int64_t size = 0;
    std::int64_t pieces = 0;
    std::int64_t piecesBelow = 0;
};

// The smallest piece size from 1 (for a name-imbedded set, from one byte
// more than its header) to kLargestPieceSize for which a chop of
// `sourceSize` bytes writes `wanted` pieces, as PiecesNeeded counts them.
SizeForPieces smallestSizeFor(std::int64_t sourceSize, std::int64_t wanted, PieceKind kind,
                              std::int64_t headerLength);

// Why no size cuts the file `name` of `sourceSize` bytes into `wanted`
// pieces, for a message; empty when `found` is Found.
std::string sizeForPiecesRefusal(const SizeForPieces& found, const std::string& name, std::int64_t sourceSize,
                                 std::int64_t wanted);

// "1 byte", "1,400,000 bytes".
std::string bytesText(std::int64_t bytes);

} // namespace kestrix
