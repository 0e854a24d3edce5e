/*
 * Reads, writes and locates a set's SHA-256 checksum file, in the coreutils or BSD line form.
 * ParseChecksums splits text into lines and hands each to parseLine, which accepts either form,
 * unescapes names and lowercases digests; ReadChecksumFile adds a size cap and turns the first bad
 * line into a Refusal. Writing goes the other way, through ChecksumLine and FormatChecksums,
 * escaping names that hold a backslash, newline or carriage return. searchChecksumFile tries two
 * names built from the set's pattern and keeps the first file that lists one of its pieces;
 * pieceChecksums and wholeFileChecksum then split its entries between the pieces and the joined
 * file.
 */
#include "ChecksumFile.h"

#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "NumberText.h"
#include "PathParts.h"
#include "Sha256.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace kestrix {

namespace {

// Only these three characters force the escaped form; any other name is written as it stands.
bool needsEscape(std::string_view name)
{
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

// Each backslash, newline or carriage return becomes a backslash and a letter: a name with a
// newline between "a" and "b" comes out as a, backslash, n, b.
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

// Undoes escaped(): only backslash, n and r may follow a backslash; a lone trailing backslash or
// any other letter fails and leaves `name` partly filled.
bool unescape(std::string_view text, std::string& name)
{
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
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

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Takes exactly kSha256HexLength hex digits in either case and stores them lowercase, so digests
// compare as plain strings.
bool readDigest(std::string_view text, std::string& digest)
{
    if (text.size() != kSha256HexLength)
        return false;
    digest.clear();
    for (const char c : text) {
        const int value = hexValue(c);
        if (value < 0)
            return false;
        digest += "0123456789abcdef"[value];
    }
    return true;
}

// A name written "./name" by a tool run on "./*" names the same file.
std::string_view withoutCurrentFolder(std::string_view name)
{
    // Repeats, so "././a" becomes "a".
    while (name.starts_with("./"))
        name.remove_prefix(2);
    return name;
}

constexpr std::string_view kBsdTag = "SHA256 (";
constexpr std::string_view kBsdDigestStart = ") = ";

// "SHA256 (name) = digest", as BSD tools and `sha256sum --tag` write it.
// The name runs to the last ") = ", since a name may hold one itself.
bool splitBsdLine(std::string_view line, std::string_view& rawName, std::string_view& digest)
{
    if (!line.starts_with(kBsdTag))
        return false;
    // Searched from the end: for "SHA256 (a) = b) = d" the name is "a) = b" and the digest "d".
    // The size test keeps the split after the tag.
    const std::size_t close = line.rfind(kBsdDigestStart);
    if (close == std::string_view::npos || close < kBsdTag.size())
        return false;
    rawName = line.substr(kBsdTag.size(), close - kBsdTag.size());
    digest = line.substr(close + kBsdDigestStart.size());
    return true;
}

// One line without its line end; empty `problem` when it parsed.
std::string parseLine(std::string_view line, ChecksumEntry& entry)
{
    // Leading blanks are skipped; then a backslash marks a name in escaped form, as ChecksumLine
    // writes it.
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    const bool isEscaped = i < line.size() && line[i] == '\\';
    if (isEscaped)
        ++i;
    std::string_view rawName;
    std::string_view digest;
    // The BSD form is tried first; failing it, the line is read in the coreutils form.
    if (!splitBsdLine(line.substr(i), rawName, digest)) {
        // The digest, one blank, then " " (text) or "*" (binary), then the name.
        digest = line.substr(i, std::min(line.size() - i, kSha256HexLength));
        i += digest.size();
        // The separating blank may be a space or a tab; the text/binary mark decides nothing and
        // is dropped with it.
        if (i + 2 > line.size() || !isBlank(line[i]) || (line[i + 1] != ' ' && line[i + 1] != '*'))
            return "is not a SHA-256 checksum line";
        rawName = line.substr(i + 2);
    }
    if (!readDigest(digest, entry.hexDigest))
        return "is not a SHA-256 checksum line";
    // Stripped before the emptiness test, so a name of just "./" names no file.
    rawName = withoutCurrentFolder(rawName);
    if (rawName.empty())
        return "names no file";
    if (rawName.find('\0') != std::string_view::npos)
        return "holds a NUL byte in its file name";
    // Names not marked as escaped are taken literally, backslashes included.
    if (!isEscaped)
        entry.name = rawName;
    else if (!unescape(rawName, entry.name))
        return "holds a \"\\\" that escapes nothing";
    return {};
}

} // namespace

// A linear search on the stored name, which is already unescaped and without "./".
const ChecksumEntry* ChecksumFile::find(std::string_view name) const
{
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const ChecksumEntry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

// An escaped name gets a backslash before the digest, which parseLine reads back as its escape
// mark; two spaces mark text mode.
std::string ChecksumLine(const ChecksumEntry& entry)
{
    if (needsEscape(entry.name))
        return "\\" + entry.hexDigest + "  " + escaped(entry.name) + "\n";
    return entry.hexDigest + "  " + entry.name + "\n";
}

std::string FormatChecksums(const std::vector<ChecksumEntry>& entries)
{
    std::string text;
    for (const ChecksumEntry& entry : entries)
        text += ChecksumLine(entry);
    return text;
}

// Stops at the first problem and records its 1-based line number; entries read before it stay in
// the result. An empty or all-comment text parses as ok with no entries.
ChecksumParse ParseChecksums(std::string_view text)
{
    ChecksumParse result;
    std::unordered_set<std::string> names;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A last line without "\n" is still read; a final "\n" adds no empty line, because the
        // loop ends at text.size().
        start = end + 1;
        ++lineNumber;
        // Files with CRLF line ends parse like those with LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        ChecksumEntry entry;
        std::string problem = parseLine(line, entry);
        if (problem.empty() && !names.insert(entry.name).second)
            problem = "names " + quotedName(entry.name) + " a second time";
        if (!problem.empty()) {
            result.badLine = lineNumber;
            result.problem = std::move(problem);
            return result;
        }
        result.entries.push_back(std::move(entry));
    }
    return result;
}

ChecksumFile ReadChecksumFile(const std::string& path)
{
    // Reads 64 KiB blocks and stops at the first short read; the size is checked after each block,
    // so at most one block past kChecksumFileLimit is read before the refusal.
    InputFile in(path);
    std::string text;
    std::array<char, 64 * 1024> block{};
    for (;;) {
        const std::size_t got = in.read(block.data(), block.size());
        text.append(block.data(), got);
        if (text.size() > kChecksumFileLimit)
            throw Refusal("it is larger than " + AddCommas(std::int64_t(kChecksumFileLimit)) +
                          " bytes, too large for the checksums of a set");
        if (got < block.size())
            break;
    }
    in.close();
    ChecksumParse parsed = ParseChecksums(text);
    if (!parsed.ok())
        throw Refusal("its line " + std::to_string(parsed.badLine) + " " + parsed.problem);
    return ChecksumFile{path, std::move(parsed.entries)};
}

void WriteChecksumFile(const std::string& path, const std::vector<ChecksumEntry>& entries)
{
    const std::string text = FormatChecksums(entries);
    // `created` turns true only once OutputFile has opened, so a failure to open leaves the path
    // alone, while a failure to write or close removes the partly written file before the
    // FileError is rethrown.
    bool created = false;
    try {
        OutputFile out(path);
        created = true;
        out.write(text.data(), text.size());
        out.close();
    } catch (const FileError&) {
        if (created)
            removeFile(path);
        throw;
    }
}

// Example: base "movie" and extension ".mkv" give "movie.mkv" followed by kChecksumExtension.
std::string checksumNameFor(std::string_view base, std::string_view pieceExtension)
{
    return std::string(base) + std::string(pieceExtension) + std::string(kChecksumExtension);
}

namespace {

// The base of a set's pieces: its prefix without the final "-".
std::optional<std::string> baseOf(const SetPattern& pattern)
{
    // Prefix "movie-" gives "movie"; "-" alone, or a prefix not ending in "-", gives none, and
    // both path functions then return an empty string.
    if (pattern.prefixName.size() < 2 || pattern.prefixName.back() != '-')
        return std::nullopt;
    return pattern.prefixName.substr(0, pattern.prefixName.size() - 1);
}

} // namespace

std::string checksumPathFor(const SetPattern& pattern)
{
    const std::optional<std::string> base = baseOf(pattern);
    return base ? JoinPath(pattern.folder, checksumNameFor(*base, pattern.extension)) : std::string();
}

// The name without the pieces' extension: the base followed by kChecksumExtension.
std::string legacyChecksumPathFor(const SetPattern& pattern)
{
    const std::optional<std::string> base = baseOf(pattern);
    return base ? JoinPath(pattern.folder, *base + std::string(kChecksumExtension)) : std::string();
}

bool describesSet(const ChecksumFile& file, const SetPattern& pattern)
{
    // A file counts as the set's when at least one entry names one of its pieces.
    return std::any_of(file.entries.begin(), file.entries.end(), [&](const ChecksumEntry& e) {
        return PieceCounterOf(e.name, pattern) > 0;
    });
}

ChecksumSearch searchChecksumFile(const SetPattern& pattern)
{
    ChecksumSearch search;
    // The first path, then the second; missing paths are skipped, and the first file that reads
    // and lists a piece is returned.
    for (const std::string& path : {checksumPathFor(pattern), legacyChecksumPathFor(pattern)}) {
        if (path.empty() || entryTypeOf(path) == EntryType::Missing)
            continue;
        std::string why;
        try {
            if (!isPlainRegularFile(path))
                why = "it is " + entryTypeText(entryTypeOf(path)) + ", not a file";
            else if (ChecksumFile file = ReadChecksumFile(path); describesSet(file, pattern)) {
                search.file = std::move(file);
                return search;
            } else {
                why = "it lists none of the set's pieces";
            }
        } catch (const Refusal& refusal) {
            why = refusal.what();
        } catch (const FileError& error) {
            why = "it cannot be read: " + std::string(error.what()) +
                  (error.systemText().empty() ? "" : " (" + error.systemText() + ")");
        }
        // Only the first rejection is kept, and it stays even when the second path is then taken.
        if (search.ignored.empty())
            search.ignored = "The checksum file " + quotedName(NamePart(path)) + " was ignored: " + why + ".";
    }
    return search;
}

std::optional<ChecksumFile> findChecksumFile(const PieceListing& listing)
{
    // The reason an ignored file was passed over is dropped here.
    return searchChecksumFile(listing.pattern).file;
}

std::vector<NumberedChecksum> pieceChecksums(const ChecksumFile& file, const SetPattern& pattern)
{
    std::vector<NumberedChecksum> pieces;
    // Entries naming no piece are left out; the result points into `file.entries`, so `file` must
    // outlive it unchanged.
    for (const ChecksumEntry& entry : file.entries)
        if (const std::int64_t counter = PieceCounterOf(entry.name, pattern); counter > 0)
            pieces.push_back(NumberedChecksum{counter, &entry});
    // Stable, so entries with equal counters keep the file's order.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const NumberedChecksum& a, const NumberedChecksum& b) { return a.counter < b.counter; });
    return pieces;
}

const ChecksumEntry* wholeFileChecksum(const ChecksumFile& file, const SetPattern& pattern,
                                       std::string_view joinedName)
{
    const ChecksumEntry* only = nullptr;
    std::size_t others = 0;
    for (const ChecksumEntry& entry : file.entries) {
        if (PieceCounterOf(entry.name, pattern) > 0)
            continue;
        ++others;
        only = &entry;
    }
    // With no entry outside the pieces this gives null; with one, that entry whatever its name.
    if (others <= 1)
        return only;
    // With several, only an entry named exactly `joinedName` counts, and only when it is not one
    // of the pieces.
    const ChecksumEntry* named = file.find(joinedName);
    return named && PieceCounterOf(named->name, pattern) == 0 ? named : nullptr;
}

} // namespace kestrix
