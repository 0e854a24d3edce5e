// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line's layout at any terminal width.
#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <string>

using kestrix::cli::ProgressLine;

TEST(ProgressLine, FitsEveryWidthAndKeepsRoomForAnEchoedCtrlC)
{
    for (int width = 1; width <= 240; ++width) {
        const std::string line = ProgressLine::format(42, 100, "big-001.ch1", "48.2 MB/s", "0:12", width);
        EXPECT_LE(int(line.size()), std::max(0, width - 3)) << width;
        if (width >= 80) {
            EXPECT_EQ(line.rfind("big-001.ch1 ", 0), 0u) << line;
            EXPECT_NE(line.find("]   42%   48.2 MB/s  0:12 left"), std::string::npos) << line;
        }
    }
}

TEST(ProgressLine, ABarShowsTheShareDone)
{
    const std::string line = ProgressLine::format(1, 4, "x-001.ch1", "", "", 80);
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    const std::string bar = line.substr(open + 1, close - open - 1);
    EXPECT_EQ(bar.find_first_not_of('#'), bar.size() / 4) << bar;
    EXPECT_NE(line.find(" 25%"), std::string::npos) << line;
    EXPECT_EQ(ProgressLine::format(0, 0, "e-001.ch1", "", "", 80).find("  0%") != std::string::npos, true);
    EXPECT_NE(ProgressLine::format(7, 5, "g-001.ch1", "", "", 80).find("100%"), std::string::npos);
}

TEST(ProgressLine, ANameCannotSteerTheTerminalOrPushTheBarAway)
{
    const std::string line =
        ProgressLine::format(1, 2, "\x1b]0;owned\x07-a-very-long-name-of-a-piece-001.ch1", "1 MB/s", "", 100);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_EQ(line.find('\x07'), std::string::npos);
    EXPECT_EQ(line.rfind("?]0;owned?-a-very-lon...  [", 0), 0u) << line;
}

TEST(ProgressLine, ANarrowTerminalGetsTheFiguresAlone)
{
    EXPECT_EQ(ProgressLine::format(1, 2, "x-001.ch1", "3 MB/s", "0:01", 40), "50%      3 MB/s  0:01 left");
}

TEST(ProgressLine, ThePhaseStandsBeforeTheName)
{
    const std::string line = ProgressLine::format(1, 2, "x-001.ch1", "3 MB/s", "0:01", 100, "Rebuilding");
    EXPECT_EQ(line.rfind("Rebuilding: x-001.ch1 ", 0), 0u) << line;
    EXPECT_NE(line.find("]   50%"), std::string::npos) << line;
    EXPECT_LE(int(line.size()), 97);
    // The name gives the phase its room: the bar is as wide as without one.
    const auto barOf = [](const std::string& l) { return l.find(']') - l.find('['); };
    EXPECT_EQ(barOf(ProgressLine::format(1, 2, "x-001.ch1", "", "", 80, "Rebuilding")),
              barOf(ProgressLine::format(1, 2, "x-001.ch1", "", "", 80)));
    EXPECT_EQ(ProgressLine::format(1, 2, "x-001.ch1", "3 MB/s", "0:01", 40, "Checking"),
              "Checking 50%      3 MB/s  0:01 left");
}

// Each phase counts its own work from nothing; the bar spans them all, an
// even share each, and never goes back.
TEST(PhasedBar, EachPhaseFillsItsShareAndNothingGoesBack)
{
    struct Report {
        std::int64_t done, total;
        bool began;
        double share;
        const char* phase;
    };
    kestrix::cli::PhasedBar bar({"Checking", "Rebuilding"});
    // A fall below the last report begins the next phase, from the start
    // of its share or from where the bar stands, whichever is further.
    const Report run[] = {
        {0, 200, false, 0.0, "Checking"},       {100, 200, false, 0.25, "Checking"},
        {200, 200, false, 0.5, "Checking"},     {0, 1000, true, 0.5, "Rebuilding"},
        {500, 1000, false, 0.75, "Rebuilding"}, {1000, 1000, false, 1.0, "Rebuilding"},
        {0, 1000, false, 1.0, "Rebuilding"}, // no third phase
        {2000, 1000, false, 1.0, "Rebuilding"},
    };
    for (const Report& r : run) {
        SCOPED_TRACE(std::to_string(r.done) + "/" + std::to_string(r.total));
        EXPECT_EQ(bar.report(r.done, r.total), r.began);
        EXPECT_DOUBLE_EQ(bar.share(), r.share);
        EXPECT_EQ(bar.phase(), r.phase);
    }
}
