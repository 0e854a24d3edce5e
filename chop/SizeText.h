#pragma once
// A piece size typed as split takes it: a whole number of bytes, digits
// optionally grouped by commas ("1,400,000"), or a whole number with a unit:
//
//   K, KiB   1,024            KB   1,000
//   M, MiB   1,048,576        MB   1,000,000
//   G, GiB   1,073,741,824    GB   1,000,000,000
//
// Units are written as shown; before one stand only digits (and commas):
// no sign, no blank.
#include <cstdint>
#include <string_view>

namespace kestrix {

// The bytes `text` stands for. Throws ConvertError naming the text when it
// is no such size, or when a plain number does not fit in 32 bits (as the
// size field's conversion does); Refusal when a number with a unit comes to
// more than a piece can hold (kLargestPieceSize). Sizes of 0 and less are
// returned: the chop's own check refuses them with its message.
std::int64_t parseSizeText(std::string_view text);

} // namespace kestrix
