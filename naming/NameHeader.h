// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The name header of a name-imbedded set: the first piece starts with the
// source's name part, one byte per character, directly followed by "$$$".
// No length field, no terminator: a reader takes bytes up to and including
// the third "$" it meets, wherever the "$" bytes stand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

// The reader gives up after this many bytes and treats the piece as simple.
// A name part holds at most 255 characters on common file systems (at most
// 765 bytes in UTF-8), so no header written by a chop is longer.
inline constexpr std::size_t kNameHeaderLimit = 1024;

std::string makeNameHeader(std::string_view namePart);

struct NameHeader {
    bool found = false;
    std::int64_t length = 0; // bytes the header occupies, "$$$" included
    std::string name; // the name's bytes as stored
};

// Scans the first bytes of a piece (at most kNameHeaderLimit are looked at).
NameHeader scanNameHeader(std::string_view firstBytes);

// Reads the header of the piece at `path`. A file of zero bytes fails with
// "Read beyond end of file": its first byte cannot be read.
NameHeader readNameHeader(const std::string& path);

// A name containing "$" cannot be stored: it would read back cut short.
bool canImbedName(std::string_view namePart);

// A header name fit to be proposed as an output file name: not empty, not
// "." or "..", at most 255 bytes, without blanks at either end, and free of
// "/", "\", NUL, control characters and characters that are invisible or
// turn the text's direction.
bool isSafeFileName(std::string_view name);

bool isValidUtf8(std::string_view bytes);

// The header's name for display: its bytes when they are UTF-8 (sets made on
// Linux); otherwise decoded as Windows-1252, the 8-bit set Windows writes.
std::string headerNameToUtf8(std::string_view bytes);

} // namespace kestrix
