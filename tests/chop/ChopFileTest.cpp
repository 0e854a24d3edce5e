// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"
#include "ChopFile.h"
#include "PieceFolders.h"
#include "Errors.h"
#include "Files.h"
#include "PieceListing.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

struct ChopFixture : ::testing::Test {
    TempFolder dir;
    // Declared after dir, since members are built in declaration order and this path is taken from
    // dir; SetUp then makes the folder, so every test starts with an empty destination.
    std::string out = dir / "out";
    void SetUp() override { fs::create_directory(out); }

    // Every request targets the fixture's out folder with CopyMode::Auto; tests that need another
    // mode or consent change those fields on the returned value.
    ChopRequest request(const std::string& source, std::int64_t maxSize, PieceKind kind,
                        std::string base = "data") const
    {
        return ChopRequest{source, out, std::move(base), maxSize, kind, CopyMode::Auto};
    }
    std::vector<std::string> outNames() const
    {
        // Sorted so comparisons with expected name lists do not depend on the order the folder
        // yields its entries.
        std::vector<std::string> names = folderEntryNames(out);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Counts pieceWritten calls and asks to cancel once the count reaches the limit, so CancelAfter(2)
// requests cancellation right after the second piece is written.
class CancelAfter : public OperationObserver {
public:
    explicit CancelAfter(int pieces) : pieces_(pieces) {}
    void pieceWritten(std::int64_t, const WrittenPiece&) override { ++written_; }
    bool cancelRequested() override { return written_ >= pieces_; }

private:
    int pieces_;
    int written_ = 0;
};

// Keeps each piece with its counter and the last progress pair, and fails the test if done ever
// moves backwards between calls.
class Recorder : public OperationObserver {
public:
    std::vector<std::pair<std::int64_t, WrittenPiece>> pieces;
    std::int64_t lastDone = 0, lastTotal = 0;
    void pieceWritten(std::int64_t counter, const WrittenPiece& piece) override { pieces.emplace_back(counter, piece); }
    void progress(std::int64_t done, std::int64_t total, const std::string&) override
    {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    }
};

} // namespace

// 21 bytes in pieces of 10 give 10, 10 and 1 bytes, numbered from 001 with three digits.
TEST_F(ChopFixture, SimpleSetOfTwoMPlusOneBytes)
{
    const std::int64_t M = 10;
    const std::string bytes = patternBytes(2 * M + 1);
    writeFile(dir / "data.bin", bytes);

    // Both modes write into the same out folder, so the second pass replaces the pieces of the
    // first and must still produce identical contents.
    for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
        SCOPED_TRACE(mode == CopyMode::Auto ? "in-kernel copy" : "buffer");
        ChopRequest req = request(dir / "data.bin", M, PieceKind::Simple);
        req.mode = mode;
        const ChopResult result = chopFile(req);

        ASSERT_EQ(result.pieces.size(), 3u);
        EXPECT_EQ(result.pieces[0].name, "data-001.ch1");
        EXPECT_EQ(result.pieces[2].name, "data-003.ch1");
        EXPECT_EQ(result.pieces[0].size, M);
        EXPECT_EQ(result.pieces[1].size, M);
        EXPECT_EQ(result.pieces[2].size, 1);
        EXPECT_EQ(readFile(out + "/data-001.ch1"), bytes.substr(0, 10));
        EXPECT_EQ(readFile(out + "/data-002.ch1"), bytes.substr(10, 10));
        EXPECT_EQ(readFile(out + "/data-003.ch1"), bytes.substr(20));
    }
}

TEST_F(ChopFixture, NameImbeddedSetStartsWithTheNameHeader)
{
    const std::int64_t M = 20;
    const std::string bytes = patternBytes(2 * M + 1);
    writeFile(dir / "data.bin", bytes);

    const ChopResult result = chopFile(request(dir / "data.bin", M, PieceKind::NameImbedded));

    // data.bin$$$ is 11 bytes: the first piece holds it and M - 11 bytes of data,
    // which leaves 12 bytes for the third piece.
    ASSERT_EQ(result.pieces.size(), 3u);
    EXPECT_EQ(result.pieces[0].name, "data-001.ch2");
    EXPECT_EQ(result.pieces[0].size, M);
    EXPECT_EQ(result.pieces[1].size, M);
    EXPECT_EQ(result.pieces[2].size, 12);
    EXPECT_EQ(readFile(out + "/data-001.ch2"), "data.bin$$$" + bytes.substr(0, 9));
    EXPECT_EQ(readFile(out + "/data-002.ch2"), bytes.substr(9, 20));
    EXPECT_EQ(readFile(out + "/data-003.ch2"), bytes.substr(29));
}

// The header is built from the source's file name "x.bin", not from the base "x", so it is 8 bytes
// here and the whole 11 bytes fit in one piece.
TEST_F(ChopFixture, NameImbeddedSourceShorterThanTheFirstPiece)
{
    writeFile(dir / "x.bin", "abc");
    const ChopResult result = chopFile(request(dir / "x.bin", 100, PieceKind::NameImbedded, "x"));
    ASSERT_EQ(result.pieces.size(), 1u);
    EXPECT_EQ(result.pieces[0].size, 8 + 3);
    EXPECT_EQ(readFile(out + "/x-001.ch2"), "x.bin$$$abc");
}

// 32 bytes plus an 11-byte header make 43, so pieces of 16, 16 and 11 are written.
TEST_F(ChopFixture, NameImbeddedExactMultipleOfMLosesNoByte)
{
    // Two pieces of M cannot hold 2M bytes plus the header: a third is needed.
    const std::int64_t M = 16;
    const std::string bytes = patternBytes(2 * M);
    writeFile(dir / "data.bin", bytes);

    const ChopResult result = chopFile(request(dir / "data.bin", M, PieceKind::NameImbedded));

    ASSERT_EQ(result.pieces.size(), 3u);
    // substr(11) strips the header so the three pieces should rejoin to the source bytes exactly.
    std::string joined = readFile(out + "/data-001.ch2").substr(11);
    joined += readFile(out + "/data-002.ch2");
    joined += readFile(out + "/data-003.ch2");
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(result.pieces[2].size, 11);
}

// Neither kind writes a piece for an empty source; a name-imbedded set gets no header-only piece
// either.
TEST_F(ChopFixture, AnEmptySourceWritesNothing)
{
    writeFile(dir / "empty.bin", "");
    for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        EXPECT_TRUE(chopFile(request(dir / "empty.bin", 100, kind)).pieces.empty());
        EXPECT_TRUE(outNames().empty());
    }
}

TEST_F(ChopFixture, MoreThan999PiecesAreNumberedOnAndListedInOrder)
{
    const std::string bytes = patternBytes(1003);
    writeFile(dir / "data.bin", bytes);
    const ChopResult result = chopFile(request(dir / "data.bin", 1, PieceKind::Simple));
    ASSERT_EQ(result.pieces.size(), 1003u);
    EXPECT_EQ(result.pieces[998].name, "data-999.ch1");
    EXPECT_EQ(result.pieces[999].name, "data-1000.ch1");

    // The listing follows counter order: sorted as text, data-1000.ch1 would fall between
    // data-100.ch1 and data-101.ch1, not at index 999.
    const PieceListing listing = listPieceSet(out + "/data-001.ch1");
    ASSERT_EQ(listing.entries.size(), 1003u);
    EXPECT_EQ(listing.entries[999].name, "data-1000.ch1");
    EXPECT_EQ(listing.entries[1002].name, "data-1003.ch1");
}

TEST_F(ChopFixture, RefusalsWriteNothing)
{
    writeFile(dir / "data.bin", patternBytes(50));
    writeFile(dir / "a$b.bin", patternBytes(50));
    struct Case {
        const char* what;
        ChopRequest req;
        const char* mentions;
    } cases[] = {
        {"zero size", request(dir / "data.bin", 0, PieceKind::Simple), "at least 1 byte"},
        {"negative size", request(dir / "data.bin", -5, PieceKind::Simple), "-5"},
        {"no room beside the header", request(dir / "data.bin", 11, PieceKind::NameImbedded), "at least 12 bytes"},
        {"dollar in an imbedded name", request(dir / "a$b.bin", 10, PieceKind::NameImbedded), "Simple Files"},
        {"base with a separator", request(dir / "data.bin", 10, PieceKind::Simple, "../data"), "/"},
    };
    // Each case must throw Refusal whose message contains the expected text, and the out folder
    // must stay empty, so every refusal comes before any piece is written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            chopFile(c.req);
            ADD_FAILURE() << "not refused";
        } catch (const Refusal& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(c.mentions), std::string::npos) << refusal.what();
        }
        EXPECT_TRUE(outNames().empty());
    }
    // The sizes just past the limits work: one byte of data beside the
    // header, then 49 bytes in pieces of 12.
    EXPECT_EQ(chopFile(request(dir / "data.bin", 12, PieceKind::NameImbedded)).pieces.size(), 6u);
    // 50 bytes in pieces of 10 give 5 pieces: the "$" refused for a name-imbedded set is accepted
    // for a simple one.
    EXPECT_EQ(chopFile(request(dir / "a$b.bin", 10, PieceKind::Simple, "a$b")).pieces.size(), 5u);
}

// The source sits in out under the first piece's name, so writing piece 1 would destroy it; the
// chop is refused and the 30 bytes stay intact.
TEST_F(ChopFixture, APieceThatIsTheSourceIsRefusedAndTheSourceKept)
{
    const std::string bytes = patternBytes(30);
    writeFile(out + "/data-001.ch1", bytes);
    ChopRequest req = request(out + "/data-001.ch1", 10, PieceKind::Simple);
    EXPECT_THROW(chopFile(req), Refusal);
    EXPECT_EQ(readFile(out + "/data-001.ch1"), bytes);

    // The same through a hard link under a piece's name.
    writeFile(dir / "source.bin", bytes);
    // source.bin and src-002.ch1 share one file, so with 30 bytes in pieces of 10, writing piece 2
    // would overwrite the source through the link.
    fs::create_hard_link(dir / "source.bin", out + "/src-002.ch1");
    EXPECT_THROW(chopFile(request(dir / "source.bin", 10, PieceKind::Simple, "src")), Refusal);
    EXPECT_EQ(readFile(dir / "source.bin"), bytes);

    // A piece counter beyond this chop's set is no danger.
    fs::remove(out + "/src-002.ch1");
    // At 30 bytes the set ends at piece 3, so a link named as piece 4 is never written and the
    // chop goes ahead.
    fs::create_hard_link(dir / "source.bin", out + "/src-004.ch1");
    EXPECT_EQ(chopFile(request(dir / "source.bin", 10, PieceKind::Simple, "src")).pieces.size(), 3u);
}

// The old 100-byte file is fully replaced: nothing of its tail remains after the 3-byte piece.
TEST_F(ChopFixture, ExistingPiecesAreReplaced)
{
    writeFile(out + "/data-001.ch1", std::string(100, 'x'));
    writeFile(dir / "data.bin", "abc");
    chopFile(request(dir / "data.bin", 10, PieceKind::Simple));
    EXPECT_EQ(readFile(out + "/data-001.ch1"), "abc");
}

TEST_F(ChopFixture, ALinkUnderAPieceNameIsReplacedNotFollowed)
{
    // A piece name that leads to a device, or to a file elsewhere: the new
    // piece takes the name, and what the link pointed to is left alone.
    writeFile(dir / "elsewhere.txt", "keep me");
    // Writing through this link would hit a device that refuses writes, and through the next would
    // overwrite elsewhere.txt.
    fs::create_symlink("/dev/full", out + "/data-002.ch1");
    fs::create_symlink(dir / "elsewhere.txt", out + "/data-003.ch1");
    const std::string bytes = patternBytes(25);
    writeFile(dir / "data.bin", bytes);
    for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
        SCOPED_TRACE(mode == CopyMode::Auto ? "in-kernel copy" : "buffer");
        ChopRequest req = request(dir / "data.bin", 10, PieceKind::Simple);
        req.mode = mode;
        EXPECT_EQ(chopFile(req).pieces.size(), 3u);
        // After the first pass the links are gone, so only the Auto pass meets them; the check
        // still holds for both passes.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(out + "/data-002.ch1")));
        EXPECT_EQ(readFile(out + "/data-002.ch1"), bytes.substr(10, 10));
        EXPECT_EQ(readFile(out + "/data-003.ch1"), bytes.substr(20));
        EXPECT_EQ(readFile(dir / "elsewhere.txt"), "keep me");
    }
}

TEST_F(ChopFixture, APieceNameTakenByAFolderOrPipeIsRefusedBeforeWriting)
{
    writeFile(dir / "data.bin", patternBytes(25));
    fs::create_directory(out + "/data-002.ch1");
    // A folder named as piece 2 is refused, and the message names it as a folder.
    EXPECT_NE(refusalOf([&] { chopFile(request(dir / "data.bin", 10, PieceKind::Simple)); }).find("a folder"),
              std::string::npos);
    fs::remove(out + "/data-002.ch1");
    ASSERT_EQ(::mkfifo((out + "/data-003.ch1").c_str(), 0600), 0);
    EXPECT_NE(refusalOf([&] { chopFile(request(dir / "data.bin", 10, PieceKind::Simple)); }).find("a pipe"),
              std::string::npos);
    // Only the pipe remains, so piece 1 was not written before the pipe at piece 3 was found.
    EXPECT_EQ(outNames(), std::vector<std::string>{"data-003.ch1"});
    fs::remove(out + "/data-003.ch1");

    // A folder past the set's count, after a gap too: behind a full last
    // piece a join would read it as the next piece and refuse the set, so
    // the chop refuses first; behind a short one the join ends before it.
    writeFile(dir / "full.bin", patternBytes(30));
    // full.bin splits into three full pieces of 10, so a folder at counter 4, or at 9 after a gap,
    // must be refused with the folder's own name in the message.
    for (const char* folder : {"full-004.ch1", "full-009.ch1"}) {
        SCOPED_TRACE(folder);
        fs::create_directory(out + "/" + folder);
        const std::string message =
            refusalOf([&] { chopFile(request(dir / "full.bin", 10, PieceKind::Simple, "full")); });
        EXPECT_NE(message.find("a folder named \"" + std::string(folder) + "\""), std::string::npos) << message;
        EXPECT_EQ(outNames(), std::vector<std::string>{folder});
        fs::remove(out + "/" + folder);
    }
    // data.bin's 25 bytes end with a 5-byte piece, so the same folder at counter 4 does not stop
    // the chop.
    fs::create_directory(out + "/data-004.ch1");
    EXPECT_EQ(chopFile(request(dir / "data.bin", 10, PieceKind::Simple)).pieces.size(), 3u);
}

TEST_F(ChopFixture, AReadOnlyDestinationFailsWithAccessDenied)
{
    // Permission bits stop every user but root: run as one of them.
    writeFile(dir / "data.bin", "abcdef");
    const UnprivilegedAnswer answer = asUnprivileged(dir, [&] {
        // Owner read and exec only: entries can be listed but not created.
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
        try {
            chopFile(request(dir / "data.bin", 10, PieceKind::Simple));
            return std::string("no error");
        } catch (const FileError& error) {
            return std::string(error.what()) + ": " + error.path();
        }
    });
    if (!answer.ran)
        GTEST_SKIP() << answer.text;
    // rfind at position 0 is a prefix test: the message must start with the denial text followed
    // by a path inside out.
    EXPECT_EQ(answer.text.rfind("File access denied: " + out + "/", 0), 0u) << answer.text;
    EXPECT_TRUE(outNames().empty());
}

// A source that does not exist throws FileError rather than Refusal, with the message "File not
// found".
TEST_F(ChopFixture, AMissingSourceIsAFileError)
{
    try {
        chopFile(request(dir / "gone.bin", 10, PieceKind::Simple));
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
}

TEST_F(ChopFixture, CancelRemovesThePiecesOfThisRunAndKeepsEarlierFiles)
{
    writeFile(out + "/data-002.ch1", "from an earlier set");
    writeFile(out + "/other.txt", "not ours");
    writeFile(dir / "data.bin", patternBytes(45));
    CancelAfter observer(2);
    try {
        chopFile(request(dir / "data.bin", 10, PieceKind::Simple), &observer);
        ADD_FAILURE() << "not cancelled";
    } catch (const Cancelled& cancelled) {
        EXPECT_EQ(cancelled.removed.size(), 2u);
        EXPECT_EQ(cancelled.keptEarlier, 1);
    }
    EXPECT_EQ(outNames(), (std::vector<std::string>{"data-002.ch1", "other.txt"}));
    EXPECT_EQ(readFile(out + "/data-002.ch1"), "from an earlier set");
}

// 25 bytes give counters 1 to 3 with a last piece of 5, and progress ends with done equal to
// total.
TEST_F(ChopFixture, ObserverSeesEveryPieceAndTheWholeSize)
{
    writeFile(dir / "data.bin", patternBytes(25));
    Recorder recorder;
    chopFile(request(dir / "data.bin", 10, PieceKind::Simple), &recorder);
    ASSERT_EQ(recorder.pieces.size(), 3u);
    EXPECT_EQ(recorder.pieces[2].first, 3);
    EXPECT_EQ(recorder.pieces[2].second.size, 5);
    EXPECT_EQ(recorder.lastDone, 25);
    EXPECT_EQ(recorder.lastTotal, 25);
}

TEST_F(ChopFixture, ASourceNamedLikeAnOlderPieceIsRefusedNotDeleted)
{
    // Chopped in place under the name of a later piece of its own set: the
    // older pieces the chop would delete include the source itself.
    const std::string bytes = patternBytes(30);
    // 30 bytes in pieces of 10 make a set of three, so data-005.ch1 counts as an older piece the
    // chop would delete, and that file is the source.
    writeFile(out + "/data-005.ch1", bytes);
    ChopRequest req = request(out + "/data-005.ch1", 10, PieceKind::Simple);
    // Consent to all deletions is given, so the refusal comes from the source being among the
    // older pieces, not from missing consent; checkChop alone writes and deletes nothing.
    req.agreed = Consent::toAll();
    const std::string message = refusalOf([&] { checkChop(req); });
    EXPECT_NE(message.find("named like an older piece of this set, \"data-005.ch1\""), std::string::npos) << message;
    EXPECT_EQ(folderEntryNames(out), std::vector<std::string>{"data-005.ch1"});
    EXPECT_EQ(readFile(out + "/data-005.ch1"), bytes);
}

TEST_F(ChopFixture, ASourceEmptiedSinceTheCheckIsRefusedNotReportedDone)
{
    writeFile(dir / "data.bin", patternBytes(30));
    writeFile(out + "/data-001.ch1", "earlier");
    ChopRequest req = request(dir / "data.bin", 10, PieceKind::Simple);
    req.agreed = Consent::toAll();
    // The plan is made while the source still holds 30 bytes, giving 3 pieces.
    const ChopPlan plan = checkChop(req);
    ASSERT_EQ(plan.pieceCount, 3);
    writeFile(dir / "data.bin", "");
    // Chopping from the stale plan after the source was emptied throws Refusal instead of
    // returning zero pieces, and data-001.ch1 keeps its earlier content.
    EXPECT_THROW(chopFile(req, plan), Refusal);
    EXPECT_EQ(folderEntryNames(out), std::vector<std::string>{"data-001.ch1"});
    EXPECT_EQ(readFile(out + "/data-001.ch1"), "earlier");
}

TEST_F(ChopFixture, TheOtherSideOfTheRefusalsForFoldersAndOlderPieces)
{
    // A one-piece name-imbedded set: its join reads on after the first
    // piece whatever its size, so a folder named like piece 2 is refused,
    // though the piece is short. A simple set of one short piece ends
    // before it, and chops.
    writeFile(dir / "small.bin", patternBytes(5));
    // Folders named as piece 2 of both kinds; only the name-imbedded check reaches its folder.
    fs::create_directory(out + "/small-002.ch2");
    fs::create_directory(out + "/small-002.ch1");
    const std::string message =
        refusalOf([&] { checkChop(request(dir / "small.bin", 100, PieceKind::NameImbedded, "small")); });
    EXPECT_NE(message.find("a folder named \"small-002.ch2\""), std::string::npos) << message;
    // 5 bytes fit one piece of up to 100, so the simple set ends before small-002.ch1.
    EXPECT_EQ(chopFile(request(dir / "small.bin", 100, PieceKind::Simple, "small")).pieces.size(), 1u);

    // A source in another folder that only shares the name of an older
    // piece of the set: it is no piece of it, and deleting the older
    // pieces leaves it alone.
    for (const char* name : {"data-001.ch1", "data-002.ch1", "data-003.ch1"})
        writeFile(out + "/" + name, patternBytes(10));
    fs::create_directory(dir / "elsewhere");
    // 15 bytes in pieces of 10 make a two-piece set, so data-003.ch1 in out is an older piece to
    // delete.
    const std::string bytes = patternBytes(15, 4);
    writeFile(dir / "elsewhere/data-003.ch1", bytes);
    ChopRequest req = request(dir / "elsewhere/data-003.ch1", 10, PieceKind::Simple);
    req.agreed = Consent::toAll();
    const ChopPlan plan = checkChop(req);
    EXPECT_EQ(plan.olderPieces, std::vector<std::string>{"data-003.ch1"});
    // Deleting the older piece removes only out/data-003.ch1; the source with the same name in
    // elsewhere keeps its bytes.
    const ChopResult result = chopFile(req, plan);
    EXPECT_EQ(result.removedPieces, std::vector<std::string>{"data-003.ch1"});
    EXPECT_EQ(readFile(dir / "elsewhere/data-003.ch1"), bytes);
    EXPECT_FALSE(fs::exists(out + "/data-003.ch1"));
}
