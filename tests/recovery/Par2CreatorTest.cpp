// SPDX-License-Identifier: GPL-3.0-or-later
// Sets written by the engine, checked by an independent reader: par2
// itself verifies them and repairs lost and damaged files from them.
#include "Par2Creator.h"
#include "RecoveryFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

struct Par2Creation : ::testing::Test {
    void SetUp() override
    {
        // Every test in this fixture needs the par2 tool, so it is skipped rather than failed
        // where that tool is absent.
        if (!toolInstalled("par2"))
            GTEST_SKIP() << "par2 is not installed";
    }
    TempFolder dir;

    // Inputs are named by bare file name and opened by full path under the set's folder; the set's
    // base gets .ch1 appended to form the output base.
    Par2Job jobFor(const SmallSet& set, std::uint64_t sliceSize, std::uint32_t recoverySlices) const
    {
        Par2Job job;
        for (const std::string& name : set.names)
            job.inputs.push_back(Par2Input{name, set.folder + "/" + name});
        job.sliceSize = sliceSize;
        job.recoverySlices = recoverySlices;
        job.folder = job.shownFolder = set.folder;
        job.base = set.base + ".ch1";
        job.flush = Flush::Deferred;
        return job;
    }
};

} // namespace

TEST(Par2Volumes, NumberedAndPaddedLikeOtherTools)
{
    // Collects only the file names of the layout for a given count of recovery slices.
    auto names = [](std::uint32_t slices) {
        std::vector<std::string> out;
        for (const Par2Volume& v : volumeLayout("d", slices))
            out.push_back(v.name);
        return out;
    };
    EXPECT_EQ(names(1), (std::vector<std::string>{"d.vol0+1.par2"}));
    EXPECT_EQ(names(2), (std::vector<std::string>{"d.vol0+1.par2", "d.vol1+1.par2"}));
    // Volume sizes double from 1 until the slices run out and the last takes the rest: 1 + 2 + 3
    // for 6. For 77 that is 1, 2, 4, 8, 16, 32 and a last volume of 14 starting at 63, seven
    // volumes.
    EXPECT_EQ(names(6), (std::vector<std::string>{"d.vol0+1.par2", "d.vol1+2.par2", "d.vol3+3.par2"}));
    const std::vector<std::string> seventySeven = names(77);
    ASSERT_EQ(seventySeven.size(), 7u);
    // When the numbers reach two digits, every volume's numbers are zero-padded to two digits.
    EXPECT_EQ(seventySeven.front(), "d.vol00+01.par2");
    EXPECT_EQ(seventySeven.back(), "d.vol63+14.par2");
}

TEST_F(Par2Creation, Par2VerifiesAndRepairsWhatTheEngineWrites)
{
    struct Case {
        const char* what;
        // These three fields are handed to SmallSet in that order: count of pieces, size of each
        // piece and size of the last one.
        std::size_t pieces, size, last;
        std::uint64_t sliceSize;
        std::uint32_t recovery;
        // Counters start at 1: counter 6 names the last of 6 pieces.
        std::vector<std::size_t> lost, damaged; // counters
        // Zero leaves the job without a cap; only the case that sets one checks for more than one
        // pass.
        std::size_t memoryCap = 0;
    };
    // Each case gives at least as many recovery slices as lost and damaged pieces need. Example:
    // five 1000-byte pieces in 1000-byte slices are 5 input slices, and 2 recovery slices cover
    // one lost and one damaged piece.
    const Case cases[] = {
        {"one slice a piece", 5, 1000, 1000, 1000, 2, {2}, {4}},
        {"short last piece, padded", 6, 4096, 37, 1024, 9, {6}, {1, 3}},
        {"odd sizes, many slices", 10, 10001, 9999, 512, 40, {5}, {1, 2, 9}},
        {"one file", 1, 100000, 100000, 4000, 3, {}, {1}},
        {"several passes", 4, 9000, 5000, 1000, 12, {3}, {1}, 4000},
        {"a tiny set", 3, 3, 1, 4, 1, {}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes into its own subfolder named by its index in cases, so sets cannot mix.
        const std::string folder = dir.path().string() + "/" + std::to_string(&c - cases);
        fs::create_directory(folder);
        SmallSet set(folder, c.pieces, c.size, c.last);
        Par2Job job = jobFor(set, c.sliceSize, c.recovery);
        job.memoryCap = c.memoryCap;
        const Par2Created created = createPar2(job);
        if (c.memoryCap) {
            EXPECT_GT(created.passes, 1);
        }
        for (const std::string& name : created.names)
            EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
        std::string output;
        // The untouched set must verify cleanly before anything is removed or damaged.
        ASSERT_EQ(runPar2Directly({"verify", "--", folder + "/" + created.names.front()}, &output), 0) << output;

        for (std::size_t counter : c.lost)
            fs::remove(set.path(counter));
        for (std::size_t counter : c.damaged)
            set.damage(counter);
        output.clear();
        // par2 repair must exit 0, and expectIntact then checks that every piece holds its
        // original bytes.
        EXPECT_EQ(runPar2Directly({"repair", "--", folder + "/" + created.names.front()}, &output), 0) << output;
        set.expectIntact();
    }
}

TEST_F(Par2Creation, EachVolumeAloneDescribesTheSet)
{
    SmallSet set(dir.path().string(), 4, 3000, 2000);
    const Par2Created created = createPar2(jobFor(set, 1000, 4));
    // Four recovery slices split as 1 + 2 + 1, so the index plus three volumes.
    ASSERT_EQ(created.names.size(), 4u); // index, vol0+1, vol1+2, vol3+1
    // With the index gone, repair starts from the vol1+2 volume, which works only if that volume
    // repeats the set's description.
    fs::remove(dir.path().string() + "/" + created.names.front());
    fs::remove(set.path(2));
    std::string output;
    EXPECT_EQ(runPar2Directly({"repair", "--", dir.path().string() + "/" + created.names[2]}, &output), 0) << output;
    set.expectIntact();
}

TEST_F(Par2Creation, ACancelStopsWithCancelled)
{
    SmallSet set(dir.path().string(), 8, 200000, 200000);
    CancelAfter cancel(2);
    EXPECT_THROW(createPar2(jobFor(set, 4000, 40), &cancel), Cancelled);
    // No index: the set was never whole.
    EXPECT_FALSE(fs::exists(dir.str() + "/data.ch1.par2"));
}

// Damage to four pieces is spread so that each damaged slice needs a recovery slice of its own,
// not a whole piece's worth.
TEST_F(Par2Creation, ScatteredDamageCostsOnlyTheSlicesItHits)
{
    // 8 bytes in each of 4 of 20 pieces at 10%: with one block a piece the
    // data would rebuild 2 pieces and fail; in slices it repairs them all.
    const SmallSet set(dir.str(), 20, 100000, 100000);
    const RecoveryResult result = writeRecoveryData(set.request(10));
    EXPECT_GT(result.plan.slicesPerPiece, 1);
    // The shown rebuild text counts whole pieces, although the slices can mend more damage than
    // that.
    EXPECT_EQ(rebuildText(result.plan), "can rebuild up to 2 of 20 pieces");
    for (std::size_t counter : {3, 8, 14, 20})
        set.damage(counter);
    std::string output;
    EXPECT_EQ(runPar2Directly({"repair", "--", result.files.front()}, &output), 0) << output;
    set.expectIntact();
}
