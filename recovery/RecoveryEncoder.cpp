// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryEncoder.h"

#include "Gf16.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrix {
namespace {

// A column this wide of one recovery slice stays in the first-level cache
// while the batch's columns stream past it from the second.
constexpr std::size_t kColumnBytes = 8192;

} // namespace

const char* recoveryEncoderKernel()
{
    return splitKernelAvailable() ? "avx2-packed" : regionKernel().name;
}

RecoveryEncoder::RecoveryEncoder(WorkerPool& pool, std::size_t sliceSize, std::uint32_t firstExponent,
                                 std::uint32_t count, std::size_t batchSlices) :
    pool_(pool),
    sliceSize_(sliceSize),
    first_(firstExponent),
    count_(count),
    batchSlices_(std::max<std::size_t>(1, batchSlices)),
    kernel_(regionKernel().multiplyAccumulatePrepared),
    split_(splitKernelAvailable()),
    packedBytes_(split_ ? sliceSize & ~std::size_t(63) : 0),
    recovery_(std::make_unique_for_overwrite<std::uint8_t[]>(sliceSize * count))
{
    for (Batch& batch : batches_) {
        batch.data = std::make_unique_for_overwrite<std::uint8_t[]>(batchSlices_ * sliceSize_);
        batch.indices.reserve(batchSlices_);
    }
    // Zeroing the slices takes their pages from the system, a fault for
    // each 4 KiB: done on the workers, not before the first byte moves.
    // The second batch's pages are taken there too.
    pool_.start(std::size_t(count_) + 1, [this](std::size_t k) {
        if (k < count_)
            std::memset(recovery_.get() + k * sliceSize_, 0, sliceSize_);
        else
            std::memset(batches_[1].data.get(), 0, batchSlices_ * sliceSize_);
    });
    busy_ = true;
    // Columns of at most 8192 bytes, rounded up: a 20000-byte slice gives three, of 8192, 8192 and
    // 3616 bytes.
    columnWidth_ = std::min(kColumnBytes, sliceSize_);
    columns_ = (sliceSize_ + columnWidth_ - 1) / columnWidth_;
    // Enough tasks for every worker a few times over.
    const std::size_t wanted = std::size_t(pool_.threads()) * 4;
    // With few columns the exponents are split into groups as well: four threads want 16 tasks, so
    // three columns give 6 groups, capped at count_ (at least 1).
    if (columns_ < wanted)
        exponentGroups_ = std::min<std::size_t>(std::max<std::uint32_t>(count_, 1), (wanted + columns_ - 1) / columns_);
}

RecoveryEncoder::~RecoveryEncoder()
{
    abandon();
}

std::size_t RecoveryEncoder::memoryFor(std::size_t sliceSize, std::size_t count, std::size_t batchSlices)
{
    // The recovery slices plus both batches: 1 MiB slices, 100 recovery slices and batches of 8
    // take 116 MiB.
    return sliceSize * (count + 2 * batchSlices);
}

std::uint8_t* RecoveryEncoder::slot(std::size_t sliceIndex)
{
    if (finished_)
        throw std::logic_error("RecoveryEncoder: a slot after finish()");
    Batch& batch = batches_[filling_];
    // A full batch is handed over first; submit() flips to the other batch and clears it, so the
    // retry takes that batch's first slot.
    if (batch.indices.size() == batchSlices_) {
        submit();
        return slot(sliceIndex);
    }
    batch.indices.push_back(sliceIndex);
    return batch.data.get() + (batch.indices.size() - 1) * sliceSize_;
}

void RecoveryEncoder::submit()
{
    // The previous job read the other batch (or zeroed it); it must end before that batch becomes
    // the one filled next.
    if (busy_) {
        pool_.wait();
        busy_ = false;
    }
    Batch& batch = batches_[filling_];
    // An empty batch is not handed over and filling_ stays as it is.
    if (batch.indices.empty())
        return;
    // One table set for each exponent and slot: made once, used by every column.
    const std::size_t slots = batch.indices.size();
    // Each slot's input constant, raised to each exponent first_+k, stored at [k * slots + s] and
    // shared by every column task.
    batch.factors.resize(std::size_t(count_) * slots);
    for (std::size_t s = 0; s < slots; ++s) {
        const std::uint16_t constant = gf16::inputConstant(batch.indices[s]);
        for (std::uint32_t k = 0; k < count_; ++k)
            batch.factors[k * slots + s] = splitTablesFor(gf16::power(constant, first_ + k));
    }
    const Batch* working = &batch;
    // Side tasks take the lowest task numbers; the column tasks follow, columns_ for each exponent
    // group.
    SideTasks side = sideWork ? sideWork(batch.data.get(), slots) : SideTasks{0, {}};
    pool_.start(side.first + columns_ * exponentGroups_, [this, working, side = std::move(side)](std::size_t task) {
        if (task < side.first)
            side.second(task);
        else
            addBatch(*working, task - side.first);
    });
    busy_ = true;
    // Clearing the other batch is fine: the wait above ended all work that read it.
    filling_ ^= 1;
    batches_[filling_].indices.clear();
}

void RecoveryEncoder::addBatch(const Batch& batch, std::size_t task)
{
    // Task 7 with 3 columns is column 1 of group 2; with 10 recovery slices in 6 groups, perGroup
    // is 2 and group 2 does exponents 4 and 5, while group 5 gets an empty range.
    const std::size_t column = task % columns_;
    const std::size_t group = task / columns_;
    const std::size_t from = column * columnWidth_;
    const std::size_t width = std::min(columnWidth_, sliceSize_ - from);
    const std::uint32_t perGroup = std::uint32_t((count_ + exponentGroups_ - 1) / exponentGroups_);
    const std::uint32_t kFrom = std::uint32_t(group) * perGroup;
    const std::uint32_t kTo = std::min(count_, kFrom + perGroup);
    const std::size_t slots = batch.indices.size();
    if (split_) {
        // The column's inputs packed once, then multiplied by each exponent's factors.
        const std::size_t vector = std::min(width, packedBytes_ > from ? packedBytes_ - from : 0);
        const std::size_t tail = width - vector;
        // The packing buffer lives per worker thread and is reused by its later tasks.
        thread_local std::vector<std::uint8_t> inputs;
        inputs.resize(slots * vector);
        for (std::size_t s = 0; s < slots; ++s)
            packAvx2(inputs.data() + s * vector, batch.data.get() + s * sliceSize_ + from, vector);
        for (std::uint32_t k = kFrom; k < kTo; ++k) {
            std::uint8_t* dst = recovery_.get() + std::size_t(k) * sliceSize_ + from;
            for (std::size_t s = 0; s < slots; ++s) {
                const SplitTables& factor = batch.factors[k * slots + s];
                multiplyAccumulatePackedAvx2(dst, inputs.data() + s * vector, vector, factor);
                if (tail)
                    kernel_(dst + vector, batch.data.get() + s * sliceSize_ + from + vector, tail, factor);
            }
        }
        return;
    }
    for (std::uint32_t k = kFrom; k < kTo; ++k) {
        std::uint8_t* dst = recovery_.get() + std::size_t(k) * sliceSize_ + from;
        for (std::size_t s = 0; s < slots; ++s)
            kernel_(dst, batch.data.get() + s * sliceSize_ + from, width, batch.factors[k * slots + s]);
    }
}

void RecoveryEncoder::finish()
{
    if (finished_)
        return;
    // Hands over a partly filled batch, then waits for the last job, so every input is in the
    // recovery slices.
    submit();
    if (busy_) {
        pool_.wait();
        busy_ = false;
    }
    // Turns each recovery slice's packed part back into plain bytes, one task a slice.
    if (split_ && packedBytes_)
        pool_.run(count_, [this](std::size_t k) { unpackAvx2(recovery_.get() + k * sliceSize_, packedBytes_); });
    finished_ = true;
}

void RecoveryEncoder::abandon()
{
    // Nothing handed over is running, so there is nothing to stop.
    if (!busy_)
        return;
    pool_.stop();
    try {
        // The failure is swallowed because the destructor calls this and must not throw.
        pool_.wait();
    } catch (...) {
        // Abandoned: its failure no longer matters.
    }
    busy_ = false;
}

} // namespace kestrix
