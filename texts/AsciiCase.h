// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Case folding of ASCII letters only: names and check-file keys compare so
// whatever the locale, and bytes of other names stay as they are.
#include <algorithm>
#include <string>
#include <string_view>

namespace kestrix {

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline std::string asciiLowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

} // namespace kestrix
