// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChopFile.h"
#include "Errors.h"
#include "JoinPieces.h"
#include "SetFixtures.h"
#include "PieceFolders.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Each test writes pieces into `in` by hand and joins them into `out`. `request` captures the
// listing of `in` when it is called. So pieces must exist before `request`, and a file removed
// afterwards is still expected by the join, as the missing-piece test below relies on.
struct JoinFixture : PieceFolders {

    // Pieces written by hand, so each test shows exactly what lies in the folder.
    void piece(const std::string& name, const std::string& bytes) const { writeFile(in + "/" + name, bytes); }

    // The output name defaults to `joined.bin`, so every default join in these tests is checked at
    // `out + "/joined.bin"`.
    JoinRequest request(const std::string& selected, const std::string& name = "joined.bin") const
    {
        return requestFromListing(in + "/" + selected, out, name);
    }
};

// Cancels once progress has named `data-002.ch1` as the current piece. Before any progress call
// `current_` is empty and nothing is cancelled. Whatever is written before the cancel must then be
// removed.
class CancelAtSecondPiece : public OperationObserver {
public:
    void progress(std::int64_t, std::int64_t, const std::string& current) override { current_ = current; }
    bool cancelRequested() override { return current_ == "data-002.ch1"; }

private:
    std::string current_;
};

} // namespace

// Pieces of 10, 10 and 1 bytes give 10 + 10 + 1 = 21 bytes, joined in counter order.
TEST_F(JoinFixture, SimpleSetOfThreePieces)
{
    piece("data-001.ch1", "0123456789");
    piece("data-002.ch1", "abcdefghij");
    piece("data-003.ch1", "Z");
    const JoinResult result = joinPieces(request("data-001.ch1"));
    EXPECT_EQ(result.bytesWritten, 21);
    EXPECT_EQ(result.rowsRead, 3u);
    EXPECT_EQ(result.rowsLeftUnread, 0u);
    EXPECT_EQ(readFile(out + "/joined.bin"), "0123456789abcdefghijZ");
}

// Chopping 41 bytes of name-imbedded data gives a first piece that starts with the 11-byte header
// `data.bin$$$` (8 name bytes plus 3 markers). The join must skip those 11 bytes so the output
// equals the 41 original bytes.
TEST_F(JoinFixture, NameImbeddedSetLeavesOutTheHeader)
{
    writeFile(dir / "data.bin", patternBytes(41));
    chopFile(ChopRequest{dir / "data.bin", in, "data", 20, PieceKind::NameImbedded, CopyMode::Auto});
    JoinRequest req = request("data-001.ch2", "data.bin");
    EXPECT_EQ(req.kind, PieceKind::NameImbedded);
    EXPECT_EQ(req.headerLength, 11);
    const JoinResult result = joinPieces(req);
    EXPECT_EQ(result.bytesWritten, 41);
    EXPECT_EQ(readFile(out + "/data.bin"), readFile(dir / "data.bin"));

    // Another name changes only the output's name.
    joinPieces(request("data-001.ch2", "renamed"));
    EXPECT_EQ(readFile(out + "/renamed"), readFile(dir / "data.bin"));
}

// Both folder spellings must give the same output path. The second pass meets the `joined.bin`
// written by the first, and `agreed` is set to `Consent::toAll` before each join.
TEST_F(JoinFixture, FolderWithOrWithoutTrailingSeparator)
{
    piece("data-001.ch1", "abc");
    for (const std::string& folder : {out, out + "/"}) {
        JoinRequest req = request("data-001.ch1");
        req.outputFolder = folder;
        req.agreed = Consent::toAll();
        EXPECT_EQ(joinPieces(req).outputPath, out + "/joined.bin");
        EXPECT_EQ(readFile(out + "/joined.bin"), "abc");
    }
}

// The 3-byte second piece is shorter than the 10-byte first, so it is taken as the set's last.
// `checkJoin` plans 2 rows, the output is 10 + 3 = 13 bytes, and `data-003.ch1` counts as 1 row
// left unread.
TEST_F(JoinFixture, AShortenedMiddlePieceEndsTheJoinAfterIt)
{
    piece("data-001.ch1", "0123456789");
    piece("data-002.ch1", "abc");
    piece("data-003.ch1", "Z");
    const JoinRequest req = request("data-001.ch1");
    EXPECT_EQ(checkJoin(req).rowsToRead, 2u);
    const JoinResult result = joinPieces(req);
    EXPECT_EQ(readFile(out + "/joined.bin"), "0123456789abc");
    EXPECT_EQ(result.rowsLeftUnread, 1u);
    EXPECT_EQ(result.lastPieceRead, "data-002.ch1");
}

// In each set a later piece exceeds the first. The set 100/300/300/50 fails at 300 > 100, and an
// empty first piece fails against 3 bytes. The refusal must quote `data-002.ch1`, and no output
// may be created.
TEST_F(JoinFixture, APieceLongerThanTheFirstIsRefusedByName)
{
    // Each would cut the join short without a word: the set is out of order
    // or its first piece was damaged.
    const std::vector<std::vector<std::string>> sets = {
        {"0123", "abcdefgh"},
        {std::string(100, 'a'), std::string(300, 'b'), std::string(300, 'c'), std::string(50, 'd')},
        {"", "abc"},
    };
    for (const std::vector<std::string>& sizes : sets) {
        SCOPED_TRACE(sizes.size());
        // The folder is emptied between sets so pieces of an earlier, longer set do not join the
        // next one.
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        for (std::size_t i = 0; i < sizes.size(); ++i)
            piece(pieceNameOf("data", std::int64_t(i + 1), PieceKind::Simple), sizes[i]);
        const std::string message = refusalOf([&] { joinPieces(request("data-001.ch1")); });
        EXPECT_NE(message.find("\"data-002.ch1\""), std::string::npos) << message;
        EXPECT_NE(message.find("larger than the first"), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(out + "/joined.bin"));
    }
}

// The 2-byte `data-002.ch1` ends the join after 10 + 2 = 12 bytes. `data-003`, `data-004` and the
// stray `data-1.ch1` are reported as 3 unread rows rather than refused, unlike a stray reached
// after full pieces in the next test.
TEST_F(JoinFixture, StaleRowsAfterAShortLastPieceAreReportedNotJoined)
{
    // A shorter set chopped over an older, longer one.
    piece("data-001.ch1", "0123456789");
    piece("data-002.ch1", "ab");
    piece("data-003.ch1", "old piece!");
    piece("data-004.ch1", "old");
    piece("data-1.ch1", "stray");
    const JoinResult result = joinPieces(request("data-001.ch1"));
    EXPECT_EQ(readFile(out + "/joined.bin"), "0123456789ab");
    EXPECT_EQ(result.rowsLeftUnread, 3u);
}

TEST_F(JoinFixture, GapsAndStraysInsideTheSetAreRefusedBeforeAnythingIsCreated)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pieces;
        const char* named;
    } cases[] = {
        {"lost middle piece",
         {{"data-001.ch1", "0123"}, {"data-002.ch1", "4567"}, {"data-004.ch1", "cd"}},
         "\"data-003.ch1\""},
        {"lost first piece", {{"data-002.ch1", "4567"}, {"data-003.ch1", "89"}}, "\"data-001.ch1\""},
        {"stray reached after full pieces",
         {{"data-001.ch1", "0123"}, {"data-002.ch1", "4567"}, {"data-1.ch1", "xx"}},
         "\"data-1.ch1\""},
        {"letters instead of a counter", {{"data-001.ch1", "0123"}, {"data-abc.ch1", "4567"}}, "\"data-abc.ch1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
        for (const auto& [name, bytes] : c.pieces)
            piece(name, bytes);
        // The first listed piece is selected. In the lost-first-piece case that is `data-002.ch1`,
        // yet the refusal must name the absent `data-001.ch1`.
        const std::string message = refusalOf([&] { joinPieces(request(c.pieces.front().first)); });
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(out + "/joined.bin"));
    }
}

// A folder with a piece's name still becomes a row, flagged `isFolder`, and the join refuses by
// naming it.
TEST_F(JoinFixture, AFolderNamedLikeAPieceIsAStray)
{
    piece("data-001.ch1", "0123");
    fs::create_directory(in + "/data-002.ch1");
    const JoinRequest req = request("data-001.ch1");
    ASSERT_EQ(req.rows.size(), 2u);
    EXPECT_TRUE(req.rows[1].isFolder);
    EXPECT_NE(refusalOf([&] { joinPieces(req); }).find("data-002.ch1"), std::string::npos);
}

// An output name that equals a listed piece, whether directly or through a symlink in `out`, must
// be refused before the piece's bytes are touched.
TEST_F(JoinFixture, AnOutputThatIsAListedPieceIsRefusedAndThePieceKept)
{
    piece("data-001.ch1", "0123");
    piece("data-002.ch1", "45");
    JoinRequest onPiece = request("data-001.ch1", "data-002.ch1");
    onPiece.outputFolder = in;
    EXPECT_NE(refusalOf([&] { joinPieces(onPiece); }).find("data-002.ch1"), std::string::npos);
    EXPECT_EQ(readFile(in + "/data-002.ch1"), "45");

    // The same file through a link in another folder.
    fs::create_symlink(in + "/data-001.ch1", out + "/link");
    EXPECT_THROW(joinPieces(request("data-001.ch1", "link")), Refusal);
    EXPECT_EQ(readFile(in + "/data-001.ch1"), "0123");
}

TEST_F(JoinFixture, AnOutputNameWithASeparatorIsRefused)
{
    piece("data-001.ch1", "0123");
    EXPECT_THROW(joinPieces(request("data-001.ch1", "../escaped")), Refusal);
    EXPECT_FALSE(fs::exists(dir / "escaped"));
}

// Piece k holds the digits k % 10 and k % 7 (for example, k = 12 gives "25"). Piece 1200 keeps
// only its first byte, "0", so the set ends short at 1199 × 2 + 1 = 2399 bytes. Counters past 999
// must still follow numeric order.
TEST_F(JoinFixture, TwelveHundredPiecesJoinInCounterOrder)
{
    std::string whole;
    for (int k = 1; k <= 1200; ++k) {
        const std::string bytes = std::to_string(k % 10) + std::to_string(k % 7);
        whole += k == 1200 ? bytes.substr(0, 1) : bytes;
        piece(pieceNameOf("data", k, PieceKind::Simple), k == 1200 ? bytes.substr(0, 1) : bytes);
    }
    const JoinResult result = joinPieces(request("data-001.ch1"));
    EXPECT_EQ(result.rowsRead, 1200u);
    EXPECT_EQ(readFile(out + "/joined.bin"), whole);
}

// Writing to `/dev/full` fails for lack of space. Both copy modes must raise `FileError` carrying
// the output path instead of reporting bytes written.
TEST_F(JoinFixture, AFullDiskIsAnErrorNeverASuccess)
{
    piece("data-001.ch1", "0123456789");
    piece("data-002.ch1", "ab");
    for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
        JoinRequest req = request("data-001.ch1", "full");
        req.outputFolder = "/dev";
        req.mode = mode;
        try {
            joinPieces(req);
            ADD_FAILURE() << "a full disk was reported as success";
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), "I/O error 28");
            EXPECT_EQ(error.path(), "/dev/full");
        }
    }
}

// The piece is removed after the listing was taken. The join must fail on that path and leave
// `out` empty.
TEST_F(JoinFixture, APieceGoneSinceTheListingFailsAndLeavesNoOutput)
{
    piece("data-001.ch1", "0123");
    piece("data-002.ch1", "4567");
    piece("data-003.ch1", "8");
    const JoinRequest req = request("data-001.ch1");
    fs::remove(in + "/data-002.ch1");
    try {
        joinPieces(req);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "File not found");
        EXPECT_EQ(error.path(), in + "/data-002.ch1");
    }
    EXPECT_TRUE(folderEntryNames(out).empty());
}

TEST_F(JoinFixture, CancelRemovesThePartialOutput)
{
    piece("data-001.ch1", "0123");
    piece("data-002.ch1", "4567");
    piece("data-003.ch1", "8");
    CancelAtSecondPiece observer;
    try {
        joinPieces(request("data-001.ch1"), &observer);
        ADD_FAILURE() << "not cancelled";
    } catch (const Cancelled& cancelled) {
        // The cancellation reports exactly the one output file it removed.
        EXPECT_EQ(cancelled.removed, std::vector<std::string>{out + "/joined.bin"});
    }
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
}
