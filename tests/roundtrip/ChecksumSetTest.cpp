// SPDX-License-Identifier: GPL-3.0-or-later
// Sets chopped with a checksum file: written on the copying pass, checked by
// sha256sum and by the join, which refuses pieces that differ, are missing or
// do not belong, before or after joining as soon as it can tell.
#include "CheckFiles.h"
#include "ChopFile.h"
#include "Errors.h"
#include "StagedFaults.h"
#include "JoinPieces.h"
#include "SetFixtures.h"
#include "Sha256.h"
#include "PieceFolders.h"
#include "TempFolder.h"
#include "RecognisedSet.h"
#include "SetCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Fixture built on PieceFolders, whose dir, in and out folders the tests use. The source sits in
// dir, outside the piece folder in, so it is never taken for a piece. Every chop made through
// chop() asks for a checksum file.
struct ChecksumFixture : PieceFolders {
    // Named data.bin, so every list written from it ends with an entry for "data.bin" holding the
    // digest of the whole source.
    std::string source = dir / "data.bin";

    // Writes `size` pattern bytes and chops them into pieces of at most M bytes, with a checksum
    // file. For example, 45 bytes with the default M of 10 gives five Simple pieces of 10, 10, 10,
    // 10 and 5 bytes. 30 bytes gives three pieces of exactly 10.
    ChopResult chop(std::size_t size, std::int64_t M = 10, PieceKind kind = PieceKind::Simple,
                    CopyMode mode = CopyMode::Auto)
    {
        // Seeding the pattern with the size gives sources of different lengths different contents.
        writeFile(source, patternBytes(size, std::uint32_t(size)));
        ChopRequest request{source, in, "data", M, kind, mode};
        request.writeChecksums = true;
        return chopFile(request);
    }

    // Path of piece number 1 of base "data" in the piece folder. The join and the set lookups
    // start from it.
    std::string first(PieceKind kind = PieceKind::Simple) const { return in + "/" + pieceNameOf("data", 1, kind); }

    // A join that lists the set from its first piece and writes into out under `name`. No consent
    // is given, so an existing output file there is not replaced.
    JoinRequest request(PieceKind kind = PieceKind::Simple, const std::string& name = "joined.bin") const
    {
        return requestFromListing(first(kind), out, name);
    }
};

// Plain substring test, used to check which names a refusal message quotes.
bool mentions(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

// Covers 2 kinds × 2 copy modes × 3 sizes = 12 chop-and-join round trips. Each one is checked both
// against the list's own entries and by a verifying join.
TEST_F(ChecksumFixture, RoundTripVerifiesBothKindsOnBothCopyPaths)
{
    for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
            for (std::size_t size : {1u, 20u, 41u}) {
                SCOPED_TRACE(::testing::Message()
                             << (kind == PieceKind::Simple ? "simple" : "name-imbedded")
                             << (mode == CopyMode::Auto ? ", auto" : ", buffer") << ", " << size << " bytes");
                // Empties the piece folder so that pieces of an earlier, longer case are not taken
                // as stale pieces of this set.
                for (const auto& entry : fs::directory_iterator(in))
                    fs::remove(entry.path());
                // With M = 16, 41 bytes as Simple gives pieces of 16, 16 and 9 bytes. One byte
                // gives a single piece.
                const ChopResult chopped = chop(size, 16, kind, mode);
                // The list takes the base plus the kind's piece extension, e.g. data.ch1.sha256
                // for Simple, so each kind has a list of its own.
                const std::string listPath = in + "/data" + std::string(pieceExtensionOf(kind)) + ".sha256";
                EXPECT_EQ(chopped.checksumFile, listPath);

                // One line per piece over its whole bytes, header included, then the source.
                const CheckFile list = readCheckFile(chopped.checksumFile, kSetChecksumType);
                // Exactly one entry per piece, in piece order, plus one final entry for the
                // source.
                ASSERT_EQ(list.entries.size(), chopped.pieces.size() + 1);
                for (std::size_t i = 0; i < chopped.pieces.size(); ++i) {
                    EXPECT_EQ(list.entries[i].name, chopped.pieces[i].name);
                    // The digest is over the whole piece file as read from disk. For a
                    // name-imbedded first piece, that includes its header.
                    EXPECT_EQ(list.entries[i].hexDigest, sha256Hex(readFile(in + "/" + chopped.pieces[i].name)));
                }
                EXPECT_EQ(list.entries.back(), (CheckEntry{"data.bin", sha256Hex(readFile(source))}));

                // out is not emptied between cases, so from the second case on, data.bin is
                // already there. Consent to all lets the join replace it.
                JoinRequest req = request(kind, "data.bin");
                req.mode = mode;
                req.agreed = Consent::toAll();
                const JoinResult joined = joinPieces(req);
                EXPECT_TRUE(joined.checksumsVerified);
                EXPECT_EQ(joined.checksumFile, listPath);
                EXPECT_EQ(readFile(out + "/data.bin"), readFile(source));
            }
        }
    }
}

// With writeChecksums left off, the chop writes no list and reports none. The join then verifies
// nothing yet still rebuilds the source.
TEST_F(ChecksumFixture, WithoutAChecksumFileNothingIsVerifiedAndTheJoinWorksAsBefore)
{
    writeFile(source, patternBytes(25));
    const ChopResult chopped = chopFile(ChopRequest{source, in, "data", 10, PieceKind::Simple, CopyMode::Auto});
    EXPECT_TRUE(chopped.checksumFile.empty());
    EXPECT_FALSE(fs::exists(in + "/data.ch1.sha256"));
    const JoinResult joined = joinPieces(request());
    EXPECT_FALSE(joined.checksumsVerified);
    EXPECT_TRUE(joined.checksumFile.empty());
    EXPECT_EQ(readFile(out + "/joined.bin"), readFile(source));
}

// Runs the real sha256sum over the written list. This shows its format is one sha256sum reads, for
// a plain base and for one holding a backslash and a newline.
TEST_F(ChecksumFixture, Sha256sumChecksThePiecesAndTheJoinedFileInTheirFolders)
{
    // Names sha256sum must escape, and a name-imbedded set whose first piece
    // holds the header.
    for (const std::string& base : {std::string("data"), std::string("odd\\name\nhere")}) {
        for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
            SCOPED_TRACE(base + (kind == PieceKind::Simple ? " simple" : " name-imbedded"));
            // A fresh folder per case keeps the odd-named pieces out of the fixture's shared
            // folders and starts each case empty.
            TempFolder local;
            fs::create_directory(local / "pieces");
            fs::create_directory(local / "joined");
            writeFile(local / "data.bin", patternBytes(45));
            // 45 bytes with M = 16, so each kind gives a set of several pieces.
            ChopRequest chopping{local / "data.bin", local / "pieces", base, 16, kind, CopyMode::Auto};
            chopping.writeChecksums = true;
            const ChopResult chopped = chopFile(chopping);

            // Paths are quoted for the shell, since the temporary folder and the list name are
            // spliced into command lines.
            const std::string pieces = shellQuoted(local / "pieces");
            const std::string list = shellQuoted(chopped.checksumFile);
            // The chopped file's line is a comment to it: the pieces alone pass.
            EXPECT_EQ(shell("cd " + pieces + " && sha256sum --quiet --strict -c " + list), 0);

            // The join is started from the first piece the chop reported, since the odd base gives
            // names that cannot be spelt here.
            const std::string firstPiece = local / ("pieces/" + chopped.pieces.front().name);
            const JoinResult joined = joinPieces(requestFromListing(firstPiece, local / "joined", "data.bin"));
            EXPECT_TRUE(joined.checksumsVerified);
            // Uncommented, that line is one sha256sum -c checks the joined file by.
            fs::copy_file(chopped.checksumFile, local / "joined/list.sha256");
            // sed -n with p prints only the lines that began with "# ", stripped of it, so
            // sha256sum -c reads the data.bin line alone. grep -qx then demands the exact line
            // "data.bin: OK".
            EXPECT_EQ(shell("cd " + shellQuoted(local / "joined") +
                            " && sed -n 's/^# //p' list.sha256 | sha256sum -c - | grep -qx 'data.bin: OK'"),
                      0);
            // A damaged piece fails it.
            const std::string lastPiece = local / ("pieces/" + chopped.pieces.back().name);
            // Appending one byte changes both the last piece's size and its digest.
            writeFile(lastPiece, readFile(lastPiece) + "x");
            // Without --quiet's OK lines and with output discarded, only the exit status is
            // tested. It must be non-zero.
            EXPECT_NE(shell("cd " + pieces + " && sha256sum --quiet -c " + list + " >/dev/null 2>&1"), 0);
        }
    }
}

// Sets chopped before the chopped file's line became a comment wrote it
// plainly; such a file still checks the pieces and the joined file.
TEST_F(ChecksumFixture, AChecksumFileOfTheEarlierLayoutStillChecksTheJoinedFile)
{
    // 25 bytes with M = 10 gives three pieces and the list data.ch1.sha256.
    chop(25, 10, PieceKind::Simple);
    const std::string list = in + "/data.ch1.sha256";
    std::string text = readFile(list);
    // Finds the commented line for the source, as the current layout writes it.
    const std::size_t comment = text.find("# SHA256 (data.bin) = ");
    ASSERT_NE(comment, std::string::npos) << text;
    // The prefix "# SHA256 (data.bin) = " is 22 characters long. A SHA-256 digest is 64 hex
    // characters.
    const std::string digest = text.substr(comment + 22, 64);
    // Rewrites everything from that line to the end as a single plain "digest  data.bin" line, the
    // earlier layout.
    text.replace(comment, std::string::npos, digest + "  data.bin\n");
    writeFile(list, text);
    const JoinResult joined = joinPieces(request());
    EXPECT_TRUE(joined.checksumsVerified);
    // Its line for the joined file is used: a wrong one is refused.
    const std::size_t at = text.rfind(digest + "  data.bin");
    text[at] = text[at] == '0' ? '1' : '0';
    writeFile(list, text);
    // The first join left joined.bin in out. Removing it stops the second join from being refused
    // for that reason instead of for the digest.
    fs::remove(out + "/joined.bin");
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(request()); }), "does not match the checksum of \"data.bin\""));
}

// Flips the lowest bit of byte 5 of piece 2. The piece's size is unchanged, so only its digest can
// show the damage.
TEST_F(ChecksumFixture, AFlippedByteIsNamedAndTheOutputRemoved)
{
    for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        SCOPED_TRACE(kind == PieceKind::Simple ? "simple" : "name-imbedded");
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        chop(45, 16, kind);
        const std::string second = in + "/" + pieceNameOf("data", 2, kind);
        std::string bytes = readFile(second);
        bytes[5] = char(bytes[5] ^ 0x01);
        writeFile(second, bytes);

        // The refusal must quote piece 2 and mention neither neighbour. The partly written output
        // must be gone.
        const std::string message = refusalOf([&] { joinPieces(request(kind)); });
        EXPECT_TRUE(mentions(message, "\"" + pieceNameOf("data", 2, kind) + "\"")) << message;
        EXPECT_FALSE(mentions(message, pieceNameOf("data", 1, kind))) << message;
        EXPECT_FALSE(mentions(message, pieceNameOf("data", 3, kind))) << message;
        EXPECT_FALSE(fs::exists(out + "/joined.bin"));
    }
}

TEST_F(ChecksumFixture, EveryDamagedPieceIsNamedOnItsOwnLine)
{
    // 45 bytes with M = 10 gives pieces data-001.ch1 to data-005.ch1.
    chop(45);
    for (const char* name : {"data-001.ch1", "data-003.ch1"}) {
        std::string bytes = readFile(in + "/" + name);
        // Flipping the top bit of the first byte keeps both pieces the same size.
        bytes[0] = char(bytes[0] ^ 0x80);
        writeFile(in + "/" + name, bytes);
    }
    const std::string message = refusalOf([&] { joinPieces(request()); });
    // The damaged names appear quoted, each between carriage returns, so each sits on its own line
    // of the message. The untouched piece between them is absent.
    EXPECT_TRUE(mentions(message, "\r\"data-001.ch1\"\r\"data-003.ch1\"\r")) << message;
    EXPECT_FALSE(mentions(message, "data-002.ch1")) << message;
}

TEST_F(ChecksumFixture, ADamagedNameHeaderIsCaughtThoughTheJoinSkipsIt)
{
    // A name-imbedded first piece starts with a header. The join skips the header and copies only
    // the data after it.
    chop(45, 16, PieceKind::NameImbedded);
    std::string bytes = readFile(first(PieceKind::NameImbedded));
    // The joined data would still come out right, so only the piece's digest over its full bytes
    // catches this.
    bytes[0] = 'D'; // "Data.bin$$$": still a header of the same length
    writeFile(first(PieceKind::NameImbedded), bytes);
    const std::string message = refusalOf([&] { joinPieces(request(PieceKind::NameImbedded)); });
    EXPECT_TRUE(mentions(message, "\"data-001.ch2\"")) << message;
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
}

TEST_F(ChecksumFixture, OnlyTheWholeFileDifferingNamesTheJoinedFile)
{
    // A three-piece set with intact pieces. Only the list's final entry, for the source, is
    // changed.
    chop(25);
    CheckFile list = readCheckFile(in + "/data.ch1.sha256", kSetChecksumType);
    list.entries.back().hexDigest = sha256Hex("something else");
    // In the plain line of sets written before, read as well.
    writeFile(list.path, formatChecksums(list.entries));

    // Since every piece matches, the refusal quotes the joined output's path and no piece name.
    // The output is then removed.
    const std::string message = refusalOf([&] { joinPieces(request()); });
    EXPECT_TRUE(mentions(message, "\"" + out + "/joined.bin\"")) << message;
    EXPECT_FALSE(mentions(message, "data-00")) << message;
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
}

TEST_F(ChecksumFixture, AShortenedPieceIsNamedBeforeAnythingIsWritten)
{
    // Piece 2 cut from 10 to 4 bytes. The size check against the list refuses the join before any
    // output file is made.
    chop(45);
    fs::resize_file(in + "/data-002.ch1", 4);
    const std::string message = refusalOf([&] { joinPieces(request()); });
    EXPECT_TRUE(mentions(message, "data-002.ch1\" has 4 bytes")) << message;
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));

    // A later piece longer than the first is just as wrong.
    chop(45);
    writeFile(in + "/data-003.ch1", "longer than ten bytes");
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(request()); }), "data-003.ch1\" has 21 bytes"));
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
}

TEST_F(ChecksumFixture, AMissingLastPieceIsNamedWhereTheEndRuleWouldStopQuietly)
{
    // Three pieces of exactly M: without the list, two pieces of M look like a whole set.
    chop(30);
    fs::remove(in + "/data-003.ch1");
    JoinRequest unchecked = request();
    unchecked.findChecksums = false;
    // Without the list, the two full-size pieces left are read as the whole set. The join would
    // stop quietly after 2 rows.
    EXPECT_EQ(checkJoin(unchecked).rowsToRead, 2u);

    const std::string message = refusalOf([&] { joinPieces(request()); });
    EXPECT_TRUE(mentions(message, "\"data-003.ch1\"")) << message;
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
    // The dry-run check alone also names the missing piece when the list is used.
    EXPECT_TRUE(mentions(refusalOf([&] { checkJoin(request()); }), "\"data-003.ch1\""));
}

TEST_F(ChecksumFixture, AStalePieceOfAnOlderLongerSetIsNamed)
{
    // Left over before the chop: "old piece!" is 10 bytes, as long as M, so by size it looks like
    // a continuation. The 3-byte piece would then end the set.
    writeFile(in + "/data-004.ch1", "old piece!");
    writeFile(in + "/data-005.ch1", "old");
    chop(30); // 001 ... 003, all of M bytes: the end rules would run on into 004
    const std::string message = refusalOf([&] { joinPieces(request()); });
    // The list names only 001 to 003, so both leftovers are quoted, one per line, in piece order.
    EXPECT_TRUE(mentions(message, "\r\"data-004.ch1\"\r\"data-005.ch1\"")) << message;
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
}

TEST_F(ChecksumFixture, StraysAfterTheListedSetAreLeftUnreadNotRefused)
{
    chop(30);
    // A file whose number is not in the set's numbering, and a directory, both named like pieces.
    writeFile(in + "/data-1.ch1", "stray");
    fs::create_directory(in + "/data-abc.ch1");
    const JoinResult joined = joinPieces(request());
    EXPECT_TRUE(joined.checksumsVerified);
    // The three listed pieces are read. Both odd entries are counted as left unread, and the join
    // still succeeds.
    EXPECT_EQ(joined.rowsRead, 3u);
    EXPECT_EQ(joined.rowsLeftUnread, 2u);
    EXPECT_EQ(readFile(out + "/joined.bin"), readFile(source));
}

TEST_F(ChecksumFixture, AChecksumFileGivenByTheCallerIsUsedAndOneCanBeDeclined)
{
    chop(25);
    // recogniseSet finds the list that belongs to the set starting at the first piece.
    const std::optional<SetCheck> list = recogniseSet(first()).check;
    ASSERT_TRUE(list);
    // With the list moved out of the piece folder, the join can only use it because it is passed
    // in the request.
    fs::rename(in + "/data.ch1.sha256", dir / "elsewhere.sha256");

    JoinRequest given = request();
    given.check = list;
    EXPECT_TRUE(joinPieces(given).checksumsVerified);

    fs::rename(dir / "elsewhere.sha256", in + "/data.ch1.sha256");
    // Ten bytes, the same size as the piece, so the only difference is in content.
    writeFile(in + "/data-002.ch1", "0123456789"); // damaged, same size
    JoinRequest declined = request();
    // findChecksums off keeps the join from looking up the list, so the damaged piece goes
    // unnoticed. Consent to all covers the joined.bin left by the join above, and all 25 bytes are
    // written.
    declined.findChecksums = false;
    declined.agreed = Consent::toAll();
    const JoinResult joined = joinPieces(declined);
    EXPECT_FALSE(joined.checksumsVerified);
    EXPECT_EQ(joined.bytesWritten, 25);
}

// A line it cannot use does not drop the set's checksum file: the lines
// it can use still name every piece and the joined file, so the join is
// verified, and not blocked.
TEST_F(ChecksumFixture, AnUnusableLineDoesNotDropTheChecksumFile)
{
    chop(25);
    // Adds a line that is not a checksum entry after the valid ones.
    writeFile(in + "/data.ch1.sha256", readFile(in + "/data.ch1.sha256") + "garbage\n");
    const JoinResult joined = joinPieces(request());
    EXPECT_TRUE(joined.checksumsVerified);
    EXPECT_EQ(joined.checksumFile, in + "/data.ch1.sha256");
    EXPECT_EQ(readFile(out + "/joined.bin"), readFile(source));
}

TEST_F(ChecksumFixture, AListUnderTheChecksumNameThatIsNotTheSetsIsReplacedOnlyWhenAllowed)
{
    writeFile(source, patternBytes(25));
    // A list naming none of the set's pieces, placed both under the set's list name and under the
    // name without the kind's extension.
    const std::string theirs = sha256Hex("x") + "  holiday.jpg\n";
    writeFile(in + "/data.ch1.sha256", theirs);
    writeFile(in + "/data.sha256", theirs); // the older name: never a chop's to touch
    ChopRequest request{source, in, "data", 10, PieceKind::Simple, CopyMode::Auto};
    request.writeChecksums = true;
    // checkChop plans without writing. It marks the list already there as foreign and names only
    // data.ch1.sha256 as a file the chop would replace.
    const ChopPlan plan = checkChop(request);
    EXPECT_EQ(plan.checksumFileThere, ChecksumOwner::Foreign);
    EXPECT_EQ(plan.existing, (std::vector<ExistingFile>{{"data.ch1.sha256", ExistingFile::Role::ForeignChecksumFile}}));
    EXPECT_TRUE(mentions(refusalOf([&] { chopFile(request); }), "\"data.ch1.sha256\""));
    // Consent to other names is none to this one.
    request.agreed = Consent::to({"data-001.ch1", "data.sha256"});
    EXPECT_TRUE(mentions(refusalOf([&] { chopFile(request, plan); }), "\"data.ch1.sha256\""));
    EXPECT_EQ(folderEntryNames(in).size(), 2u); // nothing written
    // Consenting to exactly the files the plan would replace or delete lets the chop overwrite the
    // foreign list with the set's own.
    request.agreed = Consent::to(filesReplacedOrDeleted(plan));
    EXPECT_EQ(chopFile(request, plan).checksumFile, in + "/data.ch1.sha256");
    EXPECT_TRUE(recogniseSet(first()).check);
    EXPECT_EQ(readFile(in + "/data.sha256"), theirs);
    // A chop of the other kind keeps a list of its own.
    request.kind = PieceKind::NameImbedded;
    request.maxSize = 20;
    EXPECT_EQ(chopFile(request).checksumFile, in + "/data.ch2.sha256");
    EXPECT_TRUE(recogniseSet(first()).check);
    EXPECT_TRUE(recogniseSet(in + "/data-001.ch2").check);
}

TEST_F(ChecksumFixture, TheJoinedFileMayNotReplaceTheChecksumFile)
{
    chop(25);
    // An output named like the set's list, in the pieces folder itself, is refused. The list is
    // still readable afterwards.
    JoinRequest onList = request(PieceKind::Simple, "data.ch1.sha256");
    onList.outputFolder = in;
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(onList); }), "checksum file"));
    EXPECT_NO_THROW(readCheckFile(in + "/data.ch1.sha256", kSetChecksumType));
}

TEST_F(ChecksumFixture, VerifyTellsMatchingDamagedMissingAndExtraPieces)
{
    // Five pieces of 10, 10, 10, 10 and 5 bytes. Piece 2 is damaged at the same size, piece 4
    // removed and a stale piece 6 added.
    chop(45); // five pieces
    writeFile(in + "/data-002.ch1", "0123456789");
    fs::remove(in + "/data-004.ch1");
    writeFile(in + "/data-006.ch1", "stale");
    const PieceListing listing = listPieceSet(first());
    const SetCheck list = *recogniseSet(first()).check;

    // verifySet sorts each piece, by name, into matching, damaged, missing or extra against the
    // list. allMatch is false when any piece is not matching.
    const SetVerification verification = verifySet(listing, list);
    EXPECT_EQ(verification.matching, (std::vector<std::string>{"data-001.ch1", "data-003.ch1", "data-005.ch1"}));
    EXPECT_EQ(verification.damaged, std::vector<std::string>{"data-002.ch1"});
    EXPECT_EQ(verification.missing, std::vector<std::string>{"data-004.ch1"});
    EXPECT_EQ(verification.extra, std::vector<std::string>{"data-006.ch1"});
    EXPECT_FALSE(verification.allMatch());
    const std::string report = verificationReport(verification, list);
    for (const char* name : {"data-002.ch1", "data-004.ch1", "data-006.ch1"})
        EXPECT_TRUE(mentions(report, std::string("\r\"") + name + "\"")) << report;
    // Verifying writes nothing into the output folder.
    EXPECT_EQ(folderEntryNames(out).size(), 0u);

    // Chopping again restores pieces 1 to 5. Piece 6 is removed by hand so the set matches its
    // list again.
    chop(45);
    fs::remove(in + "/data-006.ch1");
    const SetVerification clean = verifySet(listPieceSet(first()), list);
    EXPECT_TRUE(clean.allMatch());
    EXPECT_EQ(clean.matching.size(), 5u);
    EXPECT_EQ(verificationReport(clean, list), "All 5 pieces match the checksum file \"data.ch1.sha256\".");
}

TEST_F(ChecksumFixture, VerifyReportCountsOnePieceInTheSingular)
{
    // A SetCheck built by hand over two listed pieces, with no files on disk, to test the report's
    // wording alone.
    SetCheck list;
    list.file.path = in + "/data.ch1.sha256";
    list.file.type = kSetChecksumType;
    list.file.entries = {{"data-001.ch1", sha256Hex("a")}, {"data-002.ch1", sha256Hex("b")}};
    list.pieces = {{1, 0}, {2, 1}};
    SetVerification one;
    one.matching = {"data-001.ch1"};
    // With a single matching piece and nothing else, the report speaks of "the piece" rather than
    // a count.
    EXPECT_EQ(verificationReport(one, list), "The piece matches the checksum file \"data.ch1.sha256\".");
    one.damaged = {"data-002.ch1"};
    // With one damaged piece, the count of the others that match is 1, worded in the singular.
    EXPECT_TRUE(mentions(verificationReport(one, list), "1 other piece matches."));
}

TEST_F(ChecksumFixture, VerifyCanBeCancelled)
{
    chop(45);
    // Answers every poll with a cancel, so verification stops at its first check.
    struct CancelAtOnce : OperationObserver {
        bool cancelRequested() override { return true; }
    } observer;
    const PieceListing listing = listPieceSet(first());
    EXPECT_THROW(verifySet(listing, *recogniseSet(first()).check, &observer), Cancelled);
}

TEST_F(ChecksumFixture, NoChecksumFileOutlivesACancelledOrFailedChop)
{
    // Counts pieces as they are reported written. From the poll after the first piece on, it asks
    // to cancel.
    struct CancelAtSecond : OperationObserver {
        int written = 0;
        void pieceWritten(std::int64_t, const WrittenPiece&) override { ++written; }
        bool cancelRequested() override { return written >= 1; }
    } observer;
    writeFile(source, patternBytes(45));
    ChopRequest request{source, in, "data", 10, PieceKind::Simple, CopyMode::Auto};
    request.writeChecksums = true;
    EXPECT_THROW(chopFile(request, &observer), Cancelled);
    // After the cancel, neither the piece already written nor a list is left in the folder.
    EXPECT_TRUE(folderEntryNames(in).empty());

    {
        FailingRead failing(source, 3);
        ChopRequest faulty = request;
        faulty.faults = &failing;
        // A read fault in the source ends the chop with FileError and likewise leaves the folder
        // empty.
        EXPECT_THROW(chopFile(faulty), FileError);
    }
    EXPECT_TRUE(folderEntryNames(in).empty());
}

TEST_F(ChecksumFixture, AnOlderChecksumFileOfTheBaseGoesWhenItsPiecesAreReplaced)
{
    chop(45);
    // Chopped again without a list: the old one would refuse the new pieces.
    writeFile(source, patternBytes(33, 7));
    // 33 bytes with M = 20 gives two pieces, written without a list. The old list, which would
    // refuse the new pieces, is removed and reported.
    const ChopResult again = chopFile(ChopRequest{source, in, "data", 20, PieceKind::Simple, CopyMode::Auto});
    EXPECT_EQ(again.removedChecksumFile, in + "/data.ch1.sha256");
    EXPECT_FALSE(fs::exists(in + "/data.ch1.sha256"));

    // A list of that name that names none of the pieces is somebody else's.
    const std::string theirs = sha256Hex("x") + "  data.bin\n";
    // A list under the set's name that names only data.bin, none of the pieces, is left alone by
    // the next chop.
    writeFile(in + "/data.ch1.sha256", theirs);
    EXPECT_TRUE(
        chopFile(ChopRequest{source, in, "data", 20, PieceKind::Simple, CopyMode::Auto}).removedChecksumFile.empty());
    EXPECT_EQ(readFile(in + "/data.ch1.sha256"), theirs);
    // So is a file of that name that is no list at all.
    writeFile(in + "/data.ch1.sha256", "notes");
    chopFile(ChopRequest{source, in, "data", 20, PieceKind::Simple, CopyMode::Auto});
    EXPECT_EQ(readFile(in + "/data.ch1.sha256"), "notes");
}

TEST_F(ChecksumFixture, SourcesOneListCannotDescribeAreRefused)
{
    // Named like one of its own pieces.
    writeFile(dir / "data-002.ch1", patternBytes(30));
    ChopRequest request{dir / "data-002.ch1", in, "data", 10, PieceKind::Simple, CopyMode::Auto};
    request.writeChecksums = true;
    EXPECT_TRUE(mentions(refusalOf([&] { chopFile(request); }), "\"data-002.ch1\""));
    EXPECT_TRUE(folderEntryNames(in).empty());

    // The list would be written over the source.
    writeFile(in + "/data.ch1.sha256", patternBytes(30));
    request.sourcePath = in + "/data.ch1.sha256";
    EXPECT_THROW(chopFile(request), Refusal);
    EXPECT_EQ(readFile(in + "/data.ch1.sha256"), patternBytes(30));
    // Without a list, nothing is written over the source. 30 bytes with M = 10 gives three pieces.
    request.writeChecksums = false;
    EXPECT_EQ(chopFile(request).pieces.size(), 3u);
    EXPECT_EQ(readFile(in + "/data.ch1.sha256"), patternBytes(30));
}

TEST_F(ChecksumFixture, TheComputedSizeIsTheSizeWritten)
{
    // Cases with a plain base, a base with a backslash, and 1003 one-byte pieces whose piece
    // numbers reach four digits.
    struct Case {
        const char* base;
        std::size_t size;
        std::int64_t M;
    } cases[] = {{"data", 25, 10}, {"odd\\name", 25, 10}, {"data", 1003, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        writeFile(source, patternBytes(c.size));
        ChopRequest request{source, in, c.base, c.M, PieceKind::Simple, CopyMode::Auto};
        request.writeChecksums = true;
        const ChopResult result = chopFile(request);
        // checksumFileSize predicts the list's size from the base, kind, piece count and source
        // name. It must equal the bytes actually written.
        EXPECT_EQ(checksumFileSize(c.base, PieceKind::Simple, std::int64_t(result.pieces.size()), "data.bin"),
                  std::int64_t(fs::file_size(result.checksumFile)));
    }
}

namespace {

// 1 << 20 = 1,048,576 bytes.
constexpr std::int64_t kMiB = 1 << 20;

// Cancels once `after` bytes are reported moved: in the middle of a piece
// whose digests are still being computed.
struct CancelAfter : OperationObserver {
    explicit CancelAfter(std::int64_t bytes) : after(bytes) {}
    std::int64_t after;
    std::int64_t done = 0;
    // Records the running count of bytes moved. Cancel is asked for from the first poll at or past
    // `after`.
    void progress(std::int64_t moved, std::int64_t, const std::string&) override { done = moved; }
    bool cancelRequested() override { return done >= after; }
};

} // namespace

TEST_F(ChecksumFixture, ACancelOrAReadErrorMidPieceEndsTheChopCleanly)
{
    // 5 MiB with pieces of at most 3 MiB. A cancel at 1.5 MiB falls inside the first piece.
    writeFile(source, patternBytes(5 * kMiB));
    ChopRequest request{source, in, "data", 3 * kMiB, PieceKind::NameImbedded, CopyMode::Auto};
    request.writeChecksums = true;
    CancelAfter observer(kMiB + kMiB / 2);
    EXPECT_THROW(chopFile(request, &observer), Cancelled);
    EXPECT_TRUE(folderEntryNames(in).empty());

    {
        FailingRead fault(source, 3);
        ChopRequest faulty = request;
        faulty.faults = &fault;
        EXPECT_THROW(chopFile(faulty), FileError);
    }
    EXPECT_FALSE(fs::exists(in + "/data.sha256"));
    // After the cancel and the read fault, a plain chop still succeeds with two pieces for 5 MiB.
    EXPECT_EQ(chopFile(request).pieces.size(), 2u);
}

TEST_F(ChecksumFixture, ACancelOrAReadErrorMidPieceEndsTheVerifyingJoinCleanly)
{
    writeFile(source, patternBytes(5 * kMiB));
    // 5 MiB in Simple pieces of 3 MiB gives data-001.ch1 of 3 MiB and data-002.ch1 of 2 MiB.
    ChopRequest chopping{source, in, "data", 3 * kMiB, PieceKind::Simple, CopyMode::Auto};
    chopping.writeChecksums = true;
    chopFile(chopping);

    CancelAfter observer(kMiB + kMiB / 2);
    // The cancel comes 1.5 MiB in, while piece 1 is being copied and hashed, and the partial
    // output is removed.
    EXPECT_THROW(joinPieces(request(), &observer), Cancelled);
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
    {
        // The read fault is in the second piece, after the first has been copied.
        FailingRead fault(in + "/data-002.ch1", 2);
        JoinRequest faulty = request();
        faulty.faults = &fault;
        EXPECT_THROW(joinPieces(faulty), FileError);
    }
    // The request gives no consent, so this join only succeeds because the failed ones left no
    // joined.bin behind.
    EXPECT_TRUE(joinPieces(request()).checksumsVerified);
    EXPECT_EQ(readFile(out + "/joined.bin"), readFile(source));
}

TEST_F(ChecksumFixture, VerifyStopsMidPieceOnACancelOrAReadError)
{
    writeFile(source, patternBytes(5 * kMiB));
    ChopRequest chopping{source, in, "data", 3 * kMiB, PieceKind::Simple, CopyMode::Auto};
    chopping.writeChecksums = true;
    chopFile(chopping);
    const PieceListing listing = listPieceSet(first());
    const SetCheck list = *recogniseSet(first()).check;

    CancelAfter observer(kMiB + kMiB / 2);
    // A cancel 1.5 MiB in stops verifying inside the first 3 MiB piece.
    EXPECT_THROW(verifySet(listing, list, &observer), Cancelled);
    {
        FailingRead fault(in + "/data-001.ch1", 2);
        // verifySet takes a fault source as its fourth argument, so a read error in piece 1
        // surfaces as FileError.
        EXPECT_THROW(verifySet(listing, list, nullptr, &fault), FileError);
    }
    // After both stops, the same listing and list still verify fully.
    EXPECT_TRUE(verifySet(listing, list).allMatch());
}

TEST_F(ChecksumFixture, CancelStaysLiveWhileManyDigestsAreCompared)
{
    // Thousands of one-byte pieces: the comparison after the last byte is
    // written takes a noticeable while on a large set, and must not leave
    // Cancel dead then.
    chop(5000, 1);
    struct CancelAfterTheData : OperationObserver {
        std::int64_t pollsAtTheEnd = 0;
        bool atTheEnd = false;
        // Marks when progress reports every byte done. From then on, polls are counted.
        void progress(std::int64_t done, std::int64_t total, const std::string&) override { atTheEnd = done == total; }
        // The poll after the last byte's step is the first one past the data.
        bool cancelRequested() override { return atTheEnd && ++pollsAtTheEnd > 1; }
    } observer;
    EXPECT_THROW(joinPieces(request(), &observer), Cancelled);
    // More than one poll after the data shows Cancel is still polled while the digests are
    // compared. The output is removed.
    EXPECT_GT(observer.pollsAtTheEnd, 1);
    EXPECT_FALSE(fs::exists(out + "/joined.bin"));
}
