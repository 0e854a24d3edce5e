// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"
#include "PieceListing.h"
#include "PieceNaming.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kestrix;
using kestrix::testing::TempFolder;
using kestrix::testing::writeFile;

namespace {

struct PatternCase {
    const char* selected;
    PathFlavour flavour;
    const char* folder;
    const char* prefixName;
    const char* extension;
    const char* searchPattern;
};

// Keeps the listing's order, so a whole listing can be compared in one expectation.
std::vector<std::string> namesOf(const std::vector<ListedEntry>& entries)
{
    std::vector<std::string> names;
    for (const ListedEntry& e : entries)
        names.push_back(e.name);
    return names;
}

// Runs a test body with the current folder moved, and moves it back.
class CurrentFolderGuard {
public:
    // The previous folder is saved before moving, so the destructor can return to it.
    explicit CurrentFolderGuard(const std::filesystem::path& to) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(to);
    }
    // The destructor runs even when an ASSERT ends the test body early, so later tests never start
    // in the temporary folder.
    ~CurrentFolderGuard() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

} // namespace

// Only the file name is searched for a hyphen: the hyphens in "my-files" and "my-in" are ignored.
// The prefix keeps the last hyphen and a leading dot, and a name with no extension gives an empty
// one.
TEST(setPatternOf, PrefixEndsAtTheLastHyphenOfTheName)
{
    const PatternCase cases[] = {
        {"/work/report-001.ch1", PathFlavour::Posix, "/work/", "report-", ".ch1", "/work/report-???.ch1"},
        {"C:\\work\\report-001.ch1", PathFlavour::Windows, "C:\\work\\", "report-", ".ch1", "C:\\work\\report-???.ch1"},
        {"C:\\my-files\\a-b-001.ch1", PathFlavour::Windows, "C:\\my-files\\", "a-b-", ".ch1",
         "C:\\my-files\\a-b-???.ch1"},
        {"/my-in/data-001.ch1", PathFlavour::Posix, "/my-in/", "data-", ".ch1", "/my-in/data-???.ch1"},
        {"/in/a-b-c-1000.ch2", PathFlavour::Posix, "/in/", "a-b-c-", ".ch2", "/in/a-b-c-???.ch2"},
        {"/in/.data-001.ch1", PathFlavour::Posix, "/in/", ".data-", ".ch1", "/in/.data-???.ch1"},
        {"data-001.ch1", PathFlavour::Posix, "", "data-", ".ch1", "data-???.ch1"},
        {"/in/data-001", PathFlavour::Posix, "/in/", "data-", "", "/in/data-???"},
        // No hyphen in the name: the pattern is the folder, "???" and the extension.
        {"/work/data.ch1", PathFlavour::Posix, "/work/", "", ".ch1", "/work/???.ch1"},
        {"/my-in/data.ch1", PathFlavour::Posix, "/my-in/", "", ".ch1", "/my-in/???.ch1"},
        {"C:\\my-in\\data.ch1", PathFlavour::Windows, "C:\\my-in\\", "", ".ch1", "C:\\my-in\\???.ch1"},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.selected);
        const SetPattern p = setPatternOf(c.selected, c.flavour);
        EXPECT_EQ(p.folder, c.folder);
        EXPECT_EQ(p.prefixName, c.prefixName);
        EXPECT_EQ(p.extension, c.extension);
        EXPECT_EQ(p.searchPattern, c.searchPattern);
    }
}

// Prefix and extension match without regard to case. The middle matches if it has at most three
// characters, counted as UTF-8 characters and not bytes, or if it is all digits of any length. So
// "data-é" (two bytes) and "data-1000" match, but "data-abcd" and "data-12a4" do not.
TEST(matchesSet, PrefixUpToThreeCharactersOrDigitsThenExtension)
{
    const SetPattern p = setPatternOf("/in/data-001.ch1", PathFlavour::Posix);
    const char* matching[] = {
        "data-001.ch1",
        "data-002.ch1",
        "data-999.ch1",
        "data-1000.ch1",
        "data-12345.ch1",
        "data-1.ch1",
        "data-01.ch1",
        "data-abc.ch1",
        "data-a.b.ch1",
        "data-.ch1",
        "DATA-001.CH1",
        "Data-001.Ch1",
        "data-\xc3\xa9.ch1", // one character of two bytes
        "data-\xc3\xa9\xc3\xa9\xc3\xa9.ch1", // three characters of six bytes
        "data-\xe2\x82\xac\xe2\x82\xac.ch1",
    };
    for (const char* name : matching) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(matchesSet(name, p));
    }
    const char* other[] = {
        "data-abcd.ch1",
        "data-12a4.ch1",
        "data-\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.ch1",
        "data-001.ch1.bak",
        "data-001.ch2",
        "data-001.ch",
        "data-001",
        "other-001.ch1",
        "xdata-001.ch1",
        "ata-001.ch1",
        "data001.ch1",
        ".data-001.ch1",
        "data-",
        "",
    };
    for (const char* name : other) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(matchesSet(name, p));
    }
}

// The leading dot is part of the prefix, so the hidden and the plain names are two different sets.
TEST(matchesSet, HiddenPrefix)
{
    const SetPattern p = setPatternOf("/in/.data-001.ch1", PathFlavour::Posix);
    EXPECT_TRUE(matchesSet(".data-001.ch1", p));
    EXPECT_TRUE(matchesSet(".data-1000.ch1", p));
    EXPECT_FALSE(matchesSet("data-001.ch1", p));
}

// With an empty prefix the same rules apply to the whole stem: up to three characters, or any
// number of digits.
TEST(matchesSet, NameWithoutHyphenMatchesThreeCharactersAndTheExtension)
{
    const SetPattern p = setPatternOf("/in/data.ch1", PathFlavour::Posix);
    EXPECT_TRUE(matchesSet("001.ch1", p));
    EXPECT_TRUE(matchesSet("abc.ch1", p));
    EXPECT_TRUE(matchesSet("1000.ch1", p));
    EXPECT_FALSE(matchesSet("abcd.ch1", p));
    EXPECT_FALSE(matchesSet("001.ch2", p));
}

// A name is numbered only when its middle is exactly three digits other than "000", or four or
// more digits without a leading zero. Any other name gets 0. A 20-digit middle gives 0, which
// avoids overflow, while 18 digits still fit in std::int64_t.
TEST(pieceCounterOf, NumberedOnlyWhenTheMiddleIsPadNum3)
{
    const SetPattern p = setPatternOf("/in/data-001.ch1", PathFlavour::Posix);
    struct Case {
        const char* name;
        std::int64_t counter;
    };
    const Case cases[] = {
        {"data-001.ch1", 1},
        {"data-042.ch1", 42},
        {"data-999.ch1", 999},
        {"data-1000.ch1", 1000},
        {"data-12345.ch1", 12345},
        {"DATA-007.CH1", 7},
        {"data-123456789012345678.ch1", 123456789012345678},
        {"data-1.ch1", 0},
        {"data-01.ch1", 0},
        {"data-0100.ch1", 0},
        {"data-0001.ch1", 0},
        {"data-000.ch1", 0},
        {"data-abc.ch1", 0},
        {"data-.ch1", 0},
        {"data-99999999999999999999.ch1", 0}, // too long for a counter: no overflow
        {"other-001.ch1", 0},
        {"data-001.ch2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pieceCounterOf(c.name, p), c.counter);
    }
}

// Entries with a counter come first, in counter order, so 1000 follows 999. The rest follow in
// byte order of their names: "data-.ch1" sorts before "data-1.ch1" because "." is 0x2E and "1" is
// 0x31. The folder flag does not change the order.
TEST(sortListing, NumberedByCounterThenTheRestByName)
{
    std::vector<ListedEntry> entries = {
        {"data-1000.ch1", 5, false, 1000}, {"data-abc.ch1", 1, false, 0},   {"data-002.ch1", 5, false, 2},
        {"data-999.ch1", 5, false, 999},   {"data-1.ch1", 1, false, 0},     {"data-001.ch1", 5, false, 1},
        {"data-1001.ch1", 2, false, 1001}, {"data-010.ch1", 5, false, 10},  {"data-.ch1", 1, false, 0},
        {"data-zzz.ch1", 0, true, 0},      {"data-100.ch1", 5, false, 100},
    };
    sortListing(entries);
    const std::vector<std::string> expected = {
        "data-001.ch1",  "data-002.ch1", "data-010.ch1", "data-100.ch1", "data-999.ch1", "data-1000.ch1",
        "data-1001.ch1", "data-.ch1",    "data-1.ch1",   "data-abc.ch1", "data-zzz.ch1",
    };
    EXPECT_EQ(namesOf(entries), expected);
}

TEST(listPieceSet, ListsALargeSetInCounterOrder)
{
    TempFolder tmp;
    constexpr int kPieces = 1200;
    // Piece k is k % 5 bytes long, which lets each listed size be checked against its counter.
    for (int k = 1; k <= kPieces; ++k)
        writeFile(tmp / pieceNameOf("data", k, PieceKind::Simple), std::string(std::size_t(k % 5), 'x'));
    // Strays that match the pattern without being numbered pieces.
    writeFile(tmp / "data-1.ch1", "abc");
    writeFile(tmp / "data-abc.ch1", "ab");
    writeFile(tmp / "DATA-xyz.CH1", "");
    std::filesystem::create_directory(tmp.path() / "data-1201.ch1");
    // This file is inside the folder data-1201.ch1, and the listing does not look inside folders,
    // so it must not appear.
    writeFile(tmp / "data-1201.ch1/data-002.ch1", "inside"); // not looked into
    // Other sets and near misses.
    writeFile(tmp / "other-001.ch1", "x");
    writeFile(tmp / "data-001.ch2", "x");
    writeFile(tmp / "data-001.ch1.bak", "x");
    writeFile(tmp / "data-abcd.ch1", "x");

    const PieceListing listing = listPieceSet(tmp / "data-001.ch1");
    EXPECT_EQ(listing.pattern.searchPattern, tmp.str() + "/data-???.ch1");
    // There are 1200 numbered pieces plus four unnumbered entries: data-1.ch1, data-abc.ch1,
    // DATA-xyz.CH1 and the folder data-1201.ch1.
    ASSERT_EQ(listing.entries.size(), std::size_t(kPieces + 4));
    for (int k = 1; k <= kPieces; ++k) {
        const ListedEntry& e = listing.entries[std::size_t(k - 1)];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.name, pieceNameOf("data", k, PieceKind::Simple));
        EXPECT_EQ(e.counter, k);
        EXPECT_EQ(e.size, k % 5);
        EXPECT_FALSE(e.isFolder);
    }
    const std::vector<ListedEntry> rest(listing.entries.begin() + kPieces, listing.entries.end());
    // "DATA-xyz.CH1" sorts first because "D" (0x44) comes before "d" (0x64): the sort is by byte
    // and ignores case. The folder's all-digit name would still get counter 0.
    const std::vector<std::string> expected = {"DATA-xyz.CH1", "data-1.ch1", "data-1201.ch1", "data-abc.ch1"};
    EXPECT_EQ(namesOf(rest), expected);
    EXPECT_EQ(rest[1].size, 3);
    EXPECT_EQ(rest[1].counter, 0);
    EXPECT_TRUE(rest[2].isFolder);
    EXPECT_EQ(rest[2].counter, 0);
    EXPECT_EQ(rest[2].size, 0);
    EXPECT_EQ(rest[3].size, 2);
}

// Selecting the second piece lists the pieces from the first onward: the set comes from the
// pattern, not from the selected file.
TEST(listPieceSet, SelectingALaterPieceListsTheWholeSet)
{
    TempFolder tmp;
    std::filesystem::create_directory(tmp.path() / "my-in");
    for (int k = 1; k <= 3; ++k)
        writeFile(tmp / ("my-in/" + pieceNameOf("data", k, PieceKind::NameImbedded)), std::string(10, 'x'));
    const PieceListing listing = listPieceSet(tmp / "my-in/data-002.ch2");
    EXPECT_EQ(listing.pattern.prefixName, "data-");
    const std::vector<std::string> expected = {"data-001.ch2", "data-002.ch2", "data-003.ch2"};
    EXPECT_EQ(namesOf(listing.entries), expected);
}

// A relative path gives an empty folder, and the set is then read from the current folder, which
// the guard has moved into tmp.
TEST(listPieceSet, RelativePathListsTheCurrentFolder)
{
    TempFolder tmp;
    writeFile(tmp / "data-001.ch1", "12");
    writeFile(tmp / "data-002.ch1", "1");
    const CurrentFolderGuard inTmp(tmp.path());
    const PieceListing listing = listPieceSet("data-001.ch1");
    EXPECT_EQ(listing.pattern.folder, "");
    const std::vector<std::string> expected = {"data-001.ch1", "data-002.ch1"};
    EXPECT_EQ(namesOf(listing.entries), expected);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].size, 2);
}

// A link to nowhere and a link to itself are each listed as a plain file of size 0. They keep
// their counters 2 and 3 and do not fail the listing.
TEST(listPieceSet, BrokenLinksAreListedAsEmptyFiles)
{
    TempFolder tmp;
    writeFile(tmp / "data-001.ch1", "12");
    ASSERT_EQ(::symlink((tmp / "nowhere").c_str(), (tmp / "data-002.ch1").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "data-003.ch1").c_str(), (tmp / "data-003.ch1").c_str()), 0);
    const PieceListing listing = listPieceSet(tmp / "data-001.ch1");
    ASSERT_EQ(listing.entries.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        const ListedEntry& e = listing.entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.counter, std::int64_t(i + 1));
        EXPECT_EQ(e.size, 0);
        EXPECT_FALSE(e.isFolder);
    }
}

// The error names the folder of the selected file, with its trailing slash, not the file itself.
TEST(listPieceSet, MissingFolderFailsWithInvalidFilename)
{
    TempFolder tmp;
    const std::string selected = tmp / "missing/data-001.ch1";
    try {
        (void)listPieceSet(selected);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Invalid filename");
        EXPECT_EQ(e.path(), tmp / "missing/");
    }
}

TEST(listPieceSet, ANameWithoutHyphenIsASetOfOneFile)
{
    TempFolder tmp;
    writeFile(tmp / "report.ch1", "abc");
    writeFile(tmp / "abc.ch1", "other");
    const PieceListing listing = listPieceSet(tmp / "report.ch1");
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].name, "report.ch1");
    EXPECT_EQ(listing.entries[0].size, 3);
    EXPECT_EQ(listing.entries[0].counter, 1);
}
