// SPDX-License-Identifier: GPL-3.0-or-later
// A join whose output names a stream (/dev/stdout, a link into /proc) writes
// through it: the link and whatever it leads to are never staged beside,
// renamed over or replaced. Run in a private mount namespace whose /dev is
// the test's own folder, so the machine's /dev is never touched.
#include "CliFixture.h"
#include "RunTool.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Whether this machine lets the test make a mount namespace of its own.
bool privateMountsAllowed()
{
    return runTool({"unshare", "-m", "true"}) == 0;
}

} // namespace

TEST_F(CliTest, DevStdoutIsWrittenThroughWhateverStandardOutputIs)
{
    if (!privateMountsAllowed())
        GTEST_SKIP() << "no private mount namespace here (unshare -m)";
    const std::string bytes = patternBytes(50'000, 8);
    writeFile(path("data.bin"), bytes);
    ASSERT_EQ(kestrix({"chop", "data.bin", "-s", "20K", "--checksums", "-q"}).status, 0);
    fs::create_directory(path("dev"));
    fs::create_symlink("/proc/self/fd/1", path("dev/stdout"));

    struct Case {
        const char* what;
        const char* redirect; // how the shell gives the join its standard output
    } cases[] = {
        {"a file", "\"$2\" join \"$3\" -o /dev/stdout -f -q > \"$4\""},
        {"a file appended to", "\"$2\" join \"$3\" -o /dev/stdout -f -q >> \"$4\""},
        {"a pipe", "\"$2\" join \"$3\" -o /dev/stdout -f -q | cat > \"$4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("received"), std::string(c.what) == std::string("a file appended to") ? "before:" : "");
        const std::string before = readFile(path("received"));
        // The arguments go to sh as its positional parameters, never into
        // the command text.
        const int status =
            runTool({"unshare", "-m", "sh", "-c", std::string("mount --bind \"$1\" /dev && ") + c.redirect, "sh",
                     path("dev"), KESTRIX_BINARY, path("data-001.ch1"), path("received")});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(path("received")), before + bytes);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("dev/stdout"))));
        EXPECT_EQ(fs::read_symlink(path("dev/stdout")), "/proc/self/fd/1");
        std::vector<std::string> inDev;
        for (const auto& entry : fs::directory_iterator(path("dev")))
            inDev.push_back(entry.path().filename().string());
        EXPECT_EQ(inDev, std::vector<std::string>{"stdout"});
    }
}

// Standard output opened by the shell onto a file of the set itself
// (`kestrix join data-001.ch1 -o - >> data-003.ch1`): writing there would
// damage the set as it is read, so the join refuses before any byte.
TEST_F(CliTest, AJoinToStandardOutputNeverWritesIntoAFileOfItsSet)
{
    const std::string bytes = patternBytes(30, 6);
    writeFile(path("data.bin"), bytes);
    ASSERT_EQ(kestrix({"chop", "data.bin", "-s", "10", "--checksums", "-q"}).status, 0);
    for (const char* target : {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.ch1.sha256"}) {
        SCOPED_TRACE(target);
        const std::string before = readFile(path(target));
        for (const char* output : {"-", "/dev/stdout"}) {
            SCOPED_TRACE(output);
            const Outcome joined =
                runKestrix({"join", "data-001.ch1", "-o", output, "-q"}, dir.str(), path(target).c_str());
            EXPECT_FALSE(joined.timedOut);
            EXPECT_EQ(joined.status, 1) << joined.err;
            EXPECT_EQ(readFile(path(target)), before);
        }
    }
}
