// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressMeter.h"

#include "Errors.h"

namespace kestrix {

void ProgressMeter::pollCancel() const
{
    if (observer_ && observer_->cancelRequested())
        throw Cancelled();
}

void ProgressMeter::report() const
{
    // The observer sees the total plus the work after it: with a total of 1000 and 200 after, each
    // report says done of 1200.
    if (observer_)
        observer_->progress(done_, total_ + after_, current_);
}

void ProgressMeter::advance(std::int64_t moved)
{
    done_ += moved;
    report();
    // The report comes before the poll, so the step that led to a cancel is still shown.
    pollCancel();
}

void ProgressMeter::drive(ByteMover& mover, Flush flush, std::function<OutputFile*()> output)
{
    // The step captures this, so the meter must outlive every use of the mover's onStep.
    mover.onStep = [this, flush, output = std::move(output)](std::int64_t moved) {
        if (flush == Flush::ToDisk)
            if (OutputFile* file = output ? output() : nullptr)
                file->startWriteBack();
        advance(moved);
    };
}

void ProgressMeter::pieceWritten(std::int64_t counter, const WrittenPiece& piece) const
{
    if (observer_)
        observer_->pieceWritten(counter, piece);
}

} // namespace kestrix
