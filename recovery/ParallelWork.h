// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work items spread over the machine's cores while the calling thread, the
// operation's own, passes progress to its observer and polls for a cancel:
// observers are only ever called on that thread.
#include "Progress.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrix {

struct ParallelWork {
    std::size_t items = 0;
    // Does item `index`; adds the units it has done to `done` as it goes and
    // returns early once `stop` is set. An exception stops the others and is
    // rethrown by runParallel.
    std::function<void(std::size_t index, std::atomic<std::int64_t>& done, const std::atomic<bool>& stop)> work;
    std::int64_t totalUnits = 0; // for progress
    std::int64_t unitsBefore = 0; // already done in an earlier phase
    std::int64_t unitsOverall = 0; // the operation's whole total; totalUnits when 0
    std::string current; // what the observer is told is being worked on
};

// The number of threads work is spread over.
unsigned workerCount();

// Runs every item; a cancel throws Cancelled once the workers have stopped.
void runParallel(const ParallelWork& work, OperationObserver* observer);

} // namespace kestrix
