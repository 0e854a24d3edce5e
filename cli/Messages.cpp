// SPDX-License-Identifier: GPL-3.0-or-later
#include "Messages.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>

namespace kestrix::cli {

namespace {

// Only the C0 controls and DEL count as control characters. Bytes 0x80 and up pass, so UTF-8 text
// is left intact.
bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Keeps the first nonzero error from printLine; later successful lines never reset it to 0.
int firstOutputError = 0;

// The errno when the line did not get out, else 0.
int put(std::FILE* stream, const std::string& line)
{
    // errno is cleared first, so a failed write that sets no errno reports EIO rather than an
    // errno left over from earlier.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stream) != line.size() || std::fflush(stream) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

} // namespace

// A break is written as a blank only when more text follows and the line already has some.
// Example: "\na\r\n\nb\n" gives "a b", with the leading and trailing breaks dropped.
std::string oneLine(std::string_view text)
{
    std::string line;
    bool inBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            inBreak = true;
            continue;
        }
        if (inBreak && !line.empty())
            line += ' ';
        inBreak = false;
        line += isControl(c) ? '?' : c;
    }
    return line;
}

std::string printable(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown)
        if (isControl(c))
            c = '?';
    return shown;
}

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    // Continuation bytes (0x80 to 0xBF), the overlong leads 0xC0 and 0xC1, and 0xF5 and up start
    // no sequence.
    std::size_t length = byte < 0x80                   ? 1
                         : byte >= 0xc2 && byte < 0xe0 ? 2
                         : byte >= 0xe0 && byte < 0xf0 ? 3
                         : byte >= 0xf0 && byte < 0xf5 ? 4
                                                       : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
            return 0;
    const auto second = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if ((byte == 0xe0 && second < 0xa0) || (byte == 0xed && second >= 0xa0) || (byte == 0xf0 && second < 0x90) ||
        (byte == 0xf4 && second >= 0x90))
        return 0;
    return length;
}

std::string escaped(unsigned char byte)
{
    switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
    }
    // Any other byte becomes a backslash and three octal digits. Example: 0xFF gives "\377" and
    // 0x1B gives "\033".
    const char digits[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)), char('0' + (byte & 7)), 0};
    return digits;
}

} // namespace

std::string shellQuoted(std::string_view name)
{
    // The name is plain when every position starts a valid UTF-8 sequence that is not a control
    // character. A bad byte advances by one, so the scan always moves forward.
    bool plain = true;
    for (std::size_t i = 0; i < name.size() && plain;) {
        const std::size_t length = utf8Length(name, i);
        plain = length > 0 && !isControl(name[i]);
        i += std::max<std::size_t>(length, 1);
    }
    if (plain && name.find('\'') == std::string_view::npos)
        return "'" + std::string(name) + "'";
    if (plain && name.find_first_of("\"$`\\") == std::string_view::npos)
        return "\"" + std::string(name) + "\"";

    // Quoted runs, with what cannot stand in one as $'...' between them;
    // as coreutils writes it, an empty run first when the name starts so.
    std::string text = utf8Length(name, 0) == 0 || isControl(name[0]) ? "''" : "";
    bool inRun = false;
    bool inEscape = false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = utf8Length(name, i);
        // Each bad byte is escaped on its own, but consecutive ones share a single $'...' block.
        if (length == 0 || isControl(name[i])) {
            if (inRun)
                text += "'";
            if (!inEscape)
                text += "$'";
            text += escaped(static_cast<unsigned char>(name[i]));
            inRun = false;
            inEscape = true;
            ++i;
            continue;
        }
        if (inEscape)
            text += "'";
        inEscape = false;
        // An apostrophe cannot appear inside single quotes, so the run is closed and it is written
        // as \' between runs.
        if (name[i] == '\'') {
            if (inRun)
                text += "'";
            text += "\\'";
            inRun = false;
        } else {
            if (!inRun)
                text += "'";
            inRun = true;
            text.append(name.substr(i, length));
        }
        i += length;
    }
    if (inRun || inEscape)
        text += "'";
    // An empty name produces no text, so "''" is returned for it.
    return text.empty() ? "''" : text;
}

void printError(std::string_view text)
{
    // The core's messages part their lines for a box ("\r"), which a
    // terminal line joins; the command line's own part theirs by sentence.
    std::string lines;
    std::size_t start = 0;
    // A do-while loop, so that empty text still prints one "kestrix: " line.
    do {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines += "kestrix: " + oneLine(text.substr(start, end - start)) + "\n";
        start = end + 1;
    } while (start < text.size());
    // The result of writing to standard error is not recorded; only standard output failures reach
    // outputError().
    put(stderr, lines);
}

void printLine(std::string_view text)
{
    const int error = put(stdout, std::string(text) + "\n");
    // Only the first failure is kept, so a later successful line, which returns 0, cannot clear
    // it.
    if (firstOutputError == 0)
        firstOutputError = error;
}

int outputError()
{
    return firstOutputError;
}

} // namespace kestrix::cli
