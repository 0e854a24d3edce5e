// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the disk and the system during a chop or a join: each raises
// its fixed message naming the file, is never reported as success, and
// leaves no file under a real name that was not there before, the earlier
// files intact and no staging file behind.
#include "ChopFile.h"
#include "Errors.h"
#include "StagedFaults.h"
#include "JoinPieces.h"
#include "SetFixtures.h"
#include "PieceFolders.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Runs chop and join into real and injected faults: full small disks, read-only folders, failing
// reads, over-long names, a full descriptor table, and pieces changed after listing. Each case
// must raise a FileError with a fixed message and path and leave the folders as they were.
// FaultFixture writes a 25-byte source and builds chop requests that cut it into 10-byte pieces,
// or chops it for real and returns the join request listed from the first piece. fileErrorOf and
// EXPECT_FILE_ERROR catch the error and record a failure when none comes, and kVariants repeats
// most cases over both copy modes, with and without the checksum file.
const char* modeName(CopyMode mode)
{
    return mode == CopyMode::Auto ? "in-kernel copy" : "buffer";
}

// The FileError `call` throws; a failure is recorded when it throws none.
template <class Call>
std::optional<FileError> fileErrorOf(Call call)
{
    // Only FileError is caught, so any other exception escapes to gtest as an unexpected one, and
    // a fault mapped to the wrong error type still fails the test.
    try {
        call();
    } catch (const FileError& error) {
        return error;
    }
    // Reached only when the call returned normally. Returning nullopt lets callers skip their
    // message and path checks, since the failure is already recorded.
    ADD_FAILURE() << "the fault was reported as success";
    return std::nullopt;
}

// Wrapping the call in a lambda lets any expression be passed, and do-while(false) makes the macro
// one statement that works after an unbraced if. Message and path are compared only when an error
// was caught.
#define EXPECT_FILE_ERROR(call, message, file)                                                                         \
    do {                                                                                                               \
        const std::optional<FileError> error_ = fileErrorOf([&] { call; });                                            \
        if (error_) {                                                                                                  \
            EXPECT_STREQ(error_->what(), message);                                                                     \
            EXPECT_EQ(error_->path(), file);                                                                           \
        }                                                                                                              \
    } while (false)

// Every test starts with data.bin in dir holding 25 pattern bytes, which a maximum of 10 splits
// into pieces of 10, 10 and 5 bytes.
struct FaultFixture : PieceFolders {
    std::string source = dir / "data.bin";
    std::string bytes = patternBytes(25);

    void SetUp() override
    {
        PieceFolders::SetUp();
        writeFile(source, bytes);
    }
    ChopRequest chopRequest(CopyMode mode = CopyMode::Auto, bool checksums = false) const
    {
        // The base name data with a maximum of 10 gives the pieces data-001.ch1 to data-003.ch1,
        // the names the tests below look for.
        ChopRequest request{source, in, "data", 10, PieceKind::Simple, mode};
        request.writeChecksums = checksums;
        return request;
    }
    // The three pieces of the source, chopped for real (with the checksum file when asked).
    JoinRequest chopThenList(CopyMode mode = CopyMode::Auto, bool checksums = false, PieceKind kind = PieceKind::Simple)
    {
        ChopRequest request = chopRequest(mode, checksums);
        request.kind = kind;
        request.maxSize = kind == PieceKind::Simple ? 10 : 20;
        chopFile(request);
        // The join request comes from listing the set by its first piece's name, so tests can
        // change a piece after the listing and before the join runs.
        return requestFromListing(in + "/" + pieceNameOf("data", 1, kind), out, "joined.bin", mode);
    }
    void clearIn() const
    {
        // Removes everything in the piece folder, including staging files and subfolders, so each
        // loop iteration starts from an empty folder.
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
    }
};

// The names in a folder, staging files included, sorted.
std::vector<std::string> namesIn(const std::string& folder)
{
    // Sorting makes comparisons against expected vectors independent of directory order.
    std::vector<std::string> names = folderEntryNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Every copy path, with and without the checksum file.
struct Variant {
    CopyMode mode;
    bool checksums;
};
// Two copy paths times two checksum settings: each looping test runs four times.
const Variant kVariants[] = {{CopyMode::Auto, false},
                             {CopyMode::ReadWrite, false},
                             {CopyMode::Auto, true},
                             {CopyMode::ReadWrite, true}};

// Labels failures with the variant, for example "buffer, checksums" for ReadWrite with the
// checksum file, so one iteration's failure can be told from another's.
#define SCOPED_VARIANT(v) SCOPED_TRACE(::testing::Message() << modeName(v.mode) << (v.checksums ? ", checksums" : ""))

} // namespace

TEST_F(FaultFixture, ChopOntoAFullDiskLeavesNoPieceAndKeepsTheEarlierSet)
{
    SmallDisk disk(in, "8k"); // two pages: the third piece finds no room
    // Where the small disk cannot be made, the test skips with the reason instead of failing.
    if (!disk.active())
        GTEST_SKIP() << disk.whyNot();
    FakeFreeSpace plenty(1 << 30); // so the write itself meets the full disk
    for (const Variant& v : kVariants) {
        SCOPED_VARIANT(v);
        clearIn();
        // This file has the name the second new piece would take. It must survive the failed run
        // unchanged, which shows that no new piece replaced it.
        writeFile(in + "/data-002.ch1", "earlier");
        ChopRequest request = chopRequest(v.mode, v.checksums);
        request.faults = &plenty;
        // The free-space fake gets the chop past its up-front refusal, so a FileError is expected
        // here, not a Refusal.
        const std::optional<FileError> error = fileErrorOf([&] { chopFile(request); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->what(), "I/O error 28");
        // Which piece meets the full disk is not pinned down, so only the prefix in + "/data-00"
        // is checked. rfind from position 0 returns 0 only for a prefix.
        EXPECT_EQ(error->path().rfind(in + "/data-00", 0), 0u) << error->path();
        // Only the earlier piece remains: no new piece under a real name and no staging file.
        EXPECT_EQ(namesIn(in), std::vector<std::string>{"data-002.ch1"});
        EXPECT_EQ(readFile(in + "/data-002.ch1"), "earlier");
    }
}

TEST_F(FaultFixture, ManySmallPiecesAreCountedInBlocksAndRefusedBeforeWriting)
{
    // 1,281 pieces of 2,342 bytes: 3,000,000 bytes, but 5.2 MB in 4 KiB pages.
    SmallDisk disk(in, "5m");
    if (!disk.active())
        GTEST_SKIP() << disk.whyNot();
    // 3,000,000 bytes at a maximum of 2,342 gives 1,281 pieces. Rounding each piece up to whole
    // pages exceeds the 5m disk, even though the raw bytes would fit.
    writeFile(source, patternBytes(3000000));
    ChopRequest request = chopRequest();
    request.maxSize = 2342;
    const std::string message = refusalOf([&] { chopFile(request); });
    EXPECT_NE(message.find("not enough free space"), std::string::npos) << message;
    // The refusal must come before any write, so the folder holds nothing, not even a staging
    // file.
    EXPECT_TRUE(namesIn(in).empty());
    request.maxSize = 100000; // 30 pieces fit
    // 3,000,000 / 100,000 = 30 pieces, few enough that their pages fit on the same disk.
    EXPECT_EQ(chopFile(request).pieces.size(), 30u);
}

TEST_F(FaultFixture, AChecksumFileThatCannotBeWrittenIsAnErrorAndPublishesNothing)
{
    // Room for the three pieces' pages and the run's journal, none for the
    // list.
    SmallDisk disk(in, "16k");
    if (!disk.active())
        GTEST_SKIP() << disk.whyNot();
    FakeFreeSpace plenty(1 << 30);
    ChopRequest request = chopRequest(CopyMode::Auto, true);
    request.faults = &plenty;
    // The error names the checksum list. Because the list failed, the three pieces already written
    // must not be published either.
    EXPECT_FILE_ERROR(chopFile(request), "I/O error 28", in + "/data.ch1.sha256");
    EXPECT_TRUE(namesIn(in).empty());
}

TEST_F(FaultFixture, AReadOnlyDestinationIsAccessDenied)
{
    ReadOnlyFolder readOnly(in);
    if (!readOnly.active())
        GTEST_SKIP() << readOnly.whyNot();
    for (const Variant& v : kVariants) {
        SCOPED_VARIANT(v);
        // Every variant fails on the first piece and leaves the folder empty. Only emptiness
        // matters here, so the unsorted names are enough.
        EXPECT_FILE_ERROR(chopFile(chopRequest(v.mode, v.checksums)), "File access denied", in + "/data-001.ch1");
        EXPECT_TRUE(folderEntryNames(in).empty());
    }
}

TEST_F(FaultFixture, ADestinationThatTakesNoNewFileKeepsTheEarlierPiece)
{
    // The old piece is written before the folder is made read-only, so there is a file to keep.
    writeFile(in + "/data-001.ch1", "old");
    ReadOnlyFolder readOnly(in);
    if (!readOnly.active())
        GTEST_SKIP() << readOnly.whyNot();
    EXPECT_FILE_ERROR(chopFile(chopRequest(CopyMode::Auto, true)), "File access denied", in + "/data-001.ch1");
    EXPECT_EQ(readFile(in + "/data-001.ch1"), "old");
}

TEST_F(FaultFixture, ASourceThatFailsMidwayLeavesNoPiece)
{
    for (const Variant& v : kVariants) {
        SCOPED_VARIANT(v);
        clearIn();
        writeFile(in + "/data-001.ch1", "earlier");
        // Unlike the disk faults, this error names the source rather than a piece. The earlier
        // data-001.ch1 has the first new piece's name, so the check shows that the piece finished
        // before the failure was not published.
        FailingRead fault(source, 2); // the read for the second piece
        ChopRequest request = chopRequest(v.mode, v.checksums);
        request.faults = &fault;
        EXPECT_FILE_ERROR(chopFile(request), "I/O error 5", source);
        EXPECT_EQ(namesIn(in), std::vector<std::string>{"data-001.ch1"});
        EXPECT_EQ(readFile(in + "/data-001.ch1"), "earlier");
    }
}

TEST_F(FaultFixture, NamesAndPathsOverTheSystemsLimitAreIoError36)
{
    // A 300-character base makes each piece name longer than the system allows for one name.
    const std::string longBase(300, 'b');
    ChopRequest longName = chopRequest();
    longName.base = longBase;
    // Staged under a shortened name, it fails where it would take its own,
    // the last piece first.
    EXPECT_FILE_ERROR(chopFile(longName), "I/O error 36", in + "/" + longBase + "-003.ch1");
    // The name fault leaves nothing in the folder, staging files included.
    EXPECT_TRUE(namesIn(in).empty());

    std::string deep = in;
    // Grows the path beyond 4,096 characters in 200-character parts, each short enough alone, so
    // only the path's total length is over the limit.
    while (deep.size() <= 4096)
        deep += "/" + std::string(200, 'd');
    ChopRequest longPath = chopRequest();
    longPath.destinationFolder = deep;
    // The error names the deep folder itself, because nothing can be created there.
    EXPECT_FILE_ERROR(chopFile(longPath), "I/O error 36", deep);
    EXPECT_TRUE(folderEntryNames(in).empty());

    // A real set is chopped into in for the two join cases that follow.
    JoinRequest join = chopThenList();
    join.outputName = std::string(300, 'j');
    EXPECT_FILE_ERROR(joinPieces(join), "I/O error 36", out + "/" + join.outputName);
    join.outputName = "joined.bin";
    join.outputFolder = deep;
    // For the deep output folder only the message is compared. The path is left unchecked.
    const std::optional<FileError> error = fileErrorOf([&] { joinPieces(join); });
    if (error) {
        EXPECT_STREQ(error->what(), "I/O error 36");
    }
    // out was the folder for the over-long output name, and it must hold nothing, staging files
    // included.
    EXPECT_TRUE(folderEntryNames(out).empty());
}

TEST_F(FaultFixture, TooManyOpenFilesInTheChopAndTheJoin)
{
#if defined(__SANITIZE_ADDRESS__)
    // UBSan checks the type of the digests' worker threads through a
    // descriptor of its own, which this test leaves none of.
    GTEST_SKIP() << "a sanitizer build needs descriptors of its own";
#endif
    // In a child whose descriptor table has room for exactly `free` more files.
    const auto withFreeDescriptors = [](int free, const std::function<int()>& body) {
        // The child's integer result is the outcome: 0 means the expected error, and 10 to 12 mean
        // a setup failure. Lowering the limit and filling the table happen only in the child.
        return inChild([&] {
            // A sanitizer build checks an object's type through a pipe the
            // first time it meets that type: meet the error type while
            // descriptors are still free.
            const FileError warm = fileErrorFromErrno(EMFILE, "warm-up");
            // The warm-up error is used, so the type is met before the table fills. If it has no
            // text or path, 12 reports a broken setup.
            if (std::string(warm.what()).empty() || warm.path().empty())
                return 12;

            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            // A soft limit of 64 keeps the fill loop below short. The hard limit stays as it was
            // read.
            limit.rlim_cur = 64;
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 10;
            std::vector<int> held;
            // Opens /dev/null until open fails. Every descriptor is held, so the table ends up
            // full.
            for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
                held.push_back(fd);
            // The fill must have stopped on a full table rather than another error, and must hold
            // at least `free` descriptors. Otherwise 11 reports a setup failure.
            if (errno != EMFILE || int(held.size()) < free)
                return 11;
            // Closing `free` of the held descriptors leaves exactly that many slots, for example 2
            // for the lock and the source in the chop below.
            for (int i = 0; i < free; ++i) {
                ::close(held.back());
                held.pop_back();
            }
            return body();
        });
    };
    // Maps the outcome to a number the child can return: 0 for the exact "Too many open files"
    // message naming the expected path, 1 for no error, and 2 for any other FileError.
    const auto expectTooMany = [](const std::function<void()>& call, const std::string& path) {
        try {
            call();
            return 1;
        } catch (const FileError& error) {
            return std::string(error.what()) == "Too many open files" && error.path() == path ? 0 : 2;
        }
    };

    for (bool checksums : {false, true}) {
        SCOPED_TRACE(checksums ? "checksums" : "no checksums");
        const ChopRequest request = chopRequest(CopyMode::Auto, checksums);
        // The set's lock and the source take the last descriptors; the first
        // piece finds none.
        EXPECT_EQ(withFreeDescriptors(2,
                                      [&] { return expectTooMany([&] { chopFile(request); }, in + "/data-001.ch1"); }),
                  0);
        EXPECT_TRUE(folderEntryNames(in).empty());
    }

    // The set and its checksum file are chopped in the parent, with all descriptors free, before
    // any child fills its table.
    const JoinRequest join = chopThenList(CopyMode::Auto, true);
    // The output's lock and the output take the last descriptors; the first
    // piece finds none.
    EXPECT_EQ(withFreeDescriptors(2, [&] { return expectTooMany([&] { joinPieces(join); }, in + "/data-001.ch1"); }),
              0);
    EXPECT_TRUE(namesIn(out).empty());
}

TEST_F(FaultFixture, APieceThatFailsMidJoinKeepsTheEarlierOutput)
{
    for (const Variant& v : kVariants) {
        SCOPED_VARIANT(v);
        clearIn();
        writeFile(out + "/joined.bin", "earlier");
        JoinRequest request = chopThenList(v.mode, v.checksums);
        // Agreeing to everything up front keeps the existing joined.bin from stopping the join
        // before it reaches the failing read.
        request.agreed = Consent::toAll();
        // The first read of the second piece fails, after the first piece has already been copied
        // into the output.
        FailingRead fault(in + "/data-002.ch1", 1);
        request.faults = &fault;
        EXPECT_FILE_ERROR(joinPieces(request), "I/O error 5", in + "/data-002.ch1");
        EXPECT_EQ(namesIn(out), std::vector<std::string>{"joined.bin"});
        EXPECT_EQ(readFile(out + "/joined.bin"), "earlier");
    }
}

TEST_F(FaultFixture, APieceGoneOrReplacedByAFolderSinceTheListing)
{
    // Each case changes the second piece after the listing and names the message the join must
    // give for it.
    struct Case {
        const char* what;
        void (*change)(const std::string& piece);
        const char* message;
    } cases[] = {
        {"deleted", [](const std::string& piece) { fs::remove(piece); }, "File not found"},
        {"replaced by a folder",
         [](const std::string& piece) {
             fs::remove(piece);
             // A folder now stands under the piece's name. Opening it as a file is reported as
             // access denied, not as not found.
             fs::create_directory(piece);
         },
         "File access denied"},
    };
    for (const Case& c : cases) {
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(c.what);
            SCOPED_VARIANT(v);
            clearIn();
            const JoinRequest request = chopThenList(v.mode, v.checksums);
            // The change comes after the listing, so the join only finds it when it reaches the
            // second piece.
            c.change(in + "/data-002.ch1");
            EXPECT_FILE_ERROR(joinPieces(request), c.message, in + "/data-002.ch1");
            EXPECT_TRUE(namesIn(out).empty());
        }
    }
}

TEST_F(FaultFixture, APieceCutShortSinceTheListingIsReadBeyondItsEnd)
{
    for (const Variant& v : kVariants) {
        SCOPED_VARIANT(v);
        clearIn();
        const JoinRequest request = chopThenList(v.mode, v.checksums);
        // The piece is cut from 10 bytes to 4, so the size the listing recorded no longer holds
        // and the read runs past the end.
        fs::resize_file(in + "/data-002.ch1", 4);
        EXPECT_FILE_ERROR(joinPieces(request), "Read beyond end of file", in + "/data-002.ch1");
        EXPECT_TRUE(namesIn(out).empty());

        // The first piece of a name-imbedded set cut inside its header.
        clearIn();
        const JoinRequest imbedded = chopThenList(v.mode, v.checksums, PieceKind::NameImbedded);
        // The name-imbedded header is 11 bytes long, so cutting the first piece to 5 bytes ends it
        // inside the header.
        ASSERT_EQ(imbedded.headerLength, 11);
        fs::resize_file(in + "/data-001.ch2", 5);
        EXPECT_FILE_ERROR(joinPieces(imbedded), "Read beyond end of file", in + "/data-001.ch2");
        EXPECT_TRUE(namesIn(out).empty());
    }
}

TEST_F(FaultFixture, AMissingOutputFolderIsAPathNotFound)
{
    JoinRequest request = chopThenList(CopyMode::Auto, true);
    request.outputFolder = dir / "gone";
    // The error gives the output's full path, not just the missing folder.
    EXPECT_FILE_ERROR(joinPieces(request), "Invalid filename", dir / "gone/joined.bin");
}

TEST_F(FaultFixture, AReadOnlyOutputFolderIsAccessDenied)
{
    const JoinRequest request = chopThenList(CopyMode::Auto, true);
    // The set is chopped before out turns read-only. Only the join meets the locked folder.
    ReadOnlyFolder readOnly(out);
    if (!readOnly.active())
        GTEST_SKIP() << readOnly.whyNot();
    EXPECT_FILE_ERROR(joinPieces(request), "File access denied", out + "/joined.bin");
    EXPECT_TRUE(folderEntryNames(out).empty());
}

TEST_F(FaultFixture, AFullOutputDeviceIsIoError28)
{
    const JoinRequest request = chopThenList(CopyMode::Auto, true);
    for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
        SCOPED_TRACE(modeName(mode));
        JoinRequest full = request;
        full.mode = mode;
        // /dev/full accepts the open but fails writes as a full disk, so both copy modes meet a
        // full device without a special mount.
        full.outputFolder = "/dev";
        full.outputName = "full";
        EXPECT_FILE_ERROR(joinPieces(full), "I/O error 28", "/dev/full");
    }
}

TEST_F(FaultFixture, AnUnreadableSourceOrPieceIsAccessDenied)
{
    // Permission bits stop every user but root: run as one of them.
    const JoinRequest join = chopThenList();
    // An empty destination for the unprivileged chop, kept apart from in, whose second piece is
    // made unreadable for the join.
    const std::string fresh = dir / "fresh";
    fs::create_directory(fresh);
    const auto errorText = [](const std::function<void()>& call) {
        try {
            call();
            return std::string("no error");
        } catch (const FileError& error) {
            return std::string(error.what()) + ": " + error.path();
        }
    };
    // The permission changes and both calls run inside the unprivileged body. Joining both results
    // into one text lets a single comparison check both.
    const UnprivilegedAnswer answer = asUnprivileged(dir, [&] {
        fs::permissions(source, fs::perms::none);
        fs::permissions(in + "/data-002.ch1", fs::perms::none);
        ChopRequest chop = chopRequest();
        chop.destinationFolder = fresh;
        return "chop: " + errorText([&] { chopFile(chop); }) + "\njoin: " + errorText([&] { joinPieces(join); });
    });
    // When no unprivileged run was possible, the answer's text holds the reason.
    if (!answer.ran)
        GTEST_SKIP() << answer.text;
    EXPECT_EQ(answer.text,
              "chop: File access denied: " + source + "\njoin: File access denied: " + in + "/data-002.ch1");
    // The refused chop left nothing in fresh.
    EXPECT_TRUE(folderEntryNames(fresh).empty());
}

TEST_F(FaultFixture, ACancelThatCannotRemoveAPieceSaysWhichOneStayed)
{
    // The folder turns read-only after the first piece, then the user cancels.
    class LockThenCancel : public OperationObserver {
    public:
        explicit LockThenCancel(std::string folder) : folder_(std::move(folder)) {}
        void pieceWritten(std::int64_t, const WrittenPiece&) override
        {
            // The folder turns read-only as soon as a piece is written. From then on
            // cancelRequested returns true.
            lock_ = std::make_unique<ReadOnlyFolder>(folder_);
        }
        bool cancelRequested() override { return lock_ != nullptr; }
        const ReadOnlyFolder* lock() const { return lock_.get(); }

    private:
        std::string folder_;
        std::unique_ptr<ReadOnlyFolder> lock_;
    } observer(in);

    try {
        // There is no fault object: the only obstacle is the folder locked after the first piece,
        // so the cancel cannot remove what it staged.
        chopFile(ChopRequest{source, in, "data", 10, PieceKind::Simple, CopyMode::Auto}, &observer);
        ADD_FAILURE() << "not cancelled";
    } catch (const Cancelled& cancelled) {
        ASSERT_NE(observer.lock(), nullptr);
        // Whether the lock took effect is known only once it was made, so the skip check comes
        // after the cancel.
        if (!observer.lock()->active())
            GTEST_SKIP() << observer.lock()->whyNot();
        EXPECT_TRUE(cancelled.removed.empty());
        ASSERT_EQ(cancelled.notRemoved.size(), 1u);
        // Nothing could be removed, and the one file left is a staging file whose path contains
        // .data-001.ch1.kestrix-part- in the piece folder.
        EXPECT_NE(cancelled.notRemoved[0].find(in + "/.data-001.ch1.kestrix-part-"), std::string::npos)
            << cancelled.notRemoved[0];
    }
}
