// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransferRate.h"

#include <algorithm>
#include <cmath>

namespace kestrix {

void TransferRate::start(Clock::time_point now)
{
    startedAt_ = now;
    // The start itself is the first kept sample, with nothing done, in slot 0.
    latest_ = {now, 0};
    kept_[0] = latest_;
    keptCount_ = 1;
    nextSlot_ = 1 % kKept;
}

void TransferRate::report(std::int64_t done, Clock::time_point now)
{
    // latest_ is updated on every report, so the speed always ends at the newest report even when
    // that report is not kept.
    latest_ = {now, done};
    // The newest kept sample sits just before nextSlot_. Adding kKept first keeps the unsigned
    // index from wrapping when nextSlot_ is 0.
    const Sample& newest = kept_[(nextSlot_ + kKept - 1) % kKept];
    if (now - newest.at < kSpacing)
        return;
    kept_[nextSlot_] = latest_;
    nextSlot_ = (nextSlot_ + 1) % kKept;
    keptCount_ = std::min(keptCount_ + 1, kKept);
}

const TransferRate::Sample& TransferRate::oldest() const
{
    // Until the ring is full, slot 0 still holds the oldest sample. Once it is full, nextSlot_
    // points at the oldest, the one overwritten next.
    return keptCount_ < kKept ? kept_[0] : kept_[nextSlot_];
}

std::optional<double> TransferRate::bytesPerSecond() const
{
    // keptCount_ is zero only before start() has been called.
    if (keptCount_ == 0 || latest_.at - startedAt_ < kFirstFigureAfter)
        return std::nullopt;
    const Sample& from = oldest();
    const double seconds = std::chrono::duration<double>(latest_.at - from.at).count();
    if (seconds <= 0)
        return std::nullopt;
    // Clamped at zero should done have gone down.
    return std::max(0.0, double(latest_.done - from.done) / seconds);
}

std::optional<std::chrono::seconds> TransferRate::timeLeft(std::int64_t total) const
{
    const std::optional<double> speed = bytesPerSecond();
    // done <= 0 is excluded because the next lines divide by it.
    if (!speed || *speed <= 0 || latest_.done <= 0)
        return std::nullopt;
    const double elapsed = std::chrono::duration<double>(latest_.at - startedAt_).count();
    const double rest = double(std::max<std::int64_t>(0, total - latest_.done));
    // With 10 s elapsed, 200 done and a total of 1000, the rest is 800. 10 * 800 / 200 gives 40 s.
    return std::chrono::seconds(std::int64_t(std::ceil(elapsed * rest / double(latest_.done))));
}

namespace {

// `value` in some unit as shown: one decimal below 100 where `decimals`
// asks for it, whole numbers above; none when it rounds to 1000 or more,
// which the next unit shows.
std::optional<std::string> inUnit(double value, bool decimals, bool lastUnit = false)
{
    if (decimals) {
        // 48.24 gives 482 tenths, shown as "48.2". 99.96 gives 1000 tenths, so it falls through to
        // the whole number 100.
        const std::int64_t tenths = std::llround(value * 10);
        if (tenths < 1000)
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    }
    const std::int64_t whole = std::llround(value);
    // The last unit has no larger unit after it, so it shows any value.
    if (whole < 1000 || lastUnit)
        return std::to_string(whole);
    return std::nullopt;
}

std::string twoDigits(std::int64_t n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

std::string speedText(double bytesPerSecond)
{
    const double rate = std::max(0.0, bytesPerSecond);
    // 850000 is too large as bytes, so it is shown as "850 kB/s". 999600 rounds to 1000 kB and is
    // shown as "1.0 MB/s".
    if (const auto bytes = inUnit(rate, false))
        return *bytes + " B/s";
    if (const auto kilo = inUnit(rate / 1e3, false))
        return *kilo + " kB/s";
    if (const auto mega = inUnit(rate / 1e6, true))
        return *mega + " MB/s";
    return *inUnit(rate / 1e9, true, true) + " GB/s";
}

std::string durationText(std::chrono::seconds duration)
{
    const std::int64_t total = std::max<std::int64_t>(0, duration.count());
    const std::int64_t hours = total / 3600;
    // 3723 s splits into 1 h, 2 min and 3 s, shown as "1:02:03".
    const std::int64_t minutes = total / 60 % 60;
    const std::int64_t seconds = total % 60;
    if (hours > 0)
        return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
    return std::to_string(minutes) + ":" + twoDigits(seconds);
}

} // namespace kestrix
