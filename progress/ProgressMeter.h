// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress and cancel of one chop, join or verify, set up once for all
// three: the bytes done of the total and the file at hand go to the
// observer at each step, and a cancel asked for there stops the operation.
#include "ByteMover.h"
#include "Files.h"
#include "Progress.h"
#include "Staging.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrix {

class ProgressMeter {
public:
    // Without an observer the meter counts and tells nobody.
    ProgressMeter(OperationObserver* observer, std::int64_t total) : observer_(observer), total_(total) {}

    // The total may grow while the operation runs (a source still written).
    void setTotal(std::int64_t total) { total_ = total; }
    std::int64_t total() const { return total_; }
    std::int64_t done() const { return done_; }
    // Work that follows the bytes, counted in the total the observer sees
    // (a chop's recovery data): one bar for the whole operation.
    void setWorkAfter(std::int64_t after) { after_ = after; }
    std::int64_t workAfter() const { return after_; }
    OperationObserver* observer() const { return observer_; }
    // The file being written or read, without its folder.
    void setCurrent(std::string name) { current_ = std::move(name); }
    const std::string& current() const { return current_; }

    // Throws Cancelled when the observer asks to stop.
    void pollCancel() const;
    // Tells the observer where the operation stands.
    void report() const;
    // `moved` more bytes are done: reported, then cancel polled.
    void advance(std::int64_t moved);
    // Hands each step of `mover` to advance(). With Flush::ToDisk each step
    // first starts the write-back of the file `output()` answers (nullptr
    // for none), so the dirty pages never pile up to the end.
    void drive(ByteMover& mover, Flush flush, std::function<OutputFile*()> output);
    // A finished piece, told to the observer (a chop's pieces).
    void pieceWritten(std::int64_t counter, const WrittenPiece& piece) const;

private:
    OperationObserver* observer_;
    std::int64_t total_;
    std::int64_t done_ = 0;
    std::int64_t after_ = 0;
    std::string current_;
};

} // namespace kestrix
