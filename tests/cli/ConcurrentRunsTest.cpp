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
            return std::vector<std::string>{"chop", source, "-d", "out", "-b", "s", "-s", "20K", "--checksums",
                                            "-f", "-q"};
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
