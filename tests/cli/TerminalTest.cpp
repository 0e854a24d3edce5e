// SPDX-License-Identifier: GPL-3.0-or-later
// The command line on a terminal: the progress line, and Ctrl+C (or a kill)
// cancelling a run so that nothing it wrote stays.
#include "CliFixture.h"

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <sys/ioctl.h>

using namespace kestrix::testing;

namespace {

using Clock = std::chrono::steady_clock;

// A source that takes long to chop without taking disk space until written.
void makeSparseFile(const std::string& path, std::uintmax_t size)
{
    writeFile(path, "");
    std::filesystem::resize_file(path, size);
}

std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// The lines the terminal was given, each redraw one of them.
std::vector<std::string> drawnLines(const std::string& shown)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = shown.find_first_of("\r\n"); at != std::string::npos;
         start = at + 1, at = shown.find_first_of("\r\n", start))
        lines.push_back(shown.substr(start, at - start));
    lines.push_back(shown.substr(start));
    return lines;
}

// Interrupts the run once its progress has been on the terminal for a
// second, with the signal a typed Ctrl+C sends or with a plain kill.
struct Interrupter {
    bool typeCtrlC = true;
    Clock::time_point firstProgress{};
    bool sent = false;

    TerminalWatch watch()
    {
        return [this](const std::string& shown, int terminal, pid_t pid) {
            if (sent || shown.find('%') == std::string::npos)
                return;
            if (firstProgress == Clock::time_point{})
                firstProgress = Clock::now();
            if (Clock::now() - firstProgress < std::chrono::seconds(1))
                return;
            sent = true;
            if (typeCtrlC)
                ASSERT_EQ(::write(terminal, "\x03", 1), 1);
            else
                ::kill(pid, SIGTERM);
        };
    }
};

} // namespace

TEST_F(CliTest, ProgressShowsOnlyOnATerminal)
{
    makeSparseFile(path("big.bin"), 300u << 20);
    const Outcome onTerminal =
        runKestrixOnTerminal({"chop", "big.bin", "--no-checksums", "-s", "50M", "--no-flush"}, dir.str(), nullptr, 100);
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
    EXPECT_NE(onTerminal.err.find("big-001.ch1"), std::string::npos) << onTerminal.err;
    EXPECT_NE(onTerminal.err.find("%"), std::string::npos) << onTerminal.err;
    EXPECT_NE(onTerminal.err.find("["), std::string::npos) << onTerminal.err;
    // The summary goes to standard output, the bar never does.
    EXPECT_EQ(onTerminal.out.rfind("Chopped 'big.bin'", 0), 0u) << onTerminal.out;
    EXPECT_EQ(onTerminal.out.find('%'), std::string::npos);
    // Within the terminal's width, room left for an echoed "^C"; cleared at the end.
    for (const std::string& line : drawnLines(onTerminal.err))
        EXPECT_LE(line.size(), 97u) << line;
    EXPECT_EQ(drawnLines(onTerminal.err).back(), "");

    const Outcome piped = kestrix({"chop", "big.bin", "--no-checksums", "-s", "50M", "--no-flush", "-f"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");

    const Outcome quiet =
        runKestrixOnTerminal({"chop", "big.bin", "--no-checksums", "-s", "50M", "--no-flush", "-f", "-q"}, dir.str());
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST_F(CliTest, CtrlCCancelsAChopAndLeavesNothing)
{
    makeSparseFile(path("big.bin"), 4ull << 30);
    Interrupter interrupt;
    const Clock::time_point start = Clock::now();
    const Outcome outcome =
        runKestrixOnTerminal({"chop", "big.bin", "-s", "100M", "--checksums"}, dir.str(), interrupt.watch());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(interrupt.sent) << outcome.err;
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    // On a line of its own after the last progress line and the echoed ^C.
    EXPECT_NE(outcome.err.find("^C\r\nkestrix: Cancelled. The "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("removed before"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // No piece, no checksum file, no hidden part of either.
    EXPECT_EQ(entries(), std::vector<std::string>{"big.bin"});
    // At most ten redraws a second (and the first).
    EXPECT_LE(double(countOf(outcome.err, "%")), seconds * 10 + 2) << seconds << " s";
}

TEST_F(CliTest, AKillCancelsAJoinAndLeavesNothing)
{
    // A set of sparse pieces: quick to make, long to join.
    std::vector<std::string> pieces;
    for (int i = 1; i <= 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "big-%03d.ch1", i);
        makeSparseFile(path(name), 100u << 20);
        pieces.push_back(name);
    }
    Interrupter interrupt;
    interrupt.typeCtrlC = false;
    const Outcome outcome =
        runKestrixOnTerminal({"join", "--unchecked", "big-001.ch1", "-o", "copy.bin"}, dir.str(), interrupt.watch());
    ASSERT_TRUE(interrupt.sent) << outcome.err;
    EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.err;
    EXPECT_NE(outcome.err.find("kestrix: Cancelled. The file written so far was removed before it took its name: "
                               "copy.bin"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(entries(), pieces);
}

TEST_F(CliTest, TheProgressLineFollowsATerminalResize)
{
    makeSparseFile(path("big.bin"), 4ull << 30);
    std::size_t resizedAt = std::string::npos;
    std::size_t linesAfter = 0;
    bool interrupted = false;
    const Outcome outcome = runKestrixOnTerminal(
        {"chop", "big.bin", "-s", "100M", "--checksums"}, dir.str(),
        [&](const std::string& shown, int terminal, pid_t) {
            if (interrupted || shown.find('%') == std::string::npos)
                return;
            if (resizedAt == std::string::npos) {
                // The kernel tells the terminal's foreground process of it.
                winsize size{};
                size.ws_row = 24;
                size.ws_col = 60;
                ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
                resizedAt = shown.size();
                return;
            }
            // A few redraws at the new width, then Ctrl+C.
            linesAfter = drawnLines(shown.substr(resizedAt)).size();
            if (linesAfter > 4) {
                interrupted = true;
                ASSERT_EQ(::write(terminal, "\x03", 1), 1);
            }
        },
        100);
    ASSERT_TRUE(interrupted) << outcome.err;
    const std::vector<std::string> before = drawnLines(outcome.err.substr(0, resizedAt));
    EXPECT_GT(std::max_element(before.begin(), before.end(),
                               [](const auto& a, const auto& b) { return a.size() < b.size(); })
                  ->size(),
              60u);
    // The first line after may be the last of the old width, still on its way.
    const std::vector<std::string> after = drawnLines(outcome.err.substr(resizedAt));
    for (std::size_t i = 2; i < after.size(); ++i) {
        if (after[i].find('%') != std::string::npos && after[i].find("^C") == std::string::npos) {
            EXPECT_LE(after[i].size(), 57u) << after[i];
        }
    }
}

// A repair says its phase: the check of every piece, then the rebuild,
// each shown as it begins, on one bar that never goes back.
TEST_F(CliTest, ARepairOnATerminalSaysItsPhaseAndItsBarNeverGoesBack)
{
    writeFile(path("data.bin"), patternBytes(10'000, 5));
    ASSERT_EQ(kestrix({"chop", "data.bin", "--no-checksums", "-s", "1000", "--recovery", "20%"}).status, 0);
    std::filesystem::remove(path("data-004.ch1"));
    const Outcome repaired = runKestrixOnTerminal({"repair", "data-001.ch1"}, dir.str());
    ASSERT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("Rebuilt 1 piece"), std::string::npos) << repaired.out;
    std::vector<std::string> phases;
    int lastPercent = 0;
    for (const std::string& line : drawnLines(repaired.err)) {
        const std::size_t colon = line.find(": ");
        const std::size_t percent = line.find('%');
        if (colon == std::string::npos || percent == std::string::npos)
            continue;
        const std::string phase = line.substr(0, colon);
        if (phases.empty() || phases.back() != phase)
            phases.push_back(phase);
        const int shown = std::stoi(line.substr(line.rfind(' ', percent) + 1));
        EXPECT_GE(shown, lastPercent) << line;
        lastPercent = shown;
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"Checking", "Rebuilding"})) << repaired.err;
    EXPECT_EQ(drawnLines(repaired.err).back(), "") << "cleared at the end";
}
