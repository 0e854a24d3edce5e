// SPDX-License-Identifier: GPL-3.0-or-later
// kestrix chop --join-kit: the kit beside the pieces joins them where no
// kestrix is, and names its scripts cannot hold stop the chop up front.
#include "CliFixture.h"
#include "RunScript.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace kestrix::testing {
namespace {

struct JoinKitCli : CliTest {};

TEST_F(JoinKitCli, TheKitJoinsThePiecesWithoutKestrix)
{
    const std::string bytes = patternBytes(5000, 9);
    writeFile(path("data.bin"), bytes);
    fs::create_directory(path("pieces"));
    const Outcome chopped =
        kestrix({"chop", "data.bin", "-s", "1500", "-k", "imbedded", "-d", "pieces", "--join-kit", "--checksums"});
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    EXPECT_NE(chopped.out.find("Join kit in \"data.join.sh\", \"data.join.cmd\" and \"data.README.txt\"."),
              std::string::npos)
        << chopped.out;
    EXPECT_EQ(entries("pieces"),
              (std::vector<std::string>{"data-001.ch2", "data-002.ch2", "data-003.ch2", "data-004.ch2",
                                        "data.README.txt", "data.ch2.sha256", "data.join.cmd", "data.join.sh"}));

    // The recipient's PATH: the shell's tools, no kestrix.
    linkTools(path("bin"), {"cat", "tail", "wc", "ln", "mv", "rm", "sync", "sha256sum"});
    const ScriptRun run =
        runWithPath({"/usr/bin/dash", "./data.join.sh"}, path("pieces"), path("bin"), path("log.txt"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readFile(path("pieces/data.bin")), bytes);

    // A second chop over the kit asks first: -f replaces it.
    const Outcome again = kestrix({"chop", "data.bin", "-s", "1500", "-d", "pieces", "--join-kit"});
    EXPECT_TRUE(failsWith(again, 1, "data.join.sh")) << again.err;
}

TEST_F(JoinKitCli, NamesTheScriptsCannotHoldAreRefusedBeforeWriting)
{
    writeFile(path("100%.bin"), "abcdef");
    const Outcome chopped = kestrix({"chop", "100%.bin", "-s", "2", "--join-kit"});
    EXPECT_TRUE(failsWith(chopped, 1, "cmd reads as its own syntax")) << chopped.err;
    EXPECT_EQ(entries(), std::vector<std::string>{"100%.bin"});
}

} // namespace
} // namespace kestrix::testing
