// SPDX-License-Identifier: GPL-3.0-or-later
// The digests hashed on worker threads while the bytes move: equal to what
// sha256sum says of the files written, at every block and piece boundary;
// and a cancel or a failure on either side ends without a hang (the ctest
// time limit catches one).
#include "ByteMover.h"
#include "DigestPipeline.h"
#include "Errors.h"
#include "Files.h"
#include "Sha256.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kestrix;
using kestrix::testing::patternBytes;
using kestrix::testing::TempFolder;
using kestrix::testing::writeFile;

namespace {

// The digests the common tool gives, in one run for all; the paths are the
// test's own, plain names in a temporary folder.
std::vector<std::string> sha256sums(const std::vector<std::string>& paths)
{
    std::string command = "sha256sum --";
    for (const std::string& path : paths)
        command += " '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run sha256sum");
    std::vector<std::string> digests;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe))
        digests.emplace_back(line, std::min(std::strlen(line), kSha256HexLength));
    ::pclose(pipe);
    if (digests.size() != paths.size())
        throw std::runtime_error("sha256sum gave " + std::to_string(digests.size()) + " digests for " +
                                 std::to_string(paths.size()) + " files");
    return digests;
}

std::string sha256sumOf(const std::string& path)
{
    return sha256sums({path}).front();
}

struct Split {
    std::vector<std::string> pieces; // paths, in order
    StreamDigests digests;
};

// Moves `source` into pieces of `pieceSize` bytes as the chop does, the
// first starting with `header`, hashing through `pipeline`.
Split splitThrough(DigestPipeline& pipeline, const TempFolder& dir, const std::string& source, std::int64_t pieceSize,
                   const std::string& header = {})
{
    Split split;
    ByteMover mover(CopyMode::Auto);
    mover.digests = &pipeline;
    InputFile in(source);
    for (int i = 1;; ++i) {
        split.pieces.push_back(dir / ("piece" + std::to_string(i)));
        OutputFile out(split.pieces.back());
        if (i == 1 && !header.empty()) {
            out.write(header.data(), header.size());
            pipeline.addToPiece(header.data(), header.size());
        }
        const std::int64_t moved = mover.move(in, out, pieceSize);
        EXPECT_FALSE(mover.usedKernelCopy());
        out.close();
        pipeline.endPiece();
        if (moved < pieceSize || in.position() == in.size())
            break;
    }
    split.digests = pipeline.finish();
    return split;
}

struct Case {
    const char* what;
    std::size_t size; // of the source
    std::size_t block; // of the pipeline
    std::int64_t pieceSize;
    std::size_t headerSize;
};

} // namespace

TEST(DigestPipeline, DigestsAreSha256sumsAtEveryBlockAndPieceBoundary)
{
    constexpr std::size_t B = 4096;
    const Case cases[] = {
        {"empty", 0, B, 10, 0},
        {"one byte", 1, B, 10, 0},
        {"a block less one", B - 1, B, 1 << 20, 0},
        {"one block", B, B, 1 << 20, 0},
        {"a block and one", B + 1, B, 1 << 20, 0},
        {"round the ring twice", 11 * B + 5, B, 1 << 20, 0},
        {"pieces ending inside blocks", 11 * B + 5, B, B + 100, 0},
        {"pieces of whole blocks", 8 * B, B, 2 * B, 0},
        {"one-byte pieces", 9, B, 1, 0},
        {"three-byte pieces", 40, 16, 3, 0},
        // Thousands of commands round the command ring, bytes packed into
        // blocks that do not divide the ring evenly.
        {"many tiny pieces", 3000 * 7 - 2, 64, 7, 3},
        {"a header", 3 * B, B, B, 7},
        {"a header longer than a block", 3 * B, B, 2 * B, 2 * B + 9},
        {"a header before an empty stream", 0, B, 10, 5},
        {"the default block", 3 * kDigestBlock + 1, kDigestBlock, std::int64_t(kDigestBlock) * 3 / 2, 20},
    };
    // Helping at once, the feeding thread hashes whenever it finds no room,
    // taking turns with the workers on each digest.
    for (const std::chrono::microseconds helpAfter : {kDigestHelpAfter, std::chrono::microseconds(0)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", helping after " << helpAfter.count() << " us");
            TempFolder dir;
            const std::string source = dir / "source";
            writeFile(source, patternBytes(c.size, std::uint32_t(c.size + c.block)));
            const std::string header = patternBytes(c.headerSize, 99);
            DigestPipeline pipeline(Digests::PiecesAndWhole, c.block, helpAfter);
            const Split split = splitThrough(pipeline, dir, source, c.pieceSize, header);

            EXPECT_EQ(split.digests.pieces, sha256sums(split.pieces));
            EXPECT_EQ(split.digests.whole, sha256sumOf(source)) << "the header is the first piece's alone";
        }
    }
}

// Other tools' check files use other digests, of the pieces, of the whole
// file, or of both; each mode hands every digest exactly its bytes.
TEST(DigestPipeline, EveryKindInEveryModeDigestsItsOwnBytes)
{
    const std::string source = patternBytes(5 * 1000 + 7, 5);
    const std::string header = patternBytes(30, 6);
    TempFolder dir;
    writeFile(dir / "source", source);
    for (const DigestKind kind : {DigestKind::Crc32, DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha512}) {
        for (const Digests mode : {Digests::PiecesAndWhole, Digests::PiecesOnly, Digests::WholeOnly}) {
            for (const std::chrono::microseconds helpAfter : {kDigestHelpAfter, std::chrono::microseconds(0)}) {
                SCOPED_TRACE(::testing::Message() << digestName(kind) << ", mode " << int(mode) << ", helping after "
                                                  << helpAfter.count() << " us");
                DigestPipeline pipeline(kind, mode, 256, helpAfter);
                const Split split = splitThrough(pipeline, dir, dir / "source", 1200, header);
                ASSERT_EQ(split.pieces.size(), 5u);
                std::vector<std::string> expected;
                if (mode != Digests::WholeOnly)
                    for (const std::string& piece : split.pieces)
                        expected.push_back(digestHex(kind, kestrix::testing::readFile(piece)));
                EXPECT_EQ(split.digests.pieces, expected);
                EXPECT_EQ(split.digests.whole, mode == Digests::PiecesOnly ? "" : digestHex(kind, source));
            }
        }
    }
}

TEST(DigestPipeline, PiecesOnlyAndAFreshStartAfterFinish)
{
    TempFolder dir;
    const std::string source = dir / "source";
    writeFile(source, patternBytes(10000));
    DigestPipeline pipeline(Digests::PiecesOnly, 1000);
    const Split first = splitThrough(pipeline, dir, source, 3000);
    ASSERT_EQ(first.digests.pieces.size(), 4u);
    EXPECT_EQ(first.digests.pieces[3], sha256sumOf(first.pieces[3]));
    EXPECT_EQ(first.digests.whole, "");

    // Bytes of an unended piece are dropped by finish, not carried on.
    pipeline.addToPiece("left over", 9);
    EXPECT_TRUE(pipeline.finish().pieces.empty());
    pipeline.addToPiece("abc", 3);
    pipeline.endPiece();
    EXPECT_EQ(pipeline.finish().pieces, std::vector<std::string>{sha256Hex("abc")});
}

namespace {

// Threads of this process now, from /proc/self/task.
std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Runs `body` (which ends with the pipeline gone) on a thread of its own and
// says whether it came to its end within `bound`, and every thread it
// started, the pipeline's workers, had ended too. A hang then fails the
// test by name rather than by the test runner's timeout.
::testing::AssertionResult endsAndStopsItsWorkersWithin(std::chrono::seconds bound, std::function<void()> body)
{
    const std::size_t before = threadCount();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread runner([body = std::move(body), done] {
        try {
            body();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    if (ended.wait_for(bound) != std::future_status::ready) {
        runner.detach();
        return ::testing::AssertionFailure() << "still running after " << bound.count() << " s";
    }
    runner.join();
    ended.get();
    // A joined thread may linger in /proc for a moment; bounded.
    for (int tries = 0; tries < 1000 && threadCount() != before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (threadCount() != before)
        return ::testing::AssertionFailure() << threadCount() - before << " threads still running";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(DigestPipeline, ACancelMidPieceStopsTheWorkers)
{
    TempFolder dir;
    writeFile(dir / "source", patternBytes(64 * 1024));
    for (Digests which : {Digests::PiecesAndWhole, Digests::PiecesOnly}) {
        EXPECT_TRUE(endsAndStopsItsWorkersWithin(std::chrono::seconds(30), [&] {
            InputFile in(dir / "source");
            OutputFile out(dir / "piece");
            DigestPipeline pipeline(which, 1024);
            ByteMover mover(CopyMode::Auto);
            mover.digests = &pipeline;
            std::int64_t done = 0;
            mover.onStep = [&](std::int64_t moved) {
                done += moved;
                if (done >= 10 * 1024)
                    throw Cancelled();
            };
            EXPECT_THROW(mover.move(in, out, 64 * 1024), Cancelled);
            // Left with blocks in flight: the destructor stops and joins.
        }));
    }
}

TEST(DigestPipeline, AWriteErrorMidStreamLeavesNoHang)
{
    TempFolder dir;
    writeFile(dir / "source", patternBytes(64 * 1024));
    EXPECT_TRUE(endsAndStopsItsWorkersWithin(std::chrono::seconds(30), [&] {
        InputFile in(dir / "source");
        OutputFile full("/dev/full");
        DigestPipeline pipeline(Digests::PiecesAndWhole, 1024);
        ByteMover mover(CopyMode::Auto);
        mover.digests = &pipeline;
        EXPECT_THROW(mover.move(in, full, 64 * 1024), FileError);
    }));
}

namespace {

// Lets a number of digest updates pass, then fails every one; asked from
// the pipeline's worker threads.
class FailingDigest : public FileFaults {
public:
    explicit FailingDigest(int passing) : passing_(passing) {}
    bool digestFails() override { return passing_.fetch_sub(1) <= 0; }

private:
    std::atomic<int> passing_;
};

} // namespace

TEST(DigestPipeline, AWorkersFailureReachesTheCallerAndStaysThere)
{
    TempFolder dir;
    writeFile(dir / "source", patternBytes(64 * 1024));
    for (int passing : {0, 5, 20}) {
        SCOPED_TRACE(passing);
        FailingDigest fault(passing);
        DigestPipeline pipeline(Digests::PiecesAndWhole, 1024, std::chrono::microseconds(passing == 20 ? 0 : 2000),
                                &fault);
        InputFile in(dir / "source");
        OutputFile out(dir / "piece");
        ByteMover mover(CopyMode::Auto);
        mover.digests = &pipeline;
        // The failure shows at the next block the copy asks for, or at the
        // latest when the digests are collected; it never waits forever.
        EXPECT_THROW(
            {
                mover.move(in, out, 64 * 1024);
                pipeline.endPiece();
                pipeline.finish();
            },
            std::runtime_error);
        EXPECT_THROW(pipeline.finish(), std::runtime_error);
        EXPECT_THROW(pipeline.freeBlock(), std::runtime_error);
    }
}
