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
#include <string>

namespace kestrix::cli {

class ProgressLine final : public OperationObserver {
public:
    // Draws only when `wanted` and standard error is a terminal.
    explicit ProgressLine(bool wanted);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void progress(std::int64_t done, std::int64_t total, const std::string& current) override;
    // A phase after the first ("Writing recovery data") stands in the
    // name's place until the run ends: the bar goes on across phases.
    void phase(const std::string& name) override;
    bool cancelRequested() override;

    // Removes the line, or after an interrupt ends it, so what follows
    // starts on a clean one.
    void clear();

    // The line for a terminal `width` columns wide, without the carriage
    // return; `speed` and `left` may be empty while nothing is measured.
    static std::string format(std::int64_t done, std::int64_t total, const std::string& current,
                              const std::string& speed, const std::string& left, int width);

private:
    using Clock = TransferRate::Clock;

    bool shown_;
    bool drawn_ = false;
    int phases_ = 0;
    std::string phase_;
    int width_ = 0;
    TransferRate rate_;
    Clock::time_point lastDrawn_{};
    struct sigaction previousResize_ {};
};

} // namespace kestrix::cli
