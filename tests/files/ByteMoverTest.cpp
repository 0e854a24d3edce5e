// SPDX-License-Identifier: GPL-3.0-or-later
#include "ByteMover.h"
#include "Errors.h"
#include "Files.h"
#include "Sha256.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>
#include <vector>

using namespace kestrix;
using namespace kestrix::testing;

TEST(ByteMover, MovesAFixedCountFromThePositionOnBothPaths)
{
    TempFolder dir;
    // Ten MiB and 17 bytes, so each mode has to take more than one step and call onStep more than
    // once.
    const std::string bytes = patternBytes(10 * 1024 * 1024 + 17); // more than one step
    writeFile(dir / "in", bytes);

    for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
        SCOPED_TRACE(mode == CopyMode::Auto ? "in-kernel copy" : "buffer");
        InputFile in(dir / "in");
        // Input starts 5 bytes in and the output already holds 3 bytes, so the mover must read
        // from the file's current position and append after what is already written.
        in.skip(5);
        OutputFile out(dir / "out");
        out.write("hdr", 3);
        ByteMover mover(mode);
        std::int64_t stepped = 0;
        mover.onStep = [&](std::int64_t n) { stepped += n; };

        // Of the 10485772 bytes left after the skip, the first call takes 9437184. The second asks
        // for as much again but gets only the 1048588 that remain, and the third gets 0.
        EXPECT_EQ(mover.move(in, out, 9 * 1024 * 1024), 9 * 1024 * 1024);
        EXPECT_EQ(mover.move(in, out, 9 * 1024 * 1024), std::int64_t(bytes.size()) - 5 - 9 * 1024 * 1024);
        EXPECT_EQ(mover.move(in, out, 100), 0); // at the end
        out.close();
        // onStep adds up only what the mover moved, so the 3-byte header is left out of this sum
        // but counted in written().
        EXPECT_EQ(stepped, std::int64_t(bytes.size()) - 5);
        EXPECT_EQ(out.written(), std::int64_t(bytes.size()) - 5 + 3);
        EXPECT_EQ(readFile(dir / "out"), "hdr" + bytes.substr(5));
    }
}

TEST(ByteMover, HandsEveryByteToTheDigestsThroughTheirBlocks)
{
    TempFolder dir;
    const std::string bytes = patternBytes(5000);
    writeFile(dir / "in", bytes);
    InputFile in(dir / "in");
    OutputFile out(dir / "out");
    // With digests attached, Auto mode is expected to report no kernel copy.
    ByteMover mover(CopyMode::Auto);
    DigestPipeline digests(Digests::PiecesAndWhole, 1024);
    mover.digests = &digests;
    std::int64_t stepped = 0;
    mover.onStep = [&](std::int64_t n) { stepped += n; };
    // Asking for 6000 of 5000 bytes returns the shorter count.
    EXPECT_EQ(mover.move(in, out, 6000), 5000);
    EXPECT_FALSE(mover.usedKernelCopy());
    EXPECT_EQ(stepped, 5000);
    out.close();
    // The piece has to be ended before finish. With a single piece holding every byte, its digest
    // equals the whole one.
    digests.endPiece();
    const StreamDigests sums = digests.finish();
    EXPECT_EQ(sums.pieces, std::vector<std::string>{sha256Hex(bytes)});
    EXPECT_EQ(sums.whole, sha256Hex(bytes));
    EXPECT_EQ(readFile(dir / "out"), bytes);
}

TEST(ByteMover, AShortWriteIsFinishedAndAFileLimitReportedAsAnError)
{
    // In a child: a file-size limit makes the kernel accept only part of a
    // write, then refuse the rest (EFBIG).
    TempFolder dir;
    writeFile(dir / "in", patternBytes(100000));
    for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
        // A forked child, so the file-size limit and the ignored signal never touch the test
        // process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With SIGXFSZ ignored, going past the limit fails the write with an error instead of
            // killing the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{50000, 50000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Exit code 1 means no error was thrown, 2 means a FileError with another message, and
            // 0 means the expected message.
            int code = 1;
            try {
                InputFile in(dir / "in");
                OutputFile out(dir / "out");
                ByteMover(mode).move(in, out, 100000);
            } catch (const FileError& error) {
                code = std::string(error.what()) == "I/O error 27" ? 0 : 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (mode == CopyMode::Auto ? "in-kernel copy" : "buffer");
        // Exactly the 50000 bytes under the limit reach the file before the error.
        EXPECT_EQ(readFile(dir / "out").size(), 50000u);
    }
}
