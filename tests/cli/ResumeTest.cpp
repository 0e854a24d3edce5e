// SPDX-License-Identifier: GPL-3.0-or-later
// A chop killed part way, as a logout or a crash ends it, and run again with
// --resume: it continues after the pieces on the disk and ends with the set
// an uninterrupted chop writes; without --resume it says what it found and
// starts over.
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// How many piece records the journal at `path` holds now (its first record
// describes the run).
std::size_t piecesRecorded(const std::string& path)
{
    std::error_code error;
    if (!fs::exists(path, error))
        return 0;
    const std::string text = readFile(path);
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n'));
    return lines == 0 ? 0 : lines - 1;
}

// Starts `kestrix ARGS...` in `folder` and kills it once its journal at
// `journal` records `pieces` pieces. False when it ended first.
bool killOnceRecorded(const std::vector<std::string>& args, const std::string& folder, const std::string& journal,
                      std::size_t pieces)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> argv{KESTRIX_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = detail::environmentWithoutDisplay();
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, KESTRIX_BINARY, &actions, nullptr, detail::pointers(argv).data(),
                                     detail::pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    int status = 0;
    for (;;) {
        if (piecesRecorded(journal) >= pieces) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return WIFSIGNALED(status);
        }
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return false;
    }
}

std::map<std::string, std::string> filesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

struct ResumeCase {
    const char* kind;
    bool checksums;
    std::size_t killedAfter; // pieces recorded
};

} // namespace

TEST_F(CliTest, AKilledChopContinuedWithResumeEqualsAnUninterruptedOne)
{
    const std::vector<ResumeCase> cases = {
        {"simple", false, 3}, {"simple", true, 40}, {"imbedded", false, 100}, {"imbedded", true, 7},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << (c.checksums ? ", checksums" : "") << ", killed after "
                                          << c.killedAfter);
        for (const char* folder : {"in", "fresh"}) {
            fs::remove_all(path(folder));
            fs::create_directory(path(folder));
        }
        const std::string extension = c.kind == std::string("simple") ? "ch1" : "ch2";
        const std::string journal = path("in/.data." + extension + ".kestrix-part-journal");
        std::vector<std::string> args = {"chop", "-s", "4096", "-k", c.kind, "-q"};
        if (c.checksums)
            args.push_back("--checksums");
        // Grown until the run is slow enough to be killed part way: a
        // bounded number of tries, never a guessed sleep.
        bool killed = false;
        for (std::size_t size = 1 << 20; !killed && size <= (64u << 20); size *= 4) {
            writeFile(path("data.bin"), patternBytes(size, 5));
            fs::remove_all(path("in"));
            fs::create_directory(path("in"));
            std::vector<std::string> killedArgs = args;
            killedArgs.insert(killedArgs.end(), {"-d", "in", "data.bin"});
            killed = killOnceRecorded(killedArgs, dir.str(), journal, c.killedAfter);
        }
        ASSERT_TRUE(killed) << "every chop ended before it could be killed";
        // Nothing under a real name yet.
        for (const auto& [name, bytes] : filesIn(path("in")))
            EXPECT_TRUE(name.starts_with(".")) << name;

        std::vector<std::string> resumed = args;
        resumed.insert(resumed.end(), {"-d", "in", "--resume", "data.bin"});
        const Outcome outcome = kestrix(resumed);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("stopped after"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("continuing it"), std::string::npos) << outcome.err;

        std::vector<std::string> plain = args;
        plain.insert(plain.end(), {"-d", "fresh", "data.bin"});
        ASSERT_EQ(kestrix(plain).status, 0);
        EXPECT_TRUE(filesIn(path("in")) == filesIn(path("fresh")));
        EXPECT_EQ(filesIn(path("in")).size(), filesIn(path("fresh")).size());
    }
}

TEST_F(CliTest, AKilledChopRunAgainWithoutResumeSaysSoAndStartsOver)
{
    fs::create_directory(path("in"));
    const std::string journal = path("in/.data.ch1.kestrix-part-journal");
    bool killed = false;
    for (std::size_t size = 1 << 20; !killed && size <= (64u << 20); size *= 4) {
        writeFile(path("data.bin"), patternBytes(size, 3));
        killed = killOnceRecorded({"chop", "-s", "4096", "-d", "in", "data.bin"}, dir.str(), journal, 5);
    }
    ASSERT_TRUE(killed);
    const Outcome outcome = kestrix({"chop", "-s", "4096", "-d", "in", "-q", "data.bin"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("starting over (give --resume to continue it)"), std::string::npos) << outcome.err;
    // Nothing hidden is left: the killed run's staged pieces, its journal.
    for (const std::string& name : entries("in"))
        EXPECT_FALSE(name.starts_with(".")) << name;
    // --resume with nothing to continue chops afresh, and says so.
    const Outcome again = kestrix({"chop", "-s", "4096", "-d", "in", "-q", "-f", "--resume", "data.bin"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("found no interrupted chop"), std::string::npos) << again.err;
}
