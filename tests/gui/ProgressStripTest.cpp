// SPDX-License-Identifier: GPL-3.0-or-later
// The progress strip's speed and time left, and the attention a long run
// asks for when it ends unwatched; both measured by a clock the test sets.
#include "Attention.h"
#include "Errors.h"
#include "GuiTestSupport.h"
#include "OperationRunner.h"
#include "ProgressStrip.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

using namespace kestrix;
using namespace kestrix::testing;
using namespace std::chrono_literals;

namespace {

using TimePoint = std::chrono::steady_clock::time_point;
// A fixed starting point; every time the tests set is counted from it.
const TimePoint t0 = TimePoint(1000s);

// A clock the test moves; read on the window thread.
struct SetClock {
    // Shared, so every copy of the clock handed to the strip or the runner reads the value that
    // set() last stored.
    std::shared_ptr<TimePoint> now = std::make_shared<TimePoint>(t0);
    Clock clock() const
    {
        // Captures the shared pointer by value, so the clock keeps the time alive on its own and
        // each call reads it afresh.
        return [now = now] { return *now; };
    }
    void set(std::chrono::milliseconds sinceStart) { *now = t0 + sinceStart; }
};

// A window with a page and the strip, run by a runner on the set clock, and
// a second window to take the focus away.
struct Harness {
    // Declared first: members are built in declaration order, so the clock exists before the strip
    // and the runner take copies of it.
    SetClock time;
    QWidget window;
    // The page and the button have the window as their parent and are deleted with it.
    QWidget* page = new QWidget(&window);
    QPushButton* pageButton = new QPushButton(QStringLiteral("Chop"), &window);
    ProgressStrip* strip = new ProgressStrip(&window, time.clock());
    // The runner locks the listed page button and drives the strip, both timed by the same set
    // clock.
    OperationRunner runner{strip, {pageButton}, nullptr, time.clock()};
    // A separate top-level window; making it active means nobody is watching the main window.
    QLineEdit elsewhere;

    Harness()
    {
        window.resize(400, 200);
        window.show();
        // Moved clear of the main window so that the two do not overlap.
        elsewhere.move(500, 0);
        elsewhere.show();
    }

    bool activate(QWidget& w)
    {
        w.activateWindow();
        // True once the window system reports the window active; a test that depends on who has
        // focus checks this first.
        return QTest::qWaitForWindowActive(&w);
    }
};

} // namespace

class ProgressStripTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets fresh seams and an empty attention record; cleanup undoes both in the reverse
    // order.
    void init();
    void cleanup();

    void showsSpeedAndTimeLeftAfterTheFirstSecond();
    void aLongNameMakesRoomForTheSpeed();
    void cancellingShowsNoSpeed();
    void aNewRunStartsWithoutTheOldSpeed();
    void theBarNamesEachPhaseAndNeverGoesBack();
    void aPhaseTheRunNamesRelabelsTheBarWhoseCountGoesOn();
    void evenPhasesEachFillTheirShare();
    void aLongRunEndingUnwatchedAsksForAttention();
    void aFailedLongRunAsksForAttentionToo();

private:
    std::unique_ptr<AnsweredSeams> seams_;
};

void ProgressStripTest::init()
{
    seams_ = std::make_unique<AnsweredSeams>();
    Attention::recordForTests(true);
}

void ProgressStripTest::cleanup()
{
    Attention::recordForTests(false);
    seams_.reset();
}

void ProgressStripTest::theBarNamesEachPhaseAndNeverGoesBack()
{
    SetClock time;
    ProgressStrip strip(nullptr, time.clock());
    strip.show();
    // Two named phases, split unevenly: the first uses the whole bar until the count starts over.
    strip.reset({QStringLiteral("Writing pieces"), QStringLiteral("Writing recovery data")});
    QProgressBar* bar = strip.bar();
    QVERIFY(bar->format().startsWith(QStringLiteral("Writing pieces")));
    const struct {
        std::int64_t done;
        std::int64_t total;
        const char* phase;
        // Bar values are out of 1000.
        int value; // of 1000
    } steps[] = {
        {25, 100, "Writing pieces", 250},
        {50, 100, "Writing pieces", 500},
        {10, 400, "Writing recovery data", 512}, // its count starts over, in the half left
        {200, 400, "Writing recovery data", 750},
        {150, 400, "Writing recovery data", 750}, // a count that went back moves nothing
        {400, 400, "Writing recovery data", 1000},
    };
    int before = 0;
    std::chrono::milliseconds at{0};
    for (const auto& step : steps) {
        // Half a second between steps, so time passes as it would in a real run.
        at += 500ms;
        time.set(at);
        strip.showProgress(step.done, step.total, QStringLiteral("data.par2"));
        QVERIFY2(bar->format().startsWith(QString::fromUtf8(step.phase)), qPrintable(bar->format()));
        // The value never goes back, even when the count does.
        QVERIFY(bar->value() >= before);
        QCOMPARE(bar->value(), step.value);
        before = bar->value();
    }
    // A run of one phase, unnamed, shows the bare percentage.
    strip.reset();
    // Qt's own percentage format and an empty bar, with no phase name in front.
    QCOMPARE(bar->format(), QStringLiteral("%p%"));
    QCOMPARE(bar->value(), 0);
}

void ProgressStripTest::aPhaseTheRunNamesRelabelsTheBarWhoseCountGoesOn()
{
    SetClock time;
    ProgressStrip strip(nullptr, time.clock());
    strip.show();
    strip.reset({QStringLiteral("Writing pieces"), QStringLiteral("Writing recovery data")});
    QProgressBar* bar = strip.bar();
    strip.showProgress(60, 100, QStringLiteral("data-003.ch1"));
    // One phase's count of 60 of 100 on the whole bar: 600.
    QCOMPARE(bar->value(), 600);
    strip.enterPhase(QStringLiteral("Writing recovery data"));
    QVERIFY2(bar->format().startsWith(QStringLiteral("Writing recovery data")), qPrintable(bar->format()));
    strip.showProgress(80, 100, QStringLiteral("data.ch1.par2"));
    // Entering the named phase keeps the same total going, so 80 of 100 is 800, not 500 plus a
    // share of the rest.
    QCOMPARE(bar->value(), 800); // one total: not the half left again
    // An earlier phase, or one not given, changes nothing.
    strip.enterPhase(QStringLiteral("Writing pieces"));
    strip.enterPhase(QStringLiteral("Something else"));
    QVERIFY(bar->format().startsWith(QStringLiteral("Writing recovery data")));
}

// A repair's check and rebuild each count to their own full total: the
// check fills the first half, the rebuild the second.
void ProgressStripTest::evenPhasesEachFillTheirShare()
{
    SetClock time;
    ProgressStrip strip(nullptr, time.clock());
    strip.show();
    // The second argument splits the bar evenly between the phases, each counting to its own full
    // total.
    strip.reset({QStringLiteral("Checking"), QStringLiteral("Rebuilding")}, true);
    QProgressBar* bar = strip.bar();
    const struct {
        std::int64_t done;
        std::int64_t total;
        const char* phase;
        int value; // of 1000
    } steps[] = {
        {50, 100, "Checking", 250},    {100, 100, "Checking", 500},    {0, 400, "Rebuilding", 500},
        {200, 400, "Rebuilding", 750}, {400, 400, "Rebuilding", 1000},
    };
    for (const auto& step : steps) {
        strip.showProgress(step.done, step.total, QStringLiteral("data-001.ch1"));
        QVERIFY2(bar->format().startsWith(QString::fromUtf8(step.phase)), qPrintable(bar->format()));
        QCOMPARE(bar->value(), step.value);
    }
    // A phase whose count ends short: the next one starts at its own share.
    strip.reset({QStringLiteral("Checking"), QStringLiteral("Rebuilding")}, true);
    strip.showProgress(30, 100, QString());
    // 30 of 100 in the first half: 150.
    QCOMPARE(bar->value(), 150);
    strip.showProgress(0, 10, QString());
    // A new count starts the second phase at its own share, 500, and skips what the first left
    // unfilled.
    QCOMPARE(bar->value(), 500);
}

void ProgressStripTest::showsSpeedAndTimeLeftAfterTheFirstSecond()
{
    SetClock time;
    ProgressStrip strip(nullptr, time.clock());
    strip.show();
    strip.reset();
    time.set(500ms);
    // Half a second in, the name is shown but no speed, which is only given after the first
    // second.
    strip.showProgress(5'000'000, 100'000'000, QStringLiteral("data-001.ch1"));
    QCOMPARE(strip.currentName()->text(), QStringLiteral("data-001.ch1"));
    QCOMPARE(strip.rate()->text(), QString());

    // 20 MB in two seconds; 80 MB to go.
    time.set(2000ms);
    strip.showProgress(20'000'000, 100'000'000, QStringLiteral("data-015.ch1"));
    // 20,000,000 bytes in 2 s is 10.0 MB/s; the 80,000,000 bytes left take 8 s, shown as 0:08.
    QCOMPARE(strip.rate()->text(), QStringLiteral("10.0 MB/s, 0:08 left"));
    QCOMPARE(strip.currentName()->text(), QStringLiteral("data-015.ch1"));
    QVERIFY(strip.rate()->isVisible());
    // Side by side under the bar, within it.
    const QRect name = strip.currentName()->geometry();
    const QRect rate = strip.rate()->geometry();
    // The name stands left of the speed, the speed ends at the bar's right edge, and it is given
    // at least its full width.
    QVERIFY(name.right() < rate.left());
    QCOMPARE(rate.right(), strip.bar()->geometry().right());
    QVERIFY(rate.width() >= strip.rate()->sizeHint().width());
}

void ProgressStripTest::aLongNameMakesRoomForTheSpeed()
{
    SetClock time;
    ProgressStrip strip(nullptr, time.clock());
    strip.show();
    strip.reset();
    const QString longName = QStringLiteral("the-holiday-film-from-the-summer-of-last-year-017.ch1");
    time.set(3000ms);
    strip.showProgress(300'000'000, 1'000'000'000, longName);
    // 300,000,000 bytes in 3 s is 100 MB/s, shown without a decimal, unlike 10.0; the 700,000,000
    // left take 7 s.
    QCOMPARE(strip.rate()->text(), QStringLiteral("100 MB/s, 0:07 left"));
    const QString shown = strip.currentName()->text();
    QVERIFY2(shown != longName, qPrintable(shown));
    // Cut in the middle: the counter and the kind stay in sight.
    QVERIFY(shown.endsWith(QStringLiteral("017.ch1")));
    QVERIFY(shown.startsWith(QStringLiteral("the-")));
    QCOMPARE(strip.currentName()->toolTip(), longName);
    QVERIFY(strip.currentName()->geometry().right() < strip.rate()->geometry().left());
}

void ProgressStripTest::cancellingShowsNoSpeed()
{
    SetClock time;
    ProgressStrip strip(nullptr, time.clock());
    strip.reset();
    time.set(2000ms);
    strip.showProgress(20'000'000, 100'000'000, QStringLiteral("data-015.ch1"));
    QVERIFY(!strip.rate()->text().isEmpty());
    // From now on the strip shows no speed; later progress brings neither a speed nor a file name
    // back.
    strip.showCancelling();
    QCOMPARE(strip.rate()->text(), QString());
    time.set(3000ms);
    strip.showProgress(25'000'000, 100'000'000, QStringLiteral("data-016.ch1"));
    QCOMPARE(strip.currentName()->text(), QStringLiteral("Cancelling..."));
    QCOMPARE(strip.rate()->text(), QString());
}

void ProgressStripTest::aNewRunStartsWithoutTheOldSpeed()
{
    SetClock time;
    ProgressStrip strip(nullptr, time.clock());
    strip.reset();
    time.set(4000ms);
    strip.showProgress(400'000'000, 1'000'000'000, QStringLiteral("a-004.ch1"));
    QVERIFY(!strip.rate()->text().isEmpty());

    time.set(60000ms);
    // A reset clears the old speed and name, and timing starts over from the moment of the reset.
    strip.reset();
    QCOMPARE(strip.rate()->text(), QString());
    QCOMPARE(strip.currentName()->text(), QString());
    time.set(60500ms);
    strip.showProgress(1'000, 1'000'000, QStringLiteral("b-001.ch1"));
    // Half a second after the reset, so it is still within the first second again.
    QCOMPARE(strip.rate()->text(), QString()); // the first second again
    time.set(62000ms);
    strip.showProgress(2'000'000, 10'000'000, QStringLiteral("b-002.ch1"));
    // Two seconds after the reset, 2,000,000 bytes is 1.0 MB/s, and the 8,000,000 left take 0:08.
    QCOMPARE(strip.rate()->text(), QStringLiteral("1.0 MB/s, 0:08 left"));
}

void ProgressStripTest::aLongRunEndingUnwatchedAsksForAttention()
{
    const struct {
        const char* name;
        std::chrono::milliseconds length;
        bool watched;
        bool asks;
    } cases[] = {
        {"long, elsewhere", 6000ms, false, true},
        {"just long enough, elsewhere", 5000ms, false, true},
        {"short, elsewhere", 4900ms, false, false},
        {"long, watched", 60000ms, true, false},
    };
    for (const auto& c : cases) {
        Harness h;
        // Whichever window should hold the focus for this case is activated before the run starts.
        QVERIFY2(h.activate(c.watched ? h.window : h.elsewhere), c.name);
        // Switched on again for each case; the checks below count only the requests of this case's
        // run.
        Attention::recordForTests(true);
        std::atomic<bool> go{false};
        OperationRunner::Operation op;
        // Waits for the go, and answers a cancel by throwing Cancelled.
        op.work = [&go](OperationObserver& observer) {
            while (!go) {
                if (observer.cancelRequested())
                    throw Cancelled();
                std::this_thread::sleep_for(1ms);
            }
        };
        bool succeeded = false;
        op.succeeded = [&] { succeeded = true; };
        // Started while the clock still reads t0, so the run's length is whatever the clock is set
        // to next.
        h.runner.start(h.page, std::move(op));
        // The clock is moved before the work is let go, so the end of the run is measured at
        // exactly this length.
        h.time.set(c.length);
        go = true;
        QTRY_VERIFY2(!h.runner.isRunning(), c.name);
        QVERIFY2(succeeded, c.name);
        QCOMPARE(Attention::asked().size(), c.asks ? 1 : 0);
        if (c.asks)
            QCOMPARE(Attention::asked().front(), &h.window);
    }
}

void ProgressStripTest::aFailedLongRunAsksForAttentionToo()
{
    Harness h;
    QVERIFY(h.activate(h.elsewhere));
    std::atomic<bool> go{false};
    OperationRunner::Operation op;
    op.work = [&go](OperationObserver&) {
        while (!go)
            std::this_thread::sleep_for(1ms);
        // The work fails with a file error after 30 s, and a failure asks for attention just as a
        // success does.
        throw FileError("I/O error 28", ENOSPC, "/d/a-002.ch1");
    };
    h.runner.start(h.page, std::move(op));
    h.time.set(30000ms);
    go = true;
    QTRY_VERIFY(!h.runner.isRunning());
    QCOMPARE(Attention::asked().size(), 1);
    // The failure is reported in exactly one error box.
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Error);
}

QTEST_MAIN(ProgressStripTest)
#include "ProgressStripTest.moc"
