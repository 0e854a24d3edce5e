// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the journal records of a run's pieces are due. A record is written
// only once its piece is on the disk, and each wait for the disk costs a
// journal commit of the file system: a set of many pieces waits once for a
// batch of them. A batch ends at so many pieces, so many bytes or so much
// time, whichever comes first, so that a kill costs at most one batch's work
// whatever the pieces' size (16,384 pieces of 4 KiB waited 1,024 times when
// batches were counted in pieces alone). The count starts small and doubles
// from batch to batch: a run killed early has recorded its first pieces
// soon, a long one waits only a few times more.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kestrix {

class RecordBatch {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::size_t kFirstPieces = 16;
    static constexpr std::size_t kMostPieces = 4096;
    static constexpr std::int64_t kMostBytes = std::int64_t(32) << 20;
    static constexpr std::chrono::milliseconds kLongest{500};

    // With `eachPiece` every piece is due as it comes: a small set, whose
    // pieces wait for the disk one by one anyway. `now` is the clock (a
    // test's own, or the steady one).
    explicit RecordBatch(bool eachPiece, Clock now = {});
    // One more piece of `bytes` waits for its record: whether the batch is
    // due now.
    bool add(std::int64_t bytes);
    // The batch's records are written; the next batch starts now.
    void restart();

private:
    std::chrono::steady_clock::time_point now() const;

    bool eachPiece_;
    Clock clock_;
    std::size_t pieces_ = 0;
    std::size_t mostPieces_ = kFirstPieces;
    std::int64_t bytes_ = 0;
    std::chrono::steady_clock::time_point started_;
};

} // namespace kestrix
