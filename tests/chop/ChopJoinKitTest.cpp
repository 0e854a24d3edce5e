// SPDX-License-Identifier: GPL-3.0-or-later
// The chop with its join kit: written from the set the chop wrote, staged
// and published with it, refused before a byte is written when its names
// cannot be quoted, and left nowhere by a chop that does not end.
#include "ChildProcess.h"
#include "ChopFile.h"
#include "Errors.h"
#include "Files.h"
#include "JoinKit.h"
#include "RunScript.h"
#include "KillAfter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder with an empty "out" subfolder made in SetUp; `out` is
// built from `dir`, so `dir` must stay declared first.
struct KitChop : ::testing::Test {
    TempFolder dir;
    std::string out = dir / "out";
    void SetUp() override { fs::create_directory(out); }

    // Every request in this file chops into `out` under the base "data" with the join kit on;
    // tests then switch off the kit, checksums or kind on the copy they get back.
    ChopRequest request(const std::string& source, std::int64_t maxSize, PieceKind kind) const
    {
        ChopRequest r{source, out, "data", maxSize, kind, CopyMode::Auto};
        r.writeJoinKit = true;
        return r;
    }
    // Sorted so that whole listings compare equal to expected vectors whatever order the folder
    // returns its entries in.
    std::vector<std::string> outNames() const
    {
        std::vector<std::string> names = folderEntryNames(out);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// cancelRequested stays false until the first pieceWritten call, so the chop is stopped only once
// at least one piece exists on disk.
struct CancelAfterFirst : OperationObserver {
    bool cancel = false;
    void pieceWritten(std::int64_t, const WrittenPiece&) override { cancel = true; }
    bool cancelRequested() override { return cancel; }
};

// The pieces and the kit alone, moved to a folder of their own, join with
// the script under dash: what a recipient gets.
TEST_F(KitChop, TheKitOfTheChopJoinsItsSetByteForByte)
{
    // Four runs, one for each kind with and without checksums; `out` is emptied first so a kit
    // from the previous run cannot pass for this one's.
    for (const PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        for (const bool checksums : {false, true}) {
            SCOPED_TRACE(std::string(pieceExtensionOf(kind)) + (checksums ? " with checksums" : ""));
            fs::remove_all(out);
            fs::create_directory(out);
            // 100 bytes in pieces of at most 30 make four pieces: 30, 30, 30 and 10.
            const std::string bytes = patternBytes(100, 5);
            writeFile(dir / "report.doc", bytes);
            ChopRequest r = request(dir / "report.doc", 30, kind);
            r.writeChecksums = checksums;
            const ChopResult result = chopFile(r);
            // The result lists the shell script, then the cmd script, then the README, all under
            // the real names in `out`.
            EXPECT_EQ(result.kitFiles, (std::vector<std::string>{out + "/data.join.sh", out + "/data.join.cmd",
                                                                 out + "/data.README.txt"}));
            // No entry may keep the staged ".kestrix-part" marker once the chop has returned.
            for (const std::string& name : outNames())
                EXPECT_EQ(name.find(".kestrix-part"), std::string::npos) << name;
            // The README mentions "sha256sum -c" exactly when checksums were asked for.
            EXPECT_EQ(readFile(out + "/data.README.txt").find("sha256sum -c") != std::string::npos, checksums);

            const std::string received = dir / "received";
            fs::remove_all(received);
            fs::create_directory(received);
            // Only what the chop wrote into `out` is copied, so the join cannot lean on the source
            // file or anything else in `dir`.
            for (const std::string& name : outNames())
                fs::copy_file(out + "/" + name, received + "/" + name);
            linkTools(dir / "bin", {"cat", "tail", "wc", "ln", "mv", "rm", "sync", "sha256sum"});
            // The script runs under dash from `received`, with the tools linked into dir/bin given
            // to runWithPath and its output logged to log.txt.
            const ScriptRun run =
                runWithPath({"/usr/bin/dash", "./data.join.sh"}, received, dir / "bin", dir / "log.txt");
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(readFile(received + "/report.doc"), bytes);
            // Removed so the next run links its tools into an empty folder.
            fs::remove_all(dir / "bin");
        }
    }
}

TEST_F(KitChop, NamesTheScriptsCannotQuoteAreRefusedBeforeAnythingIsWritten)
{
    // The name's bytes are beyond plain ASCII, the first case's expected reason.
    writeFile(dir / "r\xc3\xa9sum\xc3\xa9.pdf", "abcdef");
    writeFile(dir / "plain.bin", "abcdef");
    struct Case {
        std::string source;
        std::string base;
        const char* said;
    };
    // Each case pairs a source and a base name with a fragment the refusal's message must contain.
    for (const Case& c :
         {Case{dir / "r\xc3\xa9sum\xc3\xa9.pdf", "resume", "beyond plain ASCII"},
          Case{dir / "plain.bin", "100%", "\"%\""}, Case{dir / "plain.bin", "two\nlines", "a line break"}}) {
        ChopRequest r = request(c.source, 2, PieceKind::Simple);
        r.base = c.base;
        try {
            chopFile(r);
            ADD_FAILURE() << "chopped " << c.base;
        } catch (const Refusal& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(c.said), std::string::npos) << refusal.what();
        }
        // The refusal comes before the chop writes anything into `out`.
        EXPECT_TRUE(outNames().empty());
        // Without the kit the same chop goes ahead.
        r.writeJoinKit = false;
        // The same request without the kit is accepted; `out` is then emptied for the next case.
        EXPECT_NO_THROW(chopFile(r));
        fs::remove_all(out);
        fs::create_directory(out);
    }
}

TEST_F(KitChop, ASetOfMorePiecesThanAKitServesIsRefusedBeforeWriting)
{
    // With one-byte pieces this source makes one piece more than kKitPieceLimit.
    writeFile(dir / "a.bin", std::string(std::size_t(kKitPieceLimit) + 1, 'x'));
    try {
        checkChop(request(dir / "a.bin", 1, PieceKind::Simple));
        ADD_FAILURE() << "no refusal";
    } catch (const Refusal& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("at most 99,999 pieces"), std::string::npos) << refusal.what();
    }
    // Two-byte pieces halve the count, rounding up, which brings it within the limit; checkChop
    // writes nothing either way.
    ChopRequest fewer = request(dir / "a.bin", 2, PieceKind::Simple);
    EXPECT_NO_THROW(checkChop(fewer));
    EXPECT_TRUE(outNames().empty());
}

TEST_F(KitChop, FilesOfTheKitsNamesAreAskedAboutAndFoldersRefused)
{
    writeFile(dir / "a.bin", "abcdef");
    // A file already under the README's name is not refused but listed among the files the chop
    // would replace.
    writeFile(out + "/data.README.txt", "my own notes");
    ChopPlan plan = checkChop(request(dir / "a.bin", 4, PieceKind::Simple));
    const std::vector<std::string> asked = filesReplacedOrDeleted(plan);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "data.README.txt"), asked.end());

    fs::remove(out + "/data.README.txt");
    // A folder under the shell script's name is refused, and the check leaves it as the only
    // entry.
    fs::create_directory(out + "/data.join.sh");
    EXPECT_THROW(checkChop(request(dir / "a.bin", 4, PieceKind::Simple)), Refusal);
    EXPECT_EQ(outNames(), std::vector<std::string>{"data.join.sh"});
}

// A kit beside pieces it does not describe would send a recipient wrong
// sizes and digests: a chop without a kit removes the set's earlier one, and
// only that.
TEST_F(KitChop, AChopWithoutAKitRemovesTheSetsEarlierKitOnly)
{
    writeFile(dir / "a.bin", patternBytes(40));
    // A first chop of 40 bytes in pieces of 10 leaves four pieces and a full kit.
    chopFile(request(dir / "a.bin", 10, PieceKind::Simple));
    ChopRequest again = request(dir / "a.bin", 20, PieceKind::Simple);
    again.writeJoinKit = false;
    // The other kind's chop leaves the kit of this one alone.
    ChopRequest other = again;
    // The same chop in the other kind removes no kit files and leaves this kind's script in place,
    // so removal is tied to the kind of set.
    other.kind = PieceKind::NameImbedded;
    EXPECT_TRUE(chopFile(other).removedKitFiles.empty());
    EXPECT_TRUE(fs::exists(out + "/data.join.sh"));

    const ChopPlan plan = checkChop(again);
    const std::vector<std::string> asked = filesReplacedOrDeleted(plan);
    for (const char* name : {"data.join.sh", "data.join.cmd", "data.README.txt"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), name), asked.end()) << name;
    // With the plan that listed all three kit names, the kitless chop removes exactly those three.
    const ChopResult result = chopFile(again, plan);
    EXPECT_EQ(result.removedKitFiles.size(), 3u);
    for (const char* name : {"data.join.sh", "data.join.cmd", "data.README.txt"})
        EXPECT_FALSE(fs::exists(out + "/" + name)) << name;

    // A file of a kit's name that is the user's own stays.
    writeFile(out + "/data.join.sh", "#!/bin/sh\necho my own\n");
    // The user's script is not reported as removed and its text is left unchanged.
    EXPECT_TRUE(chopFile(again).removedKitFiles.empty());
    EXPECT_EQ(readFile(out + "/data.join.sh"), "#!/bin/sh\necho my own\n");
}

TEST_F(KitChop, AKilledChopLeavesNoKitUnderItsNamesAndTheNextRunCleansUp)
{
    writeFile(dir / "a.bin", patternBytes(40));
    // Each kill point is given to KillAfter; inChild reports -1 for a child that did not end
    // normally.
    for (const std::int64_t at : {1, 25, 40}) {
        const int status = inChild([&] {
            KillAfter kill(at);
            chopFile(request(dir / "a.bin", 10, PieceKind::Simple), &kill);
            return 0;
        });
        EXPECT_EQ(status, -1) << at;
        // Neither a kit name nor the first piece's real name may exist after a killed run.
        for (const char* name : {"data.join.sh", "data.join.cmd", "data.README.txt", "data-001.ch1"})
            EXPECT_FALSE(fs::exists(out + "/" + name)) << name << " after " << at;
    }
    // A full chop afterwards leaves exactly four pieces and the kit, so nothing left behind by the
    // killed runs remains in the listing.
    chopFile(request(dir / "a.bin", 10, PieceKind::Simple));
    EXPECT_EQ(outNames(), (std::vector<std::string>{"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1",
                                                    "data.README.txt", "data.join.cmd", "data.join.sh"}));
}

TEST_F(KitChop, ACancelledChopLeavesNoKit)
{
    writeFile(dir / "a.bin", patternBytes(40));
    CancelAfterFirst cancel;
    // Cancelling after the first piece throws Cancelled, and even that written piece is gone from
    // `out`.
    EXPECT_THROW(chopFile(request(dir / "a.bin", 10, PieceKind::Simple), &cancel), Cancelled);
    EXPECT_TRUE(outNames().empty());
}

} // namespace
