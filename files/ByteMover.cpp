// SPDX-License-Identifier: GPL-3.0-or-later
#include "ByteMover.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kestrix {

namespace {

// The kernel's answers that mean "not here, copy it yourself": another file
// system, a file kind or file system without support, an old kernel, an
// output opened for appending. Any real fault shows again on the buffer path.
bool kernelRefuses(int err)
{
    switch (err) {
    case EXDEV:
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
    case EBADF:
    case ETXTBSY:
    case EPERM: return true;
    default: return false;
    }
}

} // namespace

ByteMover::ByteMover(CopyMode mode, std::size_t bufferSize) : mode_(mode), buffer_(bufferSize)
{
}

std::int64_t ByteMover::move(InputFile& in, OutputFile& out, std::int64_t count)
{
    usedKernelCopy_ = false;
    std::int64_t moved = 0;
    if (mode_ == CopyMode::Auto && !kernelRefused_ && !digests && !onBytes) {
        bool refused = false;
        moved = moveByKernel(in, out, count, refused);
        if (refused)
            kernelRefused_ = true;
        usedKernelCopy_ = moved > 0;
    }
    // The rest goes through the buffer: after a refusal, and also when the
    // kernel copy stopped early, since some file systems report 0 bytes
    // before the real end; the buffer's read finds out.
    if (moved < count)
        moved += moveByBuffer(in, out, count - moved);
    return moved;
}

std::int64_t ByteMover::moveByKernel(InputFile& in, OutputFile& out, std::int64_t count, bool& refused)
{
    std::int64_t moved = 0;
    while (moved < count) {
        if (const int staged = in.stagedReadError())
            throwFileError(staged, in.path());
        loff_t from = in.position();
        const std::size_t want = std::size_t(std::min<std::int64_t>(count - moved, kMoveStep));
        const ssize_t got = ::copy_file_range(in.fd(), &from, out.fd(), nullptr, want, 0);
        if (got < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            if (kernelRefuses(err)) {
                refused = true;
                return moved;
            }
            // Whether the read or the write side failed is not told; a full
            // disk or a write fault is the usual cause and belongs to the output.
            throwFileError(err, err == EIO ? in.path() : out.path());
        }
        if (got == 0)
            return moved;
        in.skip(got);
        out.advance(got);
        moved += got;
        if (onStep)
            onStep(got);
    }
    return moved;
}

std::int64_t ByteMover::moveByBuffer(InputFile& in, OutputFile& out, std::int64_t count)
{
    std::int64_t moved = 0;
    while (moved < count) {
        std::span<std::byte> block =
            digests ? digests->freeBlock() : std::span<std::byte>(buffer_.data(), buffer_.size());
        if (!digests && bufferFor) {
            const std::span<std::byte> given = bufferFor(block.size());
            if (!given.empty())
                block = given;
        }
        const std::size_t want = std::size_t(std::min<std::int64_t>(count - moved, std::int64_t(block.size())));
        const std::size_t got = in.read(block.data(), want);
        if (got == 0)
            break;
        if (digests)
            digests->submit(got);
        if (onBytes)
            onBytes(block.data(), got);
        out.write(block.data(), got);
        moved += std::int64_t(got);
        if (onStep)
            onStep(std::int64_t(got));
        if (got < want)
            break;
    }
    return moved;
}

} // namespace kestrix
