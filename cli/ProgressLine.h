// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress of a running chop, join or verify on standard error, when
// that is a terminal: one line, redrawn in place at most ten times a second,
//
//   big-004.ch1  [#########...........]  42%  48.2 MB/s  0:12 left
//
// redrawn to the terminal's new width when it is resized, and cleared when
// the operation ends (kept when it was interrupted, with the
// terminal's "^C" after it). It also passes a caught interrupt on
// as the cancel the operation polls for.
#include "ChopFile.h"
#include "TransferRate.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::cli {

// One bar over an operation's phases ("Checking", "Rebuilding") that never
// goes back: each phase counts its own work from nothing to its own total
// (its first report falls below the last one's) and has an even share of
// the bar.
class PhasedBar {
public:
    explicit PhasedBar(std::vector<std::string> phases) : phases_(std::move(phases)) {}
    // Takes a report; true when it began the next phase.
    bool report(std::int64_t done, std::int64_t total);
    double share() const { return share_; } // of the whole bar, 0 ... 1
    const std::string& phase() const { return phases_.at(phase_); }

private:
    std::vector<std::string> phases_;
    std::size_t phase_ = 0;
    std::int64_t lastDone_ = 0;
    double share_ = 0;
};

class ProgressLine final : public OperationObserver {
public:
    // Draws only when `wanted` and standard error is a terminal.
    explicit ProgressLine(bool wanted);
    // With `phases` the line names the phase it is in, the bar spans them
    // all, and the speed and time left are those of the phase's own work.
    ProgressLine(bool wanted, std::vector<std::string> phases);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void progress(std::int64_t done, std::int64_t total, const std::string& current) override;
    // A phase the operation names, after its first ("Writing recovery
    // data"), is put before the name; the bar goes on across them.
    void phase(const std::string& name) override;
    bool cancelRequested() override;

    // Removes the line, or after an interrupt ends it, so what follows
    // starts on a clean one.
    void clear();

    // The line for a terminal `width` columns wide, without the carriage
    // return; `speed` and `left` may be empty while nothing is measured,
    // and `phase` is put before the name when there is one.
    static std::string format(std::int64_t done, std::int64_t total, const std::string& current,
                              const std::string& speed, const std::string& left, int width,
                              const std::string& phase = std::string());

private:
    using Clock = TransferRate::Clock;

    bool shown_;
    bool drawn_ = false;
    int namedPhases_ = 0;
    std::string namedPhase_;
    int width_ = 0;
    TransferRate rate_;
    std::optional<PhasedBar> phases_;
    Clock::time_point lastDrawn_{};
    struct sigaction previousResize_ {};
};

} // namespace kestrix::cli
