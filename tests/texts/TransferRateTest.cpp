// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransferRate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

using namespace kestrix;
using namespace std::chrono_literals;

namespace {

using Clock = TransferRate::Clock;

const Clock::time_point t0 = Clock::time_point(100s);

// Reports every 50 ms, as the window does, moving `bytesPerSecond` from
// `from` for `duration`; returns the bytes done at the end.
std::int64_t runAt(TransferRate& rate, std::int64_t done, Clock::time_point from, std::chrono::milliseconds duration,
                   std::int64_t bytesPerSecond)
{
    for (auto t = 50ms; t <= duration; t += 50ms)
        rate.report(done + bytesPerSecond * t.count() / 1000, from + t);
    return done + bytesPerSecond * duration.count() / 1000;
}

} // namespace

TEST(TransferRate, GivesNoFigureInTheFirstSecond)
{
    TransferRate rate;
    rate.start(t0);
    EXPECT_FALSE(rate.bytesPerSecond());
    rate.report(5'000'000, t0 + 950ms);
    EXPECT_FALSE(rate.bytesPerSecond());
    EXPECT_FALSE(rate.timeLeft(10'000'000));
    rate.report(5'000'000, t0 + 1000ms);
    EXPECT_TRUE(rate.bytesPerSecond());
}

TEST(TransferRate, MeasuresASteadyRun)
{
    TransferRate rate;
    rate.start(t0);
    const std::int64_t done = runAt(rate, 0, t0, 3000ms, 10'000'000);
    ASSERT_EQ(done, 30'000'000);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 10'000'000);
    // 70 MB more at 10 MB/s.
    EXPECT_EQ(rate.timeLeft(100'000'000), 7s);
    // Rounded up: a byte more than 7 s holds takes an eighth second.
    EXPECT_EQ(rate.timeLeft(100'000'001), 8s);
    EXPECT_EQ(rate.timeLeft(30'000'000), 0s);
}

TEST(TransferRate, TheSpeedFollowsADiskThatSlowsDownTheTimeLeftTheWorkDone)
{
    // 100 MB/s into the cache for ten seconds, then 10 MB/s for six: the
    // speed is the last few seconds' 10 MB/s, not the run's average of 66;
    // the time left is the run's own pace, 16 s for 1,060 MB, so 530 MB
    // more take 8 s (at the recent speed it would say 53).
    TransferRate rate;
    rate.start(t0);
    std::int64_t done = runAt(rate, 0, t0, 10000ms, 100'000'000);
    done = runAt(rate, done, t0 + 10s, 6000ms, 10'000'000);
    ASSERT_EQ(done, 1'060'000'000);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_NEAR(*rate.bytesPerSecond(), 10'000'000, 1);
    EXPECT_EQ(rate.timeLeft(done + 530'000'000), 8s);
}

TEST(TransferRate, TheTimeLeftHoldsStillWhileTheSpeedSwings)
{
    // A cache that fills and drains: 40 MB/s and 5 MB/s by turns, two
    // seconds each. The recent speed swings eightfold; the time left for a
    // steady 22.5 MB/s average only counts down.
    TransferRate rate;
    rate.start(t0);
    std::int64_t done = 0;
    Clock::time_point at = t0;
    std::optional<std::chrono::seconds> last;
    const std::int64_t total = 900'000'000;
    for (int turn = 0; turn < 8; ++turn) {
        done = runAt(rate, done, at, 2000ms, turn % 2 == 0 ? 40'000'000 : 5'000'000);
        at += 2s;
        if (turn % 2 == 0)
            continue; // compared after each slow stretch, a whole cycle done
        const std::optional<std::chrono::seconds> left = rate.timeLeft(total);
        ASSERT_TRUE(left);
        // The rest at the average pace, 22.5 MB/s.
        EXPECT_EQ(*left, std::chrono::seconds((total - done + 22'500'000 - 1) / 22'500'000));
        if (last) {
            EXPECT_LT(*left, *last);
        }
        last = left;
    }
}

TEST(TransferRate, AStalledRunHasNoTimeLeft)
{
    TransferRate rate;
    rate.start(t0);
    const std::int64_t done = runAt(rate, 0, t0, 2000ms, 10'000'000);
    for (auto t = 50ms; t <= 6000ms; t += 50ms)
        rate.report(done, t0 + 2s + t);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_EQ(*rate.bytesPerSecond(), 0);
    EXPECT_FALSE(rate.timeLeft(done + 1));
}

TEST(TransferRate, StartingAgainForgetsTheEarlierRun)
{
    TransferRate rate;
    rate.start(t0);
    runAt(rate, 0, t0, 4000ms, 100'000'000);
    const Clock::time_point t1 = t0 + 60s;
    rate.start(t1);
    EXPECT_FALSE(rate.bytesPerSecond());
    runAt(rate, 0, t1, 2000ms, 1'000'000);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 1'000'000);
}

TEST(speedText, UsesDecimalUnitsWithOneDecimalBelowAHundred)
{
    struct Case {
        double rate;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B/s"},          {-3, "0 B/s"},         {999, "999 B/s"},      {999.6, "1 kB/s"},
        {850e3, "850 kB/s"},   {999.6e3, "1.0 MB/s"}, {1.04e6, "1.0 MB/s"},  {48.24e6, "48.2 MB/s"},
        {99.96e6, "100 MB/s"}, {123.4e6, "123 MB/s"}, {999.6e6, "1.0 GB/s"}, {1.24e9, "1.2 GB/s"},
        {2500e9, "2500 GB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(speedText(c.rate), c.text);
    }
}

TEST(durationText, ShowsMinutesAndSecondsAndHoursFromAnHourOn)
{
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00"},       {7, "0:07"},       {60, "1:00"},        {754, "12:34"}, {3599, "59:59"},
        {3600, "1:00:00"}, {3723, "1:02:03"}, {36000, "10:00:00"}, {-5, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationText(std::chrono::seconds(c.seconds)), c.text);
    }
}
