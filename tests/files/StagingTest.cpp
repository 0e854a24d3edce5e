// SPDX-License-Identifier: GPL-3.0-or-later
// Staging names of a run's own, the lock of a set or output, and a publish
// that renames only what this run wrote and replaces only what was asked.
#include "Errors.h"
#include "RunLock.h"
#include "Staging.h"
#include "ChildProcess.h"
#include "PieceFolders.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestrix;
using namespace kestrix::testing;
using kestrix::testing::UnprivilegedAnswer;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names = folderEntryNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// A run's own names without its tag: "record p-001", "parked p-001".
std::string withoutTag(const std::string& path)
{
    const std::string name = fileNamePart(path);
    const std::optional<RunName> run = parseRunName(name);
    if (run && run->kind == RunName::Kind::Record)
        return "record " + run->entry.shown;
    if (run && run->kind == RunName::Kind::Parked)
        return "parked " + run->entry.shown;
    return name;
}

// A FileFaults that records every flush and rename, in order.
struct Trace : FileFaults {
    std::vector<std::string> steps;
    int renameError(const std::string& to) override
    {
        steps.push_back("rename " + withoutTag(to));
        return 0;
    }
    void flushed(const std::string& path) override { steps.push_back("flush " + withoutTag(path)); }
};

} // namespace

TEST(StagingNames, ReadBackTheRealNameTheyStandFor)
{
    struct Case {
        std::string name;
        std::string shown; // empty: no staging name
    } cases[] = {
        {".data-001.ch1.kestrix-part-k3x9a0bq2m1z", "data-001.ch1"},
        {".data-001.ch1.kestrix-part", "data-001.ch1"}, // an older run's
        {".data.ch1.kestrix-part-lock", "data.ch1"},
        {".a.b-c.kestrix-part-7", "a.b-c"},
        {".bashrc", ""},
        {".kestrix-part", ""},
        {"data.kestrix-part", ""},
        {".data.kestrix-part-", ""},
        {".data.kestrix-part-UPPER", ""},
        {".data.kestrix-part-a.b", ""},
        {".data-001.ch1-abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(realNameOfStaging(c.name), c.shown);
    }
    const std::string tagged = stagingNameOf("data-001.ch1", "abc123");
    EXPECT_EQ(tagged, ".data-001.ch1.kestrix-part-abc123");
    ASSERT_TRUE(parseStagingName(tagged));
    EXPECT_TRUE(parseStagingName(tagged)->standsFor("data-001.ch1"));
    EXPECT_FALSE(parseStagingName(tagged)->standsFor("data-002.ch1"));
}

TEST(StagingNames, ALongNameIsShortenedAndStillKnownForItsOwn)
{
    for (const std::size_t length : {228u, 229u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string real(length - 8, 'n');
        const std::string one = real + "-001.ch1";
        const std::string two = real + "-002.ch1";
        for (const std::string& name : {stagingNameOf(one, "abcdefghijkl"), stagingNameOf(one)}) {
            SCOPED_TRACE(name);
            EXPECT_LE(name.size(), 255u);
            const std::optional<StagingEntry> entry = parseStagingName(name);
            ASSERT_TRUE(entry);
            EXPECT_TRUE(entry->standsFor(one));
            EXPECT_FALSE(entry->standsFor(two));
        }
        EXPECT_NE(stagingNameOf(one, "a"), stagingNameOf(two, "a"));
    }
}

TEST(Staging, EachRunWritesUnderItsOwnNameAndPublishesOnlyItsOwnFile)
{
    TempFolder dir;
    Staging first(dir.str(), Flush::Deferred);
    Staging second(dir.str(), Flush::Deferred);
    first.open("out.bin").write("first", 5);
    second.open("out.bin").write("second", 6);
    EXPECT_NE(first.stagedPath(0), second.stagedPath(0));
    first.close();
    second.close();
    first.publish(true);
    EXPECT_EQ(readFile(dir / "out.bin"), "first");

    // The second run's staged file swapped for another since it was
    // written: the publish refuses rather than rename what is not its own.
    const std::string staged = second.stagedPath(0);
    fs::remove(staged);
    writeFile(staged, "planted");
    EXPECT_NE(refusalOf([&] { second.publish(true); }).find("moved or replaced"), std::string::npos);
    EXPECT_EQ(readFile(dir / "out.bin"), "first");
}

TEST(Staging, ANameThatAppearedUnaskedFailsThePublishAndNothingIsKept)
{
    TempFolder dir;
    writeFile(dir / "set-001", "old first");
    Staging staged(dir.str(), Flush::Deferred);
    for (const char* name : {"set-001", "set-002", "set-003", "set.list"})
        staged.open(name).write(name, 7);
    // Asked about: set-001 only. set-002 appears during the run.
    writeFile(dir / "set-002", "someone's");
    Publication how;
    how.mayReplace = {"set-001"};
    how.trailing = 1;
    const std::string message = refusalOf([&] { staged.publish(how); });
    EXPECT_NE(message.find("\"set-002\" appeared"), std::string::npos) << message;
    EXPECT_EQ(readFile(dir / "set-002"), "someone's");
    // set-003 had taken its name already: it went back, and the staged
    // files go with the Staging.
    EXPECT_FALSE(fs::exists(dir / "set-003"));
    EXPECT_FALSE(fs::exists(dir / "set.list"));
}

TEST(Staging, PublishOrderFlushesFirstAndTheListLast)
{
    TempFolder dir;
    for (const Flush flush : {Flush::ToDisk, Flush::Deferred}) {
        SCOPED_TRACE(flush == Flush::ToDisk ? "to disk" : "deferred");
        Trace trace;
        {
            Staging staged(dir.str(), flush, &trace);
            for (const char* name : {"p-001", "p-002", "p-003", "p.list"})
                staged.open(name).write("x", 1);
            Publication how;
            how.trailing = 1;
            how.mayReplace = staged.realNames();
            staged.publish(how);
        }
        const std::string folder = fileNamePart(dir.str());
        std::vector<std::string> expected = {"rename p-003", "rename p-002", "rename p-001", "rename p.list"};
        if (flush == Flush::ToDisk) {
            // Every file's data and the record of the steps before any
            // name, the folder's entries after, and after the removal of
            // the record.
            expected.insert(expected.begin(), {"flush p-001", "flush p-002", "flush p-003", "flush p.list",
                                               "flush record p-001", "flush " + folder});
            expected.push_back("flush " + folder);
            expected.push_back("flush " + folder);
        } else {
            // The set the first round published: its first file steps
            // aside before the others are renamed.
            expected.insert(expected.begin(), "rename parked p-001");
        }
        EXPECT_EQ(trace.steps, expected);
    }
}

TEST(Staging, TheStaleCleanupPassesByWhatALiveRunHolds)
{
    TempFolder dir;
    const std::string live = dir / stagingNameOf("out.bin", "live");
    const std::string dead = dir / stagingNameOf("out.bin", "dead");
    const std::string older = dir / stagingNameOf("out.bin");
    const std::string other = dir / stagingNameOf("other.bin", "dead");
    for (const std::string& path : {live, dead, older, other})
        writeFile(path, "part");
    const int holder = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    removeStaleStaging(dir.str(), [](const StagingEntry& entry) { return entry.standsFor("out.bin"); });
    EXPECT_TRUE(fs::exists(live));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(other));
    ::close(holder);
    // A link under a staging name is never followed nor taken for a file.
    fs::create_symlink(dir / "target", dir / stagingNameOf("out.bin", "link"));
    writeFile(dir / "target", "kept");
    removeStaleStaging(dir.str(), [](const StagingEntry&) { return true; });
    EXPECT_EQ(readFile(dir / "target"), "kept");
    EXPECT_TRUE(fs::is_symlink(dir / stagingNameOf("out.bin", "link")));
}

TEST(RunLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    TempFolder dir;
    {
        const RunLock first(dir.str(), "data.ch1", "the pieces of \"data\"", dir / "data-001.ch1");
        ASSERT_TRUE(first.held());
        const std::string message = refusalOf([&] { RunLock(dir.str(), "data.ch1", "the pieces of \"data\"", ""); });
        EXPECT_NE(message.find("Another run of Kestrix is writing the pieces of \"data\""), std::string::npos)
            << message;
        // Another set in the same folder is no concern of this lock.
        const RunLock other(dir.str(), "other.ch1", "the pieces of \"other\"", "");
        EXPECT_TRUE(other.held());
    }
    // Let go, the lock leaves nothing behind, and the set can be locked again.
    EXPECT_TRUE(namesIn(dir.str()).empty());
    const RunLock again(dir.str(), "data.ch1", "", "");
    EXPECT_TRUE(again.held());
}

TEST(RunLock, AKilledHoldersFileIsTakenOverAndALinkIsNeverFollowed)
{
    TempFolder dir;
    // What a killed holder leaves: the file, no holder.
    writeFile(dir / stagingNameOf("data.ch1", "lock"), "");
    {
        const RunLock lock(dir.str(), "data.ch1", "", "");
        EXPECT_TRUE(lock.held());
    }
    EXPECT_TRUE(namesIn(dir.str()).empty());

    writeFile(dir / "victim", "kept");
    fs::create_symlink(dir / "victim", dir / stagingNameOf("data.ch1", "lock"));
    EXPECT_NE(refusalOf([&] { RunLock(dir.str(), "data.ch1", "the pieces", ""); }).find("symbolic link"),
              std::string::npos);
    EXPECT_EQ(readFile(dir / "victim"), "kept");
}

// Taken for a folder that cannot hold a lock, any of these let a second run
// in unlocked beside a live one.
TEST(RunLock, AnythingButAPlainFileAtTheLocksNameIsRefused)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    const std::vector<Case> cases{
        {"folder", [](const std::string& path) { fs::create_directory(path); }},
        {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        {"socket",
         [](const std::string& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(path.size(), sizeof(address.sun_path));
             std::strcpy(address.sun_path, path.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
             ::close(fd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string lockPath = dir / stagingNameOf("data.ch1", "lock");
        c.plant(lockPath);
        bool held = false;
        const std::string message = refusalOf([&] {
            const RunLock lock(dir.str(), "data.ch1", "the pieces of \"data\"", "");
            held = lock.held();
        });
        EXPECT_FALSE(held) << "ran unlocked";
        EXPECT_NE(message.find("where Kestrix keeps the lock of the pieces of \"data\""), std::string::npos) << message;
        EXPECT_TRUE(fs::exists(fs::symlink_status(lockPath))) << "what stood there was removed";
    }
}

// Another user's lock file, which this user may not open, may be held by a
// live run: a run that went on unlocked would write the same names beside it.
TEST(RunLock, ALockFileThisUserMayNotOpenIsRefused)
{
    TempFolder dir;
    const std::string lockPath = dir / stagingNameOf("data.ch1", "lock");
    const UnprivilegedAnswer answer = asUnprivileged(dir, [&] {
        const int fd = ::open(lockPath.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0000);
        if (fd < 0)
            return std::string("cannot make the lock file");
        ::close(fd);
        if (::access(lockPath.c_str(), R_OK) == 0)
            return std::string("permission bits do not stop this user");
        return refusalOf([&] { RunLock(dir.str(), "data.ch1", "the pieces of \"data\"", ""); });
    });
    if (!answer.ran)
        GTEST_SKIP() << answer.text;
    if (answer.text == "permission bits do not stop this user")
        GTEST_SKIP() << answer.text;
    EXPECT_EQ(answer.text, "\"" + lockPath +
                               "\" is a file you may not open where Kestrix keeps the lock of the pieces of \"data\"."
                               "\r\rDelete it, and retry.");
    EXPECT_TRUE(fs::exists(lockPath)) << "another user's lock file is left to its owner";
}
