// How much recovery data a set gets and what it promises.
#include "Errors.h"
#include "Recovery.h"

#include <gtest/gtest.h>

using namespace kestrix;

TEST(RecoveryPlan, EveryRecoveryBlockRebuildsOneWholePiece)
{
    struct Case {
        std::int64_t pieces;
        std::int64_t largest;
        int percent;
        std::int64_t blockSize;
        std::int64_t recoveryBlocks;
    };
    const Case cases[] = {
        {14, 1400000, 10, 1400000, 2}, // 1.4: one, and one spare
        {10, 1400000, 10, 1400000, 2}, // a lost piece and a damaged one
        {767, 1400000, 10, 1400000, 77},
        {11, 1001, 10, 1004, 2},        // blocks are a multiple of 4 bytes
        {1, 1, 5, 4, 1},                // a single piece still gets one
        {3, 7, 100, 8, 3},              // never more than one for each piece
        {20, 400, 50, 400, 11},
        {32768, 10, 1, 12, 328},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pieces << " pieces, " << c.percent << "%");
        const RecoveryPlan plan = planRecovery(c.pieces, c.largest, c.percent, c.pieces * 12);
        EXPECT_EQ(plan.blockSize, c.blockSize);
        EXPECT_EQ(plan.recoveryBlocks, c.recoveryBlocks);
        EXPECT_GE(plan.bytes, c.recoveryBlocks * c.blockSize);
    }
}

TEST(RecoveryPlan, ReadOutSaysHowManyPiecesCanBeLost)
{
    EXPECT_EQ(rebuildText(planRecovery(14, 100, 10, 0)), "can rebuild up to 2 of 14 pieces");
    EXPECT_EQ(rebuildText(planRecovery(1, 100, 10, 0)), "can rebuild up to 1 of 1 piece");
    EXPECT_EQ(rebuildText(planRecovery(2000, 100, 50, 0)), "can rebuild up to 1,001 of 2,000 pieces");
}

TEST(RecoveryPlan, RefusesAmountsAndSetsPar2CannotTake)
{
    EXPECT_THROW(planRecovery(10, 100, 0, 0), Refusal);
    EXPECT_THROW(planRecovery(10, 100, 101, 0), Refusal);
    EXPECT_THROW(planRecovery(kMostPar2Blocks + 1, 100, 10, 0), Refusal);
}
