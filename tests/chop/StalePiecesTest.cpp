// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"
#include "ChopFile.h"
#include "Errors.h"
#include "Files.h"
#include "RunLock.h"
#include "StalePieces.h"
#include "Staging.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
    ChopRequest shorter{dir / "data.bin", dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto};

    // Not stale: another base, the other kind, another spelling, a name that
    // is no counter, a folder.
    for (const char* other : {"datas-011.ch1", "data-011.ch2", "DATA-011.CH1", "data-1.ch1", "data-011.ch1.bak"})
        writeFile(dir / other, "x");
    fs::create_directory(dir / "data-012.ch1");

    const ChopPlan plan = checkChop(shorter);
    const std::vector<std::string> expected = {"data-004.ch1", "data-005.ch1", "data-006.ch1", "data-007.ch1",
                                               "data-008.ch1", "data-009.ch1", "data-010.ch1"};
    EXPECT_EQ(plan.olderPieces, expected);
    const std::vector<ExistingPiece> imbedded = existingPieces(dir.str(), "data", PieceKind::NameImbedded);
    ASSERT_EQ(imbedded.size(), 1u);
    EXPECT_EQ(imbedded.front().name, "data-011.ch2");

    shorter.agreed = Consent::to(filesReplacedOrDeleted(plan));
    EXPECT_EQ(chopFile(shorter, plan).removedPieces, expected);
    for (const std::string& name : expected)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / "data-003.ch1"));
    EXPECT_TRUE(fs::exists(dir / "DATA-011.CH1"));
    EXPECT_TRUE(fs::is_directory(dir / "data-012.ch1"));
    EXPECT_TRUE(checkChop(shorter).olderPieces.empty());
}

TEST(StalePieces, CountersPastNineHundredNinetyNineSortByValue)
{
    TempFolder dir;
    for (const char* name : {"data-1000.ch1", "data-999.ch1", "data-1001.ch1", "data-0999.ch1"})
        writeFile(dir / name, "x");
    std::vector<std::string> found;
    for (const ExistingPiece& piece : existingPieces(dir.str(), "data", PieceKind::Simple))
        found.push_back(piece.name);
    EXPECT_EQ(found, (std::vector<std::string>{"data-999.ch1", "data-1000.ch1", "data-1001.ch1"}));
}

TEST(StalePieces, AnOlderPieceGoneOrTurnedFolderSinceTheCheckIsNoFailure)
{
    TempFolder dir;
    writeFile(dir / "data.bin", patternBytes(25));
    for (const char* name : {"data-004.ch1", "data-005.ch1"})
        writeFile(dir / name, "x");
    ChopRequest request{dir / "data.bin", dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto};
    const ChopPlan plan = checkChop(request);
    ASSERT_EQ(plan.olderPieces, (std::vector<std::string>{"data-004.ch1", "data-005.ch1"}));
    request.agreed = Consent::to(filesReplacedOrDeleted(plan));
    // Already gone is fine; a folder of that name is no file of the set, and
    // is left alone.
    fs::remove(dir / "data-004.ch1");
    fs::remove(dir / "data-005.ch1");
    fs::create_directory(dir / "data-005.ch1");
    EXPECT_EQ(chopFile(request, plan).pieces.size(), 3u);
    EXPECT_FALSE(fs::exists(dir / "data-004.ch1"));
    EXPECT_TRUE(fs::is_directory(dir / "data-005.ch1"));
}

namespace {

// A chop of a fresh 25-byte source into 3 pieces of 10 bytes, into a folder
// that holds the 5 pieces of an earlier chop of 45 bytes and, with
// `checksums`, that chop's checksum file.
struct OlderSet {
    TempFolder dir;
    std::string source = dir / "data.bin";
    std::string bytes = patternBytes(25, 9);

    explicit OlderSet(bool checksums = false)
    {
        writeFile(source, patternBytes(45, 2));
        ChopRequest earlier = request();
        earlier.writeChecksums = checksums;
        chopFile(earlier);
        writeFile(source, bytes);
    }
    ChopRequest request() const
    {
        return ChopRequest{source, dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto};
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found = folderEntryNames(dir.str());
        std::sort(found.begin(), found.end());
        return found;
    }
};

const std::vector<std::string> kNewSet = {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"};

} // namespace

TEST(OlderPieces, ThePlanNamesEveryFileTheChopReplacesOrDeletes)
{
    struct Case {
        const char* what;
        bool earlierChecksums;
        bool checksums;
        std::vector<std::string> touched;
    };
    const Case cases[] = {
        {"pieces only", false, false, {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1", "data-005.ch1"}},
        {"its checksum file rewritten",
         true,
         true,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.ch1.sha256", "data-004.ch1", "data-005.ch1"}},
        {"its checksum file left wrong",
         true,
         false,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1", "data-005.ch1", "data.ch1.sha256"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OlderSet set(c.earlierChecksums);
        ChopRequest request = set.request();
        request.writeChecksums = c.checksums;
        const ChopPlan plan = checkChop(request);
        EXPECT_EQ(plan.replaced, (std::vector<std::string>{"data-001.ch1", "data-002.ch1", "data-003.ch1"}));
        EXPECT_EQ(plan.olderPieces, (std::vector<std::string>{"data-004.ch1", "data-005.ch1"}));
        EXPECT_EQ(filesReplacedOrDeleted(plan), c.touched);
    }
    // A foreign list under the checksum file's name is among them; a folder
    // of a piece's name past the last is no older piece.
    TempFolder dir;
    writeFile(dir / "data.bin", patternBytes(25));
    writeFile(dir / "data.ch1.sha256", std::string(64, 'a') + "  holiday.jpg\n");
    fs::create_directory(dir / "data-004.ch1");
    ChopRequest request{dir / "data.bin", dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto};
    request.writeChecksums = true;
    const ChopPlan plan = checkChop(request);
    EXPECT_EQ(plan.checksumFileThere, ChecksumOwner::Foreign);
    EXPECT_TRUE(plan.olderPieces.empty());
    EXPECT_EQ(filesReplacedOrDeleted(plan), std::vector<std::string>{"data.ch1.sha256"});
}

TEST(OlderPieces, GoOnlyWhenAskedAndOnlyOnceTheNewSetIsComplete)
{
    {
        SCOPED_TRACE("not asked");
        OlderSet set;
        const ChopRequest request = set.request();
        EXPECT_TRUE(chopFile(request).removedPieces.empty());
        EXPECT_EQ(set.names(), (std::vector<std::string>{"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1",
                                                         "data-005.ch1", "data.bin"}));
    }
    {
        SCOPED_TRACE("asked");
        OlderSet set;
        ChopRequest request = set.request();
        request.agreed = Consent::toAll();
        const ChopResult result = chopFile(request);
        EXPECT_EQ(result.removedPieces, (std::vector<std::string>{"data-004.ch1", "data-005.ch1"}));
        EXPECT_EQ(set.names(), kNewSet);
        EXPECT_EQ(readFile(set.dir / "data-003.ch1"), set.bytes.substr(20));
    }
    {
        SCOPED_TRACE("a source that shrank after the plan");
        OlderSet set;
        ChopRequest request = set.request();
        request.agreed = Consent::toAll();
        const ChopPlan plan = checkChop(request);
        writeFile(set.source, patternBytes(15));
        EXPECT_EQ(chopFile(request, plan).removedPieces,
                  (std::vector<std::string>{"data-003.ch1", "data-004.ch1", "data-005.ch1"}));
        EXPECT_EQ(set.names(), (std::vector<std::string>{"data-001.ch1", "data-002.ch1", "data.bin"}));
    }
    {
        SCOPED_TRACE("cancelled");
        OlderSet set;
        ChopRequest request = set.request();
        request.agreed = Consent::toAll();
        struct CancelAtOnce : OperationObserver {
            bool cancelRequested() override { return true; }
        } cancel;
        EXPECT_THROW(chopFile(request, &cancel), Cancelled);
        EXPECT_EQ(set.names(), (std::vector<std::string>{"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1",
                                                         "data-005.ch1", "data.bin"}));
        EXPECT_EQ(readFile(set.dir / "data-001.ch1"), patternBytes(45, 2).substr(0, 10));
    }
}

namespace {

// What the folder holds each time a file is about to take its real name,
// and the rename that fails (by its count, 1-based; 0 for none).
class RenameWatch : public FileFaults {
public:
    RenameWatch(std::string folder, int failAt) : folder_(std::move(folder)), failAt_(failAt) {}

    int renameError(const std::string&) override
    {
        std::vector<std::string> real;
        for (const std::string& name : folderEntryNames(folder_))
            if (!parseRunName(name))
                real.push_back(name);
        std::sort(real.begin(), real.end());
        seen.push_back(real);
        return int(seen.size()) == failAt_ ? EIO : 0;
    }

    std::vector<std::vector<std::string>> seen;

private:
    std::string folder_;
    int failAt_;
};

} // namespace

TEST(OlderPieces, NoMomentShowsAFirstPieceBesideAMixOfTwoSets)
{
    // Six renames: the older first piece steps aside, pieces 3 and 2 take
    // their names, the older pieces 4 and 5 step aside, and the first
    // piece takes its name. Wherever the renames stop, a first piece never
    // stands beside pieces of the other set, and a failure puts the older
    // set back as it was.
    for (int failAt : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(failAt);
        OlderSet set;
        ChopRequest request = set.request();
        request.agreed = Consent::toAll();
        {
            RenameWatch watch(set.dir.str(), failAt);
            request.faults = &watch;
            if (failAt == 0)
                EXPECT_NO_THROW(chopFile(request));
            else
                EXPECT_THROW(chopFile(request), FileError);
            ASSERT_EQ(watch.seen.size(), std::size_t(failAt == 0 ? 6 : failAt));
            const std::vector<std::string> older = {"data-001.ch1", "data-002.ch1", "data-003.ch1",
                                                    "data-004.ch1", "data-005.ch1", "data.bin"};
            for (const std::vector<std::string>& moment : watch.seen) {
                if (std::count(moment.begin(), moment.end(), "data-001.ch1") != 0) {
                    EXPECT_EQ(moment, older); // before any rename
                }
            }
            // Before the first piece's rename the older ones are gone.
            if (failAt == 0 || failAt == 6) {
                EXPECT_EQ(watch.seen.back(), (std::vector<std::string>{"data-002.ch1", "data-003.ch1", "data.bin"}));
            }
        }
        if (failAt == 0) {
            EXPECT_EQ(set.names(), kNewSet);
        } else {
            EXPECT_EQ(set.names(), (std::vector<std::string>{"data-001.ch1", "data-002.ch1", "data-003.ch1",
                                                             "data-004.ch1", "data-005.ch1", "data.bin"}));
            const std::string older = patternBytes(45, 2);
            for (int piece = 1; piece <= 5; ++piece)
                EXPECT_EQ(readFile(set.dir / pieceNameOf("data", piece, PieceKind::Simple)),
                          older.substr(std::size_t(piece - 1) * 10, 10));
        }
    }
}

namespace {

// Kills its own process at the `at`-th rename or flush of the run.
struct KillAtStep : FileFaults {
    int at;
    int seen = 0;
    explicit KillAtStep(int k) : at(k) {}
    void step()
    {
        if (++seen == at)
            ::raise(SIGKILL);
    }
    int renameError(const std::string&) override
    {
        step();
        return 0;
    }
    void flushed(const std::string&) override { step(); }
};

} // namespace

TEST(OlderPieces, AChopKilledAtAnyStepOverThemAndContinuedGivesTheNewSet)
{
    // Continued from its journal, a run killed as it published must not
    // take an earlier piece, swapped to a staged name, for one of its own:
    // without checksums only the sizes would tell them apart.
    for (const bool checksums : {false, true}) {
        bool finished = false;
        for (int k = 1; k <= 40 && !finished; ++k) {
            SCOPED_TRACE(::testing::Message()
                         << (checksums ? "checksums" : "no checksums") << ", killed at step " << k);
            OlderSet set(checksums);
            ChopRequest request = set.request();
            request.agreed = Consent::toAll();
            request.writeChecksums = checksums;
            const int status = inChild([&] {
                KillAtStep killer(k);
                ChopRequest killed = request;
                killed.faults = &killer;
                chopFile(killed);
                return 0;
            });
            finished = status == 0;
            ASSERT_TRUE(finished || status == -1);
            if (!finished) {
                request.resume = true;
                chopFile(request, checkChop(request));
            }
            std::vector<std::string> expected = kNewSet;
            if (checksums)
                expected.push_back("data.ch1.sha256");
            EXPECT_EQ(set.names(), expected);
            for (int piece = 1; piece <= 3; ++piece)
                EXPECT_EQ(readFile(set.dir / pieceNameOf("data", piece, PieceKind::Simple)),
                          set.bytes.substr(std::size_t(piece - 1) * 10, 10));
        }
        EXPECT_TRUE(finished);
    }
}

TEST(StalePieces, TheCheckSettlesAKilledPublicationOnlyWhileNoRunHoldsTheSet)
{
    // A publication midway, its earlier first piece parked to be removed: a
    // record whose files all have their names (none), as a live run's looks
    // the moment before it takes its record's own lock. Settled, it is
    // finished: the parked piece goes.
    TempFolder dir;
    writeFile(dir / "data.bin", patternBytes(25));
    chopFile(ChopRequest{dir / "data.bin", dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto});
    const std::string earlier = readFile(dir / "data-001.ch1");
    const std::string parked = dir / parkedNameOf("data-001.ch1", "abc");
    fs::rename(dir / "data-001.ch1", parked);
    writeFile(dir / publishRecordNameOf("data-001.ch1", "abc"), std::string("kestrix publish 1\n") + "s" + '\0' +
                                                                    "data-001.ch1" + '\0' + "p" + '\0' +
                                                                    "data-001.ch1" + '\0');
    const ChopRequest again{dir / "data.bin", dir.str(), "data", 10, PieceKind::Simple, CopyMode::Auto};
    {
        // The set's run holds its lock: the check leaves its files alone.
        const RunLock live(dir.str(), "data.ch1", "the pieces of \"data\"", dir / "data-001.ch1");
        checkChop(again);
        EXPECT_EQ(readFile(parked), earlier);
    }
    // No run left: the check settles what the killed one left.
    checkChop(again);
    EXPECT_FALSE(fs::exists(parked));
}
