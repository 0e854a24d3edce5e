// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a test answers in place of a modal dialog. While on, nothing is
// shown: each time the program asks, what it asked is recorded and the next
// queued answer is taken, or the fallback when none is queued. Off (the
// program), every call shows the real dialog.
#include <QList>

#include <deque>
#include <utility>

namespace kestrix {

template <class Asked, class Answer>
class AnswerQueue {
public:
    // Turning on or off starts with nothing recorded and nothing queued.
    void turn(bool on)
    {
        on_ = on;
        answers_.clear();
        asked_.clear();
    }
    bool on() const { return on_; }

    void push(Answer answer) { answers_.push_back(std::move(answer)); }
    void record(Asked asked) { asked_.append(std::move(asked)); }
    Answer answer(Answer fallback)
    {
        if (answers_.empty())
            return fallback;
        Answer next = std::move(answers_.front());
        answers_.pop_front();
        return next;
    }
    Answer take(Asked asked, Answer fallback)
    {
        record(std::move(asked));
        return answer(std::move(fallback));
    }

    const QList<Asked>& asked() const { return asked_; }
    void clearAsked() { asked_.clear(); }

private:
    bool on_ = false;
    std::deque<Answer> answers_;
    QList<Asked> asked_;
};

} // namespace kestrix
