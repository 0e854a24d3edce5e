// SPDX-License-Identifier: GPL-3.0-or-later
#include "NameHeader.h"

#include "Errors.h"
#include "Files.h"

#include <array>

namespace kestrix {

std::string makeNameHeader(std::string_view namePart)
{
    std::string header(namePart);
    header += "$$$";
    return header;
}

NameHeader scanNameHeader(std::string_view firstBytes)
{
    const std::size_t limit = std::min(firstBytes.size(), kNameHeaderLimit);
    int dollars = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        if (firstBytes[i] == '$' && ++dollars == 3)
            return NameHeader{true, std::int64_t(i + 1), std::string(firstBytes.substr(0, i - 2))};
    }
    return NameHeader{};
}

NameHeader readNameHeader(const std::string& path)
{
    InputFile piece(path);
    std::array<char, kNameHeaderLimit> bytes{};
    const std::size_t got = piece.read(bytes.data(), bytes.size());
    piece.close();
    if (got == 0)
        throwReadBeyondEnd(path);
    return scanNameHeader(std::string_view(bytes.data(), got));
}

bool canImbedName(std::string_view namePart)
{
    return namePart.find('$') == std::string_view::npos;
}

namespace {

// Characters that draw nothing or turn the text around, so a name that
// holds one does not read as what it is ("exe.txt" shown for "txt.exe"):
// the C1 controls, the soft hyphen, the Arabic letter mark, the zero-width
// and directional marks, embeddings, overrides and isolates, invisible
// operators and the byte order mark.
bool isHiddenOrTurning(std::uint32_t code)
{
    return (code >= 0x80 && code <= 0x9f) || code == 0xad || code == 0x61c || (code >= 0x200b && code <= 0x200f) ||
           (code >= 0x202a && code <= 0x202e) || (code >= 0x2060 && code <= 0x2064) ||
           (code >= 0x2066 && code <= 0x206f) || code == 0xfeff;
}

// The code point of the UTF-8 sequence at `i`, moving `i` past it; bytes
// that are no sequence count as themselves.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    const auto c = static_cast<unsigned char>(text[i++]);
    const std::size_t extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    if (extra == 0 || i + extra > text.size())
        return c;
    std::uint32_t code = c & (0x3f >> extra);
    for (std::size_t k = 0; k < extra; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3f);
    return code;
}

// The longest name most Linux file systems take (NAME_MAX).
constexpr std::size_t kLongestFileName = 255;

} // namespace

bool isSafeFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestFileName)
        return false;
    // Blanks at either end are invisible in a field and lost in a shell.
    if (name.front() == ' ' || name.back() == ' ' || name.front() == '\t' || name.back() == '\t')
        return false;
    for (std::size_t i = 0; i < name.size();) {
        const std::uint32_t code = nextCodePoint(name, i);
        if (code == '/' || code == '\\' || code < 0x20 || code == 0x7f || isHiddenOrTurning(code))
            return false;
    }
    return true;
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra;
        std::uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= bytes.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (cc & 0x3f);
        }
        const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
        if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace {

// Windows-1252 at 0x80-0x9F; the five unassigned bytes map to the C1 controls,
// as Windows itself maps them.
constexpr std::array<char16_t, 32> kCp1252High = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                                  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                                  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                                  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

} // namespace

std::string headerNameToUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9f)
            appendUtf8(out, kCp1252High[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

} // namespace kestrix
