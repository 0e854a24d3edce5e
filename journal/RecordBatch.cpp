// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordBatch.h"

#include <algorithm>
#include <utility>

namespace kestrix {

RecordBatch::RecordBatch(bool eachPiece, Clock now) : eachPiece_(eachPiece), clock_(std::move(now))
{
    started_ = this->now();
}

std::chrono::steady_clock::time_point RecordBatch::now() const
{
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

bool RecordBatch::add(std::int64_t bytes)
{
    ++pieces_;
    bytes_ += bytes;
    // Due at the first limit reached. For the first batch that is 16 pieces, 32 MiB, or 500 ms
    // since the batch started.
    return eachPiece_ || pieces_ >= mostPieces_ || bytes_ >= kMostBytes || now() - started_ >= kLongest;
}

void RecordBatch::restart()
{
    pieces_ = 0;
    bytes_ = 0;
    // The piece limit goes 16, 32, 64 and so on, reaching the 4096 cap after eight restarts.
    mostPieces_ = std::min(mostPieces_ * 2, kMostPieces);
    started_ = now();
}

} // namespace kestrix
