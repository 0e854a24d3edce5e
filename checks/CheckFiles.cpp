// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckFiles.h"

#include "AsciiCase.h"
#include "CompanionNames.h"
#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "NumberText.h"
#include "PathParts.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace kestrix {

namespace {

// Only a space or a tab counts as a blank. A carriage return does not: LineReader already strips
// the one before a line feed, and any other stays part of the line.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips blanks from both ends without copying. An all-blank text comes back empty, which callers
// take as a line to skip.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// `length` hex digits, either case, as lowercase; false for anything else.
bool readHex(std::string_view text, std::size_t length, std::string& digest)
{
    // The length must match exactly, so a 32-digit MD5 digest is refused where 64 SHA-256 digits
    // are wanted; "1A2B3C4D" with length 8 gives "1a2b3c4d".
    if (text.size() != length)
        return false;
    digest.clear();
    for (const char c : text) {
        const char lower = asciiLower(c);
        if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f')))
            return false;
        digest += lower;
    }
    return true;
}

// A name written "./name" by a tool run on "./*" names the same file.
std::string_view withoutCurrentFolder(std::string_view name)
{
    // Every leading "./" goes, so "././a.bin" becomes "a.bin", and a bare "./" becomes empty and
    // is then refused by nameProblem.
    while (name.starts_with("./"))
        name.remove_prefix(2);
    return name;
}

// Empty when the name is usable, else what is wrong with it.
std::string nameProblem(std::string_view name)
{
    if (name.empty())
        return "names no file";
    if (name.find('\0') != std::string_view::npos)
        return "holds a NUL byte in its file name";
    return {};
}

// Reverses escaped(): only backslash, n and r may follow a backslash. Any other character after
// it, or a backslash at the very end, makes the whole name unusable.
bool unescape(std::string_view text, std::string& name)
{
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        // Steps past the backslash; reaching the end here means the name ended on a lone
        // backslash.
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': name += '\\'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        default: return false;
        }
    }
    return true;
}

// CRC32 has no BSD tag and gets the empty view.
std::string_view bsdTagOf(DigestKind algorithm)
{
    switch (algorithm) {
    case DigestKind::Md5: return "MD5";
    case DigestKind::Sha1: return "SHA1";
    case DigestKind::Sha256: return "SHA256";
    case DigestKind::Sha512: return "SHA512";
    case DigestKind::Crc32: break;
    }
    return {};
}

std::string notALine(CheckFileType type)
{
    switch (type.format) {
    case CheckFormat::Sfv: return "is not an SFV line (a file name, then its CRC32 in 8 hex digits)";
    case CheckFormat::CrcFile: return "is not a filename=, size= or crc32= line";
    case CheckFormat::Sums:
    case CheckFormat::SetSums: break;
    }
    // Said "em-dee-five" but "sha-one".
    const std::string_view name = digestName(type.algorithm);
    // The article follows the name's first letter, so a name starting with M takes "an" and the
    // others take "a".
    return std::string("is not ") + (name.front() == 'M' ? "an " : "a ") + std::string(name) + " checksum line";
}

// "name CRC": the CRC is the last blank-separated word, so names may hold blanks.
std::string parseSfvLine(std::string_view line, CheckFileType type, CheckEntry& entry)
{
    // Trimming first keeps trailing blanks from emptying the last word: "my file.bin  1A2B3C4D"
    // gives the name "my file.bin" and the digest "1a2b3c4d".
    line = trimmed(line);
    const std::size_t blank = line.find_last_of(" \t");
    if (blank == std::string_view::npos || !readHex(line.substr(blank + 1), 8, entry.hexDigest))
        return notALine(type);
    const std::string_view name = withoutCurrentFolder(trimmed(line.substr(0, blank)));
    if (std::string problem = nameProblem(name); !problem.empty())
        return problem;
    entry.name = name;
    return {};
}

// "SHA256 (name) = digest", as BSD tools and `sha256sum --tag` write it.
// The name runs to the last ") = ", since a name may hold one itself.
bool splitBsdLine(std::string_view line, std::string_view tag, std::string_view& rawName, std::string_view& digest)
{
    // The tag must be followed at once by " (", so "SHA256 (" matches but "SHA256(" does not.
    if (!line.starts_with(tag) || !line.substr(tag.size()).starts_with(" ("))
        return false;
    const std::size_t nameStart = tag.size() + 2;
    // Searching from the end means "MD5 (a) = b) = <digest>" names "a) = b".
    const std::size_t close = line.rfind(") = ");
    if (close == std::string_view::npos || close < nameStart)
        return false;
    rawName = line.substr(nameStart, close - nameStart);
    digest = line.substr(close + 4);
    return true;
}

std::string parseSumsLine(std::string_view line, CheckFileType type, CheckEntry& entry)
{
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    // A leading backslash after any blanks marks an escaped name in both the coreutils and the BSD
    // form, so it is consumed before either form is tried.
    const bool isEscaped = i < line.size() && line[i] == '\\';
    if (isEscaped)
        ++i;
    const std::size_t length = hexLength(type.algorithm);
    std::string_view rawName;
    std::string_view digest;
    // The BSD form is tried first; a line not opening with this algorithm's tag is read as a
    // coreutils line.
    if (!splitBsdLine(line.substr(i), bsdTagOf(type.algorithm), rawName, digest)) {
        // The digest, one blank, then " " (text) or "*" (binary), then the name.
        digest = line.substr(i, std::min(line.size() - i, length));
        i += digest.size();
        if (i + 2 > line.size() || !isBlank(line[i]) || (line[i + 1] != ' ' && line[i + 1] != '*'))
            return notALine(type);
        rawName = line.substr(i + 2);
    }
    // Both forms end here, so a BSD digest too must have exactly hexLength's count of hex digits,
    // with nothing after them.
    if (!readHex(digest, length, entry.hexDigest))
        return notALine(type);
    rawName = withoutCurrentFolder(rawName);
    if (std::string problem = nameProblem(rawName); !problem.empty())
        return problem;
    // The name checks above ran on the raw text, and unescaping comes after them, so only the
    // resulting name may hold a line feed.
    if (!isEscaped)
        entry.name = rawName;
    else if (!unescape(rawName, entry.name))
        return "holds a \"\\\" that escapes nothing";
    return {};
}

// True only for a non-empty run of ASCII digits; signs and blanks fail.
bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lines of a .crc file: one entry, the whole file.
// The lines of a text one at a time, numbered from 1. A "\r" before the
// "\n" is no part of its line: such files come from Windows tools.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // Yields each line without its "\n". A last line with no "\n" is still yielded, while a final
    // "\n" adds no empty line after it, since start_ then equals the size.
    bool next(std::string_view& line)
    {
        if (start_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', start_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(start_, end - start_);
        start_ = end + 1;
        ++number_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }
    // The 1-based number of the line last yielded; 0 before the first call.
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t start_ = 0;
    std::size_t number_ = 0;
};

// Unlike the line formats, the first unusable line ends the parse with no entry. Each key counts
// once: a second filename=, size= or crc32= line is reported as not a line of this format.
CheckParse parseCrcFile(std::string_view text, CheckFileType type)
{
    CheckParse result;
    CheckEntry entry;
    bool haveName = false;
    bool haveCrc = false;
    std::size_t lineNumber = 0;
    // Records the current line number, 0 for a problem of the whole text. It returns result as it
    // stands, which has no entries, since the entry is pushed only at the end.
    const auto fail = [&](std::string problem) {
        result.badLine = lineNumber;
        result.problem = std::move(problem);
        return result;
    };
    LineReader lines(text);
    for (std::string_view line; lines.next(line);) {
        lineNumber = lines.number();
        if (trimmed(line).empty())
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail(notALine(type));
        // Only the key is trimmed and lowercased, so "CRC32 =" matches. The filename= value is
        // used untrimmed, so blanks around it stay part of the name.
        const std::string key = asciiLowered(trimmed(line.substr(0, equals)));
        const std::string_view value = line.substr(equals + 1);
        if (key == "filename" && !haveName) {
            const std::string_view name = withoutCurrentFolder(value);
            if (std::string problem = nameProblem(name); !problem.empty())
                return fail(std::move(problem));
            entry.name = name;
            haveName = true;
        } else if (key == "size" && entry.size < 0) {
            const std::string_view digits = trimmed(value);
            // 18 digits always fit a 64-bit size.
            if (!allDigits(digits) || digits.size() > 18)
                return fail("gives no size in decimal digits");
            // "size= 1048576" trims to "1048576" and accumulates to 1,048,576.
            entry.size = 0;
            for (char c : digits)
                entry.size = entry.size * 10 + (c - '0');
        } else if (key == "crc32" && !haveCrc) {
            if (!readHex(trimmed(value), 8, entry.hexDigest))
                return fail("gives no CRC32 in 8 hex digits");
            haveCrc = true;
        } else {
            return fail(notALine(type));
        }
    }
    // Zero so that the missing-line failures below get badLine 0 and read as problems of the whole
    // file, not of its last line.
    lineNumber = 0;
    if (!haveName)
        return fail("it has no filename= line");
    if (!haveCrc)
        return fail("it has no crc32= line");
    result.entries.push_back(std::move(entry));
    return result;
}

// Before the chopped file's line in our checksum file, so that sha256sum -c
// passes it over.
constexpr std::string_view kWholeFilePrefix = "# ";

// The chopped file's comment line read as the BSD line it holds: the
// comment mark goes, the line keeps its number.
std::string withWholeFileLineUncommented(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // end takes in the line feed, so each line is copied with its own "\n" and the text keeps
        // its line count and numbering.
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, end - start);
        // Only "# SHA256 (" and "# \SHA256 (" lose their mark; other comments stay and are skipped
        // by parseSumsText.
        if (line.starts_with(kWholeFilePrefix)) {
            const std::string_view rest = line.substr(kWholeFilePrefix.size());
            if (rest.starts_with("SHA256 (") || rest.starts_with("\\SHA256 ("))
                line = rest;
        }
        out += line;
        start = end;
    }
    return out;
}

bool needsEscape(std::string_view name)
{
    // True for exactly the characters escaped() rewrites, so a line gets its leading backslash
    // only when its name changes.
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

// The inverse of unescape: a backslash, line feed or carriage return becomes backslash followed by
// a backslash, n or r, keeping the name on one line.
std::string escaped(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 4);
    for (char c : name) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Declared here so that parseCheckText, outside this namespace, can call it before its definition
// below.
CheckParse parseSumsText(std::string_view text, CheckFileType type);

} // namespace

namespace {

struct NamedType {
    std::string_view ending; // lowercase
    CheckFileType type;
};

// Matched against the lowercased name; no ending here is a suffix of another, so their order does
// not change the result.
constexpr NamedType kExtensions[] = {
    {".sfv", {CheckFormat::Sfv, DigestKind::Crc32}},      {".crc", {CheckFormat::CrcFile, DigestKind::Crc32}},
    {".md5", {CheckFormat::Sums, DigestKind::Md5}},       {".sha1", {CheckFormat::Sums, DigestKind::Sha1}},
    {".sha256", {CheckFormat::Sums, DigestKind::Sha256}}, {".sha512", {CheckFormat::Sums, DigestKind::Sha512}},
};

// The whole-folder lists Debian and others publish.
constexpr NamedType kSumsNames[] = {
    {"md5sums", {CheckFormat::Sums, DigestKind::Md5}},
    {"sha1sums", {CheckFormat::Sums, DigestKind::Sha1}},
    {"sha256sums", {CheckFormat::Sums, DigestKind::Sha256}},
    {"sha512sums", {CheckFormat::Sums, DigestKind::Sha512}},
};

// The name must be longer than the ending, so ".sfv" by itself has no extension, while "MOVIE.SFV"
// matches ".sfv".
const NamedType* extensionOf(std::string_view fileName)
{
    const std::string lower = asciiLowered(fileName);
    for (const NamedType& named : kExtensions)
        if (lower.size() > named.ending.size() && lower.ends_with(named.ending))
            return &named;
    return nullptr;
}

} // namespace

std::optional<CheckFileType> checkFileTypeOf(std::string_view fileName)
{
    // An extension wins; only otherwise must the whole lowercased name equal a *SUMS name.
    if (const NamedType* named = extensionOf(fileName))
        return named->type;
    const std::string lower = asciiLowered(fileName);
    for (const NamedType& named : kSumsNames)
        if (lower == named.ending)
            return named.type;
    return std::nullopt;
}

std::string checkFileExtensionsText()
{
    std::string text;
    const std::size_t count = std::size(kExtensions);
    for (std::size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(kExtensions[i].ending);
    return text;
}

std::string checkFileStem(std::string_view fileName)
{
    const NamedType* named = extensionOf(fileName);
    // Cuts the ending's length off the name as given, so its letter case is kept: "Movie.MKV.SFV"
    // gives "Movie.MKV".
    return named ? std::string(fileName.substr(0, fileName.size() - named->ending.size())) : std::string();
}

const CheckEntry* CheckFile::find(std::string_view name) const
{
    // The first entry whose name matches byte for byte.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const CheckEntry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

CheckParse parseCheckText(std::string_view text, CheckFileType type)
{
    if (type.format == CheckFormat::SetSums) {
        // The chopped file's commented line is read as a BSD line too. A badLine of 0 here can
        // only be the whole-text "it holds no check lines", which the clear below drops.
        CheckParse ours = parseSumsText(withWholeFileLineUncommented(text), type);
        // A file without lines lists no piece: not the set's, but no error.
        if (ours.badLine == 0)
            ours.problem.clear();
        return ours;
    }
    return parseSumsText(text, type);
}

namespace {

CheckParse parseSumsText(std::string_view text, CheckFileType type)
{
    // A .crc file gives at most one unusable line: 1 when a line failed, 0 when a required line
    // was missing.
    if (type.format == CheckFormat::CrcFile) {
        CheckParse crc = parseCrcFile(text, type);
        crc.unusableLines = crc.badLine != 0;
        return crc;
    }
    CheckParse result;
    // Maps each name to the index of its first entry, to find repeats.
    std::unordered_map<std::string, std::size_t> names; // index into result.entries
    // Each name seen with two digests, held once, so result.contradicted gets no duplicates.
    std::unordered_set<std::string> contradicted;
    const char comment = type.format == CheckFormat::Sfv ? ';' : '#';
    std::size_t lineNumber = 0;
    LineReader lines(text);
    for (std::string_view line; lines.next(line);) {
        lineNumber = lines.number();
        // sha256sum's own lines are strict: a line of blanks, or a comment
        // after them, is no line of its; an SFV tool's may be indented.
        const std::string_view content = type.format == CheckFormat::Sfv ? trimmed(line) : line;
        if (content.empty() || content.front() == comment)
            continue;
        CheckEntry entry;
        std::string problem =
            type.format == CheckFormat::Sfv ? parseSfvLine(line, type, entry) : parseSumsLine(line, type, entry);
        if (problem.empty()) {
            // emplace keeps the first index when the name is known; added says whether this line
            // is its first.
            const auto [known, added] = names.emplace(entry.name, result.entries.size());
            if (added) {
                result.entries.push_back(std::move(entry));
                continue;
            }
            // The same line twice is harmless; two digests for one name
            // leave that file unverifiable.
            if (result.entries[known->second].hexDigest == entry.hexDigest)
                continue;
            // Only the first conflicting line adds the name to contradicted; later ones still
            // count as unusable.
            if (contradicted.insert(entry.name).second)
                result.contradicted.push_back(entry.name);
            problem = "gives " + quotedName(entry.name) + " another digest than an earlier line";
        }
        ++result.unusableLines;
        if (result.badLine == 0) {
            result.badLine = lineNumber;
            result.problem = std::move(problem);
        }
    }
    // Drops the first entry of each contradicted name too, so none of its digests is used.
    if (!contradicted.empty())
        std::erase_if(result.entries, [&](const CheckEntry& e) { return contradicted.count(e.name) > 0; });
    // When every line failed, the first line's problem stays as the message.
    if (result.entries.empty() && result.problem.empty())
        result.problem = "it holds no check lines";
    return result;
}

} // namespace

std::string unusableLinesText(const CheckParse& parsed)
{
    // badLine 0 means either a whole parse, giving empty text, or a problem of the whole text,
    // passed on as it is.
    if (parsed.badLine == 0)
        return parsed.problem;
    std::string text = "its line " + std::to_string(parsed.badLine) + " " + parsed.problem;
    if (parsed.unusableLines == 2)
        text += ", and 1 more line cannot be used";
    else if (parsed.unusableLines > 2)
        text += ", and " + std::to_string(parsed.unusableLines - 1) + " more lines cannot be used";
    return text;
}

std::string readCheckText(const std::string& path, bool* cut)
{
    InputFile in(path);
    std::string text;
    std::array<char, 64 * 1024> block{};
    bool more = false;
    for (;;) {
        // Asks for at most one byte past the limit, enough to tell a larger file from one of
        // exactly the limit. At 16,777,216 bytes read, want is 1, got is 0, and the loop ends
        // uncut.
        const std::size_t want = std::min(block.size(), kChecksumFileLimit + 1 - text.size());
        const std::size_t got = in.read(block.data(), want);
        text.append(block.data(), got);
        if (text.size() > kChecksumFileLimit) {
            // The lines within the limit still count; the one it cuts does not.
            more = true;
            // Searches back from the limit's last byte, so a line ending exactly at the limit is
            // kept; with no line feed in range, nothing is kept.
            const std::size_t lastEnd = text.rfind('\n', kChecksumFileLimit - 1);
            text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
            break;
        }
        // A short read is taken as the end of the file.
        if (got < want)
            break;
    }
    in.close();
    if (cut)
        *cut = more;
    return text;
}

CheckFile readCheckFile(const std::string& path, CheckFileType type)
{
    bool cut = false;
    CheckParse parsed = parseCheckText(readCheckText(path, &cut), type);
    std::string unusable = unusableLinesText(parsed);
    // The size note follows any line problem, joined by "; ", so both reach the message.
    if (cut)
        unusable = (unusable.empty() ? std::string() : unusable + "; ") + "it is larger than " +
                   AddCommas(std::int64_t(kChecksumFileLimit)) + " bytes, and the lines after those were not read";
    // Refuses only when no entry is usable and something is wrong. An empty set file, whose
    // problem was cleared, returns with no entries.
    if (parsed.entries.empty() && !(unusable.empty() && parsed.problem.empty()))
        throw Refusal(unusable.empty() ? parsed.problem : unusable);
    return CheckFile{path, type, std::move(parsed.entries), std::move(unusable), std::move(parsed.contradicted)};
}

std::string checksumLine(const CheckEntry& entry)
{
    // A name needing escapes gets a backslash before the digest, as parseSumsLine expects; the two
    // spaces are the text-mode separator.
    if (needsEscape(entry.name))
        return "\\" + entry.hexDigest + "  " + escaped(entry.name) + "\n";
    return entry.hexDigest + "  " + entry.name + "\n";
}

std::string formatChecksums(const std::vector<CheckEntry>& entries)
{
    std::string text;
    for (const CheckEntry& entry : entries)
        text += checksumLine(entry);
    return text;
}

std::string wholeFileChecksumLine(const CheckEntry& entry)
{
    const bool escape = needsEscape(entry.name);
    // The comment mark comes first and the escape backslash after it, the order
    // withWholeFileLineUncommented looks for.
    return std::string(kWholeFilePrefix) + (escape ? "\\" : "") + "SHA256 (" +
           (escape ? escaped(entry.name) : entry.name) + ") = " + entry.hexDigest + "\n";
}

std::string formatSetChecksums(const std::vector<CheckEntry>& pieces, const CheckEntry& whole)
{
    // The chopped file's line comes last, after every piece's.
    return formatChecksums(pieces) + wholeFileChecksumLine(whole);
}

std::string checksumNameFor(std::string_view base, std::string_view pieceExtension)
{
    return makeCompanionName({Companion::ChecksumFile, std::string(base), std::string(pieceExtension)});
}

std::string checksumPathFor(const SetPattern& pattern)
{
    const std::optional<std::string> base = baseOfPrefix(pattern.prefixName);
    // Empty when baseOfPrefix gives no base.
    return base ? joinPath(pattern.folder, checksumNameFor(*base, pattern.extension)) : std::string();
}

std::string legacyChecksumPathFor(const SetPattern& pattern)
{
    const std::optional<std::string> base = baseOfPrefix(pattern.prefixName);
    // The same base with an empty piece extension.
    return base ? joinPath(pattern.folder, checksumNameFor(*base, "")) : std::string();
}

} // namespace kestrix
