// SPDX-License-Identifier: GPL-3.0-or-later
// Piece sizes as typed on the command line, each read as split -b reads it:
// the table is run through the real split on a small file, and the piece
// sizes it writes are the sizes Kestrix must read.
#include "SizePresets.h"
#include "SizeText.h"

#include "RunTool.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

using Outcome = SizeReading::Outcome;

// The file split cuts: small enough that every size below it gives a piece
// of exactly that size.
constexpr std::int64_t kFileSize = 3000;

enum class Split {
    Same, // split reads the text as Kestrix does
    Refuses, // split takes no such size (Kestrix refuses it too, or reads its commas)
    NotChecked // the text is Kestrix's own (commas, a plain negative number)
};

struct SizeCase {
    const char* text;
    Outcome outcome;
    std::int64_t bytes;
    Split split;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class SizeTextReads : public ::testing::TestWithParam<SizeCase> {};

// The size of split's first piece of a kFileSize-byte file, or -1 when split
// refuses the text.
std::int64_t splitReading(const std::string& text)
{
    TempFolder folder;
    {
        std::ofstream out(folder / "f", std::ios::binary);
        out << std::string(kFileSize, 'x');
    }
    if (runTool({"split", "-b", text, "f", "x"}, folder.str()) != 0)
        return -1;
    return std::int64_t(std::filesystem::file_size(folder / "xaa"));
}

} // namespace

TEST_P(SizeTextReads, AsSplitDoes)
{
    const SizeCase c = GetParam();
    const SizeReading read = readSizeText(c.text);
    EXPECT_EQ(read.outcome, c.outcome);
    if (c.outcome == Outcome::Bytes) {
        EXPECT_EQ(read.bytes, c.bytes);
    }

    if (c.split == Split::NotChecked)
        return;
    const std::int64_t piece = splitReading(c.text);
    if (c.split == Split::Refuses) {
        EXPECT_EQ(piece, -1) << "split takes it";
        return;
    }
    if (c.outcome == Outcome::Bytes) {
        EXPECT_EQ(piece, std::min(c.bytes, kFileSize));
    } else { // split calls the size too large for its numbers; Kestrix for a piece
        EXPECT_EQ(piece, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SizeTextReads,
    ::testing::Values(
        // Plain numbers, and what split allows before them.
        SizeCase{"1", Outcome::Bytes, 1, Split::Same}, SizeCase{"1400", Outcome::Bytes, 1400, Split::Same},
        SizeCase{"010", Outcome::Bytes, 10, Split::Same}, SizeCase{" 42", Outcome::Bytes, 42, Split::Same},
        SizeCase{"\t42", Outcome::Bytes, 42, Split::Same}, SizeCase{"+42", Outcome::Bytes, 42, Split::Same},
        SizeCase{"+1K", Outcome::Bytes, 1024, Split::Same},
        // A unit alone is one of it.
        SizeCase{"K", Outcome::Bytes, 1024, Split::Same}, SizeCase{"kB", Outcome::Bytes, 1000, Split::Same},
        SizeCase{"b", Outcome::Bytes, 512, Split::Same}, SizeCase{"M", Outcome::Bytes, 1'048'576, Split::Same},
        // 512-byte blocks; "b" takes no "iB", "B" or "D".
        SizeCase{"1b", Outcome::Bytes, 512, Split::Same}, SizeCase{"5b", Outcome::Bytes, 2560, Split::Same},
        SizeCase{"1bB", Outcome::NotASize, 0, Split::Refuses},
        // Powers of 1024, upper and lower case where split takes both.
        SizeCase{"1K", Outcome::Bytes, 1024, Split::Same}, SizeCase{"1k", Outcome::Bytes, 1024, Split::Same},
        SizeCase{"2KiB", Outcome::Bytes, 2048, Split::Same}, SizeCase{"1kiB", Outcome::Bytes, 1024, Split::Same},
        SizeCase{"1m", Outcome::Bytes, 1'048'576, Split::Same},
        SizeCase{"1MiB", Outcome::Bytes, 1'048'576, Split::Same},
        SizeCase{"3G", Outcome::Bytes, 3'221'225'472, Split::Same},
        SizeCase{"1GiB", Outcome::Bytes, 1'073'741'824, Split::Same},
        SizeCase{"2T", Outcome::Bytes, 2'199'023'255'552, Split::Same},
        SizeCase{"1PiB", Outcome::Bytes, 1'125'899'906'842'624, Split::Same},
        SizeCase{"7E", Outcome::Bytes, 8'070'450'532'247'928'832, Split::Same},
        SizeCase{"8191P", Outcome::Bytes, 9'222'246'136'947'933'184, Split::Same},
        // Powers of 1000.
        SizeCase{"1kB", Outcome::Bytes, 1000, Split::Same}, SizeCase{"2KB", Outcome::Bytes, 2000, Split::Same},
        SizeCase{"1kD", Outcome::Bytes, 1000, Split::Same}, SizeCase{"1MB", Outcome::Bytes, 1'000'000, Split::Same},
        SizeCase{"3GB", Outcome::Bytes, 3'000'000'000, Split::Same},
        SizeCase{"1TB", Outcome::Bytes, 1'000'000'000'000, Split::Same},
        SizeCase{"9EB", Outcome::Bytes, 9'000'000'000'000'000'000, Split::Same},
        // The largest a piece can be, and one byte more.
        SizeCase{"9223372036854775807", Outcome::Bytes, kLargestPieceSize, Split::Same},
        SizeCase{"9223372036854775808", Outcome::TooLarge, 0, Split::Same},
        SizeCase{"8E", Outcome::TooLarge, 0, Split::Same}, SizeCase{"8192P", Outcome::TooLarge, 0, Split::Same},
        SizeCase{"1Z", Outcome::TooLarge, 0, Split::Same}, SizeCase{"1Y", Outcome::TooLarge, 0, Split::Same},
        SizeCase{"99999999999999999999999", Outcome::TooLarge, 0, Split::Same},
        // 17179869185 * 2^30 is 2^64 + 2^30: it must not wrap to 1 GiB.
        SizeCase{"17179869185G", Outcome::TooLarge, 0, Split::Same},
        SizeCase{"18446744073709551617", Outcome::TooLarge, 0, Split::Same},
        // Spellings split takes no more than Kestrix does.
        SizeCase{"", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"abc", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{"iB", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"+K", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{" K", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"1.5K", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{"1g", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"1t", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{"1B", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"1Mb", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{"1KiD", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"1KK", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{"1 K", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"5 ", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{"0x10", Outcome::NotASize, 0, Split::Refuses}, SizeCase{"-1K", Outcome::NotASize, 0, Split::Refuses},
        SizeCase{"1Q", Outcome::NotASize, 0, Split::Refuses},
        // Kestrix's commas, which split does not take.
        SizeCase{"1,400,000", Outcome::Bytes, 1'400'000, Split::Refuses},
        SizeCase{"14,00,000", Outcome::Bytes, 1'400'000, Split::Refuses},
        SizeCase{"1,000K", Outcome::Bytes, 1'024'000, Split::Refuses},
        SizeCase{"9,223,372,036,854,775,808", Outcome::TooLarge, 0, Split::NotChecked},
        SizeCase{",1", Outcome::NotASize, 0, Split::NotChecked},
        SizeCase{"1,", Outcome::NotASize, 0, Split::NotChecked},
        SizeCase{"1,K", Outcome::NotASize, 0, Split::NotChecked},
        // Left to the chop's own check, which says a piece needs a byte.
        SizeCase{"0", Outcome::Bytes, 0, Split::NotChecked}, SizeCase{"0Y", Outcome::Bytes, 0, Split::NotChecked},
        SizeCase{"-5", Outcome::Bytes, -5, Split::NotChecked}));

TEST(SizePresets, EachNameIsOneSizeAndNoSpellingOfANumber)
{
    for (const SizePreset& preset : allSizePresets()) {
        if (preset.name.empty())
            continue;
        ASSERT_EQ(presetNamed(preset.name), &preset) << preset.name;
        EXPECT_EQ(readSizeText(preset.name).outcome, Outcome::NotASize) << preset.name;
    }
    EXPECT_EQ(presetNamed("fat32")->bytes, 4'294'967'295);
    EXPECT_EQ(presetNamed("FAT32"), nullptr);
    EXPECT_EQ(presetNamed(""), nullptr);
}

TEST(SizePresets, AreSmallestFirst)
{
    const auto all = allSizePresets();
    for (std::size_t i = 1; i + 1 < all.size(); ++i)
        EXPECT_LT(all[i - 1].bytes, all[i].bytes) << all[i].caption;
}

TEST(SizePresets, DiscPiecesLeaveTheFileSystemRoom)
{
    // The smallest capacity of each kind of disc, in bytes, and the room a
    // file system needs at the least (a hundred 2,048-byte sectors).
    const struct {
        const char* name;
        std::int64_t capacity;
    } discs[] = {{"cd650", 681'984'000},
                 {"cd700", 737'280'000},
                 {"dvd", 4'700'372'992},
                 {"dvddl", 8'543'666'176},
                 {"bd25", 25'025'314'816 - 268'435'456}};
    for (const auto& disc : discs) {
        const SizePreset* preset = presetNamed(disc.name);
        ASSERT_NE(preset, nullptr) << disc.name;
        EXPECT_LE(preset->bytes + 100 * 2048, disc.capacity) << disc.name;
        EXPECT_GT(preset->bytes, disc.capacity * 9 / 10) << disc.name; // and not much less
    }
}
