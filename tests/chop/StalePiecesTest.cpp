#include "ChopFile.h"
#include "Errors.h"
#include "StalePieces.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

TEST(StalePieces, AnOlderLongerSetLeavesItsLaterPiecesListedInCounterOrder)
{
    TempFolder dir;
    writeFile(dir / "data.bin", patternBytes(95));
    chopFile(ChopRequest{dir / "data.bin", dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto});
    writeFile(dir / "data.bin", patternBytes(25));
    const ChopResult shorter =
        chopFile(ChopRequest{dir / "data.bin", dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto});

    // Not stale: another base, the other kind, another spelling, a name that
    // is no counter, a folder.
    for (const char* other : {"datas-011.ch1", "data-011.ch2", "DATA-011.CH1", "data-1.ch1", "data-011.ch1.bak"})
        writeFile(dir / other, "x");
    fs::create_directory(dir / "data-012.ch1");

    const std::vector<std::string> stale =
        stalePiecesAfter(dir.str(), "data", PieceKind::Simple, std::int64_t(shorter.pieces.size()));
    const std::vector<std::string> expected = {"data-004.ch1", "data-005.ch1", "data-006.ch1", "data-007.ch1",
                                               "data-008.ch1", "data-009.ch1", "data-010.ch1"};
    EXPECT_EQ(stale, expected);
    EXPECT_TRUE(stalePiecesAfter(dir.str(), "data", PieceKind::Simple, 10).empty());
    EXPECT_EQ(stalePiecesAfter(dir.str(), "data", PieceKind::NameImbedded, 0),
              std::vector<std::string>{"data-011.ch2"});

    removePieces(dir.str(), stale);
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / "data-003.ch1"));
    EXPECT_TRUE(fs::exists(dir / "DATA-011.CH1"));
    EXPECT_TRUE(stalePiecesAfter(dir.str(), "data", PieceKind::Simple, 3).empty());
}

TEST(StalePieces, CountersPastNineHundredNinetyNineSortByValue)
{
    TempFolder dir;
    for (const char* name : {"data-1000.ch1", "data-999.ch1", "data-1001.ch1", "data-0999.ch1"})
        writeFile(dir / name, "x");
    EXPECT_EQ(stalePiecesAfter(dir.str(), "data", PieceKind::Simple, 998),
              (std::vector<std::string>{"data-999.ch1", "data-1000.ch1", "data-1001.ch1"}));
}

TEST(StalePieces, RemovingRefusesNamesThatAreNoPlainNamesAndReportsFailures)
{
    TempFolder dir;
    writeFile(dir / "keep", "x");
    writeFile(dir / "data-004.ch1", "x");
    for (const char* bad : {"../keep", "", "..", "a/b"})
        EXPECT_THROW(removePieces(dir / "sub", {"data-004.ch1", bad}), Refusal) << bad;
    EXPECT_TRUE(fs::exists(dir / "keep"));
    EXPECT_TRUE(fs::exists(dir / "data-004.ch1"));

    // Already gone is fine; a folder cannot be removed as a file.
    EXPECT_NO_THROW(removePieces(dir.str(), {"data-004.ch1", "data-005.ch1"}));
    fs::create_directory(dir / "data-006.ch1");
    try {
        removePieces(dir.str(), {"data-006.ch1"});
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
        EXPECT_EQ(error.path(), dir / "data-006.ch1");
    }
}
