// SPDX-License-Identifier: GPL-3.0-or-later
// A chop killed part way, as a logout or a crash ends it, and run again with
// --resume: it continues after the pieces on the disk and ends with the set
// an uninterrupted chop writes; without --resume it says what it found and
// starts over.
#include "CliFixture.h"
#include "RunTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
    // Read whole, or not at all: the run removes it as it ends.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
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
        {"simple", false, 3},
        {"simple", true, 40},
        {"imbedded", false, 100},
        {"imbedded", true, 7},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.kind << (c.checksums ? ", checksums" : "") << ", killed after " << c.killedAfter);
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

        // Without -q, which keeps the note off standard error.
        std::vector<std::string> resumed = args;
        std::erase(resumed, "-q");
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
    const Outcome outcome = kestrix({"chop", "-s", "4096", "-d", "in", "data.bin"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("starting over (give --resume to continue it)"), std::string::npos) << outcome.err;
    // Nothing hidden is left: the killed run's staged pieces, its journal.
    for (const std::string& name : entries("in"))
        EXPECT_FALSE(name.starts_with(".")) << name;
    // --resume with nothing to continue chops afresh, and says so.
    const Outcome again = kestrix({"chop", "-s", "4096", "-d", "in", "-f", "--resume", "data.bin"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("found no interrupted chop"), std::string::npos) << again.err;
    // -q keeps both notes off standard error, as it keeps the others.
    for (const bool resume : {false, true}) {
        ASSERT_TRUE(killOnceRecorded({"chop", "-s", "4096", "-d", "in", "-f", "data.bin"}, dir.str(), journal, 5));
        std::vector<std::string> args = {"chop", "-s", "4096", "-d", "in", "-q", "-f", "data.bin"};
        if (resume)
            args.insert(args.begin() + 1, "--resume");
        const Outcome quiet = kestrix(args);
        ASSERT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "") << resume;
    }
    const Outcome quietNothing = kestrix({"chop", "-s", "4096", "-d", "in", "-q", "-f", "--resume", "data.bin"});
    EXPECT_EQ(quietNothing.err, "");
}

namespace {

// A set to join: ours (made by the chop, with or without its checksum
// file) or the real split's (with or without an md5sum list).
struct JoinResumeCase {
    const char* what;
    std::vector<std::string> make; // the command in the test's folder; "kestrix" for ours
    const char* firstPiece;
    bool md5sum;
    std::size_t killedAfter; // pieces recorded
};

} // namespace

TEST_F(CliTest, AKilledJoinContinuedWithResumeGivesTheSourceBack)
{
    const std::vector<JoinResumeCase> cases = {
        {"simple, checksums", {"kestrix", "chop", "-s", "4096", "-d", "in", "data.bin"}, "in/data-001.ch1", false, 20},
        {"simple",
         {"kestrix", "chop", "-s", "4096", "--no-checksums", "-d", "in", "data.bin"},
         "in/data-001.ch1",
         false,
         40},
        {"imbedded, checksums",
         {"kestrix", "chop", "-s", "4096", "-k", "imbedded", "-d", "in", "data.bin"},
         "in/data-001.ch2",
         false,
         100},
        {"split, md5sum", {"split", "-b", "4096", "-a", "5", "data.bin", "in/x"}, "in/xaaaaa", true, 20},
        {"split", {"split", "-b", "4096", "-a", "5", "data.bin", "in/x"}, "in/xaaaaa", false, 20},
    };
    const std::string journal = path("out/.data.bin.kestrix-part-joinjournal");
    for (const JoinResumeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << ", killed after " << c.killedAfter);
        const std::vector<std::string> join = {"join", "-q", "--unchecked", "-o", "out/data.bin", c.firstPiece};
        // Grown until the join is slow enough to be killed part way: a
        // bounded number of tries, never a guessed sleep.
        bool killed = false;
        for (std::size_t size = 1 << 20; !killed && size <= (64u << 20); size *= 4) {
            writeFile(path("data.bin"), patternBytes(size, 9));
            for (const char* folder : {"in", "out"}) {
                fs::remove_all(path(folder));
                fs::create_directory(path(folder));
            }
            if (c.make.front() == "kestrix") {
                ASSERT_EQ(kestrix({c.make.begin() + 1, c.make.end()}).status, 0);
            } else {
                ASSERT_EQ(runTool(c.make, dir.str()), 0);
                if (c.md5sum) {
                    std::vector<std::string> md5 = {"md5sum"};
                    for (const std::string& name : entries("in"))
                        md5.push_back(name);
                    ASSERT_EQ(runTool(md5, path("in"), path("in/data.bin.md5")), 0);
                }
            }
            killed = killOnceRecorded(join, dir.str(), journal, c.killedAfter);
        }
        ASSERT_TRUE(killed) << "every join ended before it could be killed";
        EXPECT_FALSE(fs::exists(path("out/data.bin")));

        std::vector<std::string> resumed = join;
        std::erase(resumed, "-q");
        resumed.insert(resumed.begin() + 1, "--resume");
        const Outcome outcome = kestrix(resumed);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("an earlier join of this set into this file stopped after"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("continuing it"), std::string::npos) << outcome.err;
        EXPECT_TRUE(readFile(path("out/data.bin")) == readFile(path("data.bin")));
        EXPECT_EQ(entries("out"), std::vector<std::string>{"data.bin"});
    }
}

TEST_F(CliTest, AKilledJoinRunAgainWithoutResumeSaysSoAndStartsOver)
{
    fs::create_directory(path("in"));
    fs::create_directory(path("out"));
    const std::string journal = path("out/.data.bin.kestrix-part-joinjournal");
    const std::vector<std::string> join = {"join", "-o", "out/data.bin", "in/data-001.ch1"};
    bool killed = false;
    for (std::size_t size = 1 << 20; !killed && size <= (64u << 20); size *= 4) {
        writeFile(path("data.bin"), patternBytes(size, 4));
        // A join that ended leaves its file, which the next try would not
        // replace unasked.
        for (const char* folder : {"in", "out"}) {
            fs::remove_all(path(folder));
            fs::create_directory(path(folder));
        }
        ASSERT_EQ(kestrix({"chop", "-s", "4096", "-d", "in", "data.bin"}).status, 0);
        killed = killOnceRecorded(join, dir.str(), journal, 20);
    }
    ASSERT_TRUE(killed);
    const Outcome outcome = kestrix(join);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("starting over (give --resume to continue it)"), std::string::npos) << outcome.err;
    EXPECT_TRUE(readFile(path("out/data.bin")) == readFile(path("data.bin")));
    EXPECT_EQ(entries("out"), std::vector<std::string>{"data.bin"});
    // --resume with nothing to continue joins afresh, and says so; -q
    // keeps that off standard error.
    const Outcome again = kestrix({"join", "-f", "--resume", "-o", "out/data.bin", "in/data-001.ch1"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("found no interrupted join of this set into"), std::string::npos) << again.err;
    const Outcome quiet = kestrix({"join", "-q", "-f", "--resume", "-o", "out/data.bin", "in/data-001.ch1"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

namespace {

// Flips a byte of the hidden staged file of `folder` whose name starts with
// `prefix` (not a journal, not a lock), keeping its size and times.
bool spoilStaged(const fs::path& folder, const std::string& prefix, std::int64_t at)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || name.ends_with("journal") || name.ends_with("lock"))
            continue;
        std::string bytes = readFile(entry.path().string());
        if (std::int64_t(bytes.size()) <= at)
            return false;
        bytes[std::size_t(at)] = char(~bytes[std::size_t(at)]);
        const auto time = fs::last_write_time(entry.path());
        writeFile(entry.path().string(), bytes);
        fs::last_write_time(entry.path(), time);
        return true;
    }
    return false;
}

struct SpoiledCase {
    const char* what;
    std::vector<std::string> run; // killed, then run again with --resume
    const char* journal; // under the test's folder
    const char* staged; // the staged file spoiled: its name's start
    std::size_t killedAfter;
};

} // namespace

// A staged file changed between the kill and the resume (a disk's fault,
// another program) is never taken over as the source's bytes, whether or not
// the run keeps digests to tell.
TEST_F(CliTest, AStagedFileChangedSinceTheKillIsWrittenAgainOnResume)
{
    const std::vector<SpoiledCase> cases = {
        {"chop",
         {"chop", "-q", "-s", "4096", "-d", "in", "data.bin"},
         "in/.data.ch1.kestrix-part-journal",
         ".data-002.ch1.kestrix-part-",
         5},
        {"chop, no checksums",
         {"chop", "-q", "-s", "4096", "--no-checksums", "-d", "in", "data.bin"},
         "in/.data.ch1.kestrix-part-journal",
         ".data-002.ch1.kestrix-part-",
         5},
        {"imbedded chop, no checksums",
         {"chop", "-q", "-s", "4096", "-k", "imbedded", "--no-checksums", "-d", "in", "data.bin"},
         "in/.data.ch2.kestrix-part-journal",
         ".data-001.ch2.kestrix-part-",
         5},
        {"join",
         {"join", "-q", "-o", "out/data.bin", "set/data-001.ch1"},
         "out/.data.bin.kestrix-part-joinjournal",
         ".data.bin.kestrix-part-",
         20},
        {"join, unchecked",
         {"join", "-q", "--unchecked", "-o", "out/data.bin", "bare/data-001.ch1"},
         "out/.data.bin.kestrix-part-joinjournal",
         ".data.bin.kestrix-part-",
         20},
    };
    for (const SpoiledCase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool chop = c.run.front() == "chop";
        const std::string folder = chop ? "in" : "out";
        bool killed = false;
        for (std::size_t size = 1 << 20; !killed && size <= (64u << 20); size *= 4) {
            writeFile(path("data.bin"), patternBytes(size, 6));
            for (const char* sub : {"in", "out", "set", "bare"}) {
                fs::remove_all(path(sub));
                fs::create_directory(path(sub));
            }
            if (!chop) {
                ASSERT_EQ(kestrix({"chop", "-q", "-s", "4096", "-d", "set", "data.bin"}).status, 0);
                ASSERT_EQ(kestrix({"chop", "-q", "-s", "4096", "--no-checksums", "-d", "bare", "data.bin"}).status, 0);
            }
            killed = killOnceRecorded(c.run, dir.str(), path(c.journal), c.killedAfter);
        }
        ASSERT_TRUE(killed) << "every run ended before it could be killed";
        ASSERT_TRUE(spoilStaged(path(folder), c.staged, 100));

        std::vector<std::string> resumed = c.run;
        resumed.insert(resumed.begin() + 1, "--resume");
        const Outcome outcome = kestrix(resumed);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        if (chop) {
            std::vector<std::string> fresh = c.run;
            *std::find(fresh.begin(), fresh.end(), "in") = "out";
            ASSERT_EQ(kestrix(fresh).status, 0);
            EXPECT_TRUE(filesIn(path("in")) == filesIn(path("out")));
        } else {
            EXPECT_TRUE(readFile(path("out/data.bin")) == readFile(path("data.bin")));
        }
    }
}
