// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the window tests: finding controls by name, holding a running
// operation at a known point, and the boxes and dialogs answered by the test.
#include "Boxes.h"
#include "FileDialogs.h"
#include "FolderOpener.h"
#include "NumberPrompt.h"
#include "OperationRunner.h"
#include "Settings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace kestrix::testing {

// The child of `root` called `name`, or an exception saying which is missing.
template <class T>
T* child(QObject* root, const char* name)
{
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return found;
}

// Boxes, dialogs and the file manager answered by the test, and settings of
// its own that start empty, for as long as it lives. Nested ones share the
// outermost's record and answers, so a window that goes before another
// leaves the other's seams on.
struct AnsweredSeams {
    AnsweredSeams()
    {
        if (depth()++ > 0)
            return;
        Boxes::answerForTests(true);
        FileDialogs::answerForTests(true);
        NumberPrompt::answerForTests(true);
        FolderOpener::answerForTests(true);
        Settings::isolateForTests(true);
    }
    ~AnsweredSeams()
    {
        if (--depth() > 0)
            return;
        Boxes::answerForTests(false);
        FileDialogs::answerForTests(false);
        NumberPrompt::answerForTests(false);
        FolderOpener::answerForTests(false);
        Settings::isolateForTests(false);
    }
    AnsweredSeams(const AnsweredSeams&) = delete;
    AnsweredSeams& operator=(const AnsweredSeams&) = delete;

private:
    static int& depth()
    {
        static int count = 0;
        return count;
    }
};

// The boxes shown since the last call, in order; the record starts afresh.
inline QList<Boxes::Shown> takeBoxes()
{
    QList<Boxes::Shown> shown = Boxes::shown();
    Boxes::clearShown();
    return shown;
}

inline QString describe(const QList<Boxes::Shown>& shown)
{
    QStringList lines;
    for (const Boxes::Shown& box : shown)
        lines << QStringLiteral("[%1] %2")
                     .arg(box.kind == Boxes::Kind::Message ? "message"
                          : box.kind == Boxes::Kind::Error ? "error"
                                                           : "question")
                     .arg(QString(box.text).replace(QLatin1Char('\r'), QLatin1String("\\r")));
    return lines.join(QLatin1Char('\n'));
}

// Holds an operation `runner` runs in its cancel poll number `holdAt`
// (1-based) until released. The poll runs on the worker; the test waits on
// reached(). The state lives as long as the hook, which a worker may still
// be calling when a failed test ends early.
class PollGate {
public:
    PollGate(OperationRunner& runner, int holdAt) : runner_(&runner), state_(std::make_shared<State>())
    {
        state_->holdAt = holdAt;
        runner.setPollHook([state = state_] {
            if (++state->polls != state->holdAt)
                return;
            state->reached = true;
            while (!state->released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~PollGate()
    {
        release();
        if (runner_)
            runner_->setPollHook({});
    }
    PollGate(const PollGate&) = delete;
    PollGate& operator=(const PollGate&) = delete;

    bool reached() const { return state_->reached; }
    void release() { state_->released = true; }

private:
    struct State {
        int holdAt = 0;
        std::atomic<int> polls{0};
        std::atomic<bool> reached{false};
        std::atomic<bool> released{false};
    };
    QPointer<OperationRunner> runner_;
    std::shared_ptr<State> state_;
};

} // namespace kestrix::testing
