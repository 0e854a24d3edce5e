// SPDX-License-Identifier: GPL-3.0-or-later
// Chop and join refuse, before writing anything, a folder that cannot hold
// what they would write; files they replace count as free.
#include "ChopFile.h"
#include "Errors.h"
#include "StagedFaults.h"
#include "JoinPieces.h"
#include "NumberText.h"
#include "SetFixtures.h"
#include "PieceFolders.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Checks that chop and join refuse up front, leaving the folder empty, when the destination lacks
// room. Fake free-space and file-limit objects are passed through a request's faults, so exact
// byte totals can be tested: the source plus any header and checksum list, replaced files counted
// as still taken, whole blocks per file with folder and journal blocks, and a largest-file limit.
// The fixture writes a pattern source of a given size to dir/data.bin and returns a chop request
// into in with base data and maximum M. Direct tests pin how bytesOnDisk and folderGrowth round,
// and what diskSpace reports.
struct FreeSpaceFixture : PieceFolders {
    ChopRequest chopRequest(std::size_t size, PieceKind kind = PieceKind::Simple, std::int64_t M = 10)
    {
        writeFile(dir / "data.bin", patternBytes(size));
        return ChopRequest{dir / "data.bin", in, "data", M, kind, CopyMode::Auto};
    }
};

} // namespace

TEST_F(FreeSpaceFixture, AChopNeedsRoomForTheSourceTheHeaderAndTheList)
{
    struct Case {
        const char* what;
        PieceKind kind;
        bool checksums;
        std::int64_t needed;
    } cases[] = {
        {"simple", PieceKind::Simple, false, 1234},
        {"name-imbedded: the header too", PieceKind::NameImbedded, false, 1234 + 11},
        // 62 pieces: a line of 64 + 2 + 12 + 1 bytes for each, and the
        // comment "# SHA256 (data.bin) = " + 64 + 1 for data.bin; 4,985
        // bytes in all.
        {"with the checksum file", PieceKind::Simple, true, 1234 + 4985},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A maximum of 20 on 1,234 bytes gives 62 pieces (61 of 20 and one of 14). That is the
        // count the checksum case's 4,985 rests on: 62 × 79 + 87.
        ChopRequest request = chopRequest(1234, c.kind, 20);
        request.writeChecksums = c.checksums;
        {
            // One byte short: for the name-imbedded case the message must say need 1,245 bytes
            // against 1,244 free, written with commas, and name the folder.
            FakeFreeSpace space(c.needed - 1);
            request.faults = &space;
            const std::string message = refusalOf([&] { chopFile(request); });
            EXPECT_NE(message.find("need " + AddCommas(c.needed) + " bytes"), std::string::npos) << message;
            EXPECT_NE(message.find(AddCommas(c.needed - 1) + " bytes are free"), std::string::npos) << message;
            EXPECT_NE(message.find(in), std::string::npos) << message;
            EXPECT_TRUE(folderEntryNames(in).empty());
        }
        // Exactly the needed amount is enough, so free space equal to the need passes.
        FakeFreeSpace space(c.needed);
        request.faults = &space;
        EXPECT_NO_THROW(chopFile(request));
        if (c.checksums) {
            EXPECT_EQ(fs::file_size(in + "/data.ch1.sha256"), 4985u);
        }
        // Clearing the pieces makes the next case start empty, with no earlier piece counted as
        // replaced.
        for (const std::string& name : folderEntryNames(in))
            fs::remove(in + "/" + name);
    }
}

TEST_F(FreeSpaceFixture, FilesTheChopReplacesCountAsTakenUntilTheEnd)
{
    // The new pieces are complete before the old ones go: both need room.
    ChopRequest request = chopRequest(25);
    request.writeChecksums = true;
    // Three lines of 79 plus a comment of 87 make 324 bytes.
    const std::int64_t list = 3 * 79 + 87; // data.ch1.sha256: 79 bytes a piece, 87 for data.bin
    writeFile(in + "/data-001.ch1", std::string(10, 'o'));
    writeFile(in + "/data-003.ch1", std::string(7, 'o'));
    // The three new pieces only reach data-003.ch1, so data-004.ch1 is outside the set and is not
    // among the files the message counts.
    writeFile(in + "/data-004.ch1", std::string(1000, 'o')); // not replaced
    {
        // The need is 25 bytes of pieces plus 324 of list, 349 in all. The 17 bytes of the two
        // replaced pieces do not lower it, because those files stay until the new pieces are
        // complete.
        FakeFreeSpace space(348); // 25 + 324, less one
        request.faults = &space;
        const std::string message = refusalOf([&] { chopFile(request); });
        EXPECT_NE(message.find("need 349 bytes"), std::string::npos) << message;
        EXPECT_NE(message.find("The 2 files of the same names stay until the new pieces are complete"),
                  std::string::npos)
            << message;
        // The refused run left the old piece exactly as it was.
        EXPECT_EQ(readFile(in + "/data-001.ch1"), std::string(10, 'o'));
    }
    FakeFreeSpace space(349);
    request.faults = &space;
    EXPECT_EQ(chopFile(request).pieces.size(), 3u);
    // The written list matches the 324 bytes the estimate counted.
    EXPECT_EQ(std::int64_t(fs::file_size(in + "/data.ch1.sha256")), list);
}

TEST_F(FreeSpaceFixture, AJoinNeedsRoomForTheJoinedSize)
{
    writeFile(in + "/data-001.ch1", "0123456789");
    writeFile(in + "/data-002.ch1", "0123456789");
    writeFile(in + "/data-003.ch1", "0");
    // The pieces hold 10 + 10 + 1 = 21 bytes, the joined size the join must find room for.
    JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
    {
        FakeFreeSpace space(20);
        request.faults = &space;
        const std::string message = refusalOf([&] { joinPieces(request); });
        EXPECT_NE(message.find("needs 21 bytes"), std::string::npos) << message;
        EXPECT_NE(message.find("20 bytes are free"), std::string::npos) << message;
        // checkJoin alone reaches the same refusal without the join running.
        EXPECT_THROW(checkJoin(request), Refusal);
        EXPECT_FALSE(fs::exists(out + "/joined.bin"));
    }
    // An output it replaces goes only at the end: it counts as taken.
    writeFile(out + "/joined.bin", "12345");
    // Agreeing to everything lets the join go ahead despite the existing output, so the refusal
    // shown can only come from free space.
    request.agreed = Consent::toAll();
    {
        FakeFreeSpace space(20);
        request.faults = &space;
        const std::string message = refusalOf([&] { joinPieces(request); });
        // With 20 free the 5-byte output is not counted as room. The refusal suggests deleting it
        // and leaves it in place.
        EXPECT_NE(message.find("deleting it first makes room"), std::string::npos) << message;
        EXPECT_EQ(readFile(out + "/joined.bin"), "12345");
    }
    FakeFreeSpace space(21);
    request.faults = &space;
    // Free space of exactly 21 is enough, and all 21 bytes are written.
    EXPECT_EQ(joinPieces(request).bytesWritten, 21);
}

TEST(DiskSpace, FilesTakeWholeBlocksAndNamesTakeRoom)
{
    struct Case {
        std::int64_t size, block, onDisk;
    } files[] = {{0, 4096, 0}, {1, 4096, 4096}, {4096, 4096, 4096}, {4097, 4096, 8192}, {5, 1, 5}, {-3, 4096, 0}};
    for (const Case& c : files)
        EXPECT_EQ(bytesOnDisk(c.size, c.block), c.onDisk) << c.size << " in blocks of " << c.block;
    // A folder grows by one block per 64 new names: 64 names fit in 4,096 bytes and 65 need 8,192.
    // With 1-byte blocks, names cost nothing.
    EXPECT_EQ(folderGrowth(1, 4096), 4096);
    EXPECT_EQ(folderGrowth(64, 4096), 4096);
    EXPECT_EQ(folderGrowth(65, 4096), 8192);
    EXPECT_EQ(folderGrowth(100, 1), 0);
    // An empty path still reports real free space and a block size of at least 512.
    const DiskSpace here = diskSpace("");
    EXPECT_GT(here.freeBytes, 0);
    EXPECT_GE(here.blockSize, 512);
}

TEST_F(FreeSpaceFixture, OnlyTheOperationHandedTheFakeCountSeesIt)
{
    FakeFreeSpace space(0);
    // The fake is seen only when passed as the argument. The call without it reports the real,
    // nonzero free space.
    EXPECT_EQ(diskSpace(in, &space).freeBytes, 0);
    EXPECT_GT(diskSpace(in).freeBytes, 0);
}

namespace {

// A file system that holds files of at most `bytes` (a FAT stick's limit).
class SmallestFiles : public FileFaults {
public:
    explicit SmallestFiles(std::int64_t bytes) : bytes_(bytes) {}
    // Gives the same limit for every folder, whatever path is asked about.
    std::optional<std::int64_t> largestFile(const std::string&) override { return bytes_; }

private:
    std::int64_t bytes_;
};

} // namespace

TEST_F(FreeSpaceFixture, AChopRefusesPiecesLargerThanTheFileSystemHoldsBeforeWriting)
{
    struct Case {
        const char* what;
        std::size_t size;
        PieceKind kind;
        std::int64_t M;
        std::int64_t limit;
        bool refused;
    } cases[] = {
        {"pieces of M over the limit", 100, PieceKind::Simple, 40, 39, true},
        {"pieces of exactly the limit", 100, PieceKind::Simple, 40, 40, false},
        {"one piece, the whole file, over the limit", 30, PieceKind::Simple, 40, 29, true},
        {"one piece under the limit though M is over it", 30, PieceKind::Simple, 40, 30, false},
        // data.bin$$$ is 11 bytes of header in the one piece.
        {"the header counts in a one-piece set", 30, PieceKind::NameImbedded, 50, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets a source size, a maximum M and a limit. The largest piece is the smaller
        // of M and the whole file, plus any header: for example 30 bytes with M of 40 makes one
        // 30-byte piece.
        ChopRequest request = chopRequest(c.size, c.kind, c.M);
        SmallestFiles limit(c.limit);
        request.faults = &limit;
        if (c.refused) {
            const std::string message = refusalOf([&] { chopFile(request); });
            // The limit appears in the message with commas, and a refused chop leaves the folder
            // empty.
            EXPECT_NE(message.find("holds files of at most " + AddCommas(c.limit) + " bytes"), std::string::npos)
                << message;
            EXPECT_TRUE(folderEntryNames(in).empty());
        } else {
            EXPECT_NO_THROW(chopFile(request));
        }
        // Clearing the folder lets every case start empty.
        for (const std::string& name : folderEntryNames(in))
            fs::remove(in + "/" + name);
    }
}

TEST(DiskSpace, AFatFileSystemHoldsFilesOfAtMostFourGibLessOneByte)
{
    // 2^32 - 1 = 4,294,967,295 bytes.
    EXPECT_EQ(kFatLargestFile, (std::int64_t(1) << 32) - 1);
    // This machine's temporary folder is no FAT mount.
    TempFolder here;
    // A folder that is not on FAT reports -1 as its largest file.
    EXPECT_EQ(diskSpace(here.str()).largestFile, -1);
}

TEST_F(FreeSpaceFixture, TheJournalOfARunTakesItsBlocksBesideTheFiles)
{
    // In blocks of 4,096 bytes: each file takes at least one, the folder
    // one more for up to 64 new names, and the run's journal its own.
    constexpr std::int64_t kBlock = 4096;
    struct Case {
        const char* what;
        std::function<void(FileFaults*)> run;
        std::int64_t blocks;
    };
    // These pieces are the join's input in in. The chop writes to out, so the pieces take no room
    // there.
    writeFile(in + "/data-001.ch1", "0123456789");
    writeFile(in + "/data-002.ch1", "0123456789");
    writeFile(in + "/data-003.ch1", "0");
    const std::vector<Case> cases = {
        {"a chop of three pieces",
         [&](FileFaults* faults) {
             ChopRequest request = chopRequest(25);
             request.destinationFolder = out;
             request.faults = faults;
             chopFile(request);
         },
         3 + 1 + 1},
        {"a join into one file",
         [&](FileFaults* faults) {
             JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
             request.faults = faults;
             joinPieces(request);
         },
         1 + 1 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // One byte below the block total, for example 5 × 4,096 - 1 = 20,479 for the chop, is
            // refused with 20,480 bytes on the disk in the message.
            FakeFreeSpace space(c.blocks * kBlock - 1, kBlock);
            const std::string message = refusalOf([&] { c.run(&space); });
            EXPECT_NE(message.find(AddCommas(c.blocks * kBlock) + " bytes on the disk"), std::string::npos) << message;
            // Both runs write to out, so only out has to stay empty after a refusal.
            EXPECT_TRUE(folderEntryNames(out).empty());
        }
        FakeFreeSpace space(c.blocks * kBlock, kBlock);
        EXPECT_NO_THROW(c.run(&space));
        // Clearing out lets the join case start without the chop's files.
        for (const std::string& name : folderEntryNames(out))
            fs::remove(out + "/" + name);
    }
}
