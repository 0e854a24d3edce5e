// SPDX-License-Identifier: GPL-3.0-or-later
// What a chop's recovery data covers beside the whole pieces its read-out
// counts: a lost piece and a few damaged slices elsewhere are rebuilt, by
// this program and by par2 alike, and damage past that is refused with
// nothing changed.
#include "RecoveryFixtures.h"

#include "ChopFile.h"
#include "PieceFolders.h"
#include "PieceNaming.h"
#include "RecoveryCheck.h"
#include "RecoverySet.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// One run of bytes to invert in a piece: counter is the piece's 1-based counter, offset its first
// byte, count how many bytes. The loop that applies it stops at the piece's end, so {8, 25590}
// inverts bytes 25590 to 25597 of a 25600-byte piece.
struct Flip {
    std::int64_t counter;
    std::size_t offset;
    std::size_t count = 8;
};

// Copies of the pieces and recovery files of `from` in `to`.
void copySet(const std::string& from, const std::string& to)
{
    fs::create_directory(to);
    for (const auto& entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
}

// Builds on PieceFolders for dir and in; the skip comes before PieceFolders::SetUp, so nothing is
// set up when par2 is absent.
struct RecoveryMargin : PieceFolders {
    void SetUp() override
    {
        if (!toolInstalled("par2"))
            GTEST_SKIP() << "par2 is not installed (tools/install-deps.sh installs it)";
        PieceFolders::SetUp();
    }
    // The path the chop gives piece `counter` of base "data" as a Simple piece.
    std::string piece(const std::string& folder, std::int64_t counter) const
    {
        return folder + "/" + pieceNameOf("data", counter, PieceKind::Simple);
    }
};

} // namespace

TEST_F(RecoveryMargin, ALostPieceAndAFewDamagedSlicesElsewhereAreRebuiltAndMoreIsRefused)
{
    // lost lists the counters of the pieces removed, flips the damage put on others, readOut the
    // chop's text, and repairable the verdict expected from this program and from par2 alike.
    struct Case {
        const char* what;
        std::int64_t pieces, pieceSize, lastSize;
        int percent;
        const char* readOut;
        std::vector<std::int64_t> lost;
        std::vector<Flip> flips;
        bool repairable;
    };
    // Ten pieces of 25600 at 10% are planned as slices of 1024, 25 a piece and 29 recovery slices.
    // A lost piece takes 25, so 4 are left over: four flips in four slices fit, a flip at 1020
    // over 8 bytes touches two slices, and five damaged slices are one too many.
    const Case cases[] = {
        {"10 pieces at 10%: one lost, a sector flipped in another",
         10,
         25600,
         25600,
         10,
         "can rebuild up to 1 of 10 pieces",
         {3},
         {{7, 12000}},
         true},
        {"one lost, a flip in each of four others",
         10,
         25600,
         25600,
         10,
         "can rebuild up to 1 of 10 pieces",
         {1},
         {{2, 100}, {5, 9000}, {8, 25590}, {10, 0}},
         true},
        {"one lost, a flip across a slice boundary in another",
         10,
         25600,
         25600,
         10,
         "can rebuild up to 1 of 10 pieces",
         {10},
         {{4, 1020}},
         true},
        {"20 pieces at 10%: two lost, one damaged slice",
         20,
         12288,
         12288,
         10,
         "can rebuild up to 2 of 20 pieces",
         {4, 15},
         {{9, 5000}},
         true},
        {"5 pieces at 20%, the last short: one lost, one damaged slice in the short one",
         5,
         52224,
         30000,
         20,
         "can rebuild up to 1 of 5 pieces",
         {2},
         {{5, 29990}},
         true},
        {"one lost and five damaged slices elsewhere: past what the data holds",
         10,
         25600,
         25600,
         10,
         "can rebuild up to 1 of 10 pieces",
         {6},
         {{1, 0}, {2, 3000}, {3, 6000}, {4, 9000}, {5, 12000}},
         false},
    };
    // par2 repairs a copy of the same damage, so neither repair sees what the other changed.
    const std::string copy = dir / "par2";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders go and in is made again, so no piece or recovery file of an earlier case is
        // left over; the copy is made again by copySet.
        for (const std::string& folder : {in, copy})
            fs::remove_all(folder);
        fs::create_directory(in);
        // The source's length gives exactly c.pieces pieces: 4 × 52224 + 30000 = 238896 bytes
        // gives five pieces, the last of 30000.
        const std::int64_t size = (c.pieces - 1) * c.pieceSize + c.lastSize;
        const std::string content = patternBytes(std::size_t(size), std::uint32_t(size + c.percent));
        writeFile(dir / "data.bin", content);
        ChopRequest request{dir / "data.bin", in, "data", c.pieceSize, PieceKind::Simple};
        request.recoveryPercent = c.percent;
        const ChopResult chopped = chopFile(request);
        ASSERT_EQ(std::int64_t(chopped.pieces.size()), c.pieces);
        EXPECT_EQ(chopped.recoveryText, c.readOut);

        std::vector<std::string> bytes;
        for (std::int64_t counter = 1; counter <= c.pieces; ++counter)
            bytes.push_back(readFile(piece(in, counter)));
        for (const std::int64_t counter : c.lost)
            fs::remove(piece(in, counter));
        for (const Flip& flip : c.flips) {
            std::string damaged = readFile(piece(in, flip.counter));
            for (std::size_t i = flip.offset; i < flip.offset + flip.count && i < damaged.size(); ++i)
                damaged[i] = char(~damaged[i]);
            writeFile(piece(in, flip.counter), damaged);
        }
        const auto before = folderState(in);
        copySet(in, copy);

        // The name given is the piece after the first lost one, wrapping round: a lost 3 gives
        // piece 4, and a lost 10 of 10 gives 10 % 10 + 1 = 1. The name is never a lost piece here.
        const std::optional<RecoverySet> set =
            findRecoverySetOf(in, pieceNameOf("data", c.lost.front() % c.pieces + 1, PieceKind::Simple));
        ASSERT_TRUE(set);
        // What the files hold, counted in whole pieces, is what the chop said.
        const RecoveryCapacity capacity = recoveryCapacity(*set);
        RecoveryPlan counted;
        counted.pieceCount = capacity.pieceCount;
        counted.piecesRebuilt = capacity.piecesRebuilt;
        EXPECT_EQ(rebuildText(counted), c.readOut);
        EXPECT_EQ(checkRecovery(*set).repairable, c.repairable);
        if (c.repairable) {
            repairPieces(*set);
        } else {
            EXPECT_FALSE(refusalOf([&] { repairPieces(*set); }).empty());
            EXPECT_EQ(folderState(in), before) << "nothing changed";
        }
        // par2 on the same damage, in a copy: the same verdict, the same bytes.
        std::string said;
        const int status = runPar2Directly({"repair", "-q", "-t1", "--", copy + "/data.ch1.par2"}, &said);
        EXPECT_EQ(status == 0, c.repairable) << said;
        // A refused set is left as it was, so there are no bytes to compare.
        if (!c.repairable)
            continue;
        for (std::int64_t counter = 1; counter <= c.pieces; ++counter) {
            EXPECT_EQ(readFile(piece(in, counter)), bytes[std::size_t(counter - 1)]) << counter;
            EXPECT_EQ(readFile(piece(copy, counter)), bytes[std::size_t(counter - 1)]) << "par2, " << counter;
        }
    }
}
