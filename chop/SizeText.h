// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A piece size typed on the command line, read as split -b reads it, and
// with Kestrix's commas between the digits ("1,400,000", "1,000K"):
//
//   digits                a number of bytes
//   digits b              times 512
//   digits K  k  KiB kiB  times 1,024       KB kB KD kD  times 1,000
//   digits M  m  MiB miB  times 1,024^2     MB mB        times 1,000^2
//   digits G  GiB         times 1,024^3     GB           times 1,000^3
//   and T, P, E (1,024^4 to ^6), Z, Y (always too large), each with iB, B or D
//
// Blanks and one "+" may stand before the digits, and a unit alone is one
// of it ("M" is 1,048,576), as split reads them. A size
// beyond what a piece can be (kLargestPieceSize) is TooLarge, never a
// number wrapped around. No Qt.
#include <cstdint>
#include <string_view>

namespace kestrix {

struct SizeReading {
    enum class Outcome {
        Bytes, // `bytes` holds the size; 0 and less are left to the chop's check
        NotASize, // no size of this spelling
        TooLarge, // a size, but more than kLargestPieceSize
    };
    Outcome outcome = Outcome::NotASize;
    std::int64_t bytes = 0;
};

SizeReading readSizeText(std::string_view text);

} // namespace kestrix
