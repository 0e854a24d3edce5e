// SPDX-License-Identifier: GPL-3.0-or-later
// The widget toolkit on its own: grid, button edits, radio group, labels,
// and the box and dialog seams.
#include "BrowseEdit.h"
#include "FileOpenEdit.h"
#include "GuiTestSupport.h"
#include "LinkLabel.h"
#include "RadioGroup.h"
#include "StringGrid.h"
#include "TempFolder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

// Receives what QDesktopServices would have opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // urls holds every address handed to open, in arrival order. The link test compares the whole
    // list, so exactly one entry is expected.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by the name "open" through the meta-object system. It must
    // therefore stay a slot taking a single QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

// QTest runs each private slot as a separate test, in declaration order.
class ToolkitTest : public QObject {
    Q_OBJECT
private slots:
    void gridStartsWithTwentyRowsAndAHeader();
    void gridGrowsForACellBelowItsLastRow();
    void gridClearRowsAfterBlanksAndShrinksBackToItsStartCount();
    void gridCellsAreNotEditable();
    void gridHoldsTenThousandRows();

    void fileOpenEditAsksTheDialogWithItsTitleFilterAndFolder();
    void fileOpenEditPutsTheChosenPathInAndReportsTheChange();
    void fileOpenEditLeavesItsTextWhenTheDialogIsCancelled();
    void fileOpenEditReportsEveryTextChange();
    void readOnlyFileOpenEditOpensTheDialogFromTheKeyboard();
    void browseEditDropsTheTrailingSeparatorButKeepsTheRoot();
    void browseEditStartsAtTheFolderInItsText();

    void radioGroupIndex();
    void linkLabelOpensItsAddress();
    void linkLabelDisablesItselfWhenTheAddressCannotBeOpened();

    void boxTextsBreakIntoLinesAtCarriageReturns();
    void questionsTakeTheQueuedAnswersThenNo();
    void continueOrStartOverAnswersFromTheKeyboard();
    void starDotStarMeansEveryFile();
};

// The grid's row count includes the header row, which the view shows itself, so the model holds
// one row fewer (20 against 19). Writing row 0 through setCell sets the horizontal header text,
// not model data, and cell(0, …) reads that header back. Rows 0 and 18 are the first and last rows
// of the view.
void ToolkitTest::gridStartsWithTwentyRowsAndAHeader()
{
    StringGrid grid;
    QCOMPARE(grid.rowCount(), 20);
    QCOMPARE(grid.model()->rowCount(), 19); // the header is the view's own
    QCOMPARE(grid.model()->columnCount(), 2);
    grid.setCell(0, 0, QStringLiteral("Filename"));
    grid.setCell(0, 1, QStringLiteral("Size"));
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Filename"));
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
    QCOMPARE(grid.cell(0, 1), QStringLiteral("Size"));
    QVERIFY(grid.verticalHeader()->isHidden()); // no fixed column
    QCOMPARE(grid.rowHeight(0), 17);
    QCOMPARE(grid.rowHeight(18), 17);
    grid.setColumnWidths(150, 96);
    QCOMPARE(grid.columnWidth(0), 150);
    QCOMPARE(grid.columnWidth(1), 96);
}

// Grid row 25 is model row 24 because of the header offset, so one setCell past the end grows the
// grid from 20 to 26 rows. Rows skipped on the way stay empty. Reading far beyond the last row
// gives an empty string rather than failing.
void ToolkitTest::gridGrowsForACellBelowItsLastRow()
{
    StringGrid grid;
    grid.setCell(25, 1, QStringLiteral("1,400,000"));
    QCOMPARE(grid.rowCount(), 26);
    QCOMPARE(grid.cell(25, 1), QStringLiteral("1,400,000"));
    QCOMPARE(grid.model()->data(grid.model()->index(24, 1)).toString(), QStringLiteral("1,400,000"));
    QCOMPARE(grid.cell(24, 1), QString());
    QCOMPARE(grid.cell(99, 0), QString()); // beyond the grid: nothing there
}

// The header plus 30 data rows makes 31. clearRowsAfter(3) keeps rows 1 to 3, blanks the rest and
// shrinks the grid to the 20 rows it started with, not to 4. The header in row 0 survives even
// clearRowsAfter(0).
void ToolkitTest::gridClearRowsAfterBlanksAndShrinksBackToItsStartCount()
{
    StringGrid grid;
    grid.setCell(0, 0, QStringLiteral("Filename"));
    for (int row = 1; row <= 30; ++row)
        grid.setCell(row, 0, QStringLiteral("piece-%1").arg(row));
    QCOMPARE(grid.rowCount(), 31);

    grid.clearRowsAfter(3);
    QCOMPARE(grid.rowCount(), 20);
    QCOMPARE(grid.cell(3, 0), QStringLiteral("piece-3"));
    QCOMPARE(grid.cell(4, 0), QString());
    QCOMPARE(grid.cell(19, 0), QString());
    QCOMPARE(grid.cell(0, 0), QStringLiteral("Filename"));

    grid.clearRowsAfter(0);
    QCOMPARE(grid.cell(1, 0), QString());
    QCOMPARE(grid.cell(0, 0), QStringLiteral("Filename"));
}

// Grid row 1 is model row 0, hence index(0, 0). Both the model's item flags and the view's edit
// triggers must rule out editing.
void ToolkitTest::gridCellsAreNotEditable()
{
    StringGrid grid;
    grid.setCell(1, 0, QStringLiteral("a"));
    const QModelIndex cell = grid.model()->index(0, 0);
    QVERIFY(!(grid.model()->flags(cell) & Qt::ItemIsEditable));
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The grid is sized and shown so that scrolling can happen at all. 10001 is 10000 data rows plus
// the header. showRow(10000) must move the vertical scroll bar away from 0 to bring the last row
// into view.
void ToolkitTest::gridHoldsTenThousandRows()
{
    StringGrid grid;
    grid.resize(265, 217);
    grid.show();
    for (int row = 1; row <= 10000; ++row)
        grid.setCell(row, 0, QStringLiteral("data-%1.ch1").arg(row));
    QCOMPARE(grid.rowCount(), 10001);
    grid.showRow(10000);
    QVERIFY(grid.verticalScrollBar()->value() > 0);
    QCOMPARE(grid.cell(10000, 0), QStringLiteral("data-10000.ch1"));
}

// While the seams object lives, a button click is recorded in FileDialogs::requests() instead of
// opening a real dialog. The start folder is the folder holding the file named in the text. Text
// that is no existing path, such as the padded prompt, makes the dialog start in the working
// folder.
void ToolkitTest::fileOpenEditAsksTheDialogWithItsTitleFilterAndFolder()
{
    AnsweredSeams seams;
    TempFolder folder;
    writeFile(folder / "report.doc", "x");
    FileOpenEdit edit;
    edit.setDialogTitle(QStringLiteral("Select File to Chop"));
    edit.setFilter(QStringLiteral("*.*"));
    edit.setText(QString::fromStdString(folder / "report.doc"));

    edit.button()->click();
    QCOMPARE(FileDialogs::requests().size(), 1);
    const FileDialogs::Request& asked = FileDialogs::requests().front();
    QVERIFY(asked.kind == FileDialogs::Request::Kind::OpenFile);
    QCOMPARE(asked.title, QStringLiteral("Select File to Chop"));
    QCOMPARE(asked.filter, QStringLiteral("*.*"));
    QCOMPARE(asked.startFolder, QString::fromStdString(folder.str()));

    // A prompt that is no path starts in the working folder.
    edit.setText(QStringLiteral("   Press this button"));
    edit.button()->click();
    QCOMPARE(FileDialogs::requests().back().startFolder, QDir::currentPath());
}

// A read-only edit still takes the path the dialog returns. changed is emitted on every choice,
// even when the same path is chosen twice, so the count goes from 1 to 2.
void ToolkitTest::fileOpenEditPutsTheChosenPathInAndReportsTheChange()
{
    AnsweredSeams seams;
    FileOpenEdit edit;
    edit.setReadOnly(true);
    QSignalSpy changes(&edit, &ButtonEdit::changed);

    FileDialogs::setNextFileName(QStringLiteral("/data/report.doc"));
    edit.button()->click();
    QCOMPARE(edit.text(), QStringLiteral("/data/report.doc"));
    QCOMPARE(changes.count(), 1);

    // Chosen again: reported again, the file may have changed meanwhile.
    FileDialogs::setNextFileName(QStringLiteral("/data/report.doc"));
    edit.button()->click();
    QCOMPARE(changes.count(), 2);
}

// With no file name queued, the click counts as a cancelled dialog: the text stays and changed is
// not emitted.
void ToolkitTest::fileOpenEditLeavesItsTextWhenTheDialogIsCancelled()
{
    AnsweredSeams seams;
    FileOpenEdit edit;
    edit.setText(QStringLiteral("/data/a.bin"));
    QSignalSpy changes(&edit, &ButtonEdit::changed);
    edit.button()->click(); // nothing queued: the dialog is cancelled
    QCOMPARE(edit.text(), QStringLiteral("/data/a.bin"));
    QCOMPARE(changes.count(), 0);
}

// No dialog is involved, so no seams are needed. setText emits changed once, and each typed
// character emits once more: 1 + 2 = 3. After setReadOnly(true), typed keys leave the text as it
// is.
void ToolkitTest::fileOpenEditReportsEveryTextChange()
{
    FileOpenEdit edit;
    QSignalSpy changes(&edit, &ButtonEdit::changed);
    edit.setText(QStringLiteral("/a"));
    QCOMPARE(changes.count(), 1);
    QTest::keyClick(edit.lineEdit(), Qt::Key_End);
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("bc"));
    QCOMPARE(edit.text(), QStringLiteral("/abc"));
    QCOMPARE(changes.count(), 3); // one per keystroke

    // Read-only: typing does nothing.
    edit.setReadOnly(true);
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("x"));
    QCOMPARE(edit.text(), QStringLiteral("/abc"));
}

// F4, Alt+Down, Return and Space each open the dialog once on a read-only edit, checked after
// every key. Nothing is queued, so each dialog cancels and the text stays empty. Once the edit is
// editable, Space types a space and opens no dialog.
void ToolkitTest::readOnlyFileOpenEditOpensTheDialogFromTheKeyboard()
{
    AnsweredSeams seams;
    FileOpenEdit edit;
    edit.setReadOnly(true);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {Qt::Key_F4, Qt::NoModifier},
        {Qt::Key_Down, Qt::AltModifier},
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Space, Qt::NoModifier},
    };
    // asked is the number of dialog requests expected so far; it grows by one per key.
    qsizetype asked = 0;
    for (const Case& c : cases) {
        QTest::keyClick(edit.lineEdit(), c.key, c.modifiers);
        QCOMPARE(FileDialogs::requests().size(), ++asked);
    }
    // An editable one takes Space and Enter as typing.
    edit.setReadOnly(false);
    QTest::keyClick(edit.lineEdit(), Qt::Key_Space);
    QCOMPARE(FileDialogs::requests().size(), asked);
    QCOMPARE(edit.text(), QStringLiteral(" "));
}

// The folder dialog's answer loses a trailing "/", so "/data/out/" and "/data/out" give the same
// text. The root "/" is kept, since dropping its separator would leave nothing. Every click must
// ask for a folder, not a file.
void ToolkitTest::browseEditDropsTheTrailingSeparatorButKeepsTheRoot()
{
    AnsweredSeams seams;
    BrowseEdit edit;
    const struct {
        const char* chosen;
        const char* text;
    } cases[] = {
        {"/data/out/", "/data/out"},
        {"/data/out", "/data/out"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        FileDialogs::setNextFolder(QString::fromUtf8(c.chosen));
        edit.button()->click();
        QCOMPARE(edit.text(), QString::fromUtf8(c.text));
        QVERIFY(FileDialogs::requests().back().kind == FileDialogs::Request::Kind::ChooseFolder);
    }
}

// An existing folder in the text becomes the dialog's start folder, and a cancel leaves the text
// as it was. The "gone" subfolder is never created, so the dialog falls back to the working
// folder.
void ToolkitTest::browseEditStartsAtTheFolderInItsText()
{
    AnsweredSeams seams;
    TempFolder folder;
    BrowseEdit edit;
    edit.setText(QString::fromStdString(folder.str()));
    edit.button()->click();
    QCOMPARE(FileDialogs::requests().back().startFolder, QString::fromStdString(folder.str()));
    QCOMPARE(edit.text(), QString::fromStdString(folder.str())); // cancelled: unchanged

    edit.setText(QString::fromStdString(folder / "gone"));
    edit.button()->click();
    QCOMPARE(FileDialogs::requests().back().startFolder, QDir::currentPath());
}

// A new group has no item checked, so its index is -1. setItemIndex(0) and a click on item 1 each
// emit itemIndexChanged, the second carrying 1, and item 0 is unchecked. Setting the index that is
// already chosen emits nothing, so the count stays 2.
void ToolkitTest::radioGroupIndex()
{
    RadioGroup group(QStringLiteral(" Chop Type "),
                     {QStringLiteral("Simple Files"), QStringLiteral("Name-imbedded Files")});
    QCOMPARE(group.title(), QStringLiteral(" Chop Type "));
    QCOMPARE(group.itemCount(), 2);
    QCOMPARE(group.item(1)->text(), QStringLiteral("Name-imbedded Files"));
    QCOMPARE(group.itemIndex(), -1);

    QSignalSpy changes(&group, &RadioGroup::itemIndexChanged);
    group.setItemIndex(0);
    QCOMPARE(group.itemIndex(), 0);
    group.item(1)->click();
    QCOMPARE(group.itemIndex(), 1);
    QVERIFY(!group.item(0)->isChecked());
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.back().front().toInt(), 1);
    group.setItemIndex(1); // already chosen: no change
    QCOMPARE(changes.count(), 2);
}

// The handler registered for the https scheme routes QDesktopServices::openUrl to the catcher. It
// is removed right after the click so that later tests reach the platform again. A link that
// opened its address stays enabled and underlined.
void ToolkitTest::linkLabelOpensItsAddress()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    LinkLabel link(QStringLiteral("https://example.org/kestrix"));
    link.resize(link.sizeHint());
    link.show();
    QTest::mouseClick(&link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/kestrix"))});
    QVERIFY(link.isEnabled());
    QVERIFY(link.font().underline());
}

// With no handler registered, the open fails. The label emits opened(false) exactly once and then
// disables itself.
void ToolkitTest::linkLabelDisablesItselfWhenTheAddressCannotBeOpened()
{
    // The offscreen platform opens no addresses.
    LinkLabel link(QStringLiteral("https://example.org/kestrix"));
    link.resize(link.sizeHint());
    link.show();
    QSignalSpy opened(&link, &LinkLabel::opened);
    // The pattern matches any text, so whatever warning the failed open prints is taken by QTest
    // rather than left in the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.front().front().toBool(), false);
    QVERIFY(!link.isEnabled());
}

// displayText turns each lone carriage return into a line feed, so "\r\r" becomes a blank line. A
// "\r\n" pair becomes a single line feed, not two.
void ToolkitTest::boxTextsBreakIntoLinesAtCarriageReturns()
{
    QCOMPARE(
        Boxes::displayText(QStringLiteral(
            "Cannot Chop File...\rImportant information is missing.\r\rPlease check all required info and retry.")),
        QStringLiteral(
            "Cannot Chop File...\nImportant information is missing.\n\nPlease check all required info and retry."));
    QCOMPARE(Boxes::displayText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
    QCOMPARE(Boxes::title(), QStringLiteral("Kestrix"));
}

// Answers are used in the order they were queued: true, false, true. The fourth question finds the
// queue empty and gets false. Messages and errors are recorded too: 4 questions plus 2 boxes make
// 6, and q4 sits at index 3.
void ToolkitTest::questionsTakeTheQueuedAnswersThenNo()
{
    AnsweredSeams seams;
    Boxes::setNextAnswer(true);
    Boxes::setNextAnswer(false);
    Boxes::setNextAnswer(true);
    QCOMPARE(Boxes::question(nullptr, QStringLiteral("q1")), true);
    QCOMPARE(Boxes::question(nullptr, QStringLiteral("q2")), false);
    QCOMPARE(Boxes::question(nullptr, QStringLiteral("q3")), true);
    QCOMPARE(Boxes::question(nullptr, QStringLiteral("q4")), false);
    Boxes::message(nullptr, QStringLiteral("m"));
    Boxes::error(nullptr, QStringLiteral("e"));
    QCOMPARE(Boxes::shown().size(), 6);
    QVERIFY(Boxes::shown()[3].kind == Boxes::Kind::Question);
    QCOMPARE(Boxes::shown()[3].text, QStringLiteral("q4"));
    QVERIFY(Boxes::shown()[4].kind == Boxes::Kind::Message);
    QVERIFY(Boxes::shown()[5].kind == Boxes::Kind::Error);
}

// No seams are set, so continueOrStartOver runs a real modal box and blocks in its own event loop.
// The key therefore has to be sent from timer callbacks that run inside that loop.
void ToolkitTest::continueOrStartOverAnswersFromTheKeyboard()
{
    // The real box: Enter continues (the kept work is safe to go on from),
    // Escape and Alt+S start over.
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool answer;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, false},
        {"Alt+S", Qt::Key_S, Qt::AltModifier, false},
        {"Alt+Y", Qt::Key_Y, Qt::AltModifier, true},
    };
    for (const Case& c : cases) {
        QStringList captions;
        bool pressed = false;
        bool ignored = false;
        // Pressed once the box is up: polled a bounded number of times.
        std::function<void(int)> press = [&](int triesLeft) {
            QMessageBox* box = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible())
                    box = shown;
            // A button's key works in the active window only.
            if (box && !box->isActiveWindow())
                box->activateWindow();
            if (!box || !box->isActiveWindow()) {
                if (triesLeft > 0)
                    QTimer::singleShot(10, [&press, triesLeft] { press(triesLeft - 1); });
                return;
            }
            // The button captions are collected so that the box can be checked for exactly the two
            // expected buttons.
            for (const QPushButton* button : box->findChildren<QPushButton*>())
                captions << button->text();
            pressed = true;
            QTest::keyClick(box, Qt::Key(c.key), c.modifiers);
            // A key the box ignored must not leave the test waiting on it.
            QTimer::singleShot(2000, box, [box, &ignored] {
                ignored = true;
                box->done(-1);
            });
        };
        // A zero timeout fires once the modal box's event loop starts spinning. press lives in
        // this loop iteration, which outlasts the blocking call below.
        QTimer::singleShot(0, [&press] { press(500); });
        const bool answer = Boxes::continueOrStartOver(nullptr, QStringLiteral("Continue it?"));
        QVERIFY2(pressed, c.what);
        QVERIFY2(!ignored, c.what);
        QVERIFY2(answer == c.answer, c.what);
        // Sorting makes the comparison independent of the order findChildren returns. The "&"
        // marks the Alt mnemonics that Alt+S and Alt+Y use.
        captions.sort();
        QCOMPARE(captions, QStringList({QStringLiteral("&Start over"), QStringLiteral("&Yes")}));
    }
}

// "*.*" becomes "All files (*)" because a Qt name filter of "*.*" would pass only names that
// contain a dot. A filter that already has a description and patterns is passed through unchanged.
void ToolkitTest::starDotStarMeansEveryFile()
{
    QCOMPARE(FileDialogs::nameFilterFor(QStringLiteral("*.*")), QStringLiteral("All files (*)"));
    QCOMPARE(FileDialogs::nameFilterFor(QStringLiteral("Pieces (*.ch1 *.ch2)")),
             QStringLiteral("Pieces (*.ch1 *.ch2)"));
}

// QTEST_MAIN creates the QApplication and runs each private slot as a test. The moc include is
// needed because this source file declares Q_OBJECT classes of its own.
QTEST_MAIN(ToolkitTest)
#include "ToolkitTest.moc"
