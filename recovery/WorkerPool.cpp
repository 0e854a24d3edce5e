// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerPool.h"

#include <chrono>

namespace kestrix {

WorkerPool::WorkerPool(unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        // quit_ makes every waiting worker return. Setting next_ to count_ leaves no index to
        // claim, so a worker that finishes its current task exits instead of starting another.
        quit_ = true;
        next_ = count_;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void WorkerPool::start(std::size_t count, std::function<void(std::size_t)> task)
{
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        next_ = 0;
        count_ = count;
        // Clearing failure_ drops any failure that no wait() has rethrown yet.
        failure_ = nullptr;
    }
    wake_.notify_all();
}

void WorkerPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate guards against spurious wakeups: a worker goes on only to quit or to claim
        // an unclaimed index.
        wake_.wait(lock, [this] { return quit_ || next_ < count_; });
        if (quit_)
            return;
        const std::size_t index = next_++;
        ++running_;
        // The task runs without the lock, so tasks run side by side and start, stop and wait are
        // not held up meanwhile.
        lock.unlock();
        std::exception_ptr failed;
        try {
            task_(index);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        --running_;
        // Only the first failure is kept; later ones are dropped.
        if (failed && !failure_) {
            failure_ = failed;
            next_ = count_; // the rest would be wasted work
        }
        // done_ is signalled only when nothing is left to claim and the last running task has
        // finished. For example, with count 3, the worker that finishes index 2 after the other
        // two notifies.
        if (next_ >= count_ && running_ == 0)
            done_.notify_all();
    }
}

bool WorkerPool::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // On a timeout, a failure stays in failure_ until a later wait or waitFor rethrows it.
    if (!done_.wait_for(lock, timeout, [this] { return next_ >= count_ && running_ == 0; }))
        return false;
    lock.unlock();
    rethrow();
    return true;
}

void WorkerPool::wait()
{
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return next_ >= count_ && running_ == 0; });
    }
    rethrow();
}

void WorkerPool::rethrow()
{
    std::exception_ptr failed;
    {
        std::lock_guard lock(mutex_);
        // The failure is swapped out under the lock, so it is thrown once and the pool is left
        // without one.
        std::swap(failed, failure_);
    }
    if (failed)
        std::rethrow_exception(failed);
}

void WorkerPool::stop()
{
    std::lock_guard lock(mutex_);
    next_ = count_;
    // When tasks are still running, the last one to finish notifies done_ in work().
    if (running_ == 0)
        done_.notify_all();
}

void WorkerPool::run(std::size_t count, std::function<void(std::size_t)> task)
{
    start(count, std::move(task));
    wait();
}

} // namespace kestrix
