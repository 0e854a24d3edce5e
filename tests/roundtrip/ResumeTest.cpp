// SPDX-License-Identifier: GPL-3.0-or-later
// A chop killed part way is continued by the next run asked to: the set it
// publishes is the one an uninterrupted chop writes, byte for byte, and no
// staged byte is taken over that its journal cannot vouch for.
#include "ChopFile.h"
#include "ChildProcess.h"
#include "PieceFolders.h"
#include "RunJournal.h"
#include "StagedFaults.h"
#include "Staging.h"
#include "KillAfter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Maps each entry name of the folder to its bytes. Comparing two maps checks names and contents
// together, including that no staged file or journal is left over.
std::map<std::string, std::string> filesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : folderEntryNames(folder))
        files[name] = readFile(folder + "/" + name);
    return files;
}

// `in` takes the killed and continued chops; `fresh` takes the uninterrupted ones they are
// compared with.
struct ResumeFixture : PieceFolders {
    std::string source = dir / "data.bin";
    // Sixteen-byte pieces: five of a simple set, six name-imbedded.
    std::string bytes = patternBytes(70);
    std::string fresh = dir / "fresh";

    void SetUp() override
    {
        PieceFolders::SetUp();
        writeFile(source, bytes);
        fs::create_directory(fresh);
    }
    // Every chop makes 16-byte pieces on the buffer copy path; only the piece kind, the checksums
    // and the folder vary.
    ChopRequest request(PieceKind kind, bool checksums, const std::string& folder) const
    {
        ChopRequest chop{source, folder, "data", 16, kind, CopyMode::ReadWrite};
        chop.writeChecksums = checksums;
        return chop;
    }
    // The chop runs in a forked child stopped after `at` bytes. inChild must answer -1, so the
    // staged pieces and journal are left in the folder.
    void killChop(const ChopRequest& chop, std::int64_t at)
    {
        ASSERT_EQ(inChild([&] {
                      KillAfter killer(at);
                      chopFile(chop, &killer);
                      return 0;
                  }),
                  -1);
    }
    // Finds the staging entry standing for piece `counter`'s real name, so a test can alter a
    // piece the killed run left staged. Gives an empty string when there is none.
    std::string stagedPiece(int counter, PieceKind kind)
    {
        const std::string real = pieceNameOf("data", counter, kind);
        for (const std::string& name : folderEntryNames(in))
            if (const auto entry = parseStagingName(name); entry && entry->standsFor(real))
                return in + "/" + name;
        return {};
    }
    void clear(const std::string& folder)
    {
        for (const std::string& name : folderEntryNames(folder))
            fs::remove(folder + "/" + name);
    }
};

} // namespace

TEST_F(ResumeFixture, AKilledChopContinuedGivesTheSetOfAnUninterruptedOne)
{
    for (const PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        for (const bool checksums : {false, true}) {
            // The uninterrupted chop into `fresh` gives, for this kind and checksum option, the
            // exact folder contents each continued chop must reproduce.
            clear(fresh);
            chopFile(request(kind, checksums, fresh));
            const std::map<std::string, std::string> expected = filesIn(fresh);
            // Killed in the first piece, in the middle, and in the last one.
            for (const std::int64_t at : {3, 40, 69}) {
                SCOPED_TRACE(::testing::Message() << (kind == PieceKind::Simple ? "simple" : "imbedded")
                                                  << (checksums ? ", checksums" : "") << ", killed after " << at);
                clear(in);
                ChopRequest chop = request(kind, checksums, in);
                killChop(chop, at);
                const ChopPlan plan = checkChop(chop);
                // All but the last of the pieces before the one being
                // written are recorded (its digest may still have been on
                // its way); in the first piece there is nothing to continue.
                if (at < 5) {
                    EXPECT_FALSE(plan.resumable);
                } else {
                    ASSERT_TRUE(plan.resumable);
                    EXPECT_GE(plan.resumable->piecesDone, at < 60 ? 1 : 3);
                    EXPECT_EQ(plan.resumable->pieceCount, plan.pieceCount);
                }
                chop.resume = true;
                const ChopResult result = chopFile(chop, plan);
                EXPECT_EQ(result.piecesResumed, plan.resumable ? plan.resumable->piecesDone : 0);
                // Five pieces for a simple set, six for a name-imbedded one, the same whether or
                // not some were resumed.
                EXPECT_EQ(std::int64_t(result.pieces.size()), plan.pieceCount);
                // Nothing staged is left, the journal neither.
                EXPECT_EQ(filesIn(in), expected);
            }
        }
    }
}

TEST_F(ResumeFixture, ATornLastRecordIsIgnoredAndThePiecesBeforeItKept)
{
    ChopRequest chop = request(PieceKind::Simple, true, in);
    killChop(chop, 60);
    // A chop's journal is named after the set, data.ch1.
    const std::string journal = in + "/" + journalNameOf("data.ch1");
    ASSERT_TRUE(fs::exists(journal));
    const std::int64_t done = checkChop(chop).resumable.value().piecesDone;
    // Appends a record torn mid-digest, as a kill during its write would leave it. The plan must
    // ignore it and keep the `done` complete records.
    std::ofstream(journal, std::ios::app | std::ios::binary) << "piece=" << done + 1 << " size=16 sha2";
    const ChopPlan plan = checkChop(chop);
    ASSERT_TRUE(plan.resumable);
    EXPECT_EQ(plan.resumable->piecesDone, done);
    chop.resume = true;
    EXPECT_EQ(chopFile(chop, plan).piecesResumed, done);
    // The continued set must equal an uninterrupted one, checksum file included.
    chopFile(request(PieceKind::Simple, true, fresh));
    EXPECT_EQ(filesIn(in), filesIn(fresh));
}

TEST_F(ResumeFixture, AStagedPieceChangedSinceIsWrittenAgain)
{
    chopFile(request(PieceKind::Simple, true, fresh));
    // A second reference without checksums, because a set with checksums has one more file.
    fs::create_directory(dir / "freshPlain");
    chopFile(request(PieceKind::Simple, false, dir / "freshPlain"));
    struct Case {
        const char* what;
        bool checksums;
        std::string replacement; // the second piece's bytes now
        std::int64_t kept; // pieces taken over
    };
    // The first case differs only in the bytes, which only the recorded digests can catch. The
    // shorter cases differ in size, which is caught with or without digests. In each case only
    // piece 1 is kept, and piece 2 onwards is written again.
    const std::vector<Case> cases = {
        {"same size, other bytes, digests recorded", true, std::string(16, 'X'), 1},
        {"shorter", true, "XXXX", 1},
        {"shorter, no digests", false, "XXXX", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear(in);
        ChopRequest chop = request(PieceKind::Simple, c.checksums, in);
        // A kill at 69 leaves at least three pieces recorded, so the second piece is among those
        // the journal vouches for.
        killChop(chop, 69);
        const std::string second = stagedPiece(2, PieceKind::Simple);
        ASSERT_FALSE(second.empty());
        writeFile(second, c.replacement);
        chop.resume = true;
        const ChopResult result = chopFile(chop, checkChop(chop));
        EXPECT_EQ(result.piecesResumed, c.kept);
        EXPECT_EQ(filesIn(in), filesIn(c.checksums ? fresh : dir / "freshPlain"));
    }
}

TEST_F(ResumeFixture, ASourceChangedSinceIsChoppedAfresh)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The first change keeps the size and the time. The second changes the size. The third keeps
    // the bytes but puts another file in place. Each must make the killed run unusable.
    const std::vector<Case> cases = {
        {"a byte changed, its time kept",
         [&] {
             const fs::file_time_type time = fs::last_write_time(source);
             std::string changed = bytes;
             changed[3] ^= 1;
             writeFile(source, changed);
             fs::last_write_time(source, time);
         }},
        {"grown", [&] { writeFile(source, bytes + "more"); }},
        {"replaced by another file",
         [&] {
             writeFile(source + ".new", bytes);
             fs::rename(source + ".new", source);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's change is undone before this case's chop.
        writeFile(source, bytes);
        clear(in);
        ChopRequest chop = request(PieceKind::Simple, false, in);
        killChop(chop, 60);
        ASSERT_TRUE(checkChop(chop).resumable);
        c.change();
        // Read before the chop: the new pieces must hold the source as it is now, not as it was
        // when killed.
        const std::string now = readFile(source);
        const ChopPlan plan = checkChop(chop);
        EXPECT_FALSE(plan.resumable);
        chop.resume = true;
        const ChopResult result = chopFile(chop, plan);
        EXPECT_EQ(result.piecesResumed, 0);
        std::string joined;
        for (const WrittenPiece& piece : result.pieces)
            joined += readFile(in + "/" + piece.name);
        EXPECT_EQ(joined, now);
        // The killed run's files went with the start over.
        for (const std::string& name : folderEntryNames(in))
            EXPECT_FALSE(parseStagingName(name)) << name;
    }
}

TEST_F(ResumeFixture, ARunNotAskedToResumeRemovesWhatTheKilledOneLeft)
{
    ChopRequest chop = request(PieceKind::Simple, true, in);
    killChop(chop, 60);
    ChopRequest other = chop;
    // A different piece size means a different request, so the journal does not apply. The
    // original request still finds its pieces.
    other.maxSize = 15; // another request: nothing to continue
    EXPECT_FALSE(checkChop(other).resumable);
    ASSERT_TRUE(checkChop(chop).resumable);
    // Called without a plan and with `resume` false, the chop starts over, and the result must
    // match an uninterrupted one.
    EXPECT_EQ(chopFile(chop).piecesResumed, 0);
    chopFile(request(PieceKind::Simple, true, fresh));
    EXPECT_EQ(filesIn(in), filesIn(fresh));
}

TEST_F(ResumeFixture, TheKilledRunsPiecesCountAsRoomWhateverTheAnswer)
{
    // In blocks of 4,096 bytes: five pieces and one block of new names;
    // the journal is there already.
    constexpr std::int64_t kBlock = 4096;
    ChopRequest chop = request(PieceKind::Simple, false, in);
    killChop(chop, 60);
    const std::int64_t done = checkChop(chop).resumable.value().piecesDone;
    ASSERT_GE(done, 1);
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "continued" : "started over");
        // Each pass needs a fresh kill, because the previous pass finished the chop.
        clear(in);
        killChop(chop, 60);
        // Free room of (6 − done) blocks: enough only if the `done` pieces already on the disk are
        // counted. With 3 done, that is 3 blocks of 4,096.
        FakeFreeSpace space((6 - done) * kBlock, kBlock);
        chop.faults = &space;
        const ChopPlan plan = checkChop(chop);
        ASSERT_TRUE(plan.resumable);
        ASSERT_EQ(plan.resumable->piecesDone, done);
        chop.resume = resume;
        EXPECT_EQ(chopFile(chop, plan).piecesResumed, resume ? done : 0);
        // Reset so that the next pass's killed chop runs without the fake free space.
        chop.faults = nullptr;
    }
    // With nothing on the disk, the same room is too little.
    clear(fresh);
    ChopRequest other = request(PieceKind::Simple, false, fresh);
    FakeFreeSpace space((6 - done) * kBlock, kBlock);
    other.faults = &space;
    EXPECT_THROW(checkChop(other), Refusal);
}
