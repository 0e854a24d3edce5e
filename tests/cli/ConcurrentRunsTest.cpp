// SPDX-License-Identifier: GPL-3.0-or-later
// Two runs of kestrix on one set or one output at once, as two windows, a
// window and a shell, or a double click twice start them: each run either
// writes its own result whole or is refused for the other, and whatever
// ends under the real names is exactly the result of a run that said it
// succeeded.
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBusy = "Another run of Kestrix is writing";

// Runs both argument lists at once, the second started as soon as the
// first is on its way.
std::pair<Outcome, Outcome> runTogether(const std::vector<std::string>& first, const std::vector<std::string>& second,
                                        const std::string& folder)
{
    Outcome a;
    Outcome b;
    std::thread one([&] { a = runKestrix(first, folder); });
    std::thread two([&] { b = runKestrix(second, folder); });
    one.join();
    two.join();
    return {a, b};
}

// A refused run says why and leaves the other alone.
void expectSucceededOrBusy(const Outcome& outcome, bool& busy)
{
    EXPECT_FALSE(outcome.timedOut);
    if (outcome.status == 0)
        return;
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find(kBusy), std::string::npos) << outcome.err;
    busy = true;
}

// Names the runs left that are no result: staging files, locks.
std::vector<std::string> hiddenLeft(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST_F(CliTest, TwoChopsIntoOneSetNeverMixOrClaimTheOthersSet)
{
    writeFile(path("a.bin"), patternBytes(1'500'000, 7));
    writeFile(path("b.bin"), patternBytes(1'000'000, 9));
    fs::create_directory(path("out"));
    bool overlapped = false;
    // Bounded: each round starts both at once; one round that overlaps
    // shows the refusal, and every round must end sound.
    for (int round = 0; round < 20 && !overlapped; ++round) {
        SCOPED_TRACE(round);
        const auto chop = [](const char* source) {
            return std::vector<std::string>{"chop", source, "-d",          "out", "-b", "s",
                                            "-s",   "20K",  "--checksums", "-f",  "-q"};
        };
        const auto [a, b] = runTogether(chop("a.bin"), chop("b.bin"), dir.str());
        expectSucceededOrBusy(a, overlapped);
        expectSucceededOrBusy(b, overlapped);
        ASSERT_TRUE(a.status == 0 || b.status == 0) << a.err << b.err;
        EXPECT_EQ(hiddenLeft(path("out")), std::vector<std::string>{});

        // The set there joins, checked against its own list, into the
        // source of a run that succeeded; with one refused, into the other's.
        fs::remove(path("joined.bin"));
        const Outcome joined = kestrix({"join", "out/s-001.ch1", "-o", "joined.bin", "-q"});
        ASSERT_EQ(joined.status, 0) << joined.err;
        const std::string bytes = readFile(path("joined.bin"));
        if (a.status != 0)
            EXPECT_EQ(bytes, readFile(path("b.bin")));
        else if (b.status != 0)
            EXPECT_EQ(bytes, readFile(path("a.bin")));
        else
            EXPECT_TRUE(bytes == readFile(path("a.bin")) || bytes == readFile(path("b.bin")));
    }
    EXPECT_TRUE(overlapped) << "no two runs overlapped in 20 rounds";
}

TEST_F(CliTest, TwoJoinsToOneOutputNeverReportTheOthersBytes)
{
    fs::create_directories(path("a"));
    fs::create_directories(path("b"));
    writeFile(path("a/data.bin"), patternBytes(1'500'000, 3));
    writeFile(path("b/data.bin"), patternBytes(1'200'000, 5));
    ASSERT_EQ(kestrix({"chop", "a/data.bin", "-s", "20K", "-q"}).status, 0);
    ASSERT_EQ(kestrix({"chop", "b/data.bin", "-s", "20K", "-q"}).status, 0);
    bool overlapped = false;
    for (int round = 0; round < 20 && !overlapped; ++round) {
        SCOPED_TRACE(round);
        const auto join = [](const char* piece) {
            return std::vector<std::string>{"join", piece, "-o", "joined.bin", "-f", "-q"};
        };
        const auto [a, b] = runTogether(join("a/data-001.ch1"), join("b/data-001.ch1"), dir.str());
        expectSucceededOrBusy(a, overlapped);
        expectSucceededOrBusy(b, overlapped);
        ASSERT_TRUE(a.status == 0 || b.status == 0) << a.err << b.err;
        const std::string bytes = readFile(path("joined.bin"));
        if (a.status != 0)
            EXPECT_EQ(bytes, readFile(path("b/data.bin")));
        else if (b.status != 0)
            EXPECT_EQ(bytes, readFile(path("a/data.bin")));
        else
            EXPECT_TRUE(bytes == readFile(path("a/data.bin")) || bytes == readFile(path("b/data.bin")));
        EXPECT_EQ(hiddenLeft(dir.path()), std::vector<std::string>{});
    }
    EXPECT_TRUE(overlapped) << "no two runs overlapped in 20 rounds";
}

namespace {

// `kestrix ARGS...` started in `folder` with its standard input the read
// end of a pipe the test writes, its outputs to files there: a stream chop
// that stays in the middle of its run until the test closes the pipe.
struct StreamRun {
    pid_t pid = -1;
    int input = -1;

    StreamRun(const std::vector<std::string>& args, const std::string& folder)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "stream.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "stream.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> argv{KESTRIX_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = detail::environmentWithoutDisplay();
        const int failed = ::posix_spawn(&pid, KESTRIX_BINARY, &actions, nullptr, detail::pointers(argv).data(),
                                         detail::pointers(env).data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input = fds[1];
        if (failed != 0)
            throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(failed));
    }
    ~StreamRun()
    {
        if (input >= 0)
            ::close(input);
        if (pid > 0)
            ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
    void write(const std::string& bytes) const
    {
        ASSERT_EQ(::write(input, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Closes the input and waits for the end; the exit status.
    int finish()
    {
        ::close(input);
        input = -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

std::size_t stagedCount(const fs::path& folder)
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".kestrix-part-") != std::string::npos &&
            !entry.path().filename().string().ends_with("lock"))
            ++count;
    return count;
}

} // namespace

// A chop of standard input keeps its written pieces staged until its input
// ends; a second chop of the same set (from a file or another stream) must
// neither clean them up as a killed run's nor publish over them.
TEST_F(CliTest, ASecondChopWaitsForAStreamChopOfTheSameSet)
{
    struct Case {
        const char* what;
        std::vector<std::string> second;
    };
    writeFile(path("other.bin"), patternBytes(70, 4));
    const std::vector<Case> cases{
        {"file chop", {"chop", "other.bin", "-b", "s", "-s", "10", "-f", "-q"}},
        {"stream chop", {"chop", "-", "-b", "s", "-s", "10", "-f", "-q"}},
    };
    const std::string streamed = patternBytes(50, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("s-") ||
                entry.path().filename().string().starts_with("s."))
                fs::remove(entry.path());
        StreamRun first({"chop", "-", "-b", "s", "-s", "10", "--checksums", "-q"}, dir.str());
        first.write(streamed);
        // Bounded: the five full pieces are staged as soon as it has read
        // the bytes; it then waits for more input.
        for (int turn = 0; turn < 3000 && stagedCount(dir.path()) < 5; ++turn)
            ::usleep(10'000);
        ASSERT_GE(stagedCount(dir.path()), 5u);

        const Outcome second = kestrix(c.second);
        EXPECT_EQ(second.status, 1) << second.err;
        EXPECT_NE(second.err.find(kBusy), std::string::npos) << second.err;

        EXPECT_EQ(first.finish(), 0) << readFile(path("stream.err"));
        fs::remove(path("joined.bin"));
        const Outcome joined = kestrix({"join", "s-001.ch1", "-o", "joined.bin", "-q"});
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(readFile(path("joined.bin")), streamed);
    }
}

// A base so long that the staging names are shortened to a digest: they no
// longer show the counter, and a killed stream chop may have staged pieces
// that no earlier set of the name reaches. The next run cleans them all.
TEST_F(CliTest, AKilledStreamChopsShortenedStagingIsCleanedByTheNextRun)
{
    const std::string base(240, 'b');
    {
        StreamRun killed({"chop", "-", "-b", base, "-s", "10", "-q"}, dir.str());
        killed.write(patternBytes(40, 2));
        for (int turn = 0; turn < 3000 && stagedCount(dir.path()) < 4; ++turn)
            ::usleep(10'000);
        ASSERT_GE(stagedCount(dir.path()), 4u);
        ::kill(killed.pid, SIGKILL);
    }
    ASSERT_GE(hiddenLeft(dir.path()).size(), 4u);

    StreamRun again({"chop", "-", "-b", base, "-s", "10", "-f", "-q"}, dir.str());
    again.write(patternBytes(5, 3));
    EXPECT_EQ(again.finish(), 0) << readFile(path("stream.err"));
    EXPECT_EQ(hiddenLeft(dir.path()), std::vector<std::string>{});
}
