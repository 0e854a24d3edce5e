/*
 * Builds, finds and reads the short text header that precedes a piece's data: a name part followed
 * by three '$' characters. It also checks file names and UTF-8 bytes. ReadNameHeader takes at most
 * kNameHeaderLimit leading bytes of a file and hands them to ScanNameHeader. CanImbedName guards
 * MakeNameHeader, so the first "$$$" a scan finds is the terminator and not part of the name.
 * HeaderNameToUtf8 turns the name bytes into UTF-8, reading bytes that are not valid UTF-8 as
 * Windows-1252.
 */
#include "NameHeader.h"

#include "Errors.h"
#include "Files.h"

#include <array>

namespace kestrix {

std::string MakeNameHeader(std::string_view namePart)
{
    std::string header(namePart);
    header += "$$$";
    return header;
}

NameHeader ScanNameHeader(std::string_view firstBytes)
{
    // Only the first kNameHeaderLimit bytes are searched, so a file without a header ends the scan
    // early instead of being read to its end.
    const std::size_t limit = std::min(firstBytes.size(), kNameHeaderLimit);
    int dollars = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        // On the third '$', the header length is i + 1 and the name is everything before the '$'
        // run. For "abc$$$data", the '$' characters sit at 3, 4 and 5, so i is 5, the length is 6
        // and the name is "abc".
        if (firstBytes[i] == '$' && ++dollars == 3)
            return NameHeader{true, std::int64_t(i + 1), std::string(firstBytes.substr(0, i - 2))};
    }
    // No third '$' within the limit returns a default NameHeader.
    return NameHeader{};
}

NameHeader ReadNameHeader(const std::string& path)
{
    InputFile piece(path);
    std::array<char, kNameHeaderLimit> bytes{};
    const std::size_t got = piece.read(bytes.data(), bytes.size());
    piece.close();
    // An empty file has no header to scan and is reported as a read past its end.
    if (got == 0)
        throwReadBeyondEnd(path);
    return ScanNameHeader(std::string_view(bytes.data(), got));
}

bool CanImbedName(std::string_view namePart)
{
    // A name with no '$' can never end the header early when it is scanned back.
    return namePart.find('$') == std::string_view::npos;
}

bool IsSafeFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Rejects path separators, C0 controls and DEL, so the name stays one entry in the folder.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
        // U+0080 ... U+009F, the C1 controls, in UTF-8.
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(name[i + 1]) <= 0x9f)
            return false;
    }
    return true;
}

bool IsValidUtf8(std::string_view bytes)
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
        // The last continuation byte at i + extra must lie inside the string, so a truncated
        // sequence fails.
        if (i + extra >= bytes.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (cc & 0x3f);
        }
        // Three- and four-byte overlong forms are caught after decoding. Surrogates and values
        // past 0x10FFFF are also rejected. For example, E2 82 AC decodes to 0x20AC and passes,
        // while ED A0 80 decodes to 0xD800 and fails.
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
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

// Writes at most three bytes. Callers pass only single bytes or table entries, all below 0x10000.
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

std::string HeaderNameToUtf8(std::string_view bytes)
{
    // Valid UTF-8 is returned unchanged, so a name written in UTF-8 is never converted twice.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes 0x80 to 0x9F go through the table. Every other byte keeps its own value as the
        // code point, so 0xE9 becomes C3 A9.
        if (c >= 0x80 && c <= 0x9f)
            appendUtf8(out, kCp1252High[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

} // namespace kestrix
