// SPDX-License-Identifier: GPL-3.0-or-later
// What a failure raised in a handler shows, and that the program goes on.
#include "Dispatch.h"
#include "Errors.h"
#include "GuiTestSupport.h"

#include <QTest>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

// Builds a Cancelled report with `removed` as the list of deleted files and `replaced` as its
// keptEarlier count, leaving notRemoved empty for the tests that set it themselves.
Cancelled cancelledWith(std::vector<std::string> removed, std::int64_t replaced)
{
    Cancelled c;
    c.removed = std::move(removed);
    c.keptEarlier = replaced;
    return c;
}

} // namespace

class DispatchTest : public QObject {
    Q_OBJECT
private slots:
    void eachFailureGetsItsBox();
    void cancelledSaysWhatWasRemoved();
    void aLongRemovedListIsShortened();
    void theHandlerEndsAtTheFailureAndTheNextOneRuns();
    void aGuardedSlotShowsItsFailure();
    void somethingThatIsNoStdExceptionIsNotCaught();
};

// Each case throws a different failure through runGuarded and checks the kind and exact text of
// the single box that results.
void DispatchTest::eachFailureGetsItsBox()
{
    struct Case {
        const char* what;
        std::function<void()> raise;
        Boxes::Kind kind;
        QString text;
    };
    // A Refusal gives a Message box with its text unchanged, and the other failures give Error
    // boxes. A FileError adds a full stop, a carriage return and the path, then ": " and the
    // system text only when its error number is not zero.
    const Case cases[] = {
        {"own check", [] { throw Refusal("Cannot Chop File...\rImportant information is missing."); },
         Boxes::Kind::Message, QStringLiteral("Cannot Chop File...\rImportant information is missing.")},
        {"conversion", [] { throw ConvertError("abc"); }, Boxes::Kind::Error,
         QStringLiteral("'abc' is not a valid integer value.")},
        {"memory", [] { throw OutOfMemoryError(); }, Boxes::Kind::Error, QStringLiteral("Out of memory.")},
        {"disk full", [] { throw FileError("I/O error 28", ENOSPC, "/tmp/x/data-002.ch1"); }, Boxes::Kind::Error,
         QStringLiteral("I/O error 28.\r/tmp/x/data-002.ch1: No space left on device")},
        {"denied", [] { throw FileError("File access denied", EACCES, "/out/a-001.ch1"); }, Boxes::Kind::Error,
         QStringLiteral("File access denied.\r/out/a-001.ch1: Permission denied")},
        {"no system error", [] { throw FileError("Read beyond end of file", 0, "/in/x-001.ch2"); }, Boxes::Kind::Error,
         QStringLiteral("Read beyond end of file.\r/in/x-001.ch2")},
        // The full stop goes only after a character that sorts after ".".
        {"ends in a full stop", [] { throw std::runtime_error("Stopped."); }, Boxes::Kind::Error,
         QStringLiteral("Stopped.")},
        {"ends in a space", [] { throw std::runtime_error("Stopped "); }, Boxes::Kind::Error,
         QStringLiteral("Stopped ")},
        {"empty", [] { throw std::runtime_error(""); }, Boxes::Kind::Error, QString()},
    };
    // A new AnsweredSeams for each case gives it its own record of boxes, so the count of one
    // holds per case.
    for (const Case& c : cases) {
        AnsweredSeams seams;
        runGuarded(nullptr, c.raise);
        QVERIFY2(Boxes::shown().size() == 1, c.what);
        QVERIFY2(Boxes::shown().front().kind == c.kind, c.what);
        QCOMPARE(Boxes::shown().front().text, c.text);
    }
}

void DispatchTest::cancelledSaysWhatWasRemoved()
{
    struct Case {
        Cancelled cancelled;
        QString text;
    };
    // The wording follows the counts. One removed file is singular, several are plural. A
    // keptEarlier of 0 adds nothing, one equal to the number of removed files says all are kept,
    // and a smaller one, such as 1 of 3, is given as a number.
    std::vector<Case> cases = {
        {cancelledWith({}, 0), QStringLiteral("Cancelled. Nothing had been written yet.")},
        {cancelledWith({"/o/data.bin"}, 0),
         QStringLiteral("Cancelled. The file written so far was removed before it took its name:\r/o/data.bin")},
        {cancelledWith({"/o/data.bin"}, 1),
         QStringLiteral("Cancelled. The file written so far was removed before it took its name:\r/o/data.bin\r\r"
                        "The earlier file of that name is kept as it was.")},
        {cancelledWith({"/d/a-001.ch1", "/d/a-002.ch1"}, 0),
         QStringLiteral("Cancelled. The 2 files written so far were removed before they took their names:\r"
                        "/d/a-001.ch1\r/d/a-002.ch1")},
        {cancelledWith({"/d/a-001.ch1", "/d/a-002.ch1"}, 2),
         QStringLiteral("Cancelled. The 2 files written so far were removed before they took their names:\r"
                        "/d/a-001.ch1\r/d/a-002.ch1\r\r"
                        "The earlier files of those names are kept as they were.")},
        {cancelledWith({"/d/a-001.ch1", "/d/a-002.ch1", "/d/a-003.ch1"}, 1),
         QStringLiteral("Cancelled. The 3 files written so far were removed before they took their names:\r"
                        "/d/a-001.ch1\r/d/a-002.ch1\r/d/a-003.ch1\r\r"
                        "1 of those names hold earlier files, kept as they were.")},
    };
    // Files that could not be removed are listed first, after "Cancelled, but", and a blank line
    // then separates the removed list.
    Cancelled stuck = cancelledWith({"/d/a-001.ch1"}, 0);
    stuck.notRemoved = {"/d/a-002.ch1: File access denied (Permission denied)"};
    cases.push_back({stuck, QStringLiteral("Cancelled, but these files written so far could not be removed:\r"
                                           "/d/a-002.ch1: File access denied (Permission denied)\r\r"
                                           "The file written so far was removed before it took its name:\r"
                                           "/d/a-001.ch1")});
    // With nothing removed and only a failure to remove, the text is just that failure list,
    // without the "Nothing had been written yet" sentence.
    Cancelled allStuck;
    allStuck.notRemoved = {"/d/x: I/O error 5 (Input/output error)"};
    cases.push_back({allStuck, QStringLiteral("Cancelled, but these files written so far could not be removed:\r"
                                              "/d/x: I/O error 5 (Input/output error)")});
    for (const Case& c : cases) {
        AnsweredSeams seams;
        runGuarded(nullptr, [&] { throw c.cancelled; });
        QCOMPARE(Boxes::shown().size(), 1);
        QVERIFY(Boxes::shown().front().kind == Boxes::Kind::Message);
        QCOMPARE(Boxes::shown().front().text, c.text);
    }
}

// Names run from a-011 to a-035. The expected 12 lines are the heading, the first 10 names and a
// line counting the 25 - 10 = 15 names left out.
void DispatchTest::aLongRemovedListIsShortened()
{
    std::vector<std::string> removed;
    for (int i = 1; i <= 25; ++i)
        removed.push_back("/d/a-0" + std::to_string(10 + i) + ".ch1");
    const QStringList lines = cancelledText(cancelledWith(removed, 0)).split(QLatin1Char('\r'));
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.front(),
             QStringLiteral("Cancelled. The 25 files written so far were removed before they took their names:"));
    // lines[10] is the tenth name, from i = 10, so 10 + 10 = 20 gives a-020.
    QCOMPARE(lines[10], QStringLiteral("/d/a-020.ch1"));
    QCOMPARE(lines.back(), QStringLiteral("... and 15 more."));
}

// A failure ends only the handler that raised it. runGuarded returns normally afterwards, so the
// next guarded call still runs and records step 3.
void DispatchTest::theHandlerEndsAtTheFailureAndTheNextOneRuns()
{
    AnsweredSeams seams;
    std::vector<int> steps;
    runGuarded(nullptr, [&] {
        steps.push_back(1);
        throw ConvertError("x");
        steps.push_back(2); // never reached
    });
    runGuarded(nullptr, [&] { steps.push_back(3); });
    QCOMPARE(steps, (std::vector<int>{1, 3}));
    QCOMPARE(Boxes::shown().size(), 1);
}

void DispatchTest::aGuardedSlotShowsItsFailure()
{
    AnsweredSeams seams;
    QObject sender;
    QWidget parent;
    // guarded turns the lambda into a slot that shows its failure in a box instead of letting the
    // exception leave the signal.
    connect(&sender, &QObject::objectNameChanged, &parent,
            guarded(&parent, [] { throw FileError("File not found", ENOENT, "/x/y"); }));
    // Both objects live in this thread, so the connection is direct and the slot has already run
    // when setObjectName returns.
    sender.setObjectName(QStringLiteral("fire"));
    QCOMPARE(Boxes::shown().size(), 1);
    // ENOENT supplies the system text "No such file or directory" after the path.
    QCOMPARE(Boxes::shown().front().text, QStringLiteral("File not found.\r/x/y: No such file or directory"));
}

// Only std::exception and the types derived from it are turned into boxes. A thrown int passes
// through runGuarded unchanged, and no box is recorded.
void DispatchTest::somethingThatIsNoStdExceptionIsNotCaught()
{
    AnsweredSeams seams;
    QVERIFY_THROWS_EXCEPTION(int, runGuarded(nullptr, [] { throw 42; }));
    QVERIFY(Boxes::shown().isEmpty());
}

// Creates the Qt application the widgets need and runs each private slot above as a test.
QTEST_MAIN(DispatchTest)
#include "DispatchTest.moc"
