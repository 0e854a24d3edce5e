// SPDX-License-Identifier: GPL-3.0-or-later
// A join killed part way is continued by the next run asked to: the joined
// file it publishes is the source, byte for byte, as an uninterrupted join
// gives it, and no staged byte is taken over that its journal cannot vouch
// for.
#include "ChopFile.h"
#include "CompanionNames.h"
#include "ChildProcess.h"
#include "JoinPieces.h"
#include "PieceFolders.h"
#include "RecognisedSet.h"
#include "RunJournal.h"
#include "RunLock.h"
#include "RunTool.h"
#include "SetFixtures.h"
#include "StagedFaults.h"
#include "Staging.h"
#include "KillAfter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// The sets joined: ours of both kinds, with and without their checksum
// file, and one the real split made, with and without an md5sum list.
enum class Made { Simple, Imbedded, Split };

// One set to join: `what` labels the trace, `made` picks how the pieces are made, and `checks`
// whether a checksum file, or for split an md5sum list, is written beside them.
struct SetCase {
    const char* what;
    Made made;
    bool checks;
};

// Later tests pick from this table by index: 0 is simple without checksums, 1 simple with, 3
// imbedded with, 4 split without, 5 split with an md5sum list.
const std::vector<SetCase> kSets = {
    {"simple", Made::Simple, false},     {"simple, checksums", Made::Simple, true},
    {"imbedded", Made::Imbedded, false}, {"imbedded, checksums", Made::Imbedded, true},
    {"split", Made::Split, false},       {"split, md5sum of the pieces", Made::Split, true},
};

// Pieces are made in `in` and joined into `out`. The source sits in `dir`, outside both, so
// clearing them never removes it.
struct JoinResumeFixture : PieceFolders {
    std::string source = dir / "data.bin";
    // Sixteen-byte pieces: five of a simple set or of split's, six
    // name-imbedded.
    std::string bytes = patternBytes(70);

    void SetUp() override
    {
        PieceFolders::SetUp();
        writeFile(source, bytes);
    }
    // Removes every entry of the folder, subfolders included, but keeps the folder itself.
    void clear(const std::string& folder)
    {
        for (const std::string& name : folderEntryNames(folder))
            fs::remove_all(folder + "/" + name);
    }
    // Makes the set in "in" afresh and returns the join of it into
    // out/data.bin.
    JoinRequest makeSet(const SetCase& c)
    {
        // Both folders are emptied so a previous case's pieces, staged output or journal cannot be
        // taken for this one's.
        clear(in);
        clear(out);
        if (c.made == Made::Split) {
            // With 16-byte pieces and three-digit numeric suffixes from 1, the 70 bytes become
            // data.bin.001 to data.bin.005: four full pieces and one of 6 bytes. request() starts
            // from .001.
            EXPECT_EQ(runTool({"split", "-b", "16", "--numeric-suffixes=1", "-a", "3", source, in + "/data.bin."}), 0);
            if (c.checks) {
                // The folder is listed before md5sum's output file is created, so the list covers
                // the pieces only. Names are relative because md5sum runs inside `in`.
                std::vector<std::string> args = {"md5sum"};
                for (const std::string& name : folderEntryNames(in))
                    args.push_back(name);
                EXPECT_EQ(runTool(args, in, in + "/data.bin.md5"), 0);
            }
            return request(c);
        }
        // A simple chop names its first piece data-001.ch1 and a name-imbedded one data-001.ch2;
        // request() relies on those names.
        const PieceKind kind = c.made == Made::Simple ? PieceKind::Simple : PieceKind::NameImbedded;
        ChopRequest chop{source, in, "data", 16, kind, CopyMode::ReadWrite};
        chop.writeChecksums = c.checks;
        chopFile(chop);
        return request(c);
    }
    // Builds the join only from what is in `in` now and changes no file, so a test can call it
    // again to list the pieces afresh after altering them.
    JoinRequest request(const SetCase& c) const
    {
        JoinRequest join;
        if (c.made == Made::Split) {
            const RecognisedSet set = recogniseSet(in + "/data.bin.001");
            join = joinRequestFor(set, set.kind, out, "data.bin");
        } else {
            join =
                requestFromListing(in + (c.made == Made::Simple ? "/data-001.ch1" : "/data-001.ch2"), out, "data.bin");
        }
        // Every join here takes the buffer copy path rather than Auto.
        join.mode = CopyMode::ReadWrite;
        return join;
    }
    // The join runs in a forked child stopped by a KillAfter after `at` bytes. inChild must answer
    // -1 (no normal exit), so the join was really cut short, and its staged output and journal are
    // left in `out`.
    void killJoin(const JoinRequest& join, std::int64_t at)
    {
        ASSERT_EQ(inChild([&] {
                      KillAfter killer(at);
                      joinPieces(join, &killer);
                      return 0;
                  }),
                  -1);
    }
    // The journal under its output-join name; the test of earlier versions renames it to the name
    // a set's journal has.
    std::string journal() const { return out + "/" + journalNameOf("data.bin", JournalOf::Output); }
    // Finds the staging entry standing for data.bin whose tag is not a run file's tag, which rules
    // out the journal. Gives an empty string when there is none, which callers assert against.
    std::string stagedOutput() const
    {
        for (const std::string& name : folderEntryNames(out))
            if (const auto entry = parseStagingName(name);
                entry && entry->standsFor("data.bin") && !isRunFileTag(entry->tag))
                return out + "/" + name;
        return {};
    }
    // The joined file is the source and nothing else is left: no staged
    // file, no journal.
    void expectJoined()
    {
        // Listing `out` as exactly {"data.bin"} shows that no staged file and no journal were left
        // behind.
        EXPECT_EQ(readFile(out + "/data.bin"), bytes);
        EXPECT_EQ(folderEntryNames(out), std::vector<std::string>{"data.bin"});
    }
};

} // namespace

TEST_F(JoinResumeFixture, AKilledJoinContinuedGivesTheFileOfAnUninterruptedOne)
{
    for (const SetCase& c : kSets) {
        // The uninterrupted join gives the rowsRead and checksumsVerified the resumed joins must
        // match. makeSet clears `out` again before each killed run.
        const JoinRequest fresh = makeSet(c);
        const JoinResult uninterrupted = joinPieces(fresh);
        // Killed in the first piece, in the middle, and in the last one.
        for (const std::int64_t at : {3, 40, 66}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", killed after " << at);
            JoinRequest join = makeSet(c);
            killJoin(join, at);
            // While killed, nothing is published under the final name.
            EXPECT_FALSE(fs::exists(out + "/data.bin"));
            const JoinPlan plan = checkJoin(join);
            // Each piece is recorded once it is on the disk; in the first
            // there is nothing yet.
            if (at < 16) {
                EXPECT_FALSE(plan.resumable);
            } else {
                ASSERT_TRUE(plan.resumable);
                EXPECT_GE(plan.resumable->piecesDone, at < 60 ? 1u : 3u);
                EXPECT_LE(plan.resumable->piecesDone, std::size_t(at / 16) + 1);
                // The piece count the journal recorded must match the rows this plan will read.
                EXPECT_EQ(plan.resumable->pieceCount, plan.rowsToRead);
            }
            join.resume = true;
            // A resumed join takes over exactly the pieces the journal vouches for, and none when
            // the plan found nothing resumable.
            const JoinResult result = joinPieces(join, plan);
            EXPECT_EQ(result.piecesResumed, plan.resumable ? plan.resumable->piecesDone : 0);
            EXPECT_EQ(result.bytesWritten, std::int64_t(bytes.size()));
            // Pieces taken over still count as read, so the totals equal the uninterrupted join's.
            EXPECT_EQ(result.rowsRead, uninterrupted.rowsRead);
            // The digests carried across the kill: verified as a whole.
            EXPECT_EQ(result.checksumsVerified, uninterrupted.checksumsVerified);
            expectJoined();
        }
    }
}

TEST_F(JoinResumeFixture, AJoinNotAskedToContinueStartsOverAndLeavesNothingStale)
{
    // Index 1 is simple with checksums and index 4 split without. `resume` stays false, so even
    // with a resumable plan the join starts over, and expectJoined shows the killed run's files
    // were removed.
    for (const SetCase& c : {kSets[1], kSets[4]}) {
        SCOPED_TRACE(c.what);
        JoinRequest join = makeSet(c);
        killJoin(join, 50);
        const JoinPlan plan = checkJoin(join);
        ASSERT_TRUE(plan.resumable);
        const JoinResult result = joinPieces(join, plan);
        EXPECT_EQ(result.piecesResumed, 0u);
        expectJoined();
    }
}

TEST_F(JoinResumeFixture, ATornLastRecordIsIgnoredAndThePiecesBeforeItKept)
{
    // A kill at 60 bytes leaves at least three pieces recorded, so `done` is at least 3.
    JoinRequest join = makeSet(kSets[1]);
    killJoin(join, 60);
    ASSERT_TRUE(fs::exists(journal()));
    // `.value()` throws, failing the test, if nothing was resumable.
    const std::size_t done = checkJoin(join).resumable.value().piecesDone;
    // Appends a record cut off mid-digest, with no line end, as a write stopped by a kill would
    // leave it. The plan must still report `done`, not `done + 1`.
    std::ofstream(journal(), std::ios::app | std::ios::binary) << "piece=" << done + 1 << " size=16 sha2";
    const JoinPlan plan = checkJoin(join);
    ASSERT_TRUE(plan.resumable);
    EXPECT_EQ(plan.resumable->piecesDone, done);
    join.resume = true;
    EXPECT_EQ(joinPieces(join, plan).piecesResumed, done);
    expectJoined();
}

TEST_F(JoinResumeFixture, AStagedOutputAlteredSinceIsNotTrustedPastTheAlteration)
{
    struct Case {
        const char* what;
        SetCase set;
        std::function<void(const std::string&)> alter; // the staged output
        std::size_t kept; // pieces taken over
    };
    // The XOR with 0x20 changes one byte of the staged output, which holds joined source bytes.
    // For a simple set, offset 20 lies in the second 16-byte piece, so one piece is kept; offset 2
    // lies in the first, so none is kept.
    const auto flipByte = [](std::int64_t at) {
        return [at](const std::string& path) {
            std::string staged = readFile(path);
            staged[std::size_t(at)] ^= 0x20;
            writeFile(path, staged);
        };
    };
    // Without checksums only the size can disagree. A cut to 20 leaves 4 bytes of piece 2, so only
    // piece 1 is kept; a cut to 0 keeps none.
    const auto cutTo = [](std::int64_t size) {
        return [size](const std::string& path) { fs::resize_file(path, std::uintmax_t(size)); };
    };
    const std::vector<Case> cases = {
        {"a byte of the second piece changed, checksums", kSets[1], flipByte(20), 1},
        {"a byte of the first piece changed, checksums", kSets[1], flipByte(2), 0},
        {"a byte of the second piece changed, md5sum", kSets[5], flipByte(20), 1},
        {"a byte of the second piece changed, imbedded", kSets[3], flipByte(13), 1},
        {"cut into the second piece, checksums", kSets[1], cutTo(20), 1},
        {"cut into the second piece, no checksums", kSets[0], cutTo(20), 1},
        {"emptied, no checksums", kSets[0], cutTo(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JoinRequest join = makeSet(c.set);
        killJoin(join, 66);
        // The staged output is found before it is altered, and the assertion makes sure the kill
        // left one.
        const std::string staged = stagedOutput();
        ASSERT_FALSE(staged.empty());
        // A kill at 66 leaves at least three pieces recorded, so the kept counts of 0 or 1 show
        // that the alteration, not the kill, limited what was taken over.
        ASSERT_GE(checkJoin(join).resumable.value().piecesDone, 3u);
        c.alter(staged);
        join.resume = true;
        // The plan is made after the alteration, so it sees the altered bytes.
        const JoinPlan plan = checkJoin(join);
        EXPECT_EQ(joinPieces(join, plan).piecesResumed, c.kept);
        expectJoined();
    }
}

TEST_F(JoinResumeFixture, AStagedOutputReplacedByALinkIsNeitherFollowedNorContinued)
{
    JoinRequest join = makeSet(kSets[0]);
    killJoin(join, 66);
    const std::string staged = stagedOutput();
    ASSERT_FALSE(staged.empty());
    // The link's target holds the very bytes that were staged, so only the link itself, not its
    // content, can make the check refuse.
    const std::string victim = dir / "victim";
    writeFile(victim, readFile(staged));
    fs::remove(staged);
    fs::create_symlink(victim, staged);
    const std::string before = readFile(victim);
    join.resume = true;
    const JoinPlan plan = checkJoin(join);
    EXPECT_FALSE(plan.resumable);
    EXPECT_EQ(joinPieces(join, plan).piecesResumed, 0u);
    // Starting over must not write through the link into its target, and must still publish the
    // source.
    EXPECT_EQ(readFile(victim), before);
    EXPECT_EQ(readFile(out + "/data.bin"), bytes);
}

TEST_F(JoinResumeFixture, APieceChangedSinceMakesAnotherSetJoinedAfresh)
{
    struct Case {
        const char* what;
        std::string piece;
        std::function<void(const std::string&)> change;
    };
    // In the first case the bytes change but the time is kept. In the second the bytes stay the
    // same but the file is a new one. In the third only the time of a piece not yet joined moves,
    // by 5 s. A kill at 50 has joined pieces 1 to 3 of 5.
    const std::vector<Case> cases = {
        {"a byte of a joined piece changed, its time kept", "data-001.ch1",
         [](const std::string& path) {
             const fs::file_time_type time = fs::last_write_time(path);
             std::string changed = readFile(path);
             changed[3] ^= 1;
             writeFile(path, changed);
             fs::last_write_time(path, time);
         }},
        {"a joined piece replaced by a copy", "data-002.ch1",
         [](const std::string& path) {
             writeFile(path + ".new", readFile(path));
             fs::rename(path + ".new", path);
         }},
        {"a piece still to join touched", "data-005.ch1",
         [](const std::string& path) {
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JoinRequest join = makeSet(kSets[0]);
        killJoin(join, 50);
        ASSERT_TRUE(checkJoin(join).resumable);
        c.change(in + "/" + c.piece);
        // Listed again, as the front ends do for each run.
        join = request(kSets[0]);
        join.resume = true;
        const JoinPlan plan = checkJoin(join);
        EXPECT_FALSE(plan.resumable);
        EXPECT_EQ(joinPieces(join, plan).piecesResumed, 0u);
        const std::string joined = readFile(out + "/data.bin");
        // Only the size is compared: in the first case, byte 3 of piece 1 (byte 3 of the source
        // too) was flipped, so the joined bytes rightly differ from the source.
        EXPECT_EQ(joined.size(), bytes.size());
        EXPECT_EQ(folderEntryNames(out), std::vector<std::string>{"data.bin"});
    }
}

TEST_F(JoinResumeFixture, TheBytesOnTheDiskCountAsRoomForAContinuedJoin)
{
    JoinRequest join = makeSet(kSets[0]);
    killJoin(join, 50);
    const JoinPlan found = checkJoin(join);
    ASSERT_TRUE(found.resumable);
    // The bytes the killed join left on the disk. If three pieces were done, that is 48, and the
    // fake free space below reports 70 − 48 = 22.
    const std::int64_t kept = found.resumable->bytesDone;
    ASSERT_GT(kept, 0);
    // Room for what is left and no more: enough to continue, or to start
    // over (which deletes the kept bytes first).
    FakeFreeSpace space(std::int64_t(bytes.size()) - kept);
    join.faults = &space;
    join.resume = true;
    const JoinPlan plan = checkJoin(join);
    ASSERT_TRUE(plan.resumable);
    EXPECT_EQ(joinPieces(join, plan).piecesResumed, found.resumable->piecesDone);
    expectJoined();
    // The same room for a join with nothing on the disk is refused: the
    // joined file and its journal need more.
    join.resume = false;
    clear(out);
    EXPECT_NE(refusalOf([&] { checkJoin(join); }).find("bytes are free"), std::string::npos);
}

TEST_F(JoinResumeFixture, AJoinStoppedByAnEarlierVersionIsContinuedOrCleanedFromTheSetsJournalName)
{
    // Earlier versions kept a join's journal under the name a set's has.
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "continued" : "started over");
        JoinRequest join = makeSet(kSets[1]);
        killJoin(join, 50);
        ASSERT_TRUE(fs::exists(journal()));
        // The journal is moved to the name a set's journal has. Both continuing and starting over
        // must then end with only data.bin in `out`.
        fs::rename(journal(), out + "/" + journalNameOf("data.bin", JournalOf::Set));
        const JoinPlan plan = checkJoin(join);
        ASSERT_TRUE(plan.resumable);
        join.resume = resume;
        EXPECT_EQ(joinPieces(join, plan).piecesResumed, resume ? plan.resumable->piecesDone : 0);
        expectJoined();
    }
}

TEST_F(JoinResumeFixture, AChopOfXAndAJoinIntoXch1InOneFolderNeitherBlockNorCleanUpTheOther)
{
    // The chop of "data" writes the set "data.ch1"; the join writes the
    // file "data.ch1" beside it.
    makeSet(kSets[1]);
    // Joins the set made in `in` into `out` as data.ch1, the same name a chop of "data" into `out`
    // would use for its set.
    const JoinRequest join = requestFromListing(in + "/data-001.ch1", out, "data.ch1");
    ChopRequest chop{source, out, "data", 16, PieceKind::Simple, CopyMode::ReadWrite};
    chop.writeChecksums = true;
    const auto joined = [&] { EXPECT_EQ(readFile(out + "/data.ch1"), bytes); };
    {
        SCOPED_TRACE("a join while the chop's lock is held");
        // The lock a chop of "data" holds on `out`. The join must neither wait on it nor throw.
        const RunLock lock(out, setKeyOf("data", ".ch1"), "the pieces", out + "/data-001.ch1");
        EXPECT_NO_THROW(joinPieces(join));
        joined();
        // Removed so that the next section's join creates data.ch1 afresh.
        fs::remove(out + "/data.ch1");
    }
    {
        SCOPED_TRACE("a killed chop, then a join");
        ASSERT_EQ(inChild([&] {
                      KillAfter killer(40);
                      chopFile(chop, &killer);
                      return 0;
                  }),
                  -1);
        ASSERT_TRUE(checkChop(chop).resumable);
        // The join runs beside the killed chop's staged pieces and journal; checkChop afterwards
        // must still find them resumable.
        joinPieces(join);
        joined();
        const ChopPlan plan = checkChop(chop);
        ASSERT_TRUE(plan.resumable);
        chop.resume = true;
        EXPECT_GT(chopFile(chop, plan).piecesResumed, 0);
        chop.resume = false;
        // The chop's first piece is checked against the first 16 source bytes.
        EXPECT_EQ(readFile(out + "/data-001.ch1"), bytes.substr(0, 16));
        clear(out);
    }
    {
        SCOPED_TRACE("a killed join, then a chop");
        // A copy is used, so setting `resume` on it leaves `join` as it was. A whole chop into
        // `out` after the kill must leave the killed join's staged output and journal for it to
        // continue.
        JoinRequest killed = join;
        killJoin(killed, 50);
        ASSERT_TRUE(checkJoin(killed).resumable);
        chopFile(chop);
        const JoinPlan plan = checkJoin(killed);
        ASSERT_TRUE(plan.resumable);
        killed.resume = true;
        EXPECT_GT(joinPieces(killed, plan).piecesResumed, 0u);
        joined();
    }
}
