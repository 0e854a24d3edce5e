// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard and screen-reader access: captions tied to their controls,
// accessible names, Enter on the focused button, and a whole chop done with
// the keyboard alone.
#include "ChopFile.h"
#include "Memo.h"
#include "PageWindow.h"
#include "RadioGroup.h"
#include "SizeMenuButton.h"
#include "StringGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

class KeyboardAccessTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void captionsAreTheLabelsOfTheirControls();
    void controlsHaveTheNamesAScreenReaderAnnounces();
    void enterOrReturnOnTheFocusedChopButtonChops();
    void enterOrReturnOnABarButtonPressesIt();
    void aWholeChopWithTheKeyboardAlone();
    void theJoinPageCaptionsNamesAndEnter();
};

namespace {

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Keys go to whichever widget has the focus, so each step exercises where the focus really is.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

} // namespace

void KeyboardAccessTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

void KeyboardAccessTest::captionsAreTheLabelsOfTheirControls()
{
    PageWindow w;
    const struct {
        const char* caption;
        const char* control;
    } cases[] = {
        {"Label1", "FileToChopOpenEdit"}, {"Label2", "MaxFileSizeEdit"},      {"Label3", "BaseFileNameEdit"},
        {"Label4", "DestFolderEdit"},     {"LMDSimpleLabel2", "StringGrid1"},
    };
    for (const auto& c : cases)
        QVERIFY2(w.control<QLabel>(c.caption)->buddy() == w.control<QWidget>(c.control), c.control);
}

void KeyboardAccessTest::controlsHaveTheNamesAScreenReaderAnnounces()
{
    PageWindow w;
    const struct {
        const char* control;
        const char* name;
    } cases[] = {
        {"FileToChopOpenEdit", "File to Chop"},
        {"MaxFileSizeEdit", "Max File Size to Create"},
        {"SizePresetButton", "Size presets"},
        {"BaseFileNameEdit", "Base File Name for New Files"},
        {"ChopTheFileButton", "Chop the File!"},
        {"DestFolderEdit", "Destination Folder for New Files"},
        {"ChecksumCheckBox", "Write checksum file (.sha256)"},
        {"OpenFolderButton", "Open the destination folder"},
        {"StringGrid1", "Files Created"},
        {"ChopType", "Chop Type"},
        {"LMDMemo1", "About the chop types"},
        {"ChopButton", "Chop"},
        {"JoinButton", "Join"},
        {"ExitButton", "Exit"},
    };
    for (const auto& c : cases)
        QCOMPARE(w.control<QWidget>(c.control)->accessibleName(), QString::fromUtf8(c.name));
    // The focus goes to a button edit's inner edit, which is what is announced.
    for (const char* name : {"FileToChopOpenEdit", "DestFolderEdit"}) {
        auto* edit = w.control<ButtonEdit>(name);
        // A button edit passes its name on to its inner edit, and its browse button is named
        // "Browse: " plus that name.
        QCOMPARE(edit->lineEdit()->accessibleName(), edit->accessibleName());
        QCOMPARE(edit->button()->accessibleName(), QStringLiteral("Browse: ") + edit->accessibleName());
    }
}

void KeyboardAccessTest::enterOrReturnOnTheFocusedChopButtonChops()
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        PageWindow w;
        // Key events reach the button only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&w.form()));
        writeFile(w / "data.bin", patternBytes(25));
        w.sizeEdit()->setText(QStringLiteral("10"));
        w.choose(w / "data.bin");
        auto* button = w.control<QPushButton>("ChopTheFileButton");
        button->setFocus();
        QTest::keyClick(button, key);
        w.waitUntilDone();
        // 25 bytes at a maximum of 10 make three pieces, so a third piece shows the chop ran.
        QVERIFY(fs::exists(w / "data-003.ch1"));
    }
}

void KeyboardAccessTest::enterOrReturnOnABarButtonPressesIt()
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        PageWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.form()));
        auto* join = w.control<QPushButton>("JoinButton");
        join->setFocus();
        QTest::keyClick(join, key);
        QVERIFY(w.control<QWidget>("JoinPanel")->isVisible());
        // The pressed bar button is disabled while its page shows.
        QVERIFY(!join->isEnabled());
    }
}

void KeyboardAccessTest::aWholeChopWithTheKeyboardAlone()
{
    PageWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form()));
    const std::string bytes = patternBytes(25);
    writeFile(w / "data.bin", bytes);

    // The page opens with the focus on the file to chop; F4 opens its dialog.
    QCOMPARE(QApplication::focusWidget(), w.control<FileOpenEdit>("FileToChopOpenEdit")->lineEdit());
    // The dialog's answer is set in advance, so F4 returns this path without a real dialog.
    FileDialogs::setNextFileName(q(w / "data.bin"));
    press(Qt::Key_F4);
    QCOMPARE(w.control<FileOpenEdit>("FileToChopOpenEdit")->text(), q(w / "data.bin"));

    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.sizeEdit());
    // Ctrl+A selects the size already there, so the typed 15 replaces it; 25 bytes at 15 make 2
    // files.
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.sizeEdit(), QStringLiteral("15"));
    QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("2"));

    // On through the base name, the button and the folder to the list and
    // the kind: Down moves to the second item and chooses it.
    for (const char* next : {"BaseFileNameEdit", "ChopTheFileButton"}) {
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromUtf8(next));
    }
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.control<ButtonEdit>("DestFolderEdit")->lineEdit());
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("StringGrid1"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.control<RadioGroup>("ChopType")->item(0));
    press(Qt::Key_Down);
    // Down in the group both moves to item 1 and chooses it.
    QCOMPARE(w.control<RadioGroup>("ChopType")->itemIndex(), 1);

    // After the help, the checksum switch, on at first start, which Space
    // turns off and on again.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("LMDMemo1"));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ChecksumCheckBox"));
    QVERIFY(w.control<QCheckBox>("ChecksumCheckBox")->isChecked());
    press(Qt::Key_Space);
    QVERIFY(!w.control<QCheckBox>("ChecksumCheckBox")->isChecked());
    press(Qt::Key_Space);
    QVERIFY(w.control<QCheckBox>("ChecksumCheckBox")->isChecked());

    // Back to the button and chop.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ChopTheFileButton"));
    press(Qt::Key_Return);
    w.waitUntilDone();

    // The second kind puts "data.bin$$$" (11 bytes) at the start of the first piece, leaving room
    // for 4 data bytes in its 15. The other 21 bytes fill the second piece with 15, and the third
    // takes the 6 from offset 19.
    QCOMPARE(readFile(w / "data-001.ch2"), "data.bin$$$" + bytes.substr(0, 4));
    QCOMPARE(readFile(w / "data-002.ch2"), bytes.substr(4, 15));
    QCOMPARE(readFile(w / "data-003.ch2"), bytes.substr(19));
    // The checksum switch was left on, so the chop also wrote a .sha256 file.
    QVERIFY(fs::exists(w / "data.ch2.sha256"));
    // The focus comes back to where it was, and "Open folder" can now be reached.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ChopTheFileButton"));
    for (int i = 0; i < 8; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OpenFolderButton"));
    press(Qt::Key_Space);
    // FolderOpener records the folder instead of opening it, so the test can check which one was
    // asked for.
    QCOMPARE(FolderOpener::opened(), QList<QString>{q(w.folder().str())});
}

void KeyboardAccessTest::theJoinPageCaptionsNamesAndEnter()
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        PageWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.form()));
        QTest::mouseClick(w.control<QPushButton>("JoinButton"), Qt::LeftButton);

        const struct {
            const char* caption; // none for a button
            const char* control;
            const char* name;
        } cases[] = {
            {"Label6", "FirstFileOpenEdit", "First File"},
            {"Label10", "JoinedFolderBrowseEdit", "Destination Folder for Joined File"},
            {"Label8", "JoinedNameEdit", "Name for Joined File"},
            {"LMDSimpleLabel6", "StringGrid2", "Files to be joined"},
            {nullptr, "JoinTheFilesButton", "Join the Files"},
            {nullptr, "VerifyButton", "Verify"},
        };
        for (const auto& c : cases) {
            QWidget* control = w.control<QWidget>(c.control);
            QCOMPARE(control->accessibleName(), QString::fromUtf8(c.name));
            if (c.caption)
                QVERIFY2(w.control<QLabel>(c.caption)->buddy() == control, c.control);
        }
        QCOMPARE(w.control<ButtonEdit>("FirstFileOpenEdit")->lineEdit()->accessibleName(),
                 QStringLiteral("First File"));

        // A set, named by typing; Enter on the focused button joins it.
        writeFile(w / "data.bin", patternBytes(25));
        ChopRequest request;
        request.sourcePath = w / "data.bin";
        request.destinationFolder = w / "";
        request.base = "data";
        request.maxSize = 10;
        // No recoveryPercent is set, and the pieces are .ch1 files: 25 bytes at 10 make data-001
        // to data-003.
        chopFile(request);
        // On the Join page, the focus starts in the first file's inner edit.
        QCOMPARE(QApplication::focusWidget(), w.control<ButtonEdit>("FirstFileOpenEdit")->lineEdit());
        // The path is typed rather than picked through a dialog.
        QTest::keyClicks(QApplication::focusWidget(), q(w / "data-001.ch1"));
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("joined.bin"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("JoinTheFilesButton"));
        press(key);
        // The test polls for up to 20 seconds until the runner has stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!w.form().runner().isRunning(), 20000);
        QCOMPARE(readFile(w / "joined.bin"), readFile(w / "data.bin"));
    }
}

QTEST_MAIN(KeyboardAccessTest)
#include "KeyboardAccessTest.moc"
