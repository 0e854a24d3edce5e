// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizePresets.h"

#include "MessageText.h"
#include "NumberText.h"

#include <algorithm>
#include <array>

namespace kestrix {

namespace {

// Each preset is named by what a piece of it fits, and fits it.
//
// Mail carries an attachment in base64 (RFC 2045): 4 characters for every
// 3 bytes, in lines of 76 characters and a CRLF, so 57 bytes take 78 and a
// piece of p bytes travels as ceil(p / 57) * 78. A limit of "10 MB" is read
// as 10,000,000 bytes, the smaller of its two meanings, and the message's
// headers and text need some room beside the piece:
//   7,300,000 bytes -> 128,071 lines -> 9,989,538 bytes, 10,462 to spare;
//   18,250,000 bytes -> 320,176 lines -> 24,973,728 of 25,000,000, 26,272 to spare.
// The 1.44 MB floppy holds 1,457,664 bytes of files under FAT12; a 74-minute
// CD-R 681,984,000 and an 80-minute one 737,280,000 (2,048 bytes a sector),
// which leaves a piece of 650 or 700 MiB room for the disc's file system.
// A DVD±R holds at least 2,295,104 sectors (4,700,372,992 bytes), a DVD±R DL
// 4,171,712 (8,543,666,176) and a BD-R 12,219,392 (25,025,314,816): pieces of
// 4,480 MiB, 8,140 MiB and 23,000 MiB leave the file system more than a
// thousand sectors, and the BD-R its default spare area of 256 MiB beside.
constexpr SizePreset kFloppy{"1.44 MB floppy disk", 1'457'664, "floppy"};
constexpr SizePreset kMail10{"E-mail with a 10 MB limit", 7'300'000, "mail10"};
constexpr SizePreset kMail25{"E-mail with a 25 MB limit", 18'250'000, "mail25"};
constexpr SizePreset k100MiB{"100 MiB", 104'857'600, ""};
constexpr SizePreset kCd650{"CD-R, 74 minutes (650 MiB)", 681'574'400, "cd650"};
constexpr SizePreset kCd700{"CD-R, 80 minutes (700 MiB)", 734'003'200, "cd700"};
constexpr SizePreset k1GiB{"1 GiB", 1'073'741'824, ""};
constexpr SizePreset kLargest{"Largest allowed", kLargestFieldSize, ""};

constexpr std::array kAll = {
    SizePreset{"Default size", kStartPieceSize, "default"},
    kFloppy,
    kMail10,
    kMail25,
    k100MiB,
    kCd650,
    kCd700,
    k1GiB,
    SizePreset{"USB stick or card (FAT32), 4,294,967,295", kLargestFat32File, "fat32"},
    SizePreset{"DVD (4.7 GB)", 4'697'620'480, "dvd"},
    SizePreset{"DVD DL (8.5 GB)", 8'535'408'640, "dvddl"},
    SizePreset{"BD-25 (25 GB)", 24'117'248'000, "bd25"},
    kLargest,
};

} // namespace

std::span<const SizePreset> allSizePresets()
{
    return kAll;
}

const SizePreset* presetNamed(std::string_view name)
{
    const auto found =
        std::find_if(kAll.begin(), kAll.end(), [&](const SizePreset& p) { return !p.name.empty() && p.name == name; });
    return found == kAll.end() ? nullptr : &*found;
}

namespace {

SizeForPieces smallestSizeUpTo(std::int64_t sourceSize, std::int64_t wanted, PieceKind kind, std::int64_t headerLength,
                               std::int64_t largest)
{
    using Outcome = SizeForPieces::Outcome;
    if (wanted < 1)
        return {Outcome::TooFew};
    if (sourceSize <= 0)
        return {Outcome::NoPieces};
    const auto count = [&](std::int64_t size) { return piecesNeeded(sourceSize, size, kind, headerLength); };

    // Below this the chop refuses the size: a name-imbedded first piece needs
    // room for data beside its header.
    const std::int64_t smallest = kind == PieceKind::NameImbedded ? headerLength + 1 : 1;
    if (smallest > largest)
        return {Outcome::TooLarge, 0, count(largest)};
    const std::int64_t most = count(smallest);
    if (wanted > most)
        return {Outcome::TooMany, smallest, most};
    if (count(largest) > wanted)
        return {Outcome::TooLarge, largest, count(largest)};

    // The count falls as the size grows: find the first size whose count is
    // at most the number wanted.
    std::int64_t low = smallest; // count(low) >= wanted
    std::int64_t high = largest; // count(high) <= wanted
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (count(middle) <= wanted)
            high = middle;
        else
            low = middle + 1;
    }
    const std::int64_t pieces = count(high);
    if (pieces == wanted)
        return {Outcome::Found, high, pieces};
    return {Outcome::NoExactSize, high, pieces, count(high - 1)};
}

} // namespace

SizeForPieces smallestSizeFor(std::int64_t sourceSize, std::int64_t wanted, PieceKind kind, std::int64_t headerLength,
                              std::int64_t largest)
{
    SizeForPieces found = smallestSizeUpTo(sourceSize, wanted, kind, headerLength, largest);
    found.largest = largest;
    return found;
}

std::string bytesText(std::int64_t bytes)
{
    return AddCommas(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string sizeForPiecesRefusal(const SizeForPieces& found, const std::string& name, std::int64_t sourceSize,
                                 std::int64_t wanted)
{
    using Outcome = SizeForPieces::Outcome;
    const std::string file = quotedName(name) + " (" + bytesText(sourceSize) + ")";
    switch (found.outcome) {
    case Outcome::TooFew: return "The number of pieces must be 1 or more.";
    case Outcome::NoPieces: return quotedName(name) + " is empty: a chop makes no pieces of it.";
    case Outcome::TooMany:
        return file + " can be cut into at most " + std::to_string(found.pieces) + " pieces of this kind.";
    case Outcome::TooLarge:
        return file + " cannot be cut into fewer than " + std::to_string(found.pieces) +
               " pieces: a piece holds at most " + bytesText(found.largest) + ".";
    case Outcome::NoExactSize:
        return "No piece size cuts " + file + " into exactly " + std::to_string(wanted) + " pieces: pieces of " +
               bytesText(found.size) + " make " + std::to_string(found.pieces) + ", and pieces of " +
               bytesText(found.size - 1) + " make " + std::to_string(found.piecesBelow) + ".";
    case Outcome::Found: break;
    }
    return std::string();
}

} // namespace kestrix
