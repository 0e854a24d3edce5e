// SPDX-License-Identifier: GPL-3.0-or-later
#include "NameHeader.h"
#include "PathParts.h"
#include "PieceNaming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace kestrix;

namespace {

constexpr std::int64_t kM = 1400000;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

} // namespace

// Each case joins the base unchanged (dots and hyphens included), a hyphen, the counter padded
// with zeros to three digits, and the kind's extension. A counter of 1000 or more keeps all its
// digits: 1000 gives "data-1000.ch2". The base is never cut short.
TEST(pieceNameOf, BasePlusHyphenCounterAndExtension)
{
    struct Case {
        const char* base;
        std::int64_t counter;
        PieceKind kind;
        const char* name;
    };
    const Case cases[] = {
        {"report", 1, PieceKind::Simple, "report-001.ch1"},
        {"report", 2, PieceKind::NameImbedded, "report-002.ch2"},
        {"a.tar", 1, PieceKind::Simple, "a.tar-001.ch1"},
        {"data", 7, PieceKind::Simple, "data-007.ch1"},
        {"data", 12, PieceKind::Simple, "data-012.ch1"},
        {"data", 100, PieceKind::Simple, "data-100.ch1"},
        {"data", 999, PieceKind::NameImbedded, "data-999.ch2"},
        {"data", 1000, PieceKind::NameImbedded, "data-1000.ch2"},
        {"my-file", 3, PieceKind::Simple, "my-file-003.ch1"},
    };
    for (const Case& c : cases) {
        // The expected name labels any failure, so the failing case shows in the output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pieceNameOf(c.base, c.counter, c.kind), c.name);
    }
}

TEST(pieceNameOf, DefaultBaseDropsTheLastExtensionOnly)
{
    // nameWithoutExtension drops the folder and only the last suffix. "/in/a.tar.gz" becomes
    // "a.tar", which then gets "-001.ch1".
    EXPECT_EQ(pieceNameOf(nameWithoutExtension("/in/a.tar.gz"), 1, PieceKind::Simple), "a.tar-001.ch1");
}

TEST(pieceNameOf, ExtensionsAreLowerCase)
{
    EXPECT_EQ(pieceExtensionOf(PieceKind::Simple), ".ch1");
    EXPECT_EQ(pieceExtensionOf(PieceKind::NameImbedded), ".ch2");
}

// Only an exact match counts. Upper or mixed case, the other kind's extension, a missing dot, a
// trailing space, a longer extension and the empty string are all refused.
TEST(isNameImbeddedExtension, OnlyLowerCaseCh2)
{
    EXPECT_TRUE(isNameImbeddedExtension(".ch2"));
    for (const char* other : {".CH2", ".Ch2", ".cH2", ".ch1", "ch2", ".ch2 ", ".ch20", ""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(isNameImbeddedExtension(other));
    }
}

// The count is S divided by M, rounded up, and 0 when M is 0. For example, 2^32 / 1,400,000 is
// 3067.9..., so the count is 3068. The kInt64Max rows check results at the top of the range:
// kInt64Max / 2 leaves remainder 1, so the count is 2^62 and not 2^62 - 1.
TEST(countOfPieces, DivisionRoundedUp)
{
    struct Case {
        std::int64_t sourceSize;
        std::int64_t maxSize;
        std::int64_t count;
    };
    const Case cases[] = {
        {0, kM, 0},
        {1, kM, 1},
        {kM - 1, kM, 1},
        {kM, kM, 1},
        {kM + 1, kM, 2},
        {2 * kM, kM, 2},
        {2 * kM + 1, kM, 3},
        {5, 1, 5},
        {0, 0, 0},
        {12345, 0, 0},
        {std::int64_t(1) << 32, kM, 3068},
        {(std::int64_t(1) << 32) + 1, std::int64_t(1) << 31, 3},
        {std::int64_t(1) << 32, std::int64_t(1) << 31, 2},
        {kInt64Max, 1, kInt64Max},
        {kInt64Max, 2, std::int64_t(1) << 62},
        {kInt64Max, kInt64Max, 1},
        {kInt64Max - 1, kInt64Max, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "S=" << c.sourceSize << " M=" << c.maxSize);
        EXPECT_EQ(countOfPieces(c.sourceSize, c.maxSize), c.count);
    }
}

// Worked: 10 / -3 truncates to -3 with remainder 1, so -2. 9 / -3 is exactly -3. 10 / -20
// truncates to 0 with a remainder, so 1.
TEST(countOfPieces, NegativeMaximumFollowsTheSameFormula)
{
    // Truncating division, and one more for a remainder; the chop refuses
    // these sizes, so the count is only shown.
    struct Case {
        std::int64_t sourceSize;
        std::int64_t maxSize;
        std::int64_t count;
    };
    const Case cases[] = {
        {0, -1, 0}, {10, -3, -2}, {9, -3, -3}, {10, -20, 1}, {1, -kM, 1}, {kM, -1, -kM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "S=" << c.sourceSize << " M=" << c.maxSize);
        EXPECT_EQ(countOfPieces(c.sourceSize, c.maxSize), c.count);
    }
}

TEST(piecesNeeded, SimpleSetNeedsPieceCount)
{
    // The header length plays no part in a simple set.
    const struct {
        std::int64_t sourceSize;
        std::int64_t count;
    } cases[] = {{0, 0}, {1, 1}, {kM, 1}, {2 * kM, 2}, {2 * kM + 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sourceSize);
        // The header length of 11 is passed on purpose, to show that a simple set ignores it.
        EXPECT_EQ(piecesNeeded(c.sourceSize, kM, PieceKind::Simple, 11), c.count);
    }
}

// The first piece holds M - h source bytes and every later piece holds M. With M = 100 and h = 11
// the first piece holds 89, so 90 bytes need 2 pieces, 189 = 89 + 100 fits in 2, and 190 needs 3.
// When M is at most h, the plain countOfPieces result comes back: 100 / 11 rounds up to 10.
TEST(piecesNeeded, NameImbeddedSetMakesRoomForTheHeader)
{
    struct Case {
        std::int64_t sourceSize;
        std::int64_t maxSize;
        std::int64_t headerLength;
        std::int64_t count;
    };
    const Case cases[] = {
        {0, 100, 11, 0},
        {1, 100, 11, 1},
        {89, 100, 11, 1}, // fills the first piece exactly
        {90, 100, 11, 2},
        {100, 100, 11, 2}, // S = M: one more than countOfPieces
        {189, 100, 11, 2},
        {190, 100, 11, 3},
        {200, 100, 11, 3},
        {201, 100, 11, 3},
        {2 * kM, kM, 11, 3},
        {2 * kM + 1, kM, 11, 3},
        {kM - 11, kM, 11, 1},
        // No room for data in the first piece: the plain count, which the chop refuses.
        {100, 11, 11, 10},
        {100, 5, 11, 20},
        {100, 0, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "S=" << c.sourceSize << " M=" << c.maxSize << " h=" << c.headerLength);
        EXPECT_EQ(piecesNeeded(c.sourceSize, c.maxSize, PieceKind::NameImbedded, c.headerLength), c.count);
    }
}

TEST(piecesNeeded, SourceOfTwoMaximaPlusOneFromDataBin)
{
    // The header that makeNameHeader builds for "data.bin" is 11 bytes, the same h used in the
    // cases above.
    const auto h = std::int64_t(makeNameHeader("data.bin").size());
    ASSERT_EQ(h, 11);
    // Both sizes need 3 pieces: the first piece holds only kM - 11 bytes, so two pieces fall 11
    // bytes short of 2 kM.
    EXPECT_EQ(piecesNeeded(2 * kM + 1, kM, PieceKind::NameImbedded, h), 3);
    EXPECT_EQ(piecesNeeded(2 * kM, kM, PieceKind::NameImbedded, h), 3);
}

// A negative M gives the same result for either kind, whatever the header length. 10 / -1 gives
// -10.
TEST(piecesNeeded, NegativeMaximumGivesThePlainCount)
{
    // As countOfPieces: truncating division, and one more for a remainder.
    const struct {
        std::int64_t maxSize;
        std::int64_t count; // of 10 bytes
    } cases[] = {{-1, -10}, {-20, 1}, {-kM, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxSize);
        EXPECT_EQ(piecesNeeded(10, c.maxSize, PieceKind::NameImbedded, 11), c.count);
        EXPECT_EQ(piecesNeeded(10, c.maxSize, PieceKind::Simple, 0), c.count);
    }
}

// Every source byte has a place, and no piece is left empty.
TEST(piecesNeeded, PiecesHoldTheSourceWithNoEmptyPiece)
{
    // Small sizes make every boundary reachable: M = 10, three header lengths, and every source
    // size from 0 to 60, for both kinds.
    constexpr std::int64_t m = 10;
    for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        for (std::int64_t h : {std::int64_t(3), std::int64_t(4), std::int64_t(9)}) {
            for (std::int64_t s = 0; s <= 6 * m; ++s) {
                SCOPED_TRACE(::testing::Message() << "kind=" << int(kind) << " h=" << h << " S=" << s);
                const std::int64_t n = piecesNeeded(s, m, kind, h);
                std::int64_t capacity = 0;
                // The capacity of all pieces but the last must stay below S, or the last piece
                // would get no bytes.
                for (std::int64_t k = 1; k < n; ++k)
                    capacity += pieceDataCapacity(k, m, kind, h);
                // For S = 0 the bound is 1, so a count of 0 (capacity 0) passes.
                EXPECT_LT(capacity, s == 0 ? 1 : s) << "the last piece would be empty";
                // A count of 0 adds nothing. Otherwise the last piece's capacity must bring the
                // total up to at least S.
                capacity += n > 0 ? pieceDataCapacity(n, m, kind, h) : 0;
                EXPECT_GE(capacity, s) << "bytes left over";
            }
        }
    }
}

// Only piece 1 of a name-imbedded set loses h bytes to the header. Later pieces, and every piece
// of a simple set, hold the full M.
TEST(pieceDataCapacity, FirstNameImbeddedPieceHoldsTheHeader)
{
    EXPECT_EQ(pieceDataCapacity(1, kM, PieceKind::NameImbedded, 11), kM - 11);
    EXPECT_EQ(pieceDataCapacity(2, kM, PieceKind::NameImbedded, 11), kM);
    EXPECT_EQ(pieceDataCapacity(1, kM, PieceKind::Simple, 11), kM);
    EXPECT_EQ(pieceDataCapacity(1000, kM, PieceKind::Simple, 0), kM);
}
