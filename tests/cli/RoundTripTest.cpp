// SPDX-License-Identifier: GPL-3.0-or-later
// Chop and join through the command line, byte for byte, and the piece
// sizes the size and count options give.
#include "CliFixture.h"
#include "RunTool.h"

#include <filesystem>
#include <ostream>

using namespace kestrix::testing;

namespace {

// One round-trip setup: the value given to -k, the extension its pieces carry, and whether a
// checksum file is asked for.
struct Kind {
    const char* option;
    const char* extension;
    bool checksums;
};

class RoundTrip : public CliTest, public ::testing::WithParamInterface<Kind> {};

} // namespace

TEST_P(RoundTrip, JoinGivesBackTheChoppedFile)
{
    const Kind kind = GetParam();
    // 3,500,000 bytes in 1M pieces of 1,048,576 bytes gives three full pieces (3,145,728 bytes)
    // and a fourth of 354,272, which is why "4 pieces" is expected below.
    const std::string bytes = patternBytes(3'500'000);
    writeFile(path("big.bin"), bytes);
    std::vector<std::string> chop{"chop", "big.bin", "-s", "1M", "-k", kind.option};
    // The checksum file is the default; both ways of asking are taken.
    chop.push_back(kind.checksums ? "--checksums" : "--no-checksums");
    const Outcome chopped = kestrix(chop);
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    EXPECT_EQ(chopped.err, ""); // no terminal, no progress
    EXPECT_NE(chopped.out.find("4 pieces"), std::string::npos) << chopped.out;

    const std::string ext = kind.extension;
    // The folder should end up holding the four pieces beside the untouched source, plus
    // "big<ext>.sha256" when checksums were asked for.
    std::vector<std::string> expected{"big-001" + ext, "big-002" + ext, "big-003" + ext, "big-004" + ext, "big.bin"};
    if (kind.checksums)
        expected.push_back("big" + ext + ".sha256");
    // The listing must match the sorted expectation exactly, so any stray extra file fails the
    // test.
    EXPECT_EQ(entries(), sorted(expected));
    const bool imbedded = ext == ".ch2";
    const std::string first = readFile(path("big-001" + ext));
    // The first piece is exactly 1,048,576 bytes for both kinds, so an imbedded header counts
    // toward the piece size rather than being added on top.
    EXPECT_EQ(first.size(), 1'048'576u);
    // An imbedded first piece opens with the source name and "$$$"; a simple piece is just the
    // first 1,048,576 bytes of the source.
    if (imbedded)
        EXPECT_EQ(first.substr(0, 10), "big.bin$$$");
    else
        EXPECT_EQ(first, bytes.substr(0, 1'048'576));

    const Outcome joined = kestrix({"join", "big-001" + ext, "-o", "copy.bin"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(readFile(path("copy.bin")), bytes);
    // The join's output mentions verified checksums exactly when the chop wrote a checksum file,
    // no more and no less.
    EXPECT_EQ(joined.out.find("Checksums verified") != std::string::npos, kind.checksums) << joined.out;
}

// The name generator yields simple, simpleWithChecksums, imbedded and imbeddedWithChecksums; the
// option alone tells the kinds apart because each option has one extension.
INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip,
                         ::testing::Values(Kind{"simple", ".ch1", false}, Kind{"simple", ".ch1", true},
                                           Kind{"imbedded", ".ch2", false}, Kind{"imbedded", ".ch2", true}),
                         [](const auto& info) {
                             return std::string(info.param.option) + (info.param.checksums ? "WithChecksums" : "");
                         });

TEST_F(CliTest, ANameImbeddedSetNamesTheJoinedFileItself)
{
    const std::string bytes = patternBytes(300'000);
    writeFile(path("report.pdf"), bytes);
    std::filesystem::create_directory(path("out"));
    // 300,000 bytes plus the 13-byte "report.pdf$$$" header, in 100K (102,400-byte) pieces, makes
    // three pieces, so report-003.ch2 exists.
    ASSERT_EQ(kestrix({"chop", "report.pdf", "--no-checksums", "-k", "imbedded", "-s", "100K", "-q"}).status, 0);
    // Any piece names the set; the name comes from the first one's header.
    const Outcome joined = kestrix({"join", "report-003.ch2", "-d", "out"});
    // The joined file takes its name from the header, not from the piece name, and lands in the
    // folder given by -d.
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(readFile(path("out/report.pdf")), bytes);
}

TEST_F(CliTest, PiecesGoIntoTheFolderAndUnderTheBaseAskedFor)
{
    writeFile(path("data.bin"), patternBytes(2500));
    std::filesystem::create_directory(path("pieces"));
    // "--size=1,000" accepts a comma and gives 1,000-byte pieces, so 2,500 bytes make three;
    // "-bpart" takes its value attached to the short option.
    const Outcome chopped =
        kestrix({"chop", "data.bin", "--no-checksums", "--size=1,000", "--directory=pieces", "-bpart", "-q"});
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    EXPECT_EQ(chopped.out, "");
    EXPECT_EQ(entries("pieces"), (std::vector<std::string>{"part-001.ch1", "part-002.ch1", "part-003.ch1"}));
}

TEST_F(CliTest, NamesThatAreNotUtf8SurviveTheRoundTrip)
{
    const std::string bytes = patternBytes(3000);
    writeFile(path("caf\xe9.bin"), bytes);
    // Byte 0xE9 is not valid UTF-8 on its own; 3,000 bytes in 1K pieces gives three pieces, the
    // last named with the same raw byte.
    ASSERT_EQ(kestrix({"chop", "caf\xe9.bin", "--no-checksums", "-s", "1K", "-q"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(path("caf\xe9-003.ch1")));
    const Outcome joined = kestrix({"join", "caf\xe9-001.ch1", "--output=copy\xe9.bin"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(readFile(path("copy\xe9.bin")), bytes);
}

namespace {

struct SizeCase {
    const char* text;
    std::uintmax_t pieceSize; // of the first piece, of 3,000,000 bytes
};

class SizeUnits : public CliTest, public ::testing::WithParamInterface<SizeCase> {};

// Lets gtest print a failing case as its -s option instead of the struct's raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << "-s " << c.text;
}

} // namespace

TEST_P(SizeUnits, GiveTheirBytes)
{
    const SizeCase c = GetParam();
    writeFile(path("src.bin"), std::string(3'000'000, 'x'));
    const Outcome chopped = kestrix({"chop", "src.bin", "--no-checksums", "-s", c.text, "-q", "--no-flush"});
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    EXPECT_EQ(std::filesystem::file_size(path("src-001.ch1")), c.pieceSize);
    // Ceiling division gives the piece count: for 700K, (3,000,000 + 716,799) / 716,800 = 5.
    const std::uintmax_t count = (3'000'000 + c.pieceSize - 1) / c.pieceSize;
    // One entry more than the pieces, for the source file.
    EXPECT_EQ(entries().size(), count + 1);
}

// K and KiB are 1,024-based and KB is 1,000-based; commas and lowercase units are accepted; 2048b
// gives 1,048,576 bytes. Any size at or past the file's 3,000,000 bytes yields a single piece of
// the whole file.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeUnits,
    ::testing::Values(SizeCase{"700000", 700'000}, SizeCase{"700,000", 700'000}, SizeCase{"700K", 716'800},
                      SizeCase{"700KiB", 716'800}, SizeCase{"700KB", 700'000}, SizeCase{"1M", 1'048'576},
                      SizeCase{"1MiB", 1'048'576}, SizeCase{"1MB", 1'000'000}, SizeCase{"1G", 3'000'000},
                      SizeCase{"1GiB", 3'000'000}, SizeCase{"1GB", 3'000'000}, SizeCase{"2,000KB", 2'000'000},
                      SizeCase{"1m", 1'048'576}, SizeCase{"2048b", 1'048'576},
                      // Past 32 bits, on a small file: one piece.
                      SizeCase{"3G", 3'000'000}, SizeCase{"5,000,000,000", 3'000'000}, SizeCase{"7E", 3'000'000},
                      SizeCase{"fat32", 3'000'000}, SizeCase{"floppy", 1'457'664}, SizeCase{"mail10", 3'000'000}));

TEST_F(CliTest, ABaseNameThatIsNotUtf8NamesThePiecesExactly)
{
    writeFile(path("\xff"), patternBytes(2500));
    const Outcome chopped = kestrix({"chop", "\xff", "-b", "\xfe", "-s", "1K", "--no-checksums"});
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    // The listing holds the three pieces under the raw 0xFE base plus the 0xFF source.
    EXPECT_EQ(entries(), (std::vector<std::string>{"\xfe-001.ch1", "\xfe-002.ch1", "\xfe-003.ch1", "\xff"}));
    // The summary names them as a shell would be given them.
    EXPECT_NE(chopped.out.find("$'\\377'"), std::string::npos) << chopped.out;
}

TEST_F(CliTest, OptionsAreReadAsGnuToolsReadThem)
{
    writeFile(path("-q.bin"), patternBytes(2500));
    std::filesystem::create_directory(path("out"));
    // "--" ends the options, so "-q.bin" is the file; long options may be
    // abbreviated and come after the operand.
    const Outcome chopped = kestrix({"chop", "--si=1K", "--no-checksums", "--dir", "out", "--", "-q.bin", "--quiet"});
    // Exit status 2: after "--", "--quiet" is a second operand, not an option.
    ASSERT_EQ(chopped.status, 2) << "'--quiet' after '--' is an operand: " << chopped.err;
    // "--si", "--dir" and "--qui" are unambiguous prefixes of the long options; "--qui" before
    // "--" silences standard output.
    const Outcome again = kestrix({"chop", "--si=1K", "--no-checksums", "--dir", "out", "--qui", "--", "-q.bin"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    // The base "-q" is the source name without its extension, leading dash kept.
    EXPECT_EQ(entries("out"), (std::vector<std::string>{"-q-001.ch1", "-q-002.ch1", "-q-003.ch1"}));
}

TEST_F(CliTest, WithoutASizeTheWindowsStartSizeServes)
{
    writeFile(path("src.bin"), std::string(3'000'000, 'x'));
    ASSERT_EQ(kestrix({"chop", "src.bin", "--no-checksums", "-q"}).status, 0);
    // With the default of 1,400,000 bytes, 3,000,000 splits as 1,400,000, 1,400,000 and 200,000.
    EXPECT_EQ(std::filesystem::file_size(path("src-001.ch1")), 1'400'000u);
    EXPECT_EQ(std::filesystem::file_size(path("src-003.ch1")), 200'000u);
}

namespace {

// One -n case; a firstPiece of 0 means the chop must fail with the refusal text.
struct CountCase {
    const char* kind;
    std::uintmax_t sourceSize;
    const char* pieces;
    std::uintmax_t firstPiece; // 0: refused
    const char* refusal;
};

class PieceCounts : public CliTest, public ::testing::WithParamInterface<CountCase> {};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << "-n " << c.pieces << " -k " << c.kind << " of " << c.sourceSize << " bytes";
}

} // namespace

TEST_P(PieceCounts, GiveTheSmallestSizeForThatManyOrSayWhyNone)
{
    const CountCase c = GetParam();
    writeFile(path("s.bin"), std::string(c.sourceSize, 'y'));
    const Outcome chopped = kestrix({"chop", "s.bin", "--no-checksums", "-n", c.pieces, "-k", c.kind, "-q"});
    // A refused count exits with status 1, shows the refusal message and leaves only the source
    // behind.
    if (c.firstPiece == 0) {
        EXPECT_TRUE(failsWith(chopped, 1, c.refusal));
        EXPECT_EQ(entries(), std::vector<std::string>{"s.bin"});
        return;
    }
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    const std::string ext = std::string(c.kind) == "simple" ? ".ch1" : ".ch2";
    EXPECT_EQ(std::filesystem::file_size(path("s-001" + ext)), c.firstPiece);
    EXPECT_EQ(entries().size(), std::stoul(c.pieces) + 1);
}

// 3,000,001 bytes in three pieces needs at least 1,000,001 bytes each; the imbedded case splits
// 3,000,008 bytes the same way. Ten bytes cannot make six pieces, since size 2 gives five and size
// 1 gives ten.
INSTANTIATE_TEST_SUITE_P(
    Counts, PieceCounts,
    ::testing::Values(CountCase{"simple", 3'000'001, "3", 1'000'001, ""},
                      CountCase{"simple", 3'000'001, "1", 3'000'001, ""},
                      // "s.bin$$$" (8 bytes) rides in the first piece.
                      CountCase{"imbedded", 3'000'000, "3", 1'000'003, ""},
                      CountCase{"simple", 10, "6", 0, "No piece size cuts \"s.bin\" (10 bytes) into exactly 6 pieces"},
                      CountCase{"simple", 5, "6", 0, "can be cut into at most 5 pieces"},
                      CountCase{"simple", 5, "0", 0, "The number of pieces must be 1 or more."},
                      CountCase{"simple", 0, "2", 0, "\"s.bin\" is empty: a chop makes no pieces of it."}));

namespace {

struct ShellJoinCase {
    const char* kind;
    std::size_t size;
    const char* pieceSize;
};

class ShellJoin : public CliTest, public ::testing::WithParamInterface<ShellJoinCase> {};

void PrintTo(const ShellJoinCase& c, std::ostream* os)
{
    *os << c.kind << " " << c.size << " -s " << c.pieceSize;
}

} // namespace

// The summary's command for joining where Kestrix is not installed gives the
// file back, past 999 pieces too, where a plain glob would sort -1000 first.
TEST_P(ShellJoin, TheSummarysCommandJoinsTheSet)
{
    const ShellJoinCase c = GetParam();
    const std::string bytes = patternBytes(c.size);
    writeFile(path("my file.bin"), bytes);
    std::filesystem::create_directory(path("out"));
    const Outcome chopped = kestrix({"chop", "my file.bin", "-k", c.kind, "-s", c.pieceSize, "-d", "out"});
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    const std::string marker = "Without Kestrix, in the pieces' folder: ";
    const std::size_t at = chopped.out.find(marker);
    ASSERT_NE(at, std::string::npos) << chopped.out;
    // The command is whatever follows the marker up to the end of its line.
    std::string command = chopped.out.substr(at + marker.size());
    command.resize(command.find('\n'));
    // The command runs through sh in the pieces' folder and must exit 0 and rebuild the file
    // there.
    ASSERT_EQ(runTool({"sh", "-c", command}, path("out")), 0) << command;
    EXPECT_EQ(readFile(path("out/my file.bin")), bytes) << command;
}

// 1,001 one-byte pieces, and 18,100 bytes plus header in 18-byte pieces, both run past 999 pieces,
// where the piece numbers gain a fourth digit.
INSTANTIATE_TEST_SUITE_P(Sets, ShellJoin,
                         ::testing::Values(ShellJoinCase{"simple", 3000, "1K"}, ShellJoinCase{"imbedded", 3000, "1K"},
                                           ShellJoinCase{"simple", 1001, "1"}, ShellJoinCase{"imbedded", 18100, "18"}));
