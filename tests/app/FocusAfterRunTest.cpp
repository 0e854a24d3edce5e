// SPDX-License-Identifier: GPL-3.0-or-later
// Where the keyboard is after a chop, a join or a verify: back on the
// control that started it, whether or not a box asked or told something
// before or after, so the next Enter does what that control does and never
// ends the program.
#include "ChopFile.h"
#include "PageWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

// A modal box takes the keyboard from the window, as a real one does:
// another window is active, and stays so until the window manager hands
// the keyboard back, after the handler has gone on.
class BoxStandIn {
public:
    BoxStandIn()
    {
        stand_.resize(100, 40);
        Boxes::setShownHookForTests([this](const Boxes::Shown&) {
            stand_.show();
            stand_.activateWindow();
            (void)QTest::qWaitForWindowActive(&stand_);
        });
    }
    ~BoxStandIn() { Boxes::setShownHookForTests({}); }
    void close() { stand_.hide(); }

private:
    QWidget stand_;
};

void activate(QWidget* window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class FocusAfterRunTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void theStartingControlHasTheKeyboardAfterEachRun_data();
    void theStartingControlHasTheKeyboardAfterEachRun();
    void afterARebuildJoinTheFilesHasTheKeyboard();

private:
    // Presses `button` as the user does from the keyboard, waits for the
    // run, and hands the window back its keyboard as the window manager
    // does once the last box is gone.
    void pressAndWait(PageWindow& w, QPushButton* button, BoxStandIn& boxes);
};

void FocusAfterRunTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

void FocusAfterRunTest::pressAndWait(PageWindow& w, QPushButton* button, BoxStandIn& boxes)
{
    activate(w.form().window());
    button->setFocus();
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Space);
    w.waitUntilDone();
    boxes.close();
    activate(w.form().window());
}

void FocusAfterRunTest::theStartingControlHasTheKeyboardAfterEachRun_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("chop") << "chop";
    QTest::newRow("chop after a question") << "chop replacing";
    QTest::newRow("join") << "join";
    QTest::newRow("join after a question") << "join replacing";
    QTest::newRow("verify, its report after") << "verify";
    QTest::newRow("chop refused") << "chop refused";
}

void FocusAfterRunTest::theStartingControlHasTheKeyboardAfterEachRun()
{
    QFETCH(QString, path);
    const bool chop = path.startsWith(QLatin1String("chop"));
    PageWindow w(chop ? PageWindow::Page::Chop : PageWindow::Page::Join);
    BoxStandIn boxes; // after the window's seams, which clear its hook
    const char* starter = chop                              ? "ChopTheFileButton"
                          : path == QLatin1String("verify") ? "VerifyButton"
                                                            : "JoinTheFilesButton";
    int boxesExpected = 0;
    if (chop) {
        writeFile(w / "data.bin", "0123456789abcdefghij");
        w.sizeEdit()->setText(QStringLiteral("10"));
        w.choose(w / "data.bin");
        if (path == QLatin1String("chop replacing")) {
            writeFile(w / "data-001.ch1", "old");
            Boxes::setNextAnswer(true);
            boxesExpected = 1;
        }
        if (path == QLatin1String("chop refused")) {
            w.control<QLineEdit>("BaseFileNameEdit")->clear(); // refused before any run, in a box
            boxesExpected = 1;
        }
    } else {
        w.makeSet("0123456789abcdefghij", 16, PieceKind::NameImbedded, true);
        w.choose(w / "data-001.ch2");
        if (path == QLatin1String("join replacing")) {
            writeFile(w / "data.bin", "old");
            Boxes::setNextAnswer(true);
            boxesExpected = 1;
        }
        if (path == QLatin1String("verify"))
            boxesExpected = 1;
    }
    auto* button = w.control<QPushButton>(starter);
    pressAndWait(w, button, boxes);
    QCOMPARE(takeBoxes().size(), boxesExpected);
    QVERIFY2(QApplication::focusWidget() == button,
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QStringLiteral("none")));

    // Enter now does what the control does, and the window stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    w.waitUntilDone();
    (void)takeBoxes(); // whatever that run asked or told: the second one's
    QVERIFY(w.form().isVisible());
}

void FocusAfterRunTest::afterARebuildJoinTheFilesHasTheKeyboard()
{
    // Rebuild goes once the set is whole, and the keyboard with it would
    // pass on to Exit: it goes to the join instead, the next step.
    PageWindow w(PageWindow::Page::Join);
    BoxStandIn boxes;
    writeFile(w / "data.bin", "0123456789abcdefghijklmnopqrstuvwxyz");
    ChopRequest request;
    request.sourcePath = w / "data.bin";
    request.destinationFolder = w.folder().str();
    request.base = "data";
    request.maxSize = 10;
    request.recoveryPercent = 50;
    chopFile(request);
    std::filesystem::remove(w / "data-002.ch1");
    w.choose(w / "data-001.ch1");
    w.control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
    auto* rebuild = w.control<QPushButton>("RebuildButton");
    QVERIFY(rebuild->isVisible());
    pressAndWait(w, rebuild, boxes);
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    QVERIFY(!rebuild->isVisible());
    auto* join = w.control<QPushButton>("JoinTheFilesButton");
    QVERIFY2(QApplication::focusWidget() == join,
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QStringLiteral("none")));
    QTest::keyClick(join, Qt::Key_Return);
    w.waitUntilDone();
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    QCOMPARE(readFile(w / "joined.bin"), readFile(w / "data.bin"));
    QVERIFY(w.form().isVisible());
}

QTEST_MAIN(FocusAfterRunTest)
#include "FocusAfterRunTest.moc"
