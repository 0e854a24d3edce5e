// SPDX-License-Identifier: GPL-3.0-or-later
// Matching directory entries against a set and ordering the listing. The
// input's first line is the selected path, the others are entry names.
#include "FuzzCheck.h"
#include "PieceListing.h"
#include "NumberText.h"
#include "PieceNaming.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrix;

namespace {

// Splits at every newline and keeps empty pieces, so the result always has at least one line. ""
// gives one empty line, and "a\n" gives "a" and "".
std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // After the last newline, find gives npos, which is clamped to the end. start then moves
        // past the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Only ASCII capitals are lowered; every other byte, including those above 127, is left as it is.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Gives each name its counter from pieceCounterOf, sorts the entries with sortListing, and checks
// both the resulting order and that sorting dropped, added or changed nothing.
void checkListing(const SetPattern& pattern, const std::vector<std::string>& names)
{
    std::vector<ListedEntry> entries;
    for (const std::string& name : names) {
        const std::int64_t counter = pieceCounterOf(name, pattern);
        // A counter is never negative. A positive one means the name matches the set and spells
        // prefix, the counter as PadNum3 writes it, and extension, in any ASCII case.
        FUZZ_CHECK(counter >= 0);
        if (counter > 0) {
            FUZZ_CHECK(matchesSet(name, pattern));
            FUZZ_CHECK(sameIgnoringCase(name, pattern.prefixName + PadNum3(counter) + pattern.extension));
        }
        // The two middle fields are 0 and false for every name; only the name and the counter
        // vary.
        entries.push_back(ListedEntry{name, 0, false, counter});
    }
    std::vector<ListedEntry> sorted = entries;
    sortListing(sorted);
    FUZZ_CHECK(sorted.size() == entries.size());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const ListedEntry& a = sorted[i - 1];
        const ListedEntry& b = sorted[i];
        // Numbered pieces first, by counter; ties and the rest by name.
        FUZZ_CHECK(a.isNumberedPiece() || !b.isNumberedPiece());
        if (a.isNumberedPiece() && b.isNumberedPiece()) {
            FUZZ_CHECK(a.counter <= b.counter);
            if (a.counter == b.counter)
                FUZZ_CHECK(a.name <= b.name);
        }
        if (!a.isNumberedPiece() && !b.isNumberedPiece())
            FUZZ_CHECK(a.name <= b.name);
    }
    // Sorting both lists by name lines them up pairwise. Equal names and counters at every index
    // then mean sortListing only reordered. Repeated names carry the same counter, so their order
    // among themselves does not matter.
    const auto byName = [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; };
    std::sort(entries.begin(), entries.end(), byName);
    std::sort(sorted.begin(), sorted.end(), byName);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        FUZZ_CHECK(sorted[i].name == entries[i].name && sorted[i].counter == entries[i].counter);
}

// Builds a piece name from the selected line and a counter taken from the seed. It then checks
// that the set found from "/folder/" plus that name leads back to the same base, extension and
// counter.
void checkRoundTrip(std::string base, std::uint64_t seed)
{
    // Slashes are removed so the base stays a single path component under "/folder/".
    base.erase(std::remove(base.begin(), base.end(), '/'), base.end());
    // The counter runs from 1 to 10^17, never 0 and well inside int64. Seed 5 gives counter 6 and,
    // being odd, a NameImbedded piece.
    const std::int64_t counter = std::int64_t(1 + seed % 100000000000000000ull);
    const PieceKind kind = (seed & 1) ? PieceKind::NameImbedded : PieceKind::Simple;
    const std::string name = pieceNameOf(base, counter, kind);
    const SetPattern pattern = setPatternOf("/folder/" + name, PathFlavour::Posix);
    FUZZ_CHECK(pattern.prefixName == base + "-");
    FUZZ_CHECK(pattern.extension == pieceExtensionOf(kind));
    FUZZ_CHECK(pieceCounterOf(name, pattern) == counter);
    FUZZ_CHECK(matchesSet(name, pattern));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> lines = linesOf(std::string_view(reinterpret_cast<const char*>(data), size));
    // Always present, since linesOf never returns an empty list.
    const std::string& selected = lines.front();
    const std::vector<std::string> names(lines.begin() + 1, lines.end());

    for (PathFlavour flavour : {PathFlavour::Posix, PathFlavour::Windows}) {
        const SetPattern pattern = setPatternOf(selected, flavour);
        // For both flavours the search pattern is folder, prefix, three "?" and extension.
        FUZZ_CHECK(pattern.searchPattern == pattern.folder + pattern.prefixName + "???" + pattern.extension);
        FUZZ_CHECK(pattern.prefixName.empty() || pattern.prefixName.back() == '-');
        // The folder and prefix together must begin the selected path exactly.
        FUZZ_CHECK(selected.compare(0, pattern.folder.size() + pattern.prefixName.size(),
                                    pattern.folder + pattern.prefixName) == 0);
        checkListing(pattern, names);
    }

    // Up to the first eight bytes, most significant first: bytes 1 and 2 give seed 258.
    std::uint64_t seed = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        seed = seed << 8 | data[i];
    checkRoundTrip(selected, seed);
    return 0;
}

// For each entry line, per flavour: its counter, "m" for a name that matches
// the set without being a numbered piece, "-" for one that does not match.
std::string fuzzOutcome(std::string_view input)
{
    const std::vector<std::string> lines = linesOf(input);
    std::string outcome;
    for (PathFlavour flavour : {PathFlavour::Posix, PathFlavour::Windows}) {
        const SetPattern pattern = setPatternOf(lines.front(), flavour);
        outcome += flavour == PathFlavour::Posix ? "posix:" : "; windows:";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::int64_t counter = pieceCounterOf(lines[i], pattern);
            // Each entry adds a space and then its counter, "m" or "-", so the outcome reads
            // "posix:" and the entries, then "; windows:" and the same entries again.
            outcome += " " + (counter > 0 ? std::to_string(counter) : matchesSet(lines[i], pattern) ? "m" : "-");
        }
    }
    return outcome;
}
