// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Reed-Solomon arithmetic of PAR2 recovery slices: the slice with
// exponent e is the sum over the input slices i of c_i^e * slice_i, where
// c_i is the i-th input constant (Gf16.h). Input slices come in batches;
// while the workers add one batch into the recovery slices, the caller
// fills the next. Each worker owns a range of columns (and of exponents
// when the slices are narrow), so no two write the same bytes.
#include "RegionKernel.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestrix {

// The kernel the encoder runs on this processor: "avx2-packed" (slices
// kept in packed form), or the region kernel's own name.
const char* recoveryEncoderKernel();

class RecoveryEncoder {
public:
    // Recovery slices firstExponent ... firstExponent+count-1 of
    // `sliceSize` bytes (even), batches of `batchSlices` input slices. The
    // pool is the encoder's until finish() or abandon(): the recovery
    // slices are zeroed on it while the first batch fills.
    RecoveryEncoder(WorkerPool& pool, std::size_t sliceSize, std::uint32_t firstExponent, std::uint32_t count,
                    std::size_t batchSlices);
    ~RecoveryEncoder();
    RecoveryEncoder(const RecoveryEncoder&) = delete;
    RecoveryEncoder& operator=(const RecoveryEncoder&) = delete;

    // The next free slot of the batch being filled, sliceSize bytes, for
    // the input slice numbered `sliceIndex`; the caller writes the data,
    // zeros after a short slice's end. A full batch goes to the workers.
    std::uint8_t* slot(std::size_t sliceIndex);
    // Hands the partly filled batch on and waits for all the work; the
    // recovery slices are then complete (no more slots after it).
    void finish();
    // Stops the work: what is running ends, the rest is skipped.
    void abandon();

    // Work on a batch's input besides the recovery slices (its slices'
    // checksums), run on the workers with the batch and before its columns:
    // called as a batch of `slots` filled slots at `data` is handed over
    // (every earlier batch done by then), it answers how many tasks and the
    // task, which may read the slots until the batch is done.
    using SideTasks = std::pair<std::size_t, std::function<void(std::size_t)>>;
    std::function<SideTasks(const std::uint8_t* data, std::size_t slots)> sideWork;

    std::uint32_t firstExponent() const { return first_; }
    std::uint32_t count() const { return count_; }
    const std::uint8_t* recoverySlice(std::uint32_t k) const { return recovery_.get() + std::size_t(k) * sliceSize_; }

    // Bytes a batch of `slices` slices and `count` recovery slices take.
    static std::size_t memoryFor(std::size_t sliceSize, std::size_t count, std::size_t batchSlices);

private:
    struct Batch {
        std::unique_ptr<std::uint8_t[]> data;
        std::vector<std::size_t> indices;
        std::vector<SplitTables> factors; // [exponent][slot]
    };
    void submit();
    void addBatch(const Batch& batch, std::size_t task);

    WorkerPool& pool_;
    const std::size_t sliceSize_;
    const std::uint32_t first_;
    const std::uint32_t count_;
    const std::size_t batchSlices_;
    const PreparedRegionFunction kernel_;
    // With the split kernel the recovery slices are packed (RegionKernel.h)
    // up to packedBytes_ until finish() unpacks them; the rest, under 64
    // bytes, is plain.
    const bool split_;
    const std::size_t packedBytes_;
    bool finished_ = false;
    std::unique_ptr<std::uint8_t[]> recovery_;
    Batch batches_[2];
    int filling_ = 0;
    bool busy_ = false;
    std::size_t columnWidth_ = 0;
    std::size_t columns_ = 0;
    std::size_t exponentGroups_ = 1;
};

} // namespace kestrix
