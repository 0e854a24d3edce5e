// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryFiles.h"

#include "AsciiCase.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "RecoveryPlan.h"
#include "RecoverySet.h"
#include "Staging.h"

#include <algorithm>
#include <map>
#include <set>

namespace kestrix {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view end)
{
    if (text.size() < end.size())
        return false;
    return std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()),
                      [](char pattern, char c) { return asciiLower(c) == pattern; });
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Names with their runs of digits compared as numbers: data-999 before
// data-1000, as the pieces follow each other.
bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            std::string_view runA = std::string_view(a).substr(i, endA - i);
            std::string_view runB = std::string_view(b).substr(j, endB - j);
            while (runA.size() > 1 && runA.front() == '0')
                runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == '0')
                runB.remove_prefix(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (runA != runB)
                return runA < runB;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

// The PAR2 files of `folder`, grouped by base.
std::map<std::string, std::vector<std::string>> par2Groups(const std::string& folder)
{
    std::map<std::string, std::vector<std::string>> groups;
    for (const std::string& name : folderEntryNames(folder))
        if (const std::optional<Par2Name> par2 = par2NameOf(name))
            groups[par2->base].push_back(name);
    return groups;
}

// The group's regular files in the order worth reading: the index (small,
// all critical packets) first, then the volumes from the smallest.
std::vector<std::string> readingOrder(const std::string& folder, std::vector<std::string> names)
{
    std::vector<std::pair<std::int64_t, std::string>> sized;
    for (const std::string& name : names) {
        const std::string path = joinPath(folder, name);
        if (!namesRegularFile(path))
            continue;
        const bool index = par2NameOf(name)->index;
        sized.emplace_back(index ? -1 : fileSize(path), name);
    }
    std::sort(sized.begin(), sized.end());
    std::vector<std::string> ordered;
    for (auto& [size, name] : sized)
        ordered.push_back(std::move(name));
    return ordered;
}

std::vector<std::string> pathsOf(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(joinPath(folder, name));
    return paths;
}

} // namespace

std::optional<Par2Name> par2NameOf(std::string_view name)
{
    if (!endsWithNoCase(name, ".par2") || name.size() <= 5)
        return std::nullopt;
    std::string_view base = name.substr(0, name.size() - 5);
    // ".vol" digits, "+" or "-", digits.
    std::size_t end = base.size();
    std::size_t at = end;
    while (at > 0 && isDigit(base[at - 1]))
        --at;
    if (at < end && at > 0 && (base[at - 1] == '+' || base[at - 1] == '-')) {
        std::size_t sign = at - 1;
        std::size_t first = sign;
        while (first > 0 && isDigit(base[first - 1]))
            --first;
        if (first < sign && first >= 4 && endsWithNoCase(base.substr(0, first), ".vol") && first > 4)
            return Par2Name{std::string(base.substr(0, first - 4)), false};
    }
    return Par2Name{std::string(base), true};
}

std::string absoluteFolder(const std::string& folder)
{
    if (!folder.empty() && folder.front() == '/')
        return folder;
    const std::string current = currentFolder();
    return folder.empty() ? current : joinPath(current, folder);
}

ExistingRecoveryFiles existingRecoveryFiles(const std::string& folder, const std::string& base,
                                            const std::function<bool(const std::string&)>& isPiece)
{
    ExistingRecoveryFiles existing;
    if (!folder.empty() && !namesExistingFolder(folder))
        return existing;
    for (const std::string& name : folderEntryNames(folder)) {
        const std::optional<Par2Name> par2 = par2NameOf(name);
        if (!par2 || par2->base != base)
            continue;
        const std::string path = joinPath(folder, name);
        bool ours = false;
        if (isPlainRegularFile(path)) {
            if (const std::optional<Par2Description> description = readPar2Description({path}))
                ours = std::any_of(description->targets.begin(), description->targets.end(),
                                   [&](const Par2Target& target) { return isPiece(target.name); });
        }
        (ours ? existing.ofThisSet : existing.foreign).push_back(path);
    }
    // Another PAR2 set over these names (made by par2 itself, say) describes
    // the pieces the chop replaces as well: a repair from it would bring
    // the old bytes back over the new ones.
    for (const auto& [otherBase, names] : par2Groups(folder)) {
        if (otherBase == base)
            continue;
        const std::optional<Par2Description> description =
            readPar2Description(pathsOf(folder, readingOrder(folder, names)));
        if (description && std::any_of(description->targets.begin(), description->targets.end(),
                                       [&](const Par2Target& target) { return isPiece(target.name); }))
            for (const std::string& name : names)
                existing.ofThisSet.push_back(joinPath(folder, name));
    }
    std::sort(existing.ofThisSet.begin(), existing.ofThisSet.end());
    std::sort(existing.foreign.begin(), existing.foreign.end());
    return existing;
}

namespace {

std::vector<std::string> folderEntries(const std::string& folder)
{
    if (!folder.empty() && !namesExistingFolder(folder))
        return {};
    return folderEntryNames(folder);
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAsciiLowerLetter(char c)
{
    return c >= 'a' && c <= 'z';
}

// Whether `name` could be another piece of the set `pieces` names:
// differing from one of them only in its runs of digits (a volume's or
// piece's counter, which grows a digit past 999: data-1000.ch1 follows
// data-999.ch1) or where both hold a small letter (split's suffixes, which
// keep their length).
bool shapedLike(const std::string& name, const std::vector<std::string>& pieces)
{
    return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < name.size() && j < piece.size()) {
            if (isAsciiDigit(name[i]) && isAsciiDigit(piece[j])) {
                while (i < name.size() && isAsciiDigit(name[i]))
                    ++i;
                while (j < piece.size() && isAsciiDigit(piece[j]))
                    ++j;
                continue;
            }
            if (name[i] != piece[j] && !(isAsciiLowerLetter(name[i]) && isAsciiLowerLetter(piece[j])))
                return false;
            ++i;
            ++j;
        }
        return i == name.size() && j == piece.size();
    });
}

// The code point of the UTF-8 sequence at `at`, moving `at` past it; -1 for
// a byte that starts no well-formed sequence.
long nextCodePoint(const std::string& text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xe  ? 3
                         : (lead >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || at + length > text.size())
        return -1;
    long point = length == 1 ? lead : lead & (0x3f >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return -1;
        point = (point << 6) | (byte(at + i) & 0x3f);
    }
    static const long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < shortest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return -1;
    at += length;
    return point;
}

// Characters that make a name display other than it reads: direction
// marks and overrides, invisible joiners and spaces, the byte order mark.
bool isDeceptive(long point)
{
    return (point >= 0x200b && point <= 0x200f) || (point >= 0x202a && point <= 0x202e) ||
           (point >= 0x2060 && point <= 0x2069) || point == 0xfeff || point == 0x061c || point == 0x00ad ||
           (point >= 0x80 && point < 0xa0);
}

// A name that may be created beside the set, whatever its shape.
bool isSafeNewName(const std::string& name, const std::vector<std::string>& taken)
{
    if (!isPlainTargetName(name) || name.front() == '.' || !realNameOfStaging(name).empty())
        return false;
    for (std::size_t at = 0; at < name.size();) {
        const long point = nextCodePoint(name, at);
        if (point < 0 || isDeceptive(point))
            return false;
    }
    const std::string lowered = asciiLowered(name);
    return std::none_of(taken.begin(), taken.end(),
                        [&](const std::string& other) { return other != name && asciiLowered(other) == lowered; });
}

} // namespace

bool mayCreatePiece(const std::string& name, const std::vector<std::string>& pieces,
                    const std::vector<std::string>& taken)
{
    std::vector<std::string> others;
    for (const std::string& piece : pieces)
        if (piece != name)
            others.push_back(piece);
    return shapedLike(name, others) && isSafeNewName(name, taken);
}

namespace {

// The first set that covers a file `covers` accepts and only files
// `mayCover` accepts.
std::optional<RecoverySet> findCovering(const std::string& folder,
                                        const std::function<bool(const std::string&)>& covers,
                                        const std::function<bool(const std::string&)>& mayCover,
                                        const std::string& preferredBase)
{
    if (!folder.empty() && !namesExistingFolder(folder))
        return std::nullopt;
    std::optional<RecoverySet> found;
    for (auto& [base, names] : par2Groups(folder)) {
        const std::vector<std::string> ordered = readingOrder(folder, names);
        const std::optional<Par2Description> description = readPar2Description(pathsOf(folder, ordered));
        if (!description)
            continue;
        // Only pieces: a repair rewrites every file the set covers, and
        // another file beside them (a user's own, the source) is not ours to.
        const auto& targets = description->targets;
        if (!std::any_of(targets.begin(), targets.end(), [&](const Par2Target& t) { return covers(t.name); }) ||
            !std::all_of(targets.begin(), targets.end(), [&](const Par2Target& t) { return mayCover(t.name); }))
            continue;
        // Two names that differ only in letter case are one file on some
        // file systems and a trap on the others: such a set is not used.
        std::set<std::string> folded;
        if (!std::all_of(targets.begin(), targets.end(),
                         [&](const Par2Target& t) { return folded.insert(asciiLowered(t.name)).second; }))
            continue;
        RecoverySet set{folder, base, ordered, description->targets, description->blockSize, {}, description->setId,
                        {}};
        std::sort(set.targets.begin(), set.targets.end(),
                  [](const Par2Target& a, const Par2Target& b) { return naturalLess(a.name, b.name); });
        if (base == preferredBase)
            return set;
        if (!found)
            found = std::move(set);
    }
    return found;
}

} // namespace

std::optional<RecoverySet> findRecoverySetOf(const std::string& folder, const std::string& pieceName,
                                             const std::string& preferredBase)
{
    const std::vector<std::string> names = folderEntries(folder);
    const auto mayCover = [&](const std::string& name) {
        const EntryType type = entryTypeOf(joinPath(folder, name));
        if (type == EntryType::Missing)
            return name == pieceName ? isSafeNewName(name, names) : mayCreatePiece(name, {pieceName}, names);
        return type == EntryType::RegularFile || type == EntryType::SymbolicLink;
    };
    return findCovering(
        folder, [&](const std::string& name) { return name == pieceName; }, mayCover, preferredBase);
}

std::optional<RecoverySet> findRecoverySetOf(const PieceListing& listing)
{
    std::set<std::string> pieces;
    for (const ListedEntry& entry : listing.entries)
        if (entry.isNumberedPiece())
            pieces.insert(entry.name);
    std::string base = listing.pattern.prefixName;
    if (!base.empty() && base.back() == '-')
        base.pop_back();
    const std::string folder = folderWithoutTrailingSeparator(listing.pattern.folder);
    const auto isPiece = [&](const std::string& name) { return pieces.count(name) > 0; };
    // A file the set covers is a listed piece, or missing and named like
    // one (a lost piece, which a repair would bring back); never a file of
    // another kind there, nor a name a piece cannot have.
    std::vector<std::string> listed;
    for (const ListedEntry& entry : listing.entries)
        if (entry.isNumberedPiece())
            listed.push_back(entry.name);
    const std::vector<std::string> names = folderEntries(folder);
    const auto mayCover = [&](const std::string& name) {
        if (isPiece(name))
            return true;
        return entryTypeOf(joinPath(folder, name)) == EntryType::Missing &&
               (pieceCounterOf(name, listing.pattern) > 0 ? isSafeNewName(name, names)
                                                          : mayCreatePiece(name, listed, names));
    };
    // The series' names are matched without case; a name a repair writes
    // must be the pieces' own, letter for letter.
    const auto namesPiece = [&](const std::string& name) {
        return isPiece(name) ||
               (pieceCounterOf(name, listing.pattern) > 0 && name.starts_with(listing.pattern.prefixName) &&
                name.ends_with(listing.pattern.extension));
    };
    std::optional<RecoverySet> set =
        findCovering(folder, isPiece, mayCover, recoveryBaseOf(base, listing.pattern.extension));
    if (set) {
        std::set<std::string> covered;
        for (const Par2Target& target : set->targets) {
            covered.insert(target.name);
            if (!namesPiece(target.name))
                set->noPieces.push_back(target.name);
        }
        for (const ListedEntry& entry : listing.entries)
            if (entry.isNumberedPiece() && !covered.count(entry.name))
                set->notCovered.push_back(entry.name);
    }
    return set;
}

std::string notCoveredReport(const RecoverySet& set)
{
    if (set.notCovered.empty())
        return std::string();
    std::string text = "Not in the recovery data (left from an older set?):";
    for (const std::string& name : set.notCovered)
        text += "\r" + quotedName(name);
    return text;
}

} // namespace kestrix
