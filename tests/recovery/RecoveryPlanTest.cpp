// SPDX-License-Identifier: GPL-3.0-or-later
// How a set is cut into slices, how much recovery data it gets and what
// it promises.
#include "Errors.h"
#include "RecoveryPlan.h"

#include <gtest/gtest.h>

using namespace kestrix;

TEST(RecoveryPlan, SlicesAreFineAndRecoveryIsAShareOfTheData)
{
    struct Case {
        std::int64_t pieces;
        std::int64_t largest;
        std::int64_t total; // -1: all pieces the largest
        int percent;
        std::int64_t sliceSize;
        std::int64_t inputSlices;
        std::int64_t recoverySlices;
        std::int64_t piecesRebuilt;
    };
    const Case cases[] = {
        {14, 1400000, -1, 10, 87500, 224, 23, 1}, // 16 whole slices a piece; the share holds the spare ones
        {20, 100000, -1, 10, 10000, 200, 24, 2}, // 2 whole pieces and 4 spare slices
        {10, 25600, -1, 10, 1024, 250, 29, 1}, // 25 slices a piece: one piece is the whole share
        {11, 100000000, 1073741824, 10, 5000000, 215, 24, 1}, // the last piece is short
        {767, 1400000, -1, 10, 1400000, 767, 77, 76}, // many pieces: one slice each
        {11, 1001, -1, 10, 1004, 11, 2, 1}, // slices are a multiple of 4 bytes
        {1, 1, -1, 5, 4, 1, 1, 1}, // a single piece still gets one
        {3, 7, -1, 100, 8, 3, 3, 3}, // never more than the data
        {20, 400, -1, 50, 400, 20, 10, 10},
        {32768, 10, -1, 1, 12, 32768, 328, 327},
        {4, 1000003, -1, 10, 15628, 256, 68, 1}, // no exact division: the last slice of each is short
        {2, 2048, -1, 10, 1024, 4, 3, 1}, // few slices: one spare
        {100, 2048, -1, 10, 1024, 200, 21, 10}, // 2 slices a piece: fewer spare ones than a piece has
        {60, 4096, -1, 10, 1024, 240, 27, 6},
        {2, 4096, -1, 100, 1024, 8, 8, 2}, // the spare ones never past the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pieces << " pieces of " << c.largest << ", " << c.percent << "%");
        const RecoveryPlan plan = planRecovery(c.pieces, c.largest, c.percent, c.pieces * 12, c.total);
        EXPECT_EQ(plan.sliceSize, c.sliceSize);
        EXPECT_EQ(plan.inputSlices, c.inputSlices);
        EXPECT_EQ(plan.recoverySlices, c.recoverySlices);
        EXPECT_EQ(plan.piecesRebuilt, c.piecesRebuilt);
        EXPECT_EQ(plan.sliceSize % 4, 0);
        EXPECT_LE(plan.inputSlices, kMostPar2Blocks);
        // The promise holds whichever pieces are lost: each takes at most
        // its slices.
        EXPECT_GE(plan.recoverySlices, plan.piecesRebuilt * plan.slicesPerPiece);
        EXPECT_EQ(plan.spareSlices, plan.recoverySlices - plan.piecesRebuilt * plan.slicesPerPiece);
        // With several slices a piece, a lost piece and a flipped sector
        // elsewhere are covered too; the spare ones cost at most 4 slices
        // beyond the share asked for.
        if (plan.slicesPerPiece > 1 && plan.recoverySlices < plan.inputSlices) {
            EXPECT_GE(plan.spareSlices, std::min<std::int64_t>(
                                            {4, plan.slicesPerPiece - 1,
                                             std::max<std::int64_t>(1, plan.piecesRebuilt * plan.slicesPerPiece / 4)}));
        }
        // Where the spare ones, not the share, set the count, the files
        // rebuild no more whole pieces than the read-out says.
        const std::int64_t share = (plan.inputSlices * c.percent + 99) / 100;
        if (plan.recoverySlices > share) {
            EXPECT_LT(plan.spareSlices, std::max<std::int64_t>(1, plan.slicesPerPiece));
            EXPECT_LE(plan.spareSlices, 4);
        }
        EXPECT_GE(plan.recoverySlices * 100, plan.inputSlices * c.percent);
        EXPECT_GE(plan.bytes, plan.recoverySlices * plan.sliceSize);
    }
}

TEST(RecoveryPlan, ReadOutSaysHowManyPiecesCanBeLost)
{
    EXPECT_EQ(rebuildText(planRecovery(14, 100, 10, 0)), "can rebuild up to 1 of 14 pieces");
    EXPECT_EQ(rebuildText(planRecovery(1, 100, 10, 0)), "can rebuild up to 1 of 1 piece");
    EXPECT_EQ(rebuildText(planRecovery(2000, 100, 50, 0)), "can rebuild up to 1,000 of 2,000 pieces");
    // The page knows only the count; what it shows is what the chop writes.
    for (std::int64_t largest : {1, 1000, 1400000, 100000000})
        EXPECT_EQ(rebuildText(planRecovery(37, largest, 20, 0)), rebuildText(planRecovery(37, 1, 20, 0)));
}

TEST(RecoveryPlan, RefusesAmountsAndSetsPar2CannotTake)
{
    EXPECT_THROW(planRecovery(10, 100, 0, 0), Refusal);
    EXPECT_THROW(planRecovery(10, 100, 101, 0), Refusal);
    EXPECT_THROW(planRecovery(kMostPar2Blocks + 1, 100, 10, 0), Refusal);
}
