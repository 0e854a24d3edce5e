// SPDX-License-Identifier: GPL-3.0-or-later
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
    std::string_view name; // on the command line (-s fat32); empty when none
};

// Every preset, smallest first, as the window's size menu offers them and
// the command line names them.
std::span<const SizePreset> allSizePresets();

// The preset of this command-line name, or nullptr.
const SizePreset* presetNamed(std::string_view name);

// The largest piece a chop can write: a file's size is a signed 64-bit
// number (off_t). The file system may hold less, which it says.
inline constexpr std::int64_t kLargestPieceSize = 9'223'372'036'854'775'807;

// The largest size the window's size field takes: a signed 32-bit number.
inline constexpr std::int64_t kLargestFieldSize = 2'147'483'647;

// The largest file FAT32 (and so most USB sticks and memory cards) holds.
inline constexpr std::int64_t kLargestFat32File = 4'294'967'295;

// The piece size a chop starts with when none is chosen: a floppy's worth.
inline constexpr std::int64_t kStartPieceSize = 1'400'000;

struct SizeForPieces {
    enum class Outcome {
        Found, // size gives exactly the pieces asked for
        NoPieces, // an empty source makes no pieces at all
        TooFew, // fewer than one piece was asked for
        TooMany, // more than `pieces` pieces, the most any size gives
        TooLarge, // even the largest size makes more pieces than asked
        NoExactSize, // no size gives that number: `size` makes `pieces`
                     // (fewer) and `size` - 1 makes `piecesBelow` (more)
    };
    Outcome outcome = Outcome::Found;
    std::int64_t size = 0;
    std::int64_t pieces = 0;
    std::int64_t piecesBelow = 0;
    std::int64_t largest = 0; // the largest size searched
};

// The smallest piece size from 1 (for a name-imbedded set, from one byte
// more than its header) to `largest` for which a chop of `sourceSize` bytes
// writes `wanted` pieces, as piecesNeeded counts them.
SizeForPieces smallestSizeFor(std::int64_t sourceSize, std::int64_t wanted, PieceKind kind, std::int64_t headerLength,
                              std::int64_t largest = kLargestFieldSize);

// Why no size cuts the file `name` of `sourceSize` bytes into `wanted`
// pieces, for a message; empty when `found` is Found.
std::string sizeForPiecesRefusal(const SizeForPieces& found, const std::string& name, std::int64_t sourceSize,
                                 std::int64_t wanted);

// "1 byte", "1,400,000 bytes".
std::string bytesText(std::int64_t bytes);

} // namespace kestrix
