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
