// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number texts: sizes are shown grouped by commas, counts as plain digits,
// whatever the system's locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

// Inserts "," before every third character from the right, never at the
// front; texts shorter than four characters come back unchanged.
std::string AddCommas(std::string_view text);
// The decimal text of a size, grouped.
std::string AddCommas(std::int64_t value);

// Deletes every ",".
std::string RemoveCommas(std::string_view text);

// The counter text of a piece: at least three digits (007, 042, 100, 1000).
std::string PadNum3(std::int64_t counter);

// A signed decimal integer text: optional leading blanks, an optional "+"
// or "-", then one or more digits and nothing else. Anything else, or a
// value out of range, throws ConvertError naming the text.
std::int32_t strToInt(std::string_view text);
std::int64_t strToInt64(std::string_view text);

} // namespace kestrix
