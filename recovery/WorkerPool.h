// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fixed set of worker threads that run numbered tasks: start() hands out
// tasks 0 ... count-1, wait() returns when all are done, rethrowing the
// first failure. The caller's thread stays free meanwhile (to read the
// next batch, report progress, poll for a cancel), and stop() makes the
// tasks not yet begun be skipped.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrix {

class WorkerPool {
public:
    // `threads` 0: one for each processor the system has.
    explicit WorkerPool(unsigned threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threads() const { return unsigned(workers_.size()); }

    void start(std::size_t count, std::function<void(std::size_t)> task);
    // Waits for the started tasks; true when all have been done, false when
    // `timeout` passed first (with a timeout given).
    bool waitFor(std::chrono::milliseconds timeout);
    void wait();
    // Skips the tasks not yet begun; wait() still waits for running ones.
    void stop();
    // start() and wait() in one.
    void run(std::size_t count, std::function<void(std::size_t)> task);

private:
    void work();
    void rethrow();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void(std::size_t)> task_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::size_t running_ = 0;
    bool quit_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

} // namespace kestrix
