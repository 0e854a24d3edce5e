// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChecksumFile.h"

#include "CompanionNames.h"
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

// True when the name holds a backslash, a line feed or a carriage return, the three characters
// escaped() rewrites; any one of them makes checksumLine and wholeFileChecksumLine mark the line
// with a leading backslash.
bool needsEscape(std::string_view name)
{
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

std::string escaped(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 4);
    // Each of the three characters becomes two, so the name stays on one line: a name a, line
    // feed, b is written as the four characters a, backslash, n, b. The reserved extra room is
    // only a starting size.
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

// What parseCheckText is told to accept here: sums-format lines whose digests are SHA-256.
constexpr CheckFileType kOurLines{CheckFormat::Sums, DigestKind::Sha256};

// Before the chopped file's line, so that sha256sum -c passes it over.
constexpr std::string_view kWholeFilePrefix = "# ";

} // namespace

const ChecksumEntry* ChecksumFile::find(std::string_view name) const
{
    // A linear search by exact, unescaped name; since names are unique, the first match is the
    // only one. Null when no entry has that name.
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const ChecksumEntry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

std::string checksumLine(const ChecksumEntry& entry)
{
    // The backslash goes before the digest, ahead of the escaped name, so a reader knows to undo
    // the escapes in the name.
    if (needsEscape(entry.name))
        return "\\" + entry.hexDigest + "  " + escaped(entry.name) + "\n";
    return entry.hexDigest + "  " + entry.name + "\n";
}

std::string formatChecksums(const std::vector<ChecksumEntry>& entries)
{
    std::string text;
    // Lines follow the vector's order; an empty vector gives an empty string.
    for (const ChecksumEntry& entry : entries)
        text += checksumLine(entry);
    return text;
}

std::string wholeFileChecksumLine(const ChecksumEntry& entry)
{
    // The backslash for an escaped name goes after the comment mark and before SHA256, so that
    // removing the mark leaves an escaped BSD line. A name data.bin gives "# SHA256 (data.bin) = "
    // then the digest and "\n".
    const bool escape = needsEscape(entry.name);
    return std::string(kWholeFilePrefix) + (escape ? "\\" : "") + "SHA256 (" +
           (escape ? escaped(entry.name) : entry.name) + ") = " + entry.hexDigest + "\n";
}

std::string formatSetChecksums(const std::vector<ChecksumEntry>& pieces, const ChecksumEntry& whole)
{
    // The pieces' lines come first and the chopped file's line comes last.
    return formatChecksums(pieces) + wholeFileChecksumLine(whole);
}

namespace {

// The chopped file's comment line read as the BSD line it holds: the
// comment mark goes, the line keeps its number.
std::string withWholeFileLineUncommented(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    // Each line keeps its "\n" (the last one may have none), so the output has as many lines as
    // the input and a bad line's number still points into the file as read.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, end - start);
        // Only a "# " comment followed by SHA256 ( or \SHA256 ( loses its mark; any other comment
        // is left for the parser to skip.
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

} // namespace

ChecksumParse parseChecksums(std::string_view text)
{
    // The chopped file's comment line is read as a BSD line here, so its name and digest become an
    // ordinary entry beside the pieces'.
    CheckParse parsed = parseCheckText(withWholeFileLineUncommented(text), kOurLines);
    ChecksumParse result;
    result.entries.reserve(parsed.entries.size());
    for (CheckEntry& entry : parsed.entries)
        result.entries.push_back(ChecksumEntry{std::move(entry.name), std::move(entry.hexDigest)});
    // A file without lines lists no piece: not the set's, but no error.
    if (parsed.badLine != 0) {
        // badLine stays 0 when every line could be used; problem and unusable then stay empty.
        result.badLine = parsed.badLine;
        result.unusable = unusableLinesText(parsed);
        result.problem = std::move(parsed.problem);
    }
    // Contradicted names are passed on even when no line was bad, so ChecksumFile::whole() can
    // still be false.
    result.contradicted = std::move(parsed.contradicted);
    return result;
}

ChecksumFile readChecksumFile(const std::string& path)
{
    bool cut = false;
    // readCheckText sets cut when it stopped before the end of the file.
    ChecksumParse parsed = parseChecksums(readCheckText(path, &cut));
    // The size note follows any bad-line sentence, joined by "; ", so both reasons reach
    // ChecksumFile::unusable.
    if (cut)
        parsed.unusable = (parsed.unusable.empty() ? std::string() : parsed.unusable + "; ") + "it is larger than " +
                          AddCommas(std::int64_t(kChecksumFileLimit)) +
                          " bytes, and the lines after those were not read";
    // Throws only when nothing could be used and there is a reason to give. An empty or
    // comment-only file has no entries and no reason, so it is returned as a ChecksumFile with no
    // entries.
    if (parsed.entries.empty() && !parsed.unusable.empty())
        throw Refusal(parsed.unusable);
    return ChecksumFile{path, std::move(parsed.entries), std::move(parsed.unusable), std::move(parsed.contradicted)};
}

void writeChecksumFile(const std::string& path, const std::vector<ChecksumEntry>& entries)
{
    const std::string text = formatChecksums(entries);
    // Set only once OutputFile's constructor has returned: a failure while opening leaves it
    // false, so the catch removes nothing it did not create.
    bool created = false;
    try {
        OutputFile out(path);
        created = true;
        out.write(text.data(), text.size());
        out.close();
    } catch (const FileError&) {
        // Only a file this call opened is removed; the original FileError is then rethrown.
        if (created)
            removeFile(path);
        throw;
    }
}

std::string checksumNameFor(std::string_view base, std::string_view pieceExtension)
{
    return makeCompanionName({Companion::ChecksumFile, std::string(base), std::string(pieceExtension)});
}

std::string checksumPathFor(const SetPattern& pattern)
{
    // baseOfPrefix gives nothing when the prefix leaves no base; the path is then empty, and
    // searchChecksumFile skips it.
    const std::optional<std::string> base = baseOfPrefix(pattern.prefixName);
    return base ? joinPath(pattern.folder, checksumNameFor(*base, pattern.extension)) : std::string();
}

std::string legacyChecksumPathFor(const SetPattern& pattern)
{
    const std::optional<std::string> base = baseOfPrefix(pattern.prefixName);
    // The same folder and base as checksumPathFor, with an empty piece extension.
    return base ? joinPath(pattern.folder, checksumNameFor(*base, "")) : std::string();
}

bool describesSet(const ChecksumFile& file, const SetPattern& pattern)
{
    return std::any_of(file.entries.begin(), file.entries.end(), [&](const ChecksumEntry& e) {
        // A counter of 0 or less means the name is not a numbered piece of this set; any single
        // positive one is enough.
        return pieceCounterOf(e.name, pattern) > 0;
    });
}

ChecksumSearch searchChecksumFile(const SetPattern& pattern)
{
    ChecksumSearch search;
    // The own name is tried before the legacy one; the first that is a regular file, reads, and
    // names a piece of the set is returned at once.
    for (const std::string& path : {checksumPathFor(pattern), legacyChecksumPathFor(pattern)}) {
        // An empty path or a name with nothing on disk is skipped with no message.
        if (path.empty() || entryTypeOf(path) == EntryType::Missing)
            continue;
        std::string why;
        try {
            if (!isPlainRegularFile(path))
                why = "it is " + entryTypeText(entryTypeOf(path)) + ", not a file";
            else if (ChecksumFile file = readChecksumFile(path); describesSet(file, pattern)) {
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
        // Only the first passed-over file is reported: when both names exist and neither is used,
        // the message names the own-name file.
        if (search.ignored.empty()) {
            search.ignored = "The checksum file " + quotedName(fileNamePart(path)) + " was ignored: " + why + ".";
            // Only a list that names none of the set's pieces is not unusable; not being a file,
            // failing to read, or having no usable line all set it.
            search.unusable = why != "it lists none of the set's pieces";
        }
    }
    return search;
}

std::optional<ChecksumFile> findChecksumFile(const PieceListing& listing)
{
    return searchChecksumFile(listing.pattern).file;
}

std::vector<NumberedChecksum> pieceChecksums(const ChecksumFile& file, const SetPattern& pattern)
{
    std::vector<NumberedChecksum> pieces;
    for (const ChecksumEntry& entry : file.entries)
        if (const std::int64_t counter = pieceCounterOf(entry.name, pattern); counter > 0)
            pieces.push_back(NumberedChecksum{counter, &entry});
    // stable_sort keeps the file's order among entries with the same counter.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const NumberedChecksum& a, const NumberedChecksum& b) { return a.counter < b.counter; });
    return pieces;
}

const ChecksumEntry* wholeFileChecksum(const ChecksumFile& file, const SetPattern& pattern,
                                       std::string_view joinedName)
{
    const ChecksumEntry* only = nullptr;
    std::size_t others = 0;
    // Counts the entries that name no piece, keeping the last one seen: with none the result stays
    // null, with exactly one it is that entry.
    for (const ChecksumEntry& entry : file.entries) {
        if (pieceCounterOf(entry.name, pattern) > 0)
            continue;
        ++others;
        only = &entry;
    }
    if (others <= 1)
        return only;
    // With several such entries only one named exactly joinedName is taken, and only when that
    // name is not itself a piece of the set.
    const ChecksumEntry* named = file.find(joinedName);
    return named && pieceCounterOf(named->name, pattern) == 0 ? named : nullptr;
}

} // namespace kestrix
