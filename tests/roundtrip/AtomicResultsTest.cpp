// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever stops a chop or a join, no file under a real name is partial or
// wrong and an earlier file of that name stays as it was; files that are not
// plain files never feed a join or hang it.
#include "ChopFile.h"
#include "Errors.h"
#include "StagedFaults.h"
#include "JoinPieces.h"
#include "PieceFolders.h"
#include "SetFixtures.h"
#include "Staging.h"
#include "KillAfter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names = folderEntryNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

struct AtomicFixture : PieceFolders {
    std::string source = dir / "data.bin";
    std::string bytes = patternBytes(40);

    void SetUp() override
    {
        PieceFolders::SetUp();
        writeFile(source, bytes);
    }
    ChopRequest chopRequest(bool checksums) const
    {
        ChopRequest request{source, in, "data", 10, PieceKind::Simple, CopyMode::ReadWrite};
        request.writeChecksums = checksums;
        return request;
    }
};

} // namespace

TEST(Staging, NamesAreHiddenBesideTheRealOneAndMapBack)
{
    EXPECT_EQ(stagingNameOf("data-001.ch1"), ".data-001.ch1.kestrix-part");
    EXPECT_EQ(realNameOfStaging(".data-001.ch1.kestrix-part"), "data-001.ch1");
    EXPECT_EQ(realNameOfStaging(".bashrc"), "");
    EXPECT_EQ(realNameOfStaging(".kestrix-part"), "");
    EXPECT_EQ(realNameOfStaging("data.kestrix-part"), "");
    // A name near the system's limit still gets one that fits.
    const std::string longName(250, 'n');
    EXPECT_LE(stagingNameOf(longName).size(), 255u);
    EXPECT_NE(stagingNameOf(longName), stagingNameOf(std::string(249, 'n') + "m"));
}

TEST_F(AtomicFixture, AKilledChopLeavesNoPieceAndTheEarlierSetIntact)
{
    for (bool checksums : {false, true}) {
        for (std::int64_t at : {1, 15, 40}) {
            SCOPED_TRACE(::testing::Message() << (checksums ? "checksums, " : "") << "killed after " << at);
            for (const std::string& name : folderEntryNames(in))
                fs::remove(in + "/" + name);
            writeFile(in + "/data-001.ch1", "earlier one");
            writeFile(in + "/data-002.ch1", "earlier two");
            const ChopRequest request = chopRequest(checksums);
            EXPECT_EQ(inChild([&] {
                          KillAfter killer(at);
                          chopFile(request, &killer);
                          return 0;
                      }),
                      -1);
            std::vector<std::string> real;
            for (const std::string& name : namesIn(in))
                if (realNameOfStaging(name).empty())
                    real.push_back(name);
            EXPECT_EQ(real, (std::vector<std::string>{"data-001.ch1", "data-002.ch1"}));
            EXPECT_EQ(readFile(in + "/data-001.ch1"), "earlier one");
            EXPECT_EQ(readFile(in + "/data-002.ch1"), "earlier two");

            // The next chop takes the place of what the killed one left.
            EXPECT_EQ(chopFile(request).pieces.size(), 4u);
            std::vector<std::string> expected = {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1"};
            if (checksums)
                expected.push_back("data.ch1.sha256");
            EXPECT_EQ(namesIn(in), expected);
            EXPECT_EQ(readFile(in + "/data-002.ch1"), bytes.substr(10, 10));
        }
    }
}

TEST_F(AtomicFixture, AKilledJoinLeavesTheEarlierFileIntact)
{
    chopFile(chopRequest(true));
    for (std::int64_t at : {1, 25, 40}) {
        SCOPED_TRACE(at);
        writeFile(out + "/data.bin", "the original");
        JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "data.bin", CopyMode::ReadWrite);
        request.agreed = Consent::toAll();
        EXPECT_EQ(inChild([&] {
                      KillAfter killer(at);
                      joinPieces(request, &killer);
                      return 0;
                  }),
                  -1);
        EXPECT_EQ(readFile(out + "/data.bin"), "the original");
        EXPECT_EQ(joinPieces(request).bytesWritten, 40);
        EXPECT_EQ(namesIn(out), std::vector<std::string>{"data.bin"});
        EXPECT_EQ(readFile(out + "/data.bin"), bytes);
    }
}

TEST_F(AtomicFixture, AnExistingOutputIsReplacedOnlyWhenAsked)
{
    chopFile(chopRequest(false));
    writeFile(out + "/data.bin", "the original");
    JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "data.bin");
    EXPECT_NE(refusalOf([&] { joinPieces(request); }).find("already exists"), std::string::npos);
    EXPECT_EQ(readFile(out + "/data.bin"), "the original");
    // The check names it for the question; consent to another name is none to it.
    const JoinPlan plan = checkJoin(request);
    EXPECT_EQ(plan.replacedOutput, out + "/data.bin");
    request.agreed = Consent::to({"data-001.ch1", "other.bin"});
    EXPECT_NE(refusalOf([&] { joinPieces(request, plan); }).find("already exists"), std::string::npos);
    EXPECT_EQ(readFile(out + "/data.bin"), "the original");
    request.agreed = Consent::to({"data.bin"});
    joinPieces(request, plan);
    EXPECT_EQ(readFile(out + "/data.bin"), bytes);
    writeFile(out + "/data.bin", "the original");
    request.agreed = Consent::toAll();
    joinPieces(request);
    EXPECT_EQ(readFile(out + "/data.bin"), bytes);
    // A device takes the bytes directly, without a question.
    request.outputFolder = "/dev";
    request.outputName = "null";
    request.agreed = Consent();
    EXPECT_EQ(joinPieces(request).bytesWritten, 40);
    // So does a link to one, which stays a link.
    fs::create_symlink("/dev/null", out + "/sink");
    request.outputFolder = out;
    request.outputName = "sink";
    request.agreed = Consent::toAll();
    EXPECT_EQ(joinPieces(request).bytesWritten, 40);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out + "/sink")));
}

TEST_F(AtomicFixture, ADamagedSetNeverReplacesTheOriginal)
{
    // The proposals of a name-imbedded set chopped into its own folder name
    // the original itself.
    ChopRequest chop{source, dir.str(), "data", 20, PieceKind::NameImbedded, CopyMode::Auto};
    chopFile(chop);
    fs::remove(dir / "data-003.ch2"); // the last piece lost
    JoinRequest request = requestFromListing(dir / "data-001.ch2", dir.str(), "data.bin");
    request.agreed = Consent::toAll();
    const JoinResult result = joinPieces(request); // no checksums: the end rules end early
    EXPECT_LT(result.bytesWritten, 40);
    // Asked and answered Yes, the shorter file replaces it; unasked it never does.
    writeFile(source, bytes);
    request.agreed = Consent();
    EXPECT_THROW(joinPieces(request), Refusal);
    EXPECT_EQ(readFile(source), bytes);
    // With checksums a damaged piece is named and the original stays.
    writeFile(source, bytes);
    chop.writeChecksums = true;
    chopFile(chop);
    writeFile(dir / "data-002.ch2", std::string(20, 'x'));
    request = requestFromListing(dir / "data-001.ch2", dir.str(), "data.bin");
    request.agreed = Consent::toAll();
    EXPECT_NE(refusalOf([&] { joinPieces(request); }).find("data-002.ch2"), std::string::npos);
    EXPECT_EQ(readFile(source), bytes);
}

TEST_F(AtomicFixture, PiecesThatAreNoPlainFilesAreRefusedAndNeverHang)
{
    struct Case {
        const char* what;
        void (*make)(const std::string& piece, const std::string& output);
        const char* named;
    } cases[] = {
        {"a pipe", [](const std::string& p, const std::string&) { ::mkfifo(p.c_str(), 0600); }, "a pipe"},
        {"a link to an endless device",
         [](const std::string& p, const std::string&) { fs::create_symlink("/dev/zero", p); }, "a symbolic link"},
        {"a link to another file",
         [](const std::string& p, const std::string&) { fs::create_symlink("/etc/hostname", p); }, "a symbolic link"},
        {"a dangling link to the output", [](const std::string& p, const std::string& o) { fs::create_symlink(o, p); },
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : folderEntryNames(in))
            fs::remove(in + "/" + name);
        writeFile(in + "/data-001.ch1", "0123456789");
        writeFile(in + "/data-002.ch1", "abcdefghij");
        writeFile(in + "/data-003.ch1", "xyz");
        JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
        fs::remove(in + "/data-002.ch1");
        c.make(in + "/data-002.ch1", out + "/joined.bin");
        request = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
        const std::string message = refusalOf([&] { joinPieces(request); });
        EXPECT_NE(message.find("\"data-002.ch1\" is " + std::string(c.named)), std::string::npos) << message;
        EXPECT_TRUE(namesIn(out).empty());
    }
}

TEST_F(AtomicFixture, AnOutputThatIsAPipeIsWrittenThroughAndNeverHangs)
{
    chopFile(chopRequest(false));
    ASSERT_EQ(::mkfifo((out + "/joined.bin").c_str(), 0600), 0);
    JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
    // Without a reader the open fails at once (ENXIO) instead of waiting.
    EXPECT_THROW(joinPieces(request), FileError);
    EXPECT_THROW(OutputFile(out + "/joined.bin", Creation::Existing), FileError);

    // With a reader, the bytes go through it, nothing is staged beside it,
    // and the pipe stays a pipe; no question is needed, as for a device.
    const int reader = ::open((out + "/joined.bin").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const JoinResult result = joinPieces(request);
    std::string received(64, '\0');
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    received.resize(std::size_t(std::max<ssize_t>(got, 0)));
    EXPECT_EQ(result.bytesWritten, 40);
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(entryTypeOf(out + "/joined.bin"), EntryType::Pipe);
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"joined.bin"});
}

TEST_F(AtomicFixture, CompleteMeansFlushedAndCancelKeepsTheEarlierFile)
{
    chopFile(chopRequest(false));
    writeFile(out + "/data.bin", "the original");
    JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "data.bin", CopyMode::ReadWrite);
    request.agreed = Consent::toAll();
    struct CancelAtOnce : OperationObserver {
        bool cancelRequested() override { return true; }
    } cancel;
    try {
        joinPieces(request, &cancel);
        ADD_FAILURE() << "not cancelled";
    } catch (const Cancelled& cancelled) {
        EXPECT_EQ(cancelled.removed, std::vector<std::string>{out + "/data.bin"});
        EXPECT_EQ(cancelled.keptEarlier, 1);
    }
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"data.bin"});
    EXPECT_EQ(readFile(out + "/data.bin"), "the original");
}

namespace {

// Kills its own process as the rename to `name` is about to happen: what a
// power cut in the middle of a publish leaves.
struct KillAtRename : FileFaults {
    std::string name;
    explicit KillAtRename(std::string to) : name(std::move(to)) {}
    int renameError(const std::string& to) override
    {
        if (fileNamePart(to) == name)
            ::raise(SIGKILL);
        return 0;
    }
};

std::vector<std::string> hiddenIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : namesIn(folder))
        if (!realNameOfStaging(name).empty())
            names.push_back(name);
    return names;
}

} // namespace

TEST_F(AtomicFixture, TheNextChopCleansUpAKilledLongerRunAndLeavesOtherSetsAlone)
{
    // A killed run of a longer source staged pieces past the new set's
    // last; another set's staging file of a killed run, and one of a run
    // that is still writing, share the folder.
    writeFile(dir / "longer.bin", patternBytes(90, 5));
    ChopRequest longer{dir / "longer.bin", in, "data", 10, PieceKind::Simple, CopyMode::ReadWrite};
    EXPECT_EQ(inChild([&] {
                  KillAfter killer(75);
                  chopFile(longer, &killer);
                  return 0;
              }),
              -1);
    ASSERT_GE(hiddenIn(in).size(), 7u);
    const std::string otherSet = in + "/" + stagingNameOf("other-001.ch1", "dead");
    const std::string otherOutput = in + "/" + stagingNameOf("data.bin");
    writeFile(otherSet, "another set's");
    writeFile(otherOutput, "a join's");

    chopFile(chopRequest(true));
    EXPECT_EQ(hiddenIn(in), (std::vector<std::string>{fileNamePart(otherOutput), fileNamePart(otherSet)}));
    EXPECT_EQ(namesIn(in).size(), 4u + 1u + 2u);
}

TEST_F(AtomicFixture, AKilledChopOfALongNameIsCleanedUpByTheNext)
{
    const std::string base(235, 'b'); // "-001.ch1" makes 243: shortened when staged
    ChopRequest request{source, in, base, 10, PieceKind::Simple, CopyMode::ReadWrite};
    EXPECT_EQ(inChild([&] {
                  KillAfter killer(25);
                  chopFile(request, &killer);
                  return 0;
              }),
              -1);
    ASSERT_GE(hiddenIn(in).size(), 2u);
    for (const std::string& name : hiddenIn(in))
        if (name.find("-lock") == std::string::npos) {
            EXPECT_TRUE(parseStagingName(name)->shortened) << name;
        }
    EXPECT_EQ(chopFile(request).pieces.size(), 4u);
    EXPECT_EQ(hiddenIn(in), std::vector<std::string>{});
}

TEST_F(AtomicFixture, AKilledJoinIsCleanedUpAndAnotherOutputsStagingSurvives)
{
    chopFile(chopRequest(true));
    const std::string other = out + "/" + stagingNameOf("other.bin", "dead");
    const std::string otherOlder = out + "/" + stagingNameOf("other.bin");
    writeFile(other, "another output's");
    writeFile(otherOlder, "another output's, older");
    JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "data.bin", CopyMode::ReadWrite);
    EXPECT_EQ(inChild([&] {
                  KillAfter killer(25);
                  joinPieces(request, &killer);
                  return 0;
              }),
              -1);
    EXPECT_FALSE(fs::exists(out + "/data.bin"));
    EXPECT_EQ(joinPieces(request).bytesWritten, 40);
    EXPECT_EQ(readFile(out + "/data.bin"), bytes);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{fileNamePart(otherOlder), fileNamePart(other), "data.bin"}));
}

TEST_F(AtomicFixture, AFileAppearingAfterTheQuestionIsNeverReplacedOrDeleted)
{
    // The chop's checksum file: nothing there when asked, a user's own
    // list by the time the chop publishes.
    ChopRequest chop = chopRequest(true);
    const ChopPlan plan = checkChop(chop);
    ASSERT_EQ(plan.checksumFileThere, ChecksumOwner::None);
    ASSERT_TRUE(plan.existing.empty());
    writeFile(in + "/data.ch1.sha256", "my own list\n");
    EXPECT_NE(refusalOf([&] { chopFile(chop, plan); }).find("\"data.ch1.sha256\" appeared"), std::string::npos);
    EXPECT_EQ(readFile(in + "/data.ch1.sha256"), "my own list\n");
    EXPECT_EQ(namesIn(in), std::vector<std::string>{"data.ch1.sha256"}); // no piece of the set published
    fs::remove(in + "/data.ch1.sha256");

    // The join's output: nothing there at the check, a file by the end.
    chopFile(chop);
    JoinRequest join = requestFromListing(in + "/data-001.ch1", out, "data.bin");
    const JoinPlan joinPlan = checkJoin(join);
    writeFile(out + "/data.bin", "appeared");
    EXPECT_NE(refusalOf([&] { joinPieces(join, joinPlan); }).find("\"data.bin\" appeared"), std::string::npos);
    EXPECT_EQ(readFile(out + "/data.bin"), "appeared");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"data.bin"});
}

TEST_F(AtomicFixture, AKillDuringARechopsPublishLeavesNoListOfTheEarlierSet)
{
    // Killed at each rename of a re-chop of other bytes: whatever stands
    // then, no checksum file of the earlier set stands beside new pieces.
    struct Case {
        const char* killedAt;
        bool firstPiece; // the new first piece stands
    } cases[] = {{"data-004.ch1", false}, {"data-001.ch1", false}, {"data.ch1.sha256", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killedAt);
        for (const std::string& name : folderEntryNames(in))
            fs::remove(in + "/" + name);
        writeFile(source, patternBytes(40, 11));
        chopFile(chopRequest(true));
        const std::string earlierList = readFile(in + "/data.ch1.sha256");
        writeFile(source, bytes);
        EXPECT_EQ(inChild([&] {
                      KillAtRename killer(c.killedAt);
                      ChopRequest request = chopRequest(true);
                      request.faults = &killer;
                      chopFile(request);
                      return 0;
                  }),
                  -1);
        EXPECT_FALSE(fs::exists(in + "/data.ch1.sha256"));
        // Until the first piece's rename the set has none; from then on it
        // is the new set, whole, which joins without its list.
        EXPECT_EQ(fs::exists(in + "/data-001.ch1"), c.firstPiece);
        if (c.firstPiece) {
            JoinRequest join = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
            joinPieces(join);
            EXPECT_EQ(readFile(out + "/joined.bin"), bytes);
            fs::remove(out + "/joined.bin");
        }
    }
}

TEST_F(AtomicFixture, CompleteWaitsForTheDataAndTheNamesOnTheDisk)
{
    // What the file layer reports of its flushes and renames, in order.
    struct Trace : FileFaults {
        std::vector<std::string> steps;
        int renameError(const std::string& to) override
        {
            steps.push_back("rename " + fileNamePart(to));
            return 0;
        }
        void flushed(const std::string& path) override
        {
            const std::optional<RunName> run = parseRunName(fileNamePart(path));
            steps.push_back(run && run->kind == RunName::Kind::Record ? "flush the record of the renames"
                                                                      : "flush " + fileNamePart(path));
        }
    };
    Trace chopTrace;
    ChopRequest chop = chopRequest(true);
    chop.faults = &chopTrace;
    chopFile(chop);
    EXPECT_EQ(chopTrace.steps,
              (std::vector<std::string>{"flush data-001.ch1", "flush data-002.ch1", "flush data-003.ch1",
                                        "flush data-004.ch1", "flush data.ch1.sha256",
                                        "flush the record of the renames", "flush in", "rename data-004.ch1",
                                        "rename data-003.ch1", "rename data-002.ch1", "rename data-001.ch1",
                                        "rename data.ch1.sha256", "flush in", "flush in"}));
    Trace joinTrace;
    JoinRequest join = requestFromListing(in + "/data-001.ch1", out, "data.bin");
    join.faults = &joinTrace;
    joinPieces(join);
    // Each of the first three pieces is on the disk before the journal
    // records it; all of it again before the rename (the last piece is
    // recorded by none: the publish follows).
    EXPECT_EQ(joinTrace.steps, (std::vector<std::string>{"flush data.bin", "flush data.bin", "flush data.bin",
                                                         "flush data.bin", "rename data.bin", "flush out"}));
    // Deferred, as the bench asks: nothing waits.
    joinTrace.steps.clear();
    join.flush = Flush::Deferred;
    join.agreed = Consent::toAll();
    joinPieces(join);
    EXPECT_EQ(joinTrace.steps, std::vector<std::string>{"rename data.bin"});
}

TEST_F(AtomicFixture, AJoinWritesThroughADescriptorTheCallerKeeps)
{
    chopFile(chopRequest(true));
    // An existing file under the name shown changes nothing: the bytes go
    // to the descriptor, which stays open for the caller.
    writeFile(out + "/shown.bin", "not touched");
    const int fd = ::open((dir / "stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "shown.bin");
    request.outputDescriptor = fd;
    EXPECT_EQ(joinPieces(request).bytesWritten, 40);
    EXPECT_EQ(::write(fd, "!", 1), 1);
    ::close(fd);
    EXPECT_EQ(readFile(dir / "stream"), bytes + "!");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"shown.bin"});
    EXPECT_EQ(readFile(out + "/shown.bin"), "not touched");
}
