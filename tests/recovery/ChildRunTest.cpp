// Running a program with an argument list: its lines, its exit, its stop.
#include "ChildRun.h"
#include "Errors.h"
#include "Par2Program.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

using namespace kestrix;
using namespace kestrix::testing;

TEST(ChildRun, HandsOverLinesEndedByNewlineOrCarriageReturn)
{
    std::vector<std::string> lines;
    // The argument holds real carriage-return and newline characters, with no format directive, so
    // printf writes it unchanged; the unterminated tail "three" must still reach the handler when
    // output ends.
    ChildRun run{"/usr/bin/printf", {"one\rtwo\nthree"}, [&](std::string_view line) { lines.emplace_back(line); }, {}};
    const ChildExit exit = runChild(run);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ChildRun, ArgumentsReachTheProgramAsTheyAreWithoutAShell)
{
    std::vector<std::string> lines;
    // "%s|" is reused for each later argument; a shell would expand "$(touch x)" and "*", so
    // getting them back literally shows none ran.
    ChildRun run{"/usr/bin/printf", {"%s|", "$(touch x); *", "--", "-n"},
                 [&](std::string_view line) { lines.emplace_back(line); }, {}};
    EXPECT_EQ(runChild(run).status, 0);
    ASSERT_EQ(lines.size(), 1u);
    // printf prints no newline here, so the whole output arrives as one unterminated line.
    EXPECT_EQ(lines[0], "$(touch x); *|--|-n|");
}

TEST(ChildRun, ReportsExitStatusAndSignal)
{
    EXPECT_EQ(runChild(ChildRun{"/bin/false", {}, {}, {}}).status, 1);
    // The shell kills itself with SIGKILL, so there is no normal exit: status is -1 and signal
    // holds 9.
    const ChildExit killed = runChild(ChildRun{"/bin/sh", {"-c", "kill -9 $$"}, {}, {}});
    EXPECT_EQ(killed.status, -1);
    EXPECT_EQ(killed.signal, 9);
}

TEST(ChildRun, CancelStopsTheChildPromptly)
{
    const auto start = std::chrono::steady_clock::now();
    int asked = 0;
    // The cancel check first returns true on its third call; the 5-second bound, against a
    // 30-second sleep, shows the child was stopped rather than awaited.
    ChildRun run{"/bin/sleep", {"30"}, {}, [&] { return ++asked > 2; }};
    EXPECT_THROW(runChild(run), Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ChildRun, ChildThatIgnoresTermIsKilled)
{
    const auto start = std::chrono::steady_clock::now();
    bool ready = false;
    ChildRun run{"/bin/sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"},
                 [&](std::string_view line) { ready = ready || line == "ready"; }, [&] { return ready; }};
    EXPECT_THROW(runChild(run), Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ChildRun, ProgramThatCannotStartIsAFileErrorNamingIt)
{
    TempFolder dir;
    try {
        runChild(ChildRun{dir / "no-such-program", {}, {}, {}});
        FAIL() << "started";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), dir / "no-such-program");
        EXPECT_STREQ(error.what(), "File not found");
    }
}

TEST(FindProgram, TakesTheFirstExecutableOnAbsoluteEntriesOnly)
{
    TempFolder dir;
    for (const char* folder : {"a", "b", "c"})
        std::filesystem::create_directory(dir / folder);
    writeFile(dir / "a/par2", "not executable");
    writeFile(dir / "b/par2", "#!/bin/sh\n");
    ::chmod((dir / "b/par2").c_str(), 0755);
    writeFile(dir / "c/par2", "#!/bin/sh\n");
    ::chmod((dir / "c/par2").c_str(), 0755);
    std::filesystem::create_directories(dir / "folder/par2");

    // a/par2 is not executable, so the first match is b/par2 even though c/par2 also qualifies.
    EXPECT_EQ(findProgram("par2", dir / "a" + ":" + dir / "b" + ":" + dir / "c"), dir / "b/par2");
    // folder/par2 is a directory, so it is skipped, and the trailing slash on the c entry still
    // yields c/par2.
    EXPECT_EQ(findProgram("par2", dir / "folder" + ":" + dir / "c/"), dir / "c/par2");
    // Relative and empty entries would let the current folder choose.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(findProgram("par2", "b::c"), "");
    EXPECT_EQ(findProgram("par2", ""), "");
    EXPECT_EQ(findProgram("b/par2", "/"), "");
    // Restores the working folder before dir is removed at scope end.
    std::filesystem::current_path("/");
}

TEST(ChildRun, AnExceptionFromTheLineHandlerStopsTheChild)
{
    const auto start = std::chrono::steady_clock::now();
    // exec makes the sleep the child itself, so the 5-second bound shows that child was stopped
    // after the handler threw on "one".
    ChildRun run{"/bin/sh", {"-c", "echo one; exec sleep 30"},
                 [](std::string_view) { throw std::runtime_error("handler failed"); }, {}};
    EXPECT_THROW(runChild(run), std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
