// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageText.h"

namespace kestrix {

std::string shownName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x20 up pass through unchanged, except DEL. That includes the bytes of
        // multi-byte UTF-8 characters, so only ASCII control bytes are escaped.
        if (byte >= 0x20 && byte != 0x7f) {
            text += c;
            continue;
        }
        // Every escape starts with a backslash. A byte with no short form becomes "x" plus two
        // lowercase hex digits.
        text += '\\';
        if (c == '\n')
            text += 'n';
        else if (c == '\r')
            text += 'r';
        else if (c == '\t')
            text += 't';
        else
            text += {'x', kHex[byte >> 4], kHex[byte & 0xf]};
    }
    return text;
}

std::string quotedName(std::string_view name)
{
    return '"' + shownName(name) + '"';
}

std::string namesOnLines(const std::vector<std::string>& names)
{
    std::string text;
    // Each name brings its own leading "\r", so no names give an empty text.
    for (const std::string& name : names)
        text += "\r" + quotedName(name);
    return text;
}

} // namespace kestrix
