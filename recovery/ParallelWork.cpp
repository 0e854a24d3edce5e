// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParallelWork.h"

#include "Errors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrix {

namespace {

// How often the operation's thread reports progress and looks for a cancel.
constexpr std::chrono::milliseconds kPollInterval(50);

} // namespace

// Clamps the reported core count to 1 through 16; a report of 0 (unknown) gives one thread.
unsigned workerCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

void runParallel(const ParallelWork& work, OperationObserver* observer)
{
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr failure;
    // No more threads than items, and at least one: with zero items a single worker starts and
    // finds nothing to claim. Three items on eight cores give three threads.
    unsigned running = unsigned(std::min<std::size_t>(workerCount(), std::max<std::size_t>(work.items, 1)));
    unsigned left = running;

    const auto worker = [&] {
        try {
            // Each index is claimed once by an atomic increment, so no two workers take the same
            // item; `stop` ends the claiming after a failure or a cancel.
            for (std::size_t index; !stop && (index = next++) < work.items;)
                work.work(index, done, stop);
        } catch (...) {
            std::lock_guard lock(mutex);
            // Only the first exception is kept; the others are dropped once `stop` has ended the
            // rest.
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
        std::lock_guard lock(mutex);
        // `left` changes only under the mutex, which the waiting predicate also reads; the last
        // worker out wakes the operation's thread.
        if (--left == 0)
            finished.notify_all();
    };
    std::vector<std::thread> threads;
    threads.reserve(running);
    for (unsigned i = 0; i < running; ++i)
        threads.emplace_back(worker);

    const std::int64_t overall = work.unitsOverall > 0 ? work.unitsOverall : work.totalUnits;
    bool cancelled = false;
    {
        std::unique_lock lock(mutex);
        while (left > 0) {
            // Wakes every poll interval or when all workers are done; the lock is let go around
            // the observer's calls so finishing workers never wait on it.
            finished.wait_for(lock, kPollInterval, [&] { return left == 0; });
            lock.unlock();
            if (observer) {
                observer->progress(work.unitsBefore + std::min(done.load(), work.totalUnits), overall, work.current);
                if (!cancelled && observer->cancelRequested()) {
                    cancelled = true;
                    stop = true;
                }
            }
            lock.lock();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    // A cancel wins over a failure: a worker's exception after a cancel is dropped and Cancelled
    // is thrown instead.
    if (failure && !cancelled)
        std::rethrow_exception(failure);
    if (cancelled)
        throw Cancelled();
    // The closing report counts the whole of totalUnits, whatever the workers added to `done`.
    if (observer)
        observer->progress(work.unitsBefore + work.totalUnits, overall, work.current);
}

} // namespace kestrix
