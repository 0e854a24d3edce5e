// SPDX-License-Identifier: GPL-3.0-or-later
#include "PieceListing.h"

#include "AsciiCase.h"
#include "Files.h"
#include "NumberText.h"

#include <algorithm>

namespace kestrix {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first, so std::equal never reads past b; only ASCII letters fold, and
    // every other byte must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool allDigits(std::string_view text)
{
    // Empty text is not all digits, so a name with nothing between prefix and extension never gets
    // a counter.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters, not bytes: "?" stands for one character of a UTF-8 name.
std::size_t characterCount(std::string_view text)
{
    return std::size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// The part between the prefix and the extension, when the name has both.
bool middleOf(std::string_view name, const SetPattern& pattern, std::string_view& middle)
{
    const std::size_t fixed = pattern.prefixName.size() + pattern.extension.size();
    // A name shorter than prefix plus extension fails here, before substr could take a range past
    // its end.
    if (name.size() < fixed)
        return false;
    if (!equalsIgnoringCase(name.substr(0, pattern.prefixName.size()), pattern.prefixName) ||
        !equalsIgnoringCase(name.substr(name.size() - pattern.extension.size()), pattern.extension))
        return false;
    // Prefix "data-", extension ".ch1" and name "DATA-012.CH1": fixed is 9, the middle is "012".
    middle = name.substr(pattern.prefixName.size(), name.size() - fixed);
    return true;
}

} // namespace

SetPattern setPatternOf(std::string_view selectedPath, PathFlavour flavour)
{
    SetPattern pattern;
    pattern.folder = folderPart(selectedPath, flavour);
    const std::string name = fileNamePart(selectedPath, flavour);
    // The last "-" is taken: "my-data-002.ch1" gives the prefix "my-data-".
    const std::size_t hyphen = name.rfind('-');
    pattern.prefixName = hyphen == std::string::npos ? std::string() : name.substr(0, hyphen + 1);
    pattern.extension = extensionPart(selectedPath, flavour);
    pattern.searchPattern = pattern.folder + pattern.prefixName + "???" + pattern.extension;
    return pattern;
}

SetPattern setPatternOf(std::string_view folder, std::string_view base, std::string_view extension)
{
    SetPattern pattern;
    pattern.folder = folder;
    pattern.prefixName = std::string(base) + "-";
    pattern.extension = extension;
    pattern.searchPattern = joinPath(folder, pattern.prefixName + "???" + pattern.extension);
    return pattern;
}

bool matchesSet(std::string_view entryName, const SetPattern& pattern)
{
    std::string_view middle;
    if (!middleOf(entryName, pattern, middle))
        return false;
    // "data-ab.ch1" matches (two characters), "data-1234.ch1" matches (digits only),
    // "data-abcd.ch1" does not.
    return characterCount(middle) <= 3 || allDigits(middle);
}

std::int64_t pieceCounterOf(std::string_view entryName, const SetPattern& pattern)
{
    std::string_view middle;
    // 18 digits always fit a 64-bit counter.
    if (!middleOf(entryName, pattern, middle) || !allDigits(middle) || middle.size() > 18)
        return 0;
    std::int64_t counter = 0;
    for (char c : middle)
        counter = counter * 10 + (c - '0');
    // Parsing and printing back rejects other spellings: "01" parses to 1, but PadNum3(1) is
    // "001", so it gives 0; "000" gives 0 too.
    return (counter > 0 && PadNum3(counter) == middle) ? counter : 0;
}

void sortListing(std::vector<ListedEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        // Every numbered piece sorts before every other entry.
        if (a.isNumberedPiece() != b.isNumberedPiece())
            return a.isNumberedPiece();
        if (a.counter != b.counter)
            return a.counter < b.counter;
        // Entries with equal counters (each unnumbered one, or "DATA-001.ch1" beside
        // "data-001.ch1") are ordered by name bytes.
        return a.name < b.name;
    });
}

PieceListing listPieceSet(const std::string& selectedPath)
{
    PieceListing listing;
    listing.pattern = setPatternOf(selectedPath);
    // A name without "-" has no counter to find siblings by: the selected
    // file alone is the set, as a single piece.
    if (listing.pattern.prefixName.empty()) {
        const std::string name = fileNamePart(selectedPath);
        if (const std::optional<FolderEntry> found = describeEntry(listing.pattern.folder, name);
            found && !found->isFolder)
            listing.entries.push_back(ListedEntry{found->name, found->size, false, 1});
        return listing;
    }
    for (const std::string& name : folderEntryNames(listing.pattern.folder)) {
        if (!matchesSet(name, listing.pattern))
            continue;
        const std::optional<FolderEntry> found = describeEntry(listing.pattern.folder, name);
        // An entry that describeEntry no longer finds is skipped.
        if (!found)
            continue;
        ListedEntry entry{found->name, found->size, found->isFolder, 0};
        // A folder keeps counter 0 and sorts among the unnumbered entries.
        if (!found->isFolder)
            entry.counter = pieceCounterOf(name, listing.pattern);
        listing.entries.push_back(std::move(entry));
    }
    sortListing(listing.entries);
    return listing;
}

} // namespace kestrix
