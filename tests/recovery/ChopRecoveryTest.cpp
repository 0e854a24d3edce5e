// SPDX-License-Identifier: GPL-3.0-or-later
// Chops that write recovery data: published with the pieces or not at all,
// rebuilt through the same set, joined back byte for byte.
#include "RecoveryFixtures.h"

#include "ChopFile.h"
#include "Errors.h"
#include "StagedFaults.h"
#include "JoinPieces.h"
#include "PieceFolders.h"
#include "RecoveryCheck.h"
#include "RecoverySet.h"
#include "SetFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

struct ChopRecovery : PieceFolders {
    void SetUp() override
    {
        if (!toolInstalled("par2"))
            GTEST_SKIP() << "par2 is not installed (tools/install-deps.sh installs it)";
        PieceFolders::SetUp();
    }

    std::string source = dir / "data.bin";
    std::string content;

    ChopRequest request(std::size_t size, int percent, PieceKind kind = PieceKind::Simple, std::int64_t M = 100)
    {
        content = patternBytes(size, std::uint32_t(size + percent));
        writeFile(source, content);
        ChopRequest request{source, in, "data", M, kind};
        request.recoveryPercent = percent;
        return request;
    }

    std::string piece(std::int64_t counter, PieceKind kind = PieceKind::Simple) const
    {
        return in + "/" + pieceNameOf("data", counter, kind);
    }

    std::string joined(PieceKind kind = PieceKind::Simple)
    {
        fs::remove(out + "/joined.bin");
        joinPieces(requestFromListing(piece(1, kind), out, "joined.bin"));
        return readFile(out + "/joined.bin");
    }
};

// Cancels once the recovery data's phase has begun.
struct CancelInRecovery : OperationObserver {
    bool inRecovery = false;
    void phase(const std::string& name) override { inRecovery = inRecovery || name == "Writing recovery data"; }
    bool cancelRequested() override { return inRecovery; }
};

// A par2 of the test's own on PATH that fails the way `script` says.
struct FakePar2 {
    TempFolder bin;
    std::optional<ScopedPath> path;
    explicit FakePar2(const std::string& script)
    {
        writeFile(bin / "par2", "#!/bin/sh\n" + script + "\n");
        ::chmod((bin / "par2").c_str(), 0755);
        path.emplace(bin.str());
    }
};

bool mentions(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

TEST_F(ChopRecovery, ASetThatLosesAPieceAndHasAnotherDamagedJoinsBackByteForByte)
{
    for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        SCOPED_TRACE(kind == PieceKind::Simple ? "simple" : "name-imbedded");
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        const ChopResult result = chopFile(request(950, 20, kind));
        ASSERT_EQ(result.pieces.size(), 10u);
        EXPECT_EQ(result.recoveryText, "can rebuild up to 2 of 10 pieces");
        const std::string index = in + "/data" + std::string(pieceExtensionOf(kind)) + ".par2";
        ASSERT_FALSE(result.recoveryFiles.empty());
        EXPECT_EQ(result.recoveryFiles.front(), index);
        EXPECT_EQ(runPar2Directly({"verify", index}), 0);
        EXPECT_EQ(namesIn(in).size(), result.pieces.size() + result.recoveryFiles.size()) << "nothing hidden left";

        fs::remove(piece(1, kind)); // the one with the name header
        const std::string damagedBefore = readFile(piece(6, kind));
        writeFile(piece(6, kind), "short");
        const std::optional<RecoverySet> set = findRecoverySetOf(in, pieceNameOf("data", 2, kind));
        ASSERT_TRUE(set);
        const RecoveryCheck check = checkRecovery(*set);
        EXPECT_EQ(check.missing, (std::vector<std::string>{pieceNameOf("data", 1, kind)}));
        EXPECT_EQ(check.damaged, (std::vector<std::string>{pieceNameOf("data", 6, kind)}));
        EXPECT_TRUE(check.repairable);
        repairPieces(*set);
        EXPECT_EQ(readFile(piece(6, kind)), damagedBefore);
        EXPECT_EQ(joined(kind), content);
    }
}

TEST_F(ChopRecovery, CancelWhileWritingRecoveryDataLeavesTheEarlierSetAsItWas)
{
    chopFile(request(500, 20));
    const auto before = folderState(in);
    ChopRequest again = request(800, 50);
    CancelInRecovery cancel;
    try {
        chopFile(again, &cancel);
        FAIL() << "not cancelled";
    } catch (const Cancelled& cancelled) {
        EXPECT_GE(cancelled.removed.size(), 8u);
        EXPECT_TRUE(cancelled.notRemoved.empty());
    }
    EXPECT_TRUE(cancel.inRecovery);
    EXPECT_EQ(folderState(in), before);
}

// Appends to the source once the second piece is written: the pieces then
// differ from those the one pass announced, and the recovery data is made
// from the pieces as written.
struct SourceGrows : OperationObserver {
    std::string source;
    explicit SourceGrows(std::string path) : source(std::move(path)) {}
    void pieceWritten(std::int64_t counter, const WrittenPiece&) override
    {
        if (counter == 2)
            std::ofstream(source, std::ios::app | std::ios::binary) << std::string(50, 'x');
    }
};

TEST_F(ChopRecovery, ASourceThatGrowsWhileChoppedGetsRecoveryDataForEveryPieceWritten)
{
    ChopRequest chop = request(500, 40);
    SourceGrows grows(source);
    const ChopResult result = chopFile(chop, &grows);
    EXPECT_EQ(result.pieces.size(), 6u);
    EXPECT_EQ(runPar2Directly({"verify", "-q", result.recoveryFiles.front()}), 0);
    const std::optional<RecoverySet> set = findRecoverySetOf(in, "data-001.ch1");
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->notCovered.empty());
}

// Every read of the piece numbered 3 fails, wherever it is staged: only
// recovery data made from the written pieces reads them back.
struct UnreadablePiece : FileFaults {
    int readError(const std::string& path) override { return path.find("data-003.ch1") != std::string::npos ? EIO : 0; }
};

TEST_F(ChopRecovery, AFailureWhileWritingRecoveryDataLeavesNeitherPiecesNorRecoveryFiles)
{
    chopFile(request(500, 20));
    const auto before = folderState(in);
    UnreadablePiece unreadable;
    ChopRequest chop = request(500, 10);
    chop.faults = &unreadable;
    SourceGrows grows(source);
    EXPECT_THROW(chopFile(chop, &grows), FileError);
    EXPECT_EQ(folderState(in), before) << "the earlier set stays as it was";
}

// Where the chop's one bar stood each time, and the phases named.
struct BarRecord : OperationObserver {
    std::vector<std::pair<std::int64_t, std::int64_t>> steps;
    std::vector<std::string> phases;
    void progress(std::int64_t done, std::int64_t total, const std::string&) override
    {
        steps.emplace_back(done, total);
    }
    void phase(const std::string& name) override { phases.push_back(name); }
};

TEST_F(ChopRecovery, OneBarForPiecesAndRecoveryDataNeverGoesBackAndEndsFull)
{
    BarRecord bar;
    chopFile(request(40000, 30, PieceKind::Simple, 4000), &bar);
    EXPECT_EQ(bar.phases, (std::vector<std::string>{"Writing pieces", "Writing recovery data"}));
    ASSERT_FALSE(bar.steps.empty());
    const std::int64_t total = bar.steps.back().second;
    EXPECT_GT(total, 40000) << "the recovery data's work is on the bar";
    double shown = 0;
    for (const auto& [done, all] : bar.steps) {
        ASSERT_GT(all, 0);
        const double now = double(done) / double(all);
        EXPECT_GE(now, shown) << done << " of " << all;
        shown = now;
    }
    EXPECT_EQ(bar.steps.back().first, total);
}

TEST_F(ChopRecovery, NoPar2RunsInAChopWithRecoveryData)
{
    const ChopRequest chop = request(300, 10);
    {
        // A par2 that would leave a mark and fail, first on the PATH.
        const FakePar2 par2("touch \"" + (dir / "par2-ran") + "\"; exit 6");
        EXPECT_NO_THROW(checkChop(chop));
        const ChopResult result = chopFile(chop);
        EXPECT_EQ(result.recoveryFiles.size(), 2u);
    }
    EXPECT_FALSE(fs::exists(dir / "par2-ran"));
    EXPECT_EQ(runPar2Directly({"verify", "--", in + "/data.ch1.par2"}), 0);
}

TEST_F(ChopRecovery, ARechopRemovesRecoveryDataThatWouldBringTheOldBytesBack)
{
    chopFile(request(1000, 50)); // 10 pieces, 5 slices: three volumes
    ASSERT_TRUE(fs::exists(in + "/data.ch1.vol3+2.par2"));

    // New bytes under the same names, with less recovery data: no volume
    // of the earlier set stays.
    const ChopResult smaller = chopFile(request(1000, 5)); // 1 slice
    EXPECT_EQ(smaller.recoveryFiles.size(), 2u);
    EXPECT_EQ(smaller.removedRecoveryFiles.size(), 2u);
    EXPECT_EQ(runPar2Directly({"verify", in + "/data.ch1.par2"}), 0);

    // Without recovery data, the earlier set's go too.
    ChopRequest plain = request(1000, 0);
    const ChopResult result = chopFile(plain);
    EXPECT_EQ(result.removedRecoveryFiles.size(), 2u);
    EXPECT_FALSE(findRecoverySetOf(in, "data-001.ch1"));
    EXPECT_EQ(joined(), content);
}

TEST_F(ChopRecovery, SomeoneElsesFileUnderTheRecoveryNameIsNotReplaced)
{
    writeFile(in + "/data.ch1.par2", "my own notes");
    const ChopRequest chop = request(300, 10);
    const std::string text = refusalOf([&] { checkChop(chop); });
    EXPECT_TRUE(mentions(text, "\"data.ch1.par2\", which is not recovery data of this set")) << text;
    // A chop without recovery data leaves it alone.
    ChopRequest without = chop;
    without.recoveryPercent = 0;
    chopFile(without);
    EXPECT_EQ(readFile(in + "/data.ch1.par2"), "my own notes");
}

TEST_F(ChopRecovery, TheSpaceCheckCountsTheRecoveryData)
{
    // Room for the pieces alone (on the fake's blocks of one byte), not
    // for half as much again.
    FakeFreeSpace fake(40 * 100 + 1000);
    ChopRequest chop = request(100 * 40, 50);
    chop.faults = &fake;
    ChopRequest without = chop;
    without.recoveryPercent = 0;
    EXPECT_NO_THROW(checkChop(without));
    EXPECT_TRUE(mentions(refusalOf([&] { checkChop(chop); }), "There is not enough free space"));
}

TEST_F(ChopRecovery, WhatAKilledRunLeftInItsWorkFoldersGoesWithTheNextChop)
{
    for (const char* folder : {".data.ch1.par2.kestrix-part", ".data.ch1.par2-repair.kestrix-part"}) {
        fs::create_directory(in + "/" + folder);
        writeFile(in + "/" + folder + "/data-001.ch1", "a piece par2 was reading");
    }
    fs::create_directories(in + "/.data.ch1.par2-check.kestrix-part/not-ours");
    chopFile(request(250, 0));
    EXPECT_FALSE(fs::exists(in + "/.data.ch1.par2.kestrix-part"));
    EXPECT_FALSE(fs::exists(in + "/.data.ch1.par2-repair.kestrix-part"));
    EXPECT_TRUE(fs::exists(in + "/.data.ch1.par2-check.kestrix-part/not-ours")) << "a folder inside is not ours";
}

TEST_F(ChopRecovery, AnotherPar2SetOverThePiecesIsReplacedWithThemNotLeftToRevertThem)
{
    chopFile(request(300, 0)); // 3 pieces, no recovery data of its own
    ASSERT_EQ(runPar2Directly({"create", "-q", "-r100", "-n1", in + "/backup.par2", piece(1), piece(2), piece(3)}), 0);
    // The chop counts that set as describing the pieces it replaces: asked
    // about before writing, and gone with the old pieces.
    const ChopPlan plan = checkChop(request(300, 0));
    const std::vector<std::string> asked = filesReplacedOrDeleted(plan);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "backup.par2"), asked.end());
    chopFile(request(300, 0), plan);
    EXPECT_FALSE(findRecoverySetOf(listPieceSet(piece(1))));
    for (const std::string& name : namesIn(in))
        EXPECT_EQ(name.find("backup"), std::string::npos) << name;
}

TEST_F(ChopRecovery, ASetThatAlsoCoversAnotherFileThereIsNeverUsedForARepair)
{
    chopFile(request(300, 0));
    writeFile(in + "/notes.txt", "version 1");
    ASSERT_EQ(runPar2Directly(
                  {"create", "-q", "-c3", in + "/mine.par2", piece(1), piece(2), piece(3), in + "/notes.txt"}),
              0);
    writeFile(in + "/notes.txt", "version 2, edited since");
    EXPECT_FALSE(findRecoverySetOf(listPieceSet(piece(1))));
    // Without the other file there, a repair would create it: a name that
    // is no piece of the set is never written, so the set is still not used.
    fs::remove(in + "/notes.txt");
    fs::remove(piece(2));
    EXPECT_FALSE(findRecoverySetOf(listPieceSet(piece(1))));
    EXPECT_FALSE(fs::exists(in + "/notes.txt"));
}

TEST_F(ChopRecovery, APieceTheDataDoesNotCoverIsNamed)
{
    chopFile(request(300, 40));
    writeFile(in + "/data-004.ch1", "left from a longer set");
    const std::optional<RecoverySet> set = findRecoverySetOf(listPieceSet(piece(1)));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->notCovered, std::vector<std::string>{"data-004.ch1"});
    EXPECT_TRUE(mentions(notCoveredReport(*set), "\"data-004.ch1\"")) << notCoveredReport(*set);
}

TEST_F(ChopRecovery, ABaseNameWithPatternCharactersIsRefusedBeforeAnyPieceIsWritten)
{
    for (const char* base : {"data*", "what?", "a*b?c"}) {
        SCOPED_TRACE(base);
        ChopRequest chop = request(300, 10);
        chop.base = base;
        EXPECT_TRUE(mentions(refusalOf([&] { checkChop(chop); }), "for a pattern of names"));
        EXPECT_THROW(chopFile(chop), Refusal);
        EXPECT_TRUE(folderState(in).empty());
        chop.recoveryPercent = 0;
        EXPECT_NO_THROW(chopFile(chop)) << "without recovery data the name is fine";
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
    }
}

TEST_F(ChopRecovery, TheOnePassWritesTheRecoveryFilesTheFinishedPiecesGive)
{
    struct Case {
        std::size_t size;
        std::int64_t M;
        int percent;
        PieceKind kind;
    };
    // One slice a piece; several, with a short last piece; slices shorter
    // than the 16 KiB an id covers, batches that end inside a piece; the
    // name header in the first piece's first slice.
    const Case cases[] = {
        {950, 100, 20, PieceKind::Simple},          {9999, 2000, 10, PieceKind::Simple},
        {400000, 40000, 10, PieceKind::Simple},     {400000, 40000, 30, PieceKind::NameImbedded},
        {5000, 5000, 100, PieceKind::NameImbedded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, M " + std::to_string(c.M));
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
        const ChopResult result = chopFile(request(c.size, c.percent, c.kind, c.M));
        ASSERT_GE(result.recoveryFiles.size(), 2u);
        EXPECT_EQ(runPar2Directly({"verify", "-q", result.recoveryFiles.front()}), 0);
        std::map<std::string, std::string> onePass;
        for (const std::string& path : result.recoveryFiles) {
            onePass[fileNamePart(path)] = readFile(path);
            fs::remove(path);
        }
        RecoveryRequest again;
        again.folder = in;
        again.base = "data" + std::string(pieceExtensionOf(c.kind));
        again.percent = c.percent;
        for (const WrittenPiece& piece : result.pieces)
            again.pieces.push_back(RecoveryPiece{piece.name, ""});
        const RecoveryResult fromPieces = writeRecoveryData(again);
        ASSERT_EQ(fromPieces.files.size(), onePass.size());
        for (const std::string& path : fromPieces.files)
            EXPECT_TRUE(readFile(path) == onePass[fileNamePart(path)]) << fileNamePart(path) << " differs";
        // And another tool rebuilds a lost piece from them (on the small
        // sets: it is slow on many slices).
        if (c.size > 10000)
            continue;
        const std::string second = in + "/" + result.pieces[1].name;
        const std::string bytes = readFile(second);
        fs::remove(second);
        EXPECT_EQ(runPar2Directly({"repair", "-q", fromPieces.files.front()}), 0);
        EXPECT_TRUE(readFile(second) == bytes);
    }
}
