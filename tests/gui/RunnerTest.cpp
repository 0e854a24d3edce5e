// SPDX-License-Identifier: GPL-3.0-or-later
// The worker runner on its own, with made-up work: what reaches the window
// thread and in which order, the locked controls, cancel and failures.
#include "Errors.h"
#include "GuiTestSupport.h"
#include "OperationRunner.h"
#include "ProgressStrip.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

// A window with a page, two page buttons (one already disabled) and the strip.
struct Harness {
    // A page with a field on it, two page buttons and the strip, all owned by the window.
    QWidget window;
    QWidget* page = new QWidget(&window);
    QLineEdit* field = new QLineEdit(page);
    QPushButton* enabledButton = new QPushButton(QStringLiteral("Chop"), &window);
    // Starts disabled, to show that the runner puts back each button's own earlier state.
    QPushButton* disabledButton = new QPushButton(QStringLiteral("Join"), &window);
    ProgressStrip* strip = new ProgressStrip(&window);
    // The runner locks the page and both buttons while it runs and reports progress on the strip.
    OperationRunner runner{strip, {enabledButton, disabledButton}};

    Harness()
    {
        disabledButton->setEnabled(false);
        enabledButton->move(0, 100);
        disabledButton->move(100, 100);
        window.resize(400, 200);
        window.show();
    }
};

// Work that waits until `go` is set, polling for cancel meanwhile.
void waitFor(const std::atomic<bool>& go, OperationObserver& observer)
{
    // Checks for a cancel once a millisecond and throws Cancelled when one is asked for, so cancel
    // and the runner's destructor can end the work.
    while (!go) {
        if (observer.cancelRequested())
            throw Cancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

class RunnerTest : public QObject {
    Q_OBJECT
private slots:
    void piecesArriveInOrderBeforeTheResult();
    void controlsAreLockedWhileRunningAndRestoredAfter();
    void progressReachesTheWindowWhileTheWorkRuns();
    void piecesAndProgressOfOneMomentArriveTogether();
    void aFailureIsShownAfterTheControlsAreBack();
    void cancelStopsTheWorkAndSaysWhatWasRemoved();
    void onlyOneOperationRunsAtATime();
    void destroyingTheRunnerStopsTheWork();
};

void RunnerTest::piecesArriveInOrderBeforeTheResult()
{
    AnsweredSeams seams;
    Harness h;
    // The counters in the order they reached the window thread, then -1 once success is reported.
    std::vector<std::int64_t> events; // counters, then -1 for the result
    std::vector<std::string> names;
    OperationRunner::Operation op;
    op.work = [](OperationObserver& observer) {
        for (std::int64_t i = 1; i <= 50; ++i)
            observer.pieceWritten(i, WrittenPiece{"p-" + std::to_string(i), i * 10});
    };
    // Pieces may come in batches; each batch is flattened here in the order it was handed over.
    op.piecesWritten = [&](const std::vector<OperationRunner::CountedPiece>& pieces) {
        for (const OperationRunner::CountedPiece& written : pieces) {
            events.push_back(written.counter);
            names.push_back(written.piece.name);
        }
    };
    op.succeeded = [&] { events.push_back(-1); };
    QSignalSpy finished(&h.runner, &OperationRunner::finished);
    h.runner.start(h.page, std::move(op));
    QTRY_COMPARE(finished.count(), 1);

    // Fifty counters and the -1 that follows them, so every piece arrived before the result did.
    QCOMPARE(events.size(), std::size_t(51));
    for (std::int64_t i = 1; i <= 50; ++i)
        QCOMPARE(events[std::size_t(i - 1)], i);
    QCOMPARE(events.back(), std::int64_t(-1));
    QCOMPARE(names[49], std::string("p-50"));
    QVERIFY(Boxes::shown().isEmpty());
    QVERIFY(!h.runner.isRunning());
}

void RunnerTest::controlsAreLockedWhileRunningAndRestoredAfter()
{
    AnsweredSeams seams;
    Harness h;
    std::atomic<bool> go{false};
    OperationRunner::Operation op;
    op.work = [&go](OperationObserver& observer) { waitFor(go, observer); };
    h.runner.start(h.page, std::move(op));

    QVERIFY(h.runner.isRunning());
    QVERIFY(!h.page->isEnabled());
    QVERIFY(!h.field->isEnabled());
    QVERIFY(!h.enabledButton->isEnabled());
    // Page buttons are hidden as well as disabled while the work runs.
    QVERIFY(!h.enabledButton->isVisible());
    QVERIFY(!h.disabledButton->isVisible());
    QVERIFY(h.strip->isVisible());
    // Cancel is the only control left usable while the work runs.
    QVERIFY(h.strip->cancelButton()->isEnabled());

    go = true;
    QTRY_VERIFY(!h.runner.isRunning());
    QVERIFY(h.page->isEnabled());
    QVERIFY(h.field->isEnabled());
    QVERIFY(h.enabledButton->isEnabled());
    QVERIFY(h.enabledButton->isVisible());
    // Put back as it was before the run, disabled, rather than simply enabled.
    QVERIFY(!h.disabledButton->isEnabled()); // as it was before
    QVERIFY(h.disabledButton->isVisible());
    // The strip is hidden again once the run has ended.
    QVERIFY(!h.strip->isVisible());
}

void RunnerTest::progressReachesTheWindowWhileTheWorkRuns()
{
    AnsweredSeams seams;
    Harness h;
    std::atomic<bool> go{false};
    OperationRunner::Operation op;
    op.work = [&go](OperationObserver& observer) {
        // Sent once before the wait; the window must show it while the work is still running.
        observer.progress(250, 1000, "data-002.ch1");
        waitFor(go, observer);
    };
    h.runner.start(h.page, std::move(op));
    QTRY_COMPARE_WITH_TIMEOUT(h.strip->currentName()->text(), QStringLiteral("data-002.ch1"), 1000);
    // 250 of 1000 is a quarter of whatever maximum the bar uses.
    QCOMPARE(h.strip->bar()->value(), h.strip->bar()->maximum() / 4);
    go = true;
    QTRY_VERIFY(!h.runner.isRunning());
}

void RunnerTest::piecesAndProgressOfOneMomentArriveTogether()
{
    // The worker writes pieces far faster than the window shows them; at
    // every moment the window shows, the pieces it was handed are those
    // written before the progress it shows.
    AnsweredSeams seams;
    Harness h;
    // Enough pieces that the worker outpaces the window thread and several must go out in one
    // batch.
    constexpr std::int64_t kPieces = 20000;
    OperationRunner::Operation op;
    op.work = [](OperationObserver& observer) {
        for (std::int64_t i = 1; i <= kPieces; ++i) {
            // Progress before and after each piece, so the progress shown and the pieces handed to
            // the page must be checked together.
            observer.progress(i - 1, kPieces, "p-" + std::to_string(i));
            observer.pieceWritten(i, WrittenPiece{"p-" + std::to_string(i), 1});
            observer.progress(i, kPieces, "p-" + std::to_string(i));
        }
    };
    std::int64_t handed = 0;
    int batches = 0;
    QStringList wrong;
    op.piecesWritten = [&](const std::vector<OperationRunner::CountedPiece>& pieces) {
        ++batches;
        for (const OperationRunner::CountedPiece& written : pieces)
            if (written.counter != ++handed)
                wrong << QStringLiteral("piece %1 after %2").arg(written.counter).arg(handed - 1);
    };
    // Checked after each event the window thread handles: by then a batch
    // and its progress have both been shown, or neither.
    QTimer check;
    // A zero-interval timer fires on each turn of the event loop, between the events the window
    // thread handles.
    check.setInterval(0);
    connect(&check, &QTimer::timeout, [&] {
        const QString name = h.strip->currentName()->text();
        if (name.isEmpty())
            return;
        // The name is of the piece being written, the next one or the one
        // just handed; the bytes are those of the pieces handed, or one less.
        const std::int64_t named = name.mid(2).toLongLong();
        const int bar = h.strip->bar()->value();
        const auto barAt = [&](std::int64_t done) { return int(done * h.strip->bar()->maximum() / kPieces); };
        // With 10 pieces handed, the name must be p-10 or p-11 and the bar must be at 10 or 9 of
        // 20,000 parts of its maximum.
        if ((named != handed && named != handed + 1) || (bar != barAt(handed) && bar != barAt(handed - 1)))
            wrong << QStringLiteral("%1 pieces handed, %2 named, bar at %3")
                         .arg(handed)
                         .arg(name)
                         .arg(h.strip->bar()->value());
    });
    check.start();
    QSignalSpy finished(&h.runner, &OperationRunner::finished);
    h.runner.start(h.page, std::move(op));
    QTRY_COMPARE(finished.count(), 1);
    check.stop();
    // Only the first five mismatches are printed.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(QLatin1Char('\n'))));
    QCOMPARE(handed, kPieces);
    // Fewer calls than pieces, so at least one call handed over several pieces.
    QVERIFY(batches < kPieces); // in batches, not one call each
}

void RunnerTest::aFailureIsShownAfterTheControlsAreBack()
{
    AnsweredSeams seams;
    Harness h;
    bool succeeded = false;
    // What the user sees behind the box, taken as it shows.
    struct Behind {
        bool running;
        bool pageEnabled;
        bool buttonEnabled;
        bool buttonVisible;
        bool stripVisible;
    };
    QList<Behind> behind;
    // Records what lies behind the box at the moment it is shown.
    Boxes::setShownHookForTests([&](const Boxes::Shown&) {
        behind.append({h.runner.isRunning(), h.page->isEnabled(), h.enabledButton->isEnabled(),
                       h.enabledButton->isVisible(), h.strip->isVisible()});
    });
    OperationRunner::Operation op;
    op.work = [](OperationObserver& observer) {
        observer.pieceWritten(1, WrittenPiece{"a-001.ch1", 10});
        // The failure comes after one piece has been written, and that piece must still reach the
        // page.
        throw FileError("I/O error 28", ENOSPC, "/d/a-002.ch1");
    };
    int pieces = 0;
    op.piecesWritten = [&](const std::vector<OperationRunner::CountedPiece>& written) {
        pieces += int(written.size());
    };
    op.succeeded = [&] { succeeded = true; };
    // What the page does with a run that failed, before the box.
    int failedBeforeTheBox = -1;
    // Counts the boxes when failed runs: zero, so the page has its say before the error box
    // appears.
    op.failed = [&] { failedBeforeTheBox = int(Boxes::shown().size()); };
    qsizetype boxesWhenFinished = -1;
    // Counts the boxes when finished is emitted: one, so finished comes after the box.
    connect(&h.runner, &OperationRunner::finished, &h.window, [&] { boxesWhenFinished = Boxes::shown().size(); });
    h.runner.start(h.page, std::move(op));
    QTRY_VERIFY(!h.runner.isRunning());
    QTRY_COMPARE(boxesWhenFinished, qsizetype(1)); // finished comes after the box

    QCOMPARE(pieces, 1);
    QVERIFY(!succeeded);
    QCOMPARE(failedBeforeTheBox, 0);
    QCOMPARE(behind.size(), 1);
    QVERIFY(!behind[0].running);
    QVERIFY(behind[0].pageEnabled);
    QVERIFY(behind[0].buttonEnabled);
    QVERIFY(behind[0].buttonVisible);
    QVERIFY(!behind[0].stripVisible);
    QCOMPARE(Boxes::shown().size(), 1);
    QVERIFY(Boxes::shown().front().kind == Boxes::Kind::Error);
    // The box text joins the message and the file's path with a carriage return, and adds the
    // error's own description after the path.
    QCOMPARE(Boxes::shown().front().text, QStringLiteral("I/O error 28.\r/d/a-002.ch1: No space left on device"));
    // The hook captures local variables by reference, so it is cleared before they go out of
    // scope.
    Boxes::setShownHookForTests({});
}

void RunnerTest::cancelStopsTheWorkAndSaysWhatWasRemoved()
{
    AnsweredSeams seams;
    Harness h;
    std::atomic<bool> started{false};
    bool cancelledCalled = false;
    OperationRunner::Operation op;
    op.work = [&started](OperationObserver& observer) {
        started = true;
        while (!observer.cancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Cancelled c;
        c.removed = {"/d/a-001.ch1"};
        // The removed paths travel in the Cancelled exception itself and are listed in the box.
        throw c;
    };
    op.cancelled = [&] { cancelledCalled = true; };
    h.runner.start(h.page, std::move(op));
    QTRY_VERIFY(started);

    QTest::mouseClick(h.strip->cancelButton(), Qt::LeftButton);
    // The cancel is registered at once on the click, and the button is disabled against a second
    // one.
    QVERIFY(h.runner.isCancelling());
    QVERIFY(!h.strip->cancelButton()->isEnabled());
    QTRY_VERIFY(!h.runner.isRunning());

    QVERIFY(cancelledCalled);
    QCOMPARE(Boxes::shown().size(), 1);
    QVERIFY(Boxes::shown().front().kind == Boxes::Kind::Message);
    QCOMPARE(Boxes::shown().front().text,
             QStringLiteral("Cancelled. The file written so far was removed before it took its name:\r/d/a-001.ch1"));
}

void RunnerTest::onlyOneOperationRunsAtATime()
{
    AnsweredSeams seams;
    Harness h;
    std::atomic<bool> go{false};
    OperationRunner::Operation op;
    op.work = [&go](OperationObserver& observer) { waitFor(go, observer); };
    // Passed as an lvalue so the same operation can be given to start again below.
    h.runner.start(h.page, op);
    // A second start while one is running throws std::logic_error.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, h.runner.start(h.page, op));
    go = true;
    QTRY_VERIFY(!h.runner.isRunning());
    // And once it has ended, the next may start.
    h.runner.start(h.page, op);
    QTRY_VERIFY(!h.runner.isRunning());
}

void RunnerTest::destroyingTheRunnerStopsTheWork()
{
    AnsweredSeams seams;
    std::atomic<bool> never{false};
    std::atomic<bool> stopped{false};
    {
        Harness h;
        OperationRunner::Operation op;
        // Marks that Cancelled reached the work before passing it on.
        op.work = [&](OperationObserver& observer) {
            try {
                waitFor(never, observer);
            } catch (const Cancelled&) {
                stopped = true;
                // Rethrown, so the runner sees the cancel as usual.
                throw;
            }
        };
        // The work waits forever; only the end of this scope, which destroys the runner, can stop
        // it.
        h.runner.start(h.page, std::move(op));
    }
    // Checked right after the scope with no waiting, so destroying the runner both asked for the
    // cancel and waited for the work to end.
    QVERIFY(stopped);
}

QTEST_MAIN(RunnerTest)
#include "RunnerTest.moc"
