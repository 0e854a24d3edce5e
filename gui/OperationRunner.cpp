// SPDX-License-Identifier: GPL-3.0-or-later
#include "OperationRunner.h"

#include "Attention.h"
#include "Dispatch.h"
#include "Errors.h"
#include "PathText.h"
#include "ProgressStrip.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <stdexcept>

namespace kestrix {

namespace {

constexpr int kProgressIntervalMs = 50;

bool isCancelled(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Owned by the runner; its methods are called on the worker thread.
class OperationRunner::Observer final : public OperationObserver {
public:
    // The poll hook is copied for the run: a test may change the runner's
    // while this worker still polls.
    Observer(OperationRunner* runner, std::function<void()> pollHook) : runner_(runner), pollHook_(std::move(pollHook))
    {
    }

    void progress(std::int64_t done, std::int64_t total, const std::string& current) override
    {
        std::lock_guard lock(runner_->progressMutex_);
        runner_->progress_.done = done;
        runner_->progress_.total = total;
        runner_->progress_.current = current;
    }

    void phase(const std::string& name) override
    {
        std::lock_guard lock(runner_->progressMutex_);
        runner_->progress_.phase = name;
    }

    bool cancelRequested() override
    {
        if (pollHook_)
            pollHook_();
        return runner_->cancel_.load();
    }

    void pieceWritten(std::int64_t counter, const WrittenPiece& piece) override
    {
        std::lock_guard lock(runner_->progressMutex_);
        runner_->piecesSinceShown_.push_back({counter, piece});
    }

private:
    OperationRunner* runner_;
    const std::function<void()> pollHook_;
};

OperationRunner::OperationRunner(ProgressStrip* strip, QList<QWidget*> lockedButtons, QObject* parent, Clock clock) :
    QObject(parent), clock_(std::move(clock)), strip_(strip), lockedButtons_(std::move(lockedButtons))
{
    strip_->hide();
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &OperationRunner::showLatestProgress);
    connect(strip_, &ProgressStrip::cancelClicked, this, &OperationRunner::cancel);
}

OperationRunner::~OperationRunner()
{
    if (worker_.joinable()) {
        cancel_ = true;
        worker_.join();
    }
}

void OperationRunner::start(QWidget* page, Operation operation)
{
    if (running_)
        throw std::logic_error("An operation is already running");
    if (worker_.joinable())
        worker_.join(); // ended, its outcome not yet delivered: cannot happen while !running_

    operation_ = std::move(operation);
    cancel_ = false;
    {
        std::lock_guard lock(progressMutex_);
        progress_ = {};
        piecesSinceShown_.clear();
    }
    observer_ = std::make_unique<Observer>(this, pollHook_);
    startedAt_ = clock_();
    running_ = true;
    lockControls(page);
    progressTimer_.start();

    std::function<void(OperationObserver&)> work = operation_.work;
    Observer* observer = observer_.get();
    worker_ = std::thread([this, work = std::move(work), observer] {
        std::exception_ptr failure;
        try {
            work(*observer);
        } catch (const std::exception&) {
            // Carried to the window thread, where the dispatch shows it.
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, failure] { finish(failure); }, Qt::QueuedConnection);
    });
    emit started();
}

void OperationRunner::cancel()
{
    if (!running_ || cancel_.exchange(true))
        return;
    strip_->showCancelling();
}

namespace {

// The first control of `page` that the Tab key reaches.
QWidget* firstControlOf(QWidget* page)
{
    if (!page)
        return nullptr;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

} // namespace

void OperationRunner::lockControls(QWidget* page)
{
    page_ = page;
    // The window's own focus, not the application's: a box that asked
    // before the run may still hold the keyboard, and the window gets it
    // back only once the window manager says so.
    focusBefore_ = page ? page->window()->focusWidget() : QApplication::focusWidget();
    if (page && focusBefore_ && !page->isAncestorOf(focusBefore_))
        focusBefore_ = nullptr;
    saved_.clear();
    for (QWidget* button : lockedButtons_) {
        saved_.append({button, button->isEnabled(), button->isVisibleTo(button->parentWidget())});
        button->setEnabled(false);
        button->hide();
    }
    strip_->reset(operation_.phases, operation_.evenPhases);
    strip_->show();
    strip_->raise();
    strip_->cancelButton()->setFocus();
    if (page)
        page->setEnabled(false); // its controls keep their own states for afterwards
}

void OperationRunner::unlockControls()
{
    strip_->hide();
    if (page_)
        page_->setEnabled(true);
    for (const SavedButton& button : saved_) {
        if (!button.widget)
            continue;
        button.widget->setEnabled(button.enabled);
        button.widget->setVisible(button.visible);
    }
    saved_.clear();
    // Back to the control that started the run, or the page's first one;
    // never left to whatever follows the hidden Cancel (Exit, in the bar).
    QWidget* back = focusBefore_;
    if (!back || !back->isEnabled() || !back->isVisible())
        back = firstControlOf(page_);
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}

void OperationRunner::showLatestProgress()
{
    Progress latest;
    std::vector<CountedPiece> pieces;
    {
        std::lock_guard lock(progressMutex_);
        latest = progress_;
        pieces.swap(piecesSinceShown_);
    }
    if (!pieces.empty() && operation_.piecesWritten)
        runGuarded(page_ ? page_->window() : nullptr, [&] { operation_.piecesWritten(pieces); });
    if (!latest.phase.empty())
        strip_->enterPhase(QString::fromStdString(latest.phase));
    strip_->showProgress(latest.done, latest.total, shownName(textFromPath(latest.current)));
}

void OperationRunner::finish(std::exception_ptr failure)
{
    if (worker_.joinable())
        worker_.join();
    progressTimer_.stop();
    showLatestProgress();
    running_ = false;
    unlockControls();

    Operation ended = std::move(operation_);
    operation_ = {};
    QWidget* parent = page_ ? page_->window() : nullptr;
    // Before the outcome, whose box waits for the user.
    askAttentionIfUnwatched(parent);
    if (failure) {
        if (ended.cancelled && isCancelled(failure))
            runGuarded(parent, ended.cancelled);
        if (ended.failed)
            runGuarded(parent, ended.failed);
        showFailure(parent, failure);
    } else if (ended.succeeded) {
        runGuarded(parent, ended.succeeded);
    }
    emit finished();
}

void OperationRunner::askAttentionIfUnwatched(QWidget* window)
{
    if (window && !window->isActiveWindow() && clock_() - startedAt_ >= kAttentionAfter)
        Attention::ask(window);
}

} // namespace kestrix
