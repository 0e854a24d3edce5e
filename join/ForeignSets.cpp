// SPDX-License-Identifier: GPL-3.0-or-later
#include "ForeignSets.h"

#include "Files.h"
#include "PathParts.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace kestrix {

namespace {

using NameSet = std::unordered_set<std::string_view>;

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Counter texts longer than this are no tool's: 13 letters already count
// past any set a folder can hold.
constexpr int kLongestCounter = 13;

// NAME.<3 or more digits>. The padding is the selected counter's width when
// it starts with "0"; a counter past the padding (.1000) takes the width of
// the zero-padded volumes beside it.
std::optional<ForeignNaming> volumesNaming(std::string_view name, const std::vector<std::string>& names,
                                           const NameSet& present)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    const std::string_view counter = name.substr(dot + 1);
    if (counter.size() < 3 || counter.size() > 18 || !allDigits(counter))
        return std::nullopt;
    ForeignNaming naming;
    naming.form = SetForm::NumberedVolumes;
    naming.prefix = std::string(name.substr(0, dot + 1));
    naming.width = int(counter.size());
    if (counter.front() != '0') {
        for (const std::string& other : names) {
            if (!other.starts_with(naming.prefix))
                continue;
            const std::string_view digits = std::string_view(other).substr(naming.prefix.size());
            if (digits.size() >= 3 && int(digits.size()) < naming.width && digits.front() == '0' && allDigits(digits))
                naming.width = int(digits.size());
        }
    }
    naming.start = present.count(naming.nameOf(0)) ? 0 : 1;
    if (naming.counterOf(name) == 0)
        return std::nullopt;
    return naming;
}

// The piece after the selected one is there, or for a later piece the one
// before it.
bool hasNeighbour(const ForeignNaming& naming, std::string_view name, const NameSet& present)
{
    const std::optional<std::int64_t> value = naming.valueOf(name);
    if (!value || *value < naming.start)
        return false;
    if (present.count(naming.nameOf(*value + 1)))
        return true;
    return *value > naming.start && present.count(naming.nameOf(*value - 1));
}

// split's names are ambiguous enough (IMG_2041.jpg, IMG_2042.jpg) that a
// reading counts only where the set's start lies beside it: its first
// piece, or one of the two after it when the first was lost.
bool startsBeside(const ForeignNaming& naming, const NameSet& present)
{
    for (std::int64_t value = 0; value <= 2; ++value)
        if (present.count(naming.nameOf(value)))
            return true;
    return false;
}

// Every reading of the name as split's: each run of counter characters
// that ends where the name or its additional suffix does, each length of
// suffix within it, fixed or (two characters, widened) split's default.
std::vector<ForeignNaming> splitNamings(std::string_view name, const NameSet& present)
{
    std::vector<ForeignNaming> namings;
    // Letters first, then digits, then hex: a tie (x00 ... x09 are both
    // digits and hex) goes to the earlier, and both read the same.
    for (const CounterChars chars : {CounterChars::Letters, CounterChars::Digits, CounterChars::Hex}) {
        for (std::size_t end = 1; end <= name.size(); ++end) {
            if (!isCounterChar(name[end - 1], chars) || (end < name.size() && isCounterChar(name[end], chars)))
                continue;
            std::size_t runStart = end;
            while (runStart > 0 && isCounterChar(name[runStart - 1], chars))
                --runStart;
            const int run = int(std::min<std::size_t>(end - runStart, kLongestCounter));
            for (int length = 1; length <= run; ++length) {
                // Digits after more digits are one number (IMG_2041.jpg,
                // IMG_2042.jpg are photos, not pieces of IMG_204): split
                // writes its digit suffixes after a prefix of another kind.
                if (chars != CounterChars::Letters && length < int(end - runStart))
                    continue;
                ForeignNaming naming;
                naming.form = SetForm::SplitPieces;
                naming.prefix = std::string(name.substr(0, end - std::size_t(length)));
                naming.suffix = std::string(name.substr(end));
                naming.chars = chars;
                naming.width = length;
                naming.start = 0;
                // --numeric-suffixes=1 and --hex-suffixes=1 count from 1.
                if (chars != CounterChars::Letters && !present.count(naming.nameOf(0)))
                    naming.start = 1;
                namings.push_back(naming);
                // Widened j times, the suffix is j last characters, then 2 + j more.
                if (length >= 2 && length % 2 == 0) {
                    ForeignNaming widened = naming;
                    widened.width = 2;
                    widened.widening = true;
                    widened.start = 0;
                    if (widened.valueOf(name))
                        namings.push_back(widened);
                }
            }
        }
    }
    return namings;
}

bool endsInSeparator(const ForeignNaming& naming)
{
    return !naming.prefix.empty() && !isCounterChar(naming.prefix.back(), naming.chars);
}

// Hex suffixes that hold no digit (xab, xac) are split's letters: read
// as hex they would make a set that lost xaa look as if it lost x00.
bool hexWithoutDigits(const ForeignNaming& naming, const std::vector<std::string>& names)
{
    if (naming.chars != CounterChars::Hex)
        return false;
    return std::none_of(names.begin(), names.end(), [&](const std::string& n) {
        if (naming.counterOf(n) == 0)
            return false;
        const std::string_view counter =
            std::string_view(n).substr(naming.prefix.size(), n.size() - naming.prefix.size() - naming.suffix.size());
        return counter.find_first_of("0123456789") != std::string_view::npos;
    });
}

auto scoreOf(const ForeignNaming& naming, const std::vector<std::string>& names, const NameSet& present)
{
    const auto pieces =
        std::count_if(names.begin(), names.end(), [&](const std::string& n) { return naming.counterOf(n) > 0; });
    return std::make_tuple(present.count(naming.firstName()) > 0, !hexWithoutDigits(naming, names),
                           !naming.prefix.empty(), pieces, naming.form == SetForm::NumberedVolumes,
                           endsInSeparator(naming), naming.prefix == "x", naming.widening, naming.width);
}

} // namespace

std::optional<ForeignNaming> recogniseNaming(std::string_view selectedName, const std::vector<std::string>& folderNames)
{
    const NameSet present(folderNames.begin(), folderNames.end());
    std::vector<ForeignNaming> candidates;
    if (std::optional<ForeignNaming> volumes = volumesNaming(selectedName, folderNames, present))
        candidates.push_back(std::move(*volumes));
    for (ForeignNaming& naming : splitNamings(selectedName, present))
        if (hasNeighbour(naming, selectedName, present) && startsBeside(naming, present))
            candidates.push_back(std::move(naming));
    if (candidates.empty())
        return std::nullopt;
    std::size_t best = 0;
    auto bestScore = scoreOf(candidates[0], folderNames, present);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const auto score = scoreOf(candidates[i], folderNames, present);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return candidates[best];
}

PieceListing listForeignSet(const std::string& folder, const ForeignNaming& naming,
                            const std::vector<std::string>& folderNames)
{
    PieceListing listing;
    listing.pattern.folder = folder;
    listing.pattern.prefixName = naming.prefix;
    listing.pattern.extension = naming.suffix;
    listing.pattern.searchPattern =
        folder + naming.prefix + std::string(std::size_t(naming.width), '?') + naming.suffix;
    for (const std::string& name : folderNames) {
        const std::int64_t counter = naming.counterOf(name);
        if (counter == 0 && !naming.looksLikePiece(name))
            continue;
        const std::optional<FolderEntry> found = describeEntry(folder, name);
        if (!found)
            continue;
        listing.entries.push_back(
            ListedEntry{found->name, found->size, found->isFolder, found->isFolder ? 0 : counter});
    }
    sortListing(listing.entries);
    return listing;
}

std::optional<ForeignSet> recogniseForeignSet(const std::string& selectedPath,
                                              const std::vector<std::string>& folderNames)
{
    std::optional<ForeignNaming> naming = recogniseNaming(fileNamePart(selectedPath), folderNames);
    if (!naming)
        return std::nullopt;
    ForeignSet set{std::move(*naming), {}};
    set.listing = listForeignSet(folderPart(selectedPath), set.naming, folderNames);
    return set;
}

} // namespace kestrix
