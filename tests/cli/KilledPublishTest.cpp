// SPDX-License-Identifier: GPL-3.0-or-later
// A chop over an older set of the same names killed at each rename of its
// publication (strace stops it on entry to the Nth rename, as a crash or a
// power cut would), then run again: the folder holds exactly the older set
// or the new one, and the second run does what it would have done had the
// first never started.
#include "CliFixture.h"
#include "FindTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// The files of the set a user sees in `folder` (no hidden ones, not the
// source), by name: each one's
// size and a digest of its bytes, short enough to read in a failure.
std::map<std::string, std::string> visibleFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || name == "x")
            continue;
        const std::string bytes = readFile(entry.path().string());
        files[name] = std::to_string(bytes.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

// The hidden names in `folder` holding `part` (all with an empty one).
std::vector<std::string> hiddenNames(const fs::path& folder, const std::string& part = std::string())
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.find(part) != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// Runs kestrix killed on entry to its `step`th rename (renameat2), its
// standard input `input` when given: true when it was, false when it ended
// first.
bool killedAtRename(const std::string& strace, int step, const std::vector<std::string>& args,
                    const std::string& folder, const std::string& input = std::string())
{
    const Outcome outcome = runKestrixVia({strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                                           "inject=renameat2:signal=KILL:when=" + std::to_string(step)},
                                          args, folder, nullptr, input.empty() ? nullptr : input.c_str());
    EXPECT_FALSE(outcome.timedOut);
    return outcome.signal == SIGKILL;
}

struct SecondRun {
    const char* what;
    bool force; // the second run is given -f, as the first was
};

} // namespace

TEST_F(CliTest, AChopKilledAtAnyRenameOverAnOlderSetLeavesOneSetAndTheNextRunEndsIt)
{
    const std::string strace = findTool("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed";
    const std::string older(10, 'A');
    const std::string newer(10, 'B');
    // The older set: three pieces and a checksum file; the new one four
    // pieces, a checksum file and recovery data, so that a publication has
    // files to park, to swap and to add.
    const std::vector<std::string> olderChop{"chop", "x", "-s", "4", "-q"};
    const std::vector<std::string> newChop{"chop", "x", "-s", "3", "-r", "50", "-f", "-q"};

    // What an uninterrupted chop leaves, for comparison.
    fs::create_directory(dir / "whole");
    writeFile(path("whole/x"), older);
    ASSERT_EQ(runKestrix(olderChop, path("whole")).status, 0);
    const std::map<std::string, std::string> olderSet = visibleFiles(dir / "whole");
    writeFile(path("whole/x"), newer);
    ASSERT_EQ(runKestrix(newChop, path("whole")).status, 0);
    const std::map<std::string, std::string> newSet = visibleFiles(dir / "whole");
    ASSERT_NE(olderSet, newSet);

    for (const SecondRun& second : {SecondRun{"again with -f", true}, SecondRun{"again without -f", false}}) {
        bool killed = true;
        for (int step = 1; killed && step < 40; ++step) {
            SCOPED_TRACE(std::string(second.what) + ", killed at rename " + std::to_string(step));
            const fs::path folder = dir / ("run-" + std::to_string(second.force) + "-" + std::to_string(step));
            fs::create_directory(folder);
            writeFile((folder / "x").string(), older);
            ASSERT_EQ(runKestrix(olderChop, folder.string()).status, 0);
            writeFile((folder / "x").string(), newer);
            killed = killedAtRename(strace, step, newChop, folder.string());
            if (!killed)
                break;

            std::vector<std::string> again = newChop;
            if (!second.force)
                again.erase(std::find(again.begin(), again.end(), "-f"));
            const Outcome run = runKestrix(again, folder.string());
            if (second.force) {
                // Asked to replace the set, it does, whatever the kill left.
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(visibleFiles(folder), newSet);
            } else {
                // Not asked to replace it, it refuses, with the older set
                // back under its names.
                EXPECT_EQ(run.status, 1) << run.err;
                EXPECT_EQ(visibleFiles(folder), olderSet);
            }
            if (second.force) {
                EXPECT_EQ(hiddenNames(folder), std::vector<std::string>{}) << run.err;
            } else {
                // The killed run's pieces stay for --resume; nothing of the
                // publication it left midway does.
                EXPECT_EQ(hiddenNames(folder, ".kestrix-prev-"), std::vector<std::string>{});
                EXPECT_EQ(hiddenNames(folder, ".kestrix-move-"), std::vector<std::string>{});
            }
        }
        EXPECT_FALSE(killed) << "the chop still renamed after the last step tried";
    }
}

TEST_F(CliTest, AStreamChopKilledAtAnyRenameOverAnOlderSetIsEndedByTheNextWithForce)
{
    const std::string strace = findTool("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed";
    const std::vector<std::string> olderChop{"chop", "x", "-s", "4", "-q"};
    const std::vector<std::string> streamChop{"chop", "-", "-b", "x", "-s", "3", "--checksums", "-f", "-q"};
    writeFile(path("newer"), std::string(10, 'B'));

    fs::create_directory(dir / "whole");
    writeFile(path("whole/x"), std::string(10, 'A'));
    ASSERT_EQ(runKestrix(olderChop, path("whole")).status, 0);
    ASSERT_EQ(runKestrixVia({}, streamChop, path("whole"), nullptr, path("newer").c_str()).status, 0);
    const std::map<std::string, std::string> newSet = visibleFiles(dir / "whole");

    bool killed = true;
    for (int step = 1; killed && step < 20; ++step) {
        SCOPED_TRACE("killed at rename " + std::to_string(step));
        const fs::path folder = dir / ("run-" + std::to_string(step));
        fs::create_directory(folder);
        writeFile((folder / "x").string(), std::string(10, 'A'));
        ASSERT_EQ(runKestrix(olderChop, folder.string()).status, 0);
        killed = killedAtRename(strace, step, streamChop, folder.string(), path("newer"));
        if (!killed)
            break;
        const Outcome run = runKestrixVia({}, streamChop, folder.string(), nullptr, path("newer").c_str());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(visibleFiles(folder), newSet);
        EXPECT_EQ(hiddenNames(folder), std::vector<std::string>{}) << run.err;
    }
    EXPECT_FALSE(killed) << "the chop still renamed after the last step tried";
}
