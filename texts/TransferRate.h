// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speed and time left of a running chop or join, from its progress reports.
//
// The speed is measured over the last few seconds rather than the whole run,
// so it follows a disk that slows down once its write cache is full. A fixed
// ring of samples holds that stretch: memory does not grow with the run.
// The time left comes from the work done instead: the time the run took so
// far for the share it did. A write cache that fills and drains makes the
// recent speed swing many times over; the whole run's pace does not, so the
// figure neither jumps nor promises the cache's speed for the rest.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrix {

class TransferRate {
public:
    using Clock = std::chrono::steady_clock;

    // Measuring starts afresh at `now` with nothing done.
    void start(Clock::time_point now);
    // `done` bytes moved since the start, as of `now`.
    void report(std::int64_t done, Clock::time_point now);

    // Bytes a second; none in the first second, when a figure would mostly
    // say how long the files took to open.
    std::optional<double> bytesPerSecond() const;
    // Time to move the rest of `total` at the pace of the work done since
    // the start, rounded up to whole seconds; none without a speed (the
    // first second) or while nothing moves.
    std::optional<std::chrono::seconds> timeLeft(std::int64_t total) const;

private:
    struct Sample {
        Clock::time_point at;
        std::int64_t done = 0;
    };
    // One sample kept every half second, ten of them: the speed spans the
    // last five seconds.
    static constexpr std::size_t kKept = 10;
    static constexpr Clock::duration kSpacing = std::chrono::milliseconds(500);
    static constexpr Clock::duration kFirstFigureAfter = std::chrono::seconds(1);

    const Sample& oldest() const;

    Clock::time_point startedAt_{};
    std::array<Sample, kKept> kept_{};
    std::size_t keptCount_ = 0;
    std::size_t nextSlot_ = 0;
    Sample latest_{};
};

// "512 B/s", "850 kB/s", "48.2 MB/s", "123 MB/s", "1.2 GB/s": decimal units,
// as disks and split's "MB" count, with "." whatever the locale.
std::string speedText(double bytesPerSecond);
// "0:07", "12:34", "1:02:03".
std::string durationText(std::chrono::seconds duration);

} // namespace kestrix
