// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moves bytes from one open file into another: by the kernel's in-kernel copy
// where it can, otherwise through one fixed buffer, or the fixed ring of a
// digest pipeline when the bytes are hashed. Either way memory does not grow
// with the sizes involved.
#include "DigestPipeline.h"
#include "Files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kestrix {

enum class CopyMode {
    Auto, // in-kernel copy, falling back to the buffer when the kernel refuses
    ReadWrite, // always through the buffer
};

// The block size for one step of a move: progress is reported and cancel
// polled after each step.
inline constexpr std::size_t kMoveStep = 4u << 20;

class ByteMover {
public:
    // Obtains the buffer (throws OutOfMemoryError when it cannot).
    explicit ByteMover(CopyMode mode = CopyMode::Auto, std::size_t bufferSize = kMoveStep);

    // Called after every step with the bytes that step moved.
    std::function<void(std::int64_t)> onStep;
    // When set, every byte moved is handed to these digests: the bytes go
    // through the pipeline's blocks then, so the next block is read and
    // written while the last is hashed.
    DigestPipeline* digests = nullptr;
    // When set, every byte moved is also handed to it, in order, before it
    // is written (a recovery set made on the same pass); the bytes then go
    // through a buffer, never the in-kernel copy.
    std::function<void(const std::byte*, std::size_t)> onBytes;
    // When set (and no digests), where a step reads to, at most `most`
    // bytes: the recovery set's own memory, so that onBytes finds its
    // bytes in place instead of copying them. Empty: the mover's buffer.
    std::function<std::span<std::byte>(std::size_t most)> bufferFor;

    // Copies up to `count` bytes from `in`'s position into `out` at its
    // position; both positions move on. Returns the bytes moved, fewer than
    // `count` only when `in` ended.
    std::int64_t move(InputFile& in, OutputFile& out, std::int64_t count);

    // Whether the in-kernel copy was used by the last move (for tests and the bench).
    bool usedKernelCopy() const { return usedKernelCopy_; }

private:
    std::int64_t moveByKernel(InputFile& in, OutputFile& out, std::int64_t count, bool& refused);
    std::int64_t moveByBuffer(InputFile& in, OutputFile& out, std::int64_t count);

    CopyMode mode_;
    Buffer buffer_;
    bool kernelRefused_ = false;
    bool usedKernelCopy_ = false;
};

} // namespace kestrix
