// SPDX-License-Identifier: GPL-3.0-or-later
// A publication over an earlier set: whatever step fails or is killed,
// the real names end holding the earlier set or the new one, byte for
// byte, and the next run's clean-up leaves nothing else behind.
#include "Errors.h"
#include "PublishRecord.h"
#include "Staging.h"
#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Every entry of the folder, hidden ones too, with its bytes.
Files contentsOf(const std::string& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

struct Case {
    const char* name;
    Files before;
    // The new files in the order staged, the trailing ones last.
    std::vector<std::pair<std::string, std::string>> staged;
    std::size_t trailing = 0;
    std::vector<std::string> removeFirst;
    std::vector<std::string> removeWhileNoFirst;
};

// What the folder holds once the publication succeeded.
Files after(const Case& c)
{
    Files files = c.before;
    for (const std::string& name : c.removeFirst)
        files.erase(name);
    for (const std::string& name : c.removeWhileNoFirst)
        files.erase(name);
    for (const auto& [name, bytes] : c.staged)
        files[name] = bytes;
    return files;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"the same names, the list removed first as a chop does",
         {{"s-001", "old one"}, {"s-002", "old two"}, {"s-003", "old three"}, {"s.sum", "old list"}},
         {{"s-001", "new 1"}, {"s-002", "new 2"}, {"s-003", "new 3"}, {"s.sum", "new list"}},
         1,
         {"s.sum"},
         {}},
        {"a shorter set: the earlier last piece goes while there is no first",
         {{"s-001", "old one"}, {"s-002", "old two"}, {"s-003", "old three"}},
         {{"s-001", "new 1"}, {"s-002", "new 2"}},
         0,
         {},
         {"s-003"}},
        {"a longer set: new names beside replaced ones",
         {{"s-001", "old one"}, {"other", "not ours"}},
         {{"s-001", "new 1"}, {"s-002", "new 2"}, {"s-003", "new 3"}},
         0,
         {},
         {}},
    };
    return table;
}

Publication publicationOf(const Case& c)
{
    Publication how;
    for (const auto& [name, bytes] : c.staged)
        how.mayReplace.push_back(name);
    how.trailing = c.trailing;
    how.removeFirst = c.removeFirst;
    how.removeWhileNoFirst = c.removeWhileNoFirst;
    return how;
}

void stage(Staging& staging, const Case& c)
{
    for (const auto& [name, bytes] : c.staged)
        staging.open(name).write(bytes.data(), bytes.size());
    staging.close();
}

void lay(const std::string& folder, const Case& c)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : c.before)
        writeFile(folder + "/" + name, bytes);
}

// Fails the `failing`-th rename or swap (1-based) with `error`. With
// `noSwap`, every swap is refused as a file system without one refuses it.
struct FailingStep : FileFaults {
    int failing;
    int error;
    bool noSwap;
    int seen = 0;
    FailingStep(int k, int e, bool n) : failing(k), error(e), noSwap(n) {}
    int renameError(const std::string& to) override
    {
        if (++seen == failing)
            return error;
        struct stat st {};
        return noSwap && ::lstat(to.c_str(), &st) == 0 ? EINVAL : 0;
    }
};

// Kills its own process at the `at`-th step: a rename, a swap or a flush.
struct KillAtStep : FileFaults {
    int at;
    bool noSwap;
    int seen = 0;
    KillAtStep(int k, bool n) : at(k), noSwap(n) {}
    void step()
    {
        if (++seen == at)
            ::raise(SIGKILL);
    }
    int renameError(const std::string& to) override
    {
        step();
        struct stat st {};
        return noSwap && ::lstat(to.c_str(), &st) == 0 ? EINVAL : 0;
    }
    void flushed(const std::string&) override { step(); }
};

// The real names as a join would see them: no mix of two sets under a
// first file.
void expectNoMixUnderAFirstFile(const std::string& folder, const Case& c)
{
    Files real;
    for (const auto& [name, bytes] : contentsOf(folder))
        if (name.front() != '.')
            real[name] = bytes;
    const std::string& first = c.staged.front().first;
    if (!real.count(first))
        return;
    if (real == c.before)
        return;
    const Files done = after(c);
    for (const auto& [name, bytes] : real) {
        const auto it = done.find(name);
        EXPECT_TRUE(it != done.end() && it->second == bytes) << name << " beside the new first file: " << bytes;
    }
    for (std::size_t i = 0; i + c.trailing < c.staged.size(); ++i)
        EXPECT_TRUE(real.count(c.staged[i].first)) << c.staged[i].first << " missing beside the new first file";
}

} // namespace

TEST(Publish, AFailureAtAnyStepPutsTheEarlierSetBackByteForByte)
{
    TempFolder dir;
    const std::string folder = dir / "set";
    for (const Case& c : cases()) {
        for (const bool noSwap : {false, true}) {
            for (const int error : {EIO, EEXIST, ENOSPC}) {
                SCOPED_TRACE(std::string(c.name) + (noSwap ? ", no swap" : ", swap") + ", errno " +
                             std::to_string(error));
                bool published = false;
                for (int k = 1; k <= 40 && !published; ++k) {
                    SCOPED_TRACE("failing step " + std::to_string(k));
                    lay(folder, c);
                    FailingStep faults(k, error, noSwap);
                    {
                        Staging staging(folder, Flush::Deferred, &faults);
                        stage(staging, c);
                        try {
                            staging.publish(publicationOf(c));
                            published = true;
                        } catch (const std::runtime_error&) {
                        }
                    }
                    if (published) {
                        EXPECT_GT(k, 1);
                        EXPECT_EQ(contentsOf(folder), after(c));
                    } else {
                        EXPECT_EQ(contentsOf(folder), c.before);
                    }
                }
                EXPECT_TRUE(published);
            }
        }
    }
}

TEST(Publish, AKillAtAnyStepLeavesTheEarlierSetOrTheNewOneAfterTheCleanup)
{
    TempFolder dir;
    const std::string folder = dir / "set";
    for (const Case& c : cases()) {
        for (const bool noSwap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (noSwap ? ", no swap" : ", swap"));
            bool finished = false;
            bool sawEarlier = false;
            for (int k = 1; k <= 60 && !finished; ++k) {
                SCOPED_TRACE("killed at step " + std::to_string(k));
                lay(folder, c);
                const int status = inChild([&] {
                    KillAtStep faults(k, noSwap);
                    Staging staging(folder, Flush::ToDisk, &faults);
                    stage(staging, c);
                    staging.publish(publicationOf(c));
                    return 0;
                });
                finished = status == 0;
                ASSERT_TRUE(finished || status == -1);
                expectNoMixUnderAFirstFile(folder, c);
                removeStaleStaging(folder, [](const StagingEntry&) { return true; });
                const Files now = contentsOf(folder);
                if (now == c.before) {
                    sawEarlier = true;
                    EXPECT_FALSE(finished);
                } else {
                    EXPECT_EQ(now, after(c));
                }
            }
            EXPECT_TRUE(finished);
            EXPECT_TRUE(sawEarlier);
        }
    }
}

TEST(Publish, ARecordIsSettledOnlyWhenNoLiveRunHoldsIt)
{
    // A run stopped after it parked the earlier first file: while its
    // record is held, the parked file and the staged ones stay.
    TempFolder dir;
    const Case& c = cases().front();
    lay(dir.str(), c);
    Staging staging(dir.str(), Flush::Deferred);
    stage(staging, c);
    struct stat st {};
    ASSERT_EQ(::lstat(staging.stagedPath(0).c_str(), &st), 0);
    PublishRecord record;
    record.tag = staging.tag();
    record.first = "s-001";
    record.files = {PublishedFile{"s-001", FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)},
                                  std::int64_t(st.st_size),
                                  std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec}};
    const std::string parked = dir / parkedNameOf("s-001", staging.tag());
    {
        PublishRecordFile held(dir.str(), record, false, nullptr);
        fs::rename(dir / "s-001", parked);
        removeStaleStaging(dir.str(), [](const StagingEntry&) { return true; });
        EXPECT_EQ(readFile(parked), "old one");
        EXPECT_TRUE(fs::exists(staging.stagedPath(0)));
    }
    // Let go, as a killed run's is: the earlier first file comes back, and
    // the staged files go.
    removeStaleStaging(dir.str(), [](const StagingEntry&) { return true; });
    EXPECT_EQ(contentsOf(dir.str()), c.before);
}

TEST(Publish, ARecordNamingAPathOutsideTheFolderIsNotFollowed)
{
    TempFolder dir;
    fs::create_directories(dir / "set");
    writeFile(dir / "outside", "kept");
    const std::string name = publishRecordNameOf("s-001", "abc");
    std::string bytes =
        std::string("kestrix publish 1\n") + "s" + '\0' + "s-001" + '\0' + "p" + '\0' + "../outside" + '\0';
    const std::string folder = dir / "set";
    writeFile(folder + "/" + name, bytes);
    writeFile(folder + "/" + parkedNameOf("s-001", "abc"), "parked");
    removeStaleStaging(dir / "set", [](const StagingEntry&) { return true; });
    EXPECT_EQ(readFile(dir / "outside"), "kept");
    // Unreadable as a record: nothing of its run is touched.
    EXPECT_EQ(readFile(folder + "/" + parkedNameOf("s-001", "abc")), "parked");
}

namespace {

// Kills its own process inside its `at`-th move, as on a file system without
// RENAME_NOREPLACE or RENAME_EXCHANGE (some FUSE and network ones), where a
// move is a hard link and an unlink: the link made, the unlink not. Every
// swap is refused there.
struct KillInsideLinkedMove : FileFaults {
    std::string folder;
    int at;
    int seen = 0;
    KillInsideLinkedMove(std::string f, int k) : folder(std::move(f)), at(k) {}
    // Where the file moved to `to` comes from: the real name of a parked
    // one, the staged name of a real one.
    std::string sourceOf(const std::string& to) const
    {
        const std::string name = fs::path(to).filename().string();
        const std::optional<RunName> run = parseRunName(name);
        if (run && run->kind == RunName::Kind::Parked)
            return folder + "/" + run->entry.shown;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::optional<RunName> staged = parseRunName(entry.path().filename().string());
            if (staged && staged->kind == RunName::Kind::Staged && staged->entry.shown == name)
                return entry.path().string();
        }
        return {};
    }
    int renameError(const std::string& to) override
    {
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0)
            return EINVAL; // a swap, refused
        if (++seen == at) {
            const std::string from = sourceOf(to);
            if (!from.empty() && ::link(from.c_str(), to.c_str()) == 0)
                ::raise(SIGKILL);
        }
        return 0;
    }
};

} // namespace

TEST(Publish, AKillInsideAMoveByLinkIsSettledByTheNextRun)
{
    TempFolder dir;
    const std::string folder = dir / "set";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        bool finished = false;
        bool killed = false;
        for (int k = 1; k <= 40 && !finished; ++k) {
            SCOPED_TRACE("killed inside move " + std::to_string(k));
            lay(folder, c);
            const int status = inChild([&] {
                KillInsideLinkedMove faults(folder, k);
                Staging staging(folder, Flush::Deferred, &faults);
                stage(staging, c);
                staging.publish(publicationOf(c));
                return 0;
            });
            finished = status == 0;
            killed = killed || !finished;
            ASSERT_TRUE(finished || status == -1);
            expectNoMixUnderAFirstFile(folder, c);
            removeStaleStaging(folder, [](const StagingEntry&) { return true; });
            // One set or the other, and nothing of the killed run left.
            const Files now = contentsOf(folder);
            if (now != c.before) {
                EXPECT_EQ(now, after(c));
            }
        }
        EXPECT_TRUE(finished);
        EXPECT_TRUE(killed);
    }
}
