// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a chop or a join on a worker thread so the window keeps painting.
//
// While it runs, the page that started it and the page buttons are
// disabled, and the progress strip (bytes moved, the current file, "Cancel")
// takes the page buttons' place. Every 50 ms the window shows one moment of
// the work: the bytes moved, the file at hand and the pieces written by
// then, taken together, so the bar, the name and a list of pieces agree.
// When the work ends, the controls return to their earlier state; a run
// that took more than a few seconds asks for attention if its window is not
// the active one meanwhile; then the result, or the failure through the
// dispatch, is dealt with on the window thread.
#include "Clock.h"
#include "Progress.h"

#include <QList>
#include <QStringList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace kestrix {

class ProgressStrip;

class OperationRunner : public QObject {
    Q_OBJECT
public:
    struct CountedPiece {
        std::int64_t counter;
        WrittenPiece piece;
    };
    struct Operation {
        // On the worker thread. The observer carries progress and cancel;
        // its pieceWritten reaches `pieceWritten` below.
        std::function<void(OperationObserver&)> work;
        // On the window thread, with the pieces written since the last
        // call, in the order they were written, just before the progress of
        // the same moment is shown.
        std::function<void(const std::vector<CountedPiece>& pieces)> piecesWritten;
        // What the progress strip's bar names, phase after phase.
        QStringList phases;
        // Each phase counts to its own full total: an even share of the bar each.
        bool evenPhases = false;
        // On the window thread after a run that ended normally.
        std::function<void()> succeeded;
        // On the window thread after a cancelled run, before its message.
        std::function<void()> cancelled;
        // On the window thread after a run that failed or was cancelled,
        // before its message (and after `cancelled`).
        std::function<void()> failed;
    };

    // Runs at least this long ask for attention when they end unwatched.
    static constexpr std::chrono::seconds kAttentionAfter{5};

    // `lockedButtons` are disabled and hidden while an operation runs; a
    // run's length is measured by `clock`.
    OperationRunner(ProgressStrip* strip, QList<QWidget*> lockedButtons, QObject* parent = nullptr,
                    Clock clock = steadyClock());
    // A running operation is cancelled and waited for.
    ~OperationRunner() override;

    // Starts `operation` for `page`; only one runs at a time.
    void start(QWidget* page, Operation operation);
    bool isRunning() const { return running_; }
    // Asks the running operation to stop; it removes what it wrote.
    void cancel();
    bool isCancelling() const { return running_ && cancel_.load(); }

    // Called on the worker thread each time an operation started after this
    // polls for cancel, so a test can hold a run at a known point.
    void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }

signals:
    void started();
    // After the outcome was dealt with (and any box closed).
    void finished();

private:
    class Observer;
    struct Progress {
        std::int64_t done = 0;
        std::int64_t total = 0;
        std::string current;
        std::string phase; // the last the run named; empty when it names none
    };
    struct SavedButton {
        QPointer<QWidget> widget;
        bool enabled;
        bool visible;
    };

    void lockControls(QWidget* page);
    void unlockControls();
    void showLatestProgress();
    void finish(std::exception_ptr failure);
    void askAttentionIfUnwatched(QWidget* window);

    Clock clock_;
    std::chrono::steady_clock::time_point startedAt_{};
    ProgressStrip* strip_;
    QList<QWidget*> lockedButtons_;
    QList<SavedButton> saved_;
    QPointer<QWidget> page_;
    QPointer<QWidget> focusBefore_;
    QTimer progressTimer_;

    Operation operation_;
    std::unique_ptr<Observer> observer_;
    std::function<void()> pollHook_;
    std::thread worker_;
    bool running_ = false;
    std::atomic<bool> cancel_{false};

    std::mutex progressMutex_;
    // Written by the worker, taken by the timer.
    Progress progress_;
    std::vector<CountedPiece> piecesSinceShown_;
};

} // namespace kestrix
