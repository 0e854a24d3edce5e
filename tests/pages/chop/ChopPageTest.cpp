// SPDX-License-Identifier: GPL-3.0-or-later
// The chop page inside the main window: start-up values, the read-outs, the
// field checks and their messages, and chops run through the page.
#include "ChildProcess.h"
#include "Memo.h"
#include "PageWindow.h"
#include "RadioGroup.h"
#include "SimpleLabel.h"

#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QStyle>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTest>

#include <filesystem>
#include <functional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Shown when a needed field is empty or the count is 0.
const QString kMessageA = QStringLiteral(
    "Cannot Chop File...\rImportant information is missing.\r\rPlease check all required info and retry.");
// Shown when the fields are filled but the source or the destination folder is missing, or the
// destination is a file.
const QString kMessageB = QStringLiteral(
    "File to Chop does not exist,\ror Destination Directory does not exist.\r\rPlease check info and retry.");

// Where a one-line label's text paints, in its parent's coordinates.
QRect paintedText(const QLabel* label)
{
    const QFontMetrics metrics = label->fontMetrics();
    // Places a one-line text of the label's size inside its contents rect, following its alignment
    // and layout direction.
    const QRect line = QStyle::alignedRect(label->layoutDirection(), label->alignment(), metrics.size(0, label->text()),
                                           label->contentsRect());
    // A negative indent is not added.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    // The tight rect is relative to the baseline, so adding the ascent moves its origin from the
    // top of the line to the baseline. Adding pos() then puts it in the parent's coordinates.
    return metrics.tightBoundingRect(label->text())
        .translated(label->pos() + line.topLeft() + QPoint(indent, metrics.ascent()));
}

} // namespace

// init gives each test slot a fresh window, and cleanup tears it down after waiting for any run to
// end.
class ChopPageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithThePromptAndEmptyReadOuts();
    void thePagesFirstFieldsAreNotShownSelected();
    void captionsAndTextsAreThoseOfThePage();
    void noTwoControlsOverlap();
    void choosingAFileShowsItsSizeAndCountAndFillsBaseAndFolder();
    void theCountFollowsEveryEditOfTheSize();
    void anEmptyFileShowsZeroAndZero();
    void aSizeThatDoesNotConvertShowsTheErrorAndKeepsTheReadOuts();
    void withNoFileTypingLettersShowsTheErrorAtEachKeystroke();
    void clearingTheSizeChangesNothing();
    void aFileChosenWhileTheSizeDoesNotConvertFillsNothing();
    void theCountFollowsTheKind();
    void theChecksShowTheirMessagesAndWriteNothing();
    void aSizeChangedToTextAfterTheCountFailsAtTheClick();
    void aRefusedChopIsAPlainMessageAndWritesNothing();
    void aChopWritesThePiecesByteForByteAndListsThem();
    void aShorterChopClearsTheRowsOfTheLongerOneBefore();
    void aPieceNameTakenByAFolderIsRefusedBeforeWriting();
    void aReadOnlyFolderShowsAccessDenied();
    void aSourceThatGrewAfterChoosingIsChoppedWhole();
    void controlsAreDisabledWhileTheChopRuns();
    void theListTheBarAndTheNameShowTheSameMoment();
    void cancelRemovesThePiecesOfThatRunAndKeepsEarlierOnes();
    void exitDuringAChopAsksAndCancelsOnYes();
    void aCountPastThirtyTwoBitsIsNoConversionError();
    void aDotFileProposesItsNameAsTheBase();
    void aForeignListUnderTheChecksumNameIsReplacedOnlyOnYes();

private:
    // Valid only between init and cleanup, while window_ holds a window.
    PageWindow& w() { return *window_; }
    std::unique_ptr<PageWindow> window_;
};

// A new window per test keeps fields, lists and files from leaking between tests.
void ChopPageTest::init()
{
    window_ = std::make_unique<PageWindow>();
    // These tests look at the pieces alone; the checksum switch has its own.
    window_->control<QCheckBox>("ChecksumCheckBox")->setChecked(false);
}

void ChopPageTest::cleanup()
{
    // QTRY_VERIFY keeps handling events until the runner stops, so no chop outlives the window it
    // reports to.
    if (window_)
        QTRY_VERIFY(!window_->form().runner().isRunning());
    window_.reset();
    VERIFY_NO_BOX_LEFT_OVER();
}

void ChopPageTest::startsWithThePromptAndEmptyReadOuts()
{
    // The prompt is 28 spaces, the sentence with double spaces, 36 hyphens and ">".
    const QString prompt = QString(28, QLatin1Char(' ')) +
                           QStringLiteral("Press  this  button  to  select  the  file  to  chop  ") +
                           QString(36, QLatin1Char('-')) + QStringLiteral(">");
    QCOMPARE(w().control<FileOpenEdit>("FileToChopOpenEdit")->text(), prompt);
    QVERIFY(w().control<FileOpenEdit>("FileToChopOpenEdit")->isReadOnly());
    QCOMPARE(w().text("FileSizeLabel"), QString());
    QCOMPARE(w().text("NumFilesToCreateLabel"), QString());
    QCOMPARE(w().control<QLineEdit>("MaxFileSizeEdit")->text(), QStringLiteral("1,400,000"));
    QCOMPARE(w().control<QLineEdit>("BaseFileNameEdit")->text(), QString());
    QCOMPARE(w().control<ButtonEdit>("DestFolderEdit")->text(), QDir::currentPath());
    QVERIFY(!w().control<ButtonEdit>("DestFolderEdit")->isReadOnly());
    QCOMPARE(w().control<RadioGroup>("ChopType")->itemIndex(), 0);

    auto* grid = w().control<StringGrid>("StringGrid1");
    QCOMPARE(grid->cell(0, 0), QStringLiteral("Filename"));
    QCOMPARE(grid->cell(0, 1), QStringLiteral("Size"));
    QCOMPARE(grid->columnWidth(0), 150);
    QCOMPARE(grid->columnWidth(1), 96);
    // Row 0 is the header, so the grid starts with 19 empty rows for pieces.
    QCOMPARE(grid->rowCount(), 20);

    // While the prompt shows, sizes that convert change nothing visible.
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("2,000"));
    QCOMPARE(w().text("FileSizeLabel"), QString());
    QCOMPARE(w().text("NumFilesToCreateLabel"), QString());
}

// Each page button is pressed by mouse and by keyboard in turn. The first pass chooses the piece,
// and after that the path stays in the join field.
void ChopPageTest::thePagesFirstFieldsAreNotShownSelected()
{
    // However a page is reached, its first field takes the focus without
    // its text (the prompt, a piece's path) shown selected.
    const std::string piece = w() / "data-001.ch1";
    writeFile(piece, "abc");
    QVERIFY(QTest::qWaitForWindowActive(&w().form()));
    auto* prompt = w().control<FileOpenEdit>("FileToChopOpenEdit")->lineEdit();
    auto* firstPiece = w().control<FileOpenEdit>("FirstFileOpenEdit")->lineEdit();
    auto* chop = w().control<QPushButton>("ChopButton");
    auto* join = w().control<QPushButton>("JoinButton");
    const auto byKeyboard = [](QPushButton* button) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
    };
    const auto byMouse = [](QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); };
    // The chop prompt has focus from the start, before any button is pressed.
    QCOMPARE(prompt->hasFocus(), true); // the window opened on the chop page
    QVERIFY(!prompt->hasSelectedText());
    for (const auto& press :
         {std::function<void(QPushButton*)>(byMouse), std::function<void(QPushButton*)>(byKeyboard)}) {
        press(join);
        QVERIFY(firstPiece->hasFocus());
        QVERIFY(!firstPiece->hasSelectedText());
        // The join field is empty only on the first pass.
        if (firstPiece->text().isEmpty())
            w().choose(piece);
        press(chop);
        QVERIFY(prompt->hasFocus());
        QVERIFY(!prompt->hasSelectedText());
        press(join);
        QVERIFY(firstPiece->hasFocus());
        QCOMPARE(firstPiece->text(), q(piece));
        QVERIFY(!firstPiece->hasSelectedText());
        press(chop);
    }
}

void ChopPageTest::captionsAndTextsAreThoseOfThePage()
{
    const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"LMDSimpleLabel4", "Chop File"},
        {"Label1", "File to Chop"},
        {"LMDSimpleLabel1", "File Size: "},
        {"Label2", "Max File Size to Create"},
        {"Label3", "Base File Name for New Files"},
        {"Label5", "Number of Files to Create:"},
        {"Label4", "Destination Folder for New Files"},
        {"LMDSimpleLabel2", "Files Created:"},
    };
    for (const auto& c : captions)
        QCOMPARE(w().text(c.name), QString::fromUtf8(c.caption));
    QCOMPARE(w().control<QPushButton>("ChopTheFileButton")->text(), QStringLiteral("Chop the File!"));
    // The button's geometry is fixed, so the test compares it exact to the pixel.
    QCOMPARE(w().control<QPushButton>("ChopTheFileButton")->geometry(), QRect(376, 96, 89, 49));
    auto* kind = w().control<RadioGroup>("ChopType");
    QCOMPARE(kind->title(), QStringLiteral(" Chop Type "));
    QCOMPARE(kind->item(0)->text(), QStringLiteral("Simple Files"));
    QCOMPARE(kind->item(1)->text(), QStringLiteral("Name-imbedded Files"));
    QCOMPARE(w().control<FileOpenEdit>("FileToChopOpenEdit")->dialogTitle(), QStringLiteral("Select File to Chop"));
    QCOMPARE(w().control<FileOpenEdit>("FileToChopOpenEdit")->filter(), QStringLiteral("*.*"));
    QCOMPARE(w().control<Memo>("LMDMemo1")->toPlainText(),
             QStringLiteral("Simple Files - Contain only the actual file data and may be joined using "
                            "Kestrix or using the DOS \"COPY /B\" command.\n\n"
                            "Name-imbedded Files - The first file contains the name of the file that "
                            "was chopped.  These file can only be joined using Kestrix."));
    QVERIFY(w().control<Memo>("LMDMemo1")->isReadOnly());
}

// The test first fills every read-out with its longest likely text, then checks that no two direct
// children of the page overlap and that each stays inside the page.
void ChopPageTest::noTwoControlsOverlap()
{
    // The completion line shows, with a checksum file's name.
    writeFile(w() / "data.bin", patternBytes(25));
    w().control<QCheckBox>("ChecksumCheckBox")->setChecked(true);
    w().chop(w() / "data.bin", "10");
    QVERIFY(w().shown("ChopCompleteLabel"));
    // A read-out gets a long text to show what room it has.
    w().choose(w() / "x");
    // The first choice of "x" happens while the file is missing, which gives an error box taken at
    // the end. The file is then made with 2,000,000,001 bytes for the widest size read-out.
    makeFileOfSize(w() / "x", 2'000'000'001);
    w().choose(w() / "x");
    QCOMPARE(w().text("FileSizeLabel"), QStringLiteral("2,000,000,001"));
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("1"));
    // The count shows its digits without thousands separators, unlike the file size.
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("2000000001"));
    // The recovery read-out follows the count, short of the chop button.
    w().control<QCheckBox>("RecoveryCheckBox")->setChecked(true);
    QVERIFY(!w().text("RecoveryLabel").isEmpty());
    // Another file takes the completion line away; shown again with its
    // two lines, to see its room.
    QVERIFY(!w().shown("ChopCompleteLabel"));
    // Text and visibility are set directly, because a real chop's line would have been hidden
    // again by the new choice.
    auto* complete = w().control<QLabel>("ChopCompleteLabel");
    complete->setText(
        QStringLiteral("Chop complete: 3 files, 25 bytes\nChecksums in data.ch1.sha256, 2 recovery files"));
    complete->show();

    auto* page = w().control<QWidget>("ChopPanel");
    struct Placed {
        QString name;
        QRect area;
    };
    QList<Placed> placed;
    // Only direct children are placed on the page. Children of children lie inside their parents.
    for (QWidget* widget : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QRect area = widget->geometry();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label's text must fit in it; it covers the pixels its text
            // paints, since a caption may end a pixel short of the value
            // placed beside it.
            const QSize needed = label->sizeHint();
            // Every label must be at least as wide as its text.
            QVERIFY2(label->width() >= needed.width(), qPrintable(label->objectName()));
            // Lines of text take the label's whole place.
            if (label->text().contains(QLatin1Char('\n')))
                QVERIFY2(label->height() >= needed.height(), qPrintable(label->objectName()));
            else
                area = paintedText(label);
        }
        // The radio group's bottom line is shared with the help text, so one pixel is taken off
        // before the overlap check.
        if (widget->objectName() == QLatin1String("ChopType"))
            area.setBottom(area.bottom() - 1); // its bottom line is the help's top line
        QVERIFY2(page->rect().contains(area), qPrintable(widget->objectName()));
        placed.append({widget->objectName(), area});
    }
    // Every pair is compared once: j starts after i.
    for (qsizetype i = 0; i < placed.size(); ++i)
        for (qsizetype j = i + 1; j < placed.size(); ++j)
            QVERIFY2(!placed[i].area.intersects(placed[j].area),
                     qPrintable(placed[i].name + QStringLiteral(" overlaps ") + placed[j].name));
    for (int i = 0; i < 2; ++i) {
        QRadioButton* item = w().control<RadioGroup>("ChopType")->item(i);
        QVERIFY(item->width() >= item->sizeHint().width());
    }
    // The boxes are taken, so cleanup's check does not fail on the earlier error box.
    takeBoxes(); // the first choice of a missing file showed its error
}

void ChopPageTest::choosingAFileShowsItsSizeAndCountAndFillsBaseAndFolder()
{
    const std::string source = w() / "a.tar.gz";
    // 2 × 1,400,000 + 1 bytes at the default size 1,400,000 give 3 pieces.
    makeFileOfSize(source, 2 * 1'400'000 + 1);
    w().control<QLineEdit>("BaseFileNameEdit")->setText(QStringLiteral("typed"));
    w().control<ButtonEdit>("DestFolderEdit")->setText(QStringLiteral("/typed"));

    // Choosing overwrites the typed base and folder: the base is the name without its last
    // extension, and the folder is the file's folder.
    w().choose(source);
    QCOMPARE(w().control<FileOpenEdit>("FileToChopOpenEdit")->text(), q(source));
    QCOMPARE(w().text("FileSizeLabel"), QStringLiteral("2,800,001"));
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3"));
    QCOMPARE(w().control<QLineEdit>("BaseFileNameEdit")->text(), QStringLiteral("a.tar"));
    QCOMPARE(w().control<ButtonEdit>("DestFolderEdit")->text(), q(w().folder().str()));
}

// Worked: 933,334 × 3 = 2,800,002 covers the 2,800,001 bytes, but 933,333 × 3 = 2,799,999 falls
// short, so that size gives 4. Commas are dropped before converting, so "1,4,0,0,0,0,0" is
// 1,400,000. Sizes of zero or below show 0.
void ChopPageTest::theCountFollowsEveryEditOfTheSize()
{
    const std::string source = w() / "data.bin";
    makeFileOfSize(source, 2 * 1'400'000 + 1);
    w().choose(source);
    const struct {
        const char* maxSize;
        const char* count;
    } cases[] = {
        {"933,334", "3"}, // a third of the size, rounded up
        {"933,333", "4"}, // one byte less
        {"0", "0"},           {"-5", "0"}, // never a negative count
        {"-2147483648", "0"}, {"1,4,0,0,0,0,0", "3"}, // commas anywhere
        {"2800001", "1"},     {"2800000", "2"},
        {"1", "2800001"},
    };
    for (const auto& c : cases) {
        w().control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.maxSize));
        QCOMPARE(w().text("NumFilesToCreateLabel"), QString::fromUtf8(c.count));
        QCOMPARE(w().text("FileSizeLabel"), QStringLiteral("2,800,001"));
    }
}

void ChopPageTest::anEmptyFileShowsZeroAndZero()
{
    const std::string source = w() / "empty.txt";
    writeFile(source, "");
    w().choose(source);
    QCOMPARE(w().text("FileSizeLabel"), QStringLiteral("0"));
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("0"));
}

// Each text that does not convert shows one error box and leaves both read-outs as they were.
void ChopPageTest::aSizeThatDoesNotConvertShowsTheErrorAndKeepsTheReadOuts()
{
    const std::string source = w() / "data.bin";
    makeFileOfSize(source, 21);
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    w().choose(source);
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3"));

    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"abc", "'abc' is not a valid integer value."},
        {"1.400.000", "'1.400.000' is not a valid integer value."},
        {",,,", "'' is not a valid integer value."}, // the text without its commas
        {"12x", "'12x' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        w().control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.typed));
        const QList<Boxes::Shown> boxes = takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front().kind == Boxes::Kind::Error);
        QCOMPARE(boxes.front().text, QString::fromUtf8(c.message));
        QCOMPARE(w().text("FileSizeLabel"), QStringLiteral("21"));
        QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3"));
    }
}

void ChopPageTest::withNoFileTypingLettersShowsTheErrorAtEachKeystroke()
{
    auto* maxSize = w().control<QLineEdit>("MaxFileSizeEdit");
    maxSize->clear();
    maxSize->setFocus();
    // Each keystroke converts the field again: "a", "ab" and "abc" each show a box.
    QTest::keyClicks(maxSize, QStringLiteral("abc"));
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0].text, QStringLiteral("'a' is not a valid integer value."));
    QCOMPARE(boxes[2].text, QStringLiteral("'abc' is not a valid integer value."));
    QVERIFY(boxes[2].kind == Boxes::Kind::Error);
    // No file is chosen, so there is no count to keep or change.
    QCOMPARE(w().text("NumFilesToCreateLabel"), QString());
}

void ChopPageTest::clearingTheSizeChangesNothing()
{
    const std::string source = w() / "data.bin";
    makeFileOfSize(source, 2 * 1'400'000 + 1);
    w().choose(source);
    // An empty field shows no box, which cleanup's check would catch, and keeps the earlier count.
    w().control<QLineEdit>("MaxFileSizeEdit")->clear();
    QCOMPARE(w().text("FileSizeLabel"), QStringLiteral("2,800,001"));
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3"));
}

void ChopPageTest::aFileChosenWhileTheSizeDoesNotConvertFillsNothing()
{
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("1.4"));
    // This drops the box from typing "1.4", so the next take holds only what choosing shows.
    takeBoxes();
    const std::string source = w() / "data.bin";
    makeFileOfSize(source, 100);
    // Choosing converts the size again. The conversion fails, so neither the base, nor the folder,
    // nor the size read-out is filled.
    w().choose(source);
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.front().text, QStringLiteral("'1.4' is not a valid integer value."));
    QCOMPARE(w().control<QLineEdit>("BaseFileNameEdit")->text(), QString());
    QCOMPARE(w().control<ButtonEdit>("DestFolderEdit")->text(), QDir::currentPath());
    QCOMPARE(w().text("FileSizeLabel"), QString());
}

void ChopPageTest::theCountFollowsTheKind()
{
    // A name-imbedded set carries "data.bin$$$" (11 bytes) in its first
    // piece, so a source of exactly 2 M needs a third piece.
    const std::string source = w() / "data.bin";
    makeFileOfSize(source, 200);
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("100"));
    w().choose(source);
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("2"));
    w().control<RadioGroup>("ChopType")->item(1)->click();
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3"));
    w().control<RadioGroup>("ChopType")->item(0)->click();
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("2"));
}

// Each case starts from a reopened window in the same folder. It must show exactly one plain
// message, start no run and write nothing. The order of checks shows in "no file" cases: with the
// base empty the missing-info message comes first, and with a base typed the missing-file message
// does.
void ChopPageTest::theChecksShowTheirMessagesAndWriteNothing()
{
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(50));
    const std::string emptySource = w() / "empty.bin";
    writeFile(emptySource, "");

    struct Case {
        const char* what;
        std::function<void()> setUp;
        // A reference to the namespace constants, which outlive the array.
        const QString& message;
    };
    const Case cases[] = {
        {"no file, no base", [] {}, kMessageA},
        {"no file, a base", [&] { w().control<QLineEdit>("BaseFileNameEdit")->setText("x"); }, kMessageB},
        {"size cleared",
         [&] {
             w().choose(source);
             w().control<QLineEdit>("MaxFileSizeEdit")->clear();
         },
         kMessageA},
        {"base cleared",
         [&] {
             w().choose(source);
             w().control<QLineEdit>("BaseFileNameEdit")->clear();
         },
         kMessageA},
        {"folder cleared",
         [&] {
             w().choose(source);
             w().control<ButtonEdit>("DestFolderEdit")->setText("");
         },
         kMessageA},
        {"empty file: count 0", [&] { w().choose(emptySource); }, kMessageA},
        {"folder deleted",
         [&] {
             w().choose(source);
             w().control<ButtonEdit>("DestFolderEdit")->setText(q(w() / "gone"));
         },
         kMessageB},
        {"folder is a file",
         [&] {
             w().choose(source);
             w().control<ButtonEdit>("DestFolderEdit")->setText(q(source));
         },
         kMessageB},
        {"file deleted after choosing",
         [&] {
             const std::string doomed = w() / "doomed.bin";
             writeFile(doomed, "abc");
             w().choose(doomed);
             fs::remove(doomed);
         },
         kMessageB},
    };
    // Both sources are written before this snapshot, so they belong to "before" as well.
    const std::vector<std::string> before = w().names();
    for (const Case& c : cases) {
        w().reopen(); // fresh from start-up, in the same folder
        c.setUp();
        // Drops any box from the setUp, such as the error for choosing a deleted file.
        takeBoxes();
        w().clickChop();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, c.what);
        QVERIFY2(boxes.front().kind == Boxes::Kind::Message, c.what);
        QVERIFY2(boxes.front().text == c.message, c.what);
        QVERIFY2(!w().form().runner().isRunning(), c.what);
        QVERIFY2(w().names() == before, c.what);
    }
}

// The count was worked out from the earlier text. The click converts the field again, so the
// failure shows as an error box rather than as the plain message the checks use.
void ChopPageTest::aSizeChangedToTextAfterTheCountFailsAtTheClick()
{
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(50));
    w().choose(source);
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("abc"));
    takeBoxes();
    w().clickChop();
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Error);
    QCOMPARE(boxes.front().text, QStringLiteral("'abc' is not a valid integer value."));
    QVERIFY(!w().form().runner().isRunning());
    QCOMPARE(w().names(), std::vector<std::string>{"data.bin"});
}

// Neither size can make pieces: no size below 1 byte can, and with 11 bytes per piece the 11-byte
// name header leaves no room for data. The refusal is a plain message, and nothing runs.
void ChopPageTest::aRefusedChopIsAPlainMessageAndWritesNothing()
{
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(50));
    const struct {
        const char* maxSize;
        int kind;
    } cases[] = {
        {"-5", 0}, // no size below 1 byte makes pieces
        {"11", 1}, // no room beside the 11-byte name in the first piece
    };
    for (const auto& c : cases) {
        w().control<RadioGroup>("ChopType")->setItemIndex(c.kind);
        w().control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.maxSize));
        // Choosing after setting kind and size makes the read-outs follow both. The next take
        // drops whatever choosing showed.
        w().choose(source);
        takeBoxes();
        w().clickChop();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, c.maxSize);
        QVERIFY2(boxes.front().kind == Boxes::Kind::Message, c.maxSize);
        QVERIFY2(!w().form().runner().isRunning(), c.maxSize);
        QCOMPARE(w().names(), std::vector<std::string>{"data.bin"});
    }
}

void ChopPageTest::aChopWritesThePiecesByteForByteAndListsThem()
{
    struct Piece {
        const char* name;
        // Each piece is the half-open range of source bytes from "from" up to "to".
        std::size_t from; // source bytes [from, to)
        std::size_t to;
        const char* sizeShown;
    };
    struct Case {
        const char* what;
        int kind;
        const char* maxSize;
        std::size_t sourceSize;
        std::vector<Piece> pieces;
    };
    // Name-imbedded at 20: the first piece holds the 11-byte header and 9 bytes, the second 20,
    // and the third the last 12 (41 - 29). The size column counts the whole piece file, so a
    // 5-byte source at 100 shows 16 (11 + 5).
    const Case cases[] = {
        {"simple, 2 M + 1",
         0,
         "1,000",
         2001,
         {{"data-001.ch1", 0, 1000, "1,000"},
          {"data-002.ch1", 1000, 2000, "1,000"},
          {"data-003.ch1", 2000, 2001, "1"}}},
        {"simple, exactly 2 M", 0, "10", 20, {{"data-001.ch1", 0, 10, "10"}, {"data-002.ch1", 10, 20, "10"}}},
        // The first piece holds "data.bin$$$" (11 bytes) and M - 11 source bytes.
        {"name-imbedded, 2 M + 1",
         1,
         "20",
         41,
         {{"data-001.ch2", 0, 9, "20"}, {"data-002.ch2", 9, 29, "20"}, {"data-003.ch2", 29, 41, "12"}}},
        {"name-imbedded, shorter than M - h", 1, "100", 5, {{"data-001.ch2", 0, 5, "16"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder of its own: the chop writes beside its source.
        const std::string folder = w() / ("case" + std::to_string(++n));
        // Each case writes beside its own source, so earlier cases leave no pieces that would
        // bring up a question.
        fs::create_directory(folder);
        const std::string source = folder + "/data.bin";
        const std::string bytes = patternBytes(c.sourceSize, 7);
        writeFile(source, bytes);
        w().control<RadioGroup>("ChopType")->setItemIndex(c.kind);
        w().control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.maxSize));
        w().choose(source);
        QCOMPARE(w().control<QLineEdit>("BaseFileNameEdit")->text(), QStringLiteral("data"));
        // The count shown on choosing agrees with the number of pieces the chop writes.
        QCOMPARE(w().text("NumFilesToCreateLabel"), QString::number(c.pieces.size()));
        w().clickChop();
        w().waitUntilDone();

        auto* grid = w().control<StringGrid>("StringGrid1");
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const Piece& p = c.pieces[i];
            std::string expected = bytes.substr(p.from, p.to - p.from);
            // Only the first piece of a name-imbedded set starts with the header.
            if (c.kind == 1 && i == 0)
                expected = "data.bin$$$" + expected;
            QVERIFY2(readFile(folder + "/" + p.name) == expected, c.what);
            // Row 0 is the header, so piece i is listed in row i + 1.
            const int row = int(i) + 1;
            QCOMPARE(grid->cell(row, 0), QString::fromUtf8(p.name));
            QCOMPARE(grid->cell(row, 1), QString::fromUtf8(p.sizeShown));
        }
        // The row after the last piece stays empty.
        QCOMPARE(grid->cell(int(c.pieces.size()) + 1, 0), QString());
        QCOMPARE(namesIn(folder).size(), c.pieces.size() + 1); // nothing else written
        // shown() only looks at the boxes, so a success must have left none to take.
        QVERIFY2(Boxes::shown().isEmpty(), c.what); // no message on success
        QVERIFY(w().control<QPushButton>("ChopTheFileButton")->isEnabled());
    }
}

// The first chop writes 5 pieces of 5 bytes. The second writes 3 pieces at 10, answering Yes to
// deleting the two left over. Rows 4 and 5 must be cleared in both columns, and the header row
// must stay.
void ChopPageTest::aShorterChopClearsTheRowsOfTheLongerOneBefore()
{
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(25));
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("5"));
    w().choose(source);
    w().clickChop();
    w().waitUntilDone();
    auto* grid = w().control<StringGrid>("StringGrid1");
    QCOMPARE(grid->cell(5, 0), QStringLiteral("data-005.ch1"));

    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    Boxes::setNextAnswer(true); // delete the two pieces the first chop left over
    w().clickChop();
    w().waitUntilDone();
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Question);
    QCOMPARE(grid->cell(3, 0), QStringLiteral("data-003.ch1"));
    // The last piece of the shorter chop holds 25 - 20 = 5 bytes.
    QCOMPARE(grid->cell(3, 1), QStringLiteral("5"));
    QCOMPARE(grid->cell(4, 0), QString());
    QCOMPARE(grid->cell(5, 0), QString());
    QCOMPARE(grid->cell(5, 1), QString());
    QCOMPARE(grid->cell(0, 0), QStringLiteral("Filename"));
}

void ChopPageTest::aPieceNameTakenByAFolderIsRefusedBeforeWriting()
{
    const std::string source = w() / "data.bin";
    const std::string bytes = patternBytes(25);
    writeFile(source, bytes);
    // A folder in the place of the second piece is found before any piece is written, so not even
    // data-001.ch1 is created.
    fs::create_directory(w() / "data-002.ch1");
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    w().choose(source);
    w().clickChop();
    w().waitUntilDone();

    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("a folder named \"data-002.ch1\"")),
             qPrintable(boxes.front().text));
    QCOMPARE(w().names(), (std::vector<std::string>{"data-002.ch1", "data.bin"}));
    auto* grid = w().control<StringGrid>("StringGrid1");
    // Nothing was written, so the list stays empty.
    QCOMPARE(grid->cell(1, 0), QString());
    QVERIFY(w().control<QPushButton>("ChopTheFileButton")->isEnabled());
    QVERIFY(w().control<QWidget>("ChopPanel")->isEnabled());
}

void ChopPageTest::aReadOnlyFolderShowsAccessDenied()
{
    // Permission bits stop every user but root: the chop runs in a child
    // process as one of them.
    const std::string source = w() / "data.bin";
    // The chop writes into "out" which, in the child, keeps only read and search permission for
    // its owner.
    writeFile(source, patternBytes(25));
    const std::string out = w() / "out";
    fs::create_directory(out);
    w().sizeEdit()->setText(QStringLiteral("10"));
    w().choose(source);
    w().control<ButtonEdit>("DestFolderEdit")->setText(q(out));
    const UnprivilegedAnswer answer = asUnprivileged(w().folder(), [&] {
        // The child paints nothing: Qt's raster painter (6.4) hands large
        // fills to its pool of threads, which a forked child does not have.
        w().form().hide();
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
        w().control<QPushButton>("ChopTheFileButton")->click();
        // Gives up after 20 seconds and reports that instead of the boxes.
        if (!QTest::qWaitFor([&] { return !w().form().runner().isRunning(); }, 20000))
            return std::string("the chop did not end");
        return describe(takeBoxes()).toStdString();
    });
    // The test is skipped with the reason the child returned, when no such process could run.
    if (!answer.ran)
        QSKIP(answer.text.c_str());
    const QString boxes = QString::fromStdString(answer.text);
    // The text begins with the boxes as describe renders them: the kind in brackets, then the
    // message with its line break written out, starting "File access denied." and the path of a
    // file in "out".
    QVERIFY2(boxes.startsWith(QStringLiteral("[error] File access denied.\\r") + q(out + "/")), qPrintable(boxes));
    // No newline in the text means exactly one box was shown.
    QVERIFY2(!boxes.contains(QLatin1Char('\n')), qPrintable(boxes)); // that box alone
    QVERIFY(namesIn(out).empty());
}

// The count of 3 on the page is stale. The chop reads the file at the click and splits all 95
// bytes into 10 pieces: nine of 10 bytes and one of 5.
void ChopPageTest::aSourceThatGrewAfterChoosingIsChoppedWhole()
{
    // The count on the page was worked out when the file was chosen; the
    // chop places every byte the file holds when the button is pressed.
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(25));
    w().sizeEdit()->setText(QStringLiteral("10"));
    w().choose(source);
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3"));
    // A different seed, so the pieces can be told from the first 25 bytes.
    const std::string bytes = patternBytes(95, 5);
    writeFile(source, bytes);
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3")); // the page has not looked again
    w().clickChop();
    w().waitUntilDone();
    QCOMPARE(describe(takeBoxes()), QString()); // neither a failure nor a cancel

    const char* const names[] = {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1", "data-005.ch1",
                                 "data-006.ch1", "data-007.ch1", "data-008.ch1", "data-009.ch1", "data-010.ch1"};
    StringGrid& grid = w().chopGrid();
    for (int i = 0; i < 10; ++i) {
        QVERIFY2(fs::exists(w() / names[i]), names[i]);
        QCOMPARE(readFile(w() / names[i]), bytes.substr(std::size_t(i) * 10, 10));
        QCOMPARE(grid.cell(i + 1, 0), QString::fromUtf8(names[i]));
        QCOMPARE(grid.cell(i + 1, 1), QString::fromLatin1(i < 9 ? "10" : "5"));
    }
    QCOMPARE(grid.cell(11, 0), QString());
    // Ten pieces and the source, and nothing else.
    QCOMPARE(w().names().size(), std::size_t(11)); // the pieces and the source
}

void ChopPageTest::controlsAreDisabledWhileTheChopRuns()
{
    // The gate holds the runner partway through the run, so the controls can be checked while it
    // runs.
    PollGate gate(w().form().runner(), 2);
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(50));
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    w().choose(source);
    w().clickChop();
    QTRY_VERIFY(gate.reached());

    QVERIFY(w().form().runner().isRunning());
    // Every field, the list, the kind and both page buttons are locked, so the running chop's
    // inputs cannot change under it.
    const char* const locked[] = {"FileToChopOpenEdit", "MaxFileSizeEdit", "BaseFileNameEdit",
                                  "ChopTheFileButton",  "DestFolderEdit",  "StringGrid1",
                                  "ChopType",           "ChopButton",      "JoinButton"};
    for (const char* name : locked)
        QVERIFY2(!w().control<QWidget>(name)->isEnabled(), name);
    // The join button is hidden while the chop runs, and the cancel button and progress bar show
    // in its place.
    QVERIFY(!w().control<QWidget>("JoinButton")->isVisible()); // the progress has its place
    QVERIFY(w().control<QPushButton>("CancelButton")->isVisible());
    QVERIFY(w().control<QPushButton>("CancelButton")->isEnabled());
    QVERIFY(w().control<QWidget>("ProgressBar")->isVisible());
    // Exit stays usable during a run, which the exit test below relies on.
    QVERIFY(w().control<QPushButton>("ExitButton")->isEnabled());

    gate.release();
    w().waitUntilDone();
    for (const char* name : {"FileToChopOpenEdit", "MaxFileSizeEdit", "BaseFileNameEdit", "ChopTheFileButton",
                             "DestFolderEdit", "StringGrid1", "ChopType", "JoinButton"})
        QVERIFY2(w().control<QWidget>(name)->isEnabled(), name);
    // After the run the chop page's own button stays disabled, because that page is still showing.
    QVERIFY(!w().control<QWidget>("ChopButton")->isEnabled()); // still on the chop page
    QVERIFY(w().control<QWidget>("JoinButton")->isVisible());
    QVERIFY(!w().control<QWidget>("CancelButton")->isVisible());
    QCOMPARE(w().control<StringGrid>("StringGrid1")->cell(5, 0), QStringLiteral("data-005.ch1"));
}

// A zero-interval timer fires on each pass of the event loop. Each time it finds how many rows are
// filled, then checks that the name label and the progress bar both belong to the same piece or
// the next one.
void ChopPageTest::theListTheBarAndTheNameShowTheSameMoment()
{
    // 3,000 pieces of one byte: far more than the window shows one by one.
    constexpr int kPieces = 3000;
    const std::string out = w() / "out";
    fs::create_directory(out);
    writeFile(w() / "data.bin", patternBytes(kPieces));
    w().sizeEdit()->setText(QStringLiteral("1"));
    w().choose(w() / "data.bin");
    w().control<ButtonEdit>("DestFolderEdit")->setText(q(out));

    StringGrid& grid = w().chopGrid();
    auto* bar = w().control<QProgressBar>("ProgressBar");
    auto* name = w().control<QLabel>("CurrentNameLabel");
    // Grows monotonically, so each check only scans the rows added since the last one.
    int listed = 0; // rows filled so far
    int moments = 0;
    QStringList wrong;
    // Between any two events the window handles: the piece named is the
    // one after the last listed or that one, and the bar stands at the
    // bytes of the listed pieces or one more.
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, [&] {
        // Outside the run, or before a name is shown, there is nothing to compare.
        if (!w().form().runner().isRunning() || name->text().isEmpty())
            return;
        while (!grid.cell(listed + 1, 0).isEmpty())
            ++listed;
        ++moments;
        // Width 3 is a minimum, so counters past 999 print in full, matching the list.
        const auto pieceName = [](int counter) {
            return QStringLiteral("data-%1.ch1").arg(counter, 3, 10, QLatin1Char('0'));
        };
        // Integer division of the bytes done, scaled to the bar's range, by 3,000. The same
        // rounding applies when the window sets the bar.
        const auto barAt = [&](int done) { return done * bar->maximum() / kPieces; };
        // The name may be the last listed piece or the next one, and the bar may stand at the
        // listed bytes or one piece more, but at most at all 3,000.
        if ((name->text() != pieceName(listed) && name->text() != pieceName(listed + 1)) ||
            (bar->value() != barAt(listed) && bar->value() != barAt(std::min(listed + 1, kPieces))))
            wrong << QStringLiteral("%1 listed, %2 named, bar at %3").arg(listed).arg(name->text()).arg(bar->value());
    });
    check.start();
    // 3,000 pieces are more than 1,000, so the chop first asks. This is the single box taken
    // afterwards.
    Boxes::setNextAnswer(true); // yes to 3,000 pieces
    w().clickChop();
    w().waitUntilDone();
    check.stop();
    QCOMPARE(takeBoxes().size(), 1);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(QLatin1Char('\n'))));
    // This shows the timer did run its checks during the chop.
    QVERIFY(moments > 0);
    QCOMPARE(grid.cell(kPieces, 0), QStringLiteral("data-3000.ch1"));
    QCOMPARE(grid.cell(kPieces + 1, 0), QString());
    QCOMPARE(namesIn(out).size(), std::size_t(kPieces));
}

// 100 bytes at 10 make 10 pieces. The run is cancelled while held partway, after the earlier
// data-001.ch1 was replaced. Afterwards the folder must show only the earlier piece, with its
// earlier content, and the source.
void ChopPageTest::cancelRemovesThePiecesOfThatRunAndKeepsEarlierOnes()
{
    PollGate gate(w().form().runner(), 4);
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(100));
    // A piece of an earlier set that this run replaces.
    writeFile(w() / "data-001.ch1", "earlier");
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    w().choose(source);
    Boxes::setNextAnswer(true);
    w().clickChop();
    QTRY_VERIFY(gate.reached());
    // The question about replacing data-001.ch1 was answered Yes in advance.
    QCOMPARE(takeBoxes().size(), 1); // whether to replace it

    QTest::mouseClick(w().control<QPushButton>("CancelButton"), Qt::LeftButton);
    // Cancel disables itself at once, before the worker has stopped.
    QVERIFY(!w().control<QPushButton>("CancelButton")->isEnabled());
    gate.release();
    w().waitUntilDone();

    // The pieces this run wrote are removed, and the replaced piece is back with its earlier
    // bytes.
    QCOMPARE(w().names(), (std::vector<std::string>{"data-001.ch1", "data.bin"}));
    QCOMPARE(readFile(w() / "data-001.ch1"), std::string("earlier"));
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QVERIFY2(boxes.front().text.startsWith(QStringLiteral("Cancelled. The ")), qPrintable(boxes.front().text));
    QVERIFY2(boxes.front().text.contains(q(w() / "data-001.ch1")), qPrintable(boxes.front().text));
    QVERIFY2(boxes.front().text.contains(QStringLiteral("1 of those names hold earlier files, kept as they were")),
             qPrintable(boxes.front().text));
    QCOMPARE(w().control<StringGrid>("StringGrid1")->cell(1, 0), QString());
    QVERIFY(w().control<QPushButton>("ChopTheFileButton")->isEnabled());
}

// 3 GiB in one-byte pieces is 3,221,225,472 pieces, more than a signed 32-bit int holds. The count
// must still show, and the click must fail with a plain message, not a conversion error.
void ChopPageTest::aCountPastThirtyTwoBitsIsNoConversionError()
{
    // A sparse file of 3 GiB in pieces of one byte: 3,221,225,472 pieces.
    const std::string source = w() / "big.bin";
    // The file is made with makeFileOfSize, the helper the comment above calls sparse.
    makeFileOfSize(source, 3221225472);
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("1"));
    w().choose(source);
    QCOMPARE(w().text("NumFilesToCreateLabel"), QStringLiteral("3221225472"));
    w().clickChop();
    w().waitUntilDone();
    const QList<Boxes::Shown> boxes = takeBoxes();
    // Exactly one box is shown, so there is no separate question about the piece count.
    QCOMPARE(boxes.size(), 1);
    // Refused for its room on the disk, not for the count's size.
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QVERIFY2(!boxes.front().text.contains(QStringLiteral("not a valid integer")), qPrintable(boxes.front().text));
    QCOMPARE(w().names(), std::vector<std::string>{"big.bin"});
}

void ChopPageTest::aDotFileProposesItsNameAsTheBase()
{
    const std::string source = w() / ".bashrc";
    writeFile(source, "export X=1\n");
    w().choose(source);
    // A leading dot does not count as an extension: ".bashrc" proposes "bashrc".
    QCOMPARE(w().control<QLineEdit>("BaseFileNameEdit")->text(), QStringLiteral("bashrc"));
}

// A checksum file from somewhere else sits under this set's checksum name. No leaves both files as
// they were. Yes, on the second pass, asks again and then writes the three pieces and a new list.
void ChopPageTest::aForeignListUnderTheChecksumNameIsReplacedOnlyOnYes()
{
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(25));
    // The list is 64 'a' characters, two spaces and another file's name, in the checksum line
    // format.
    const std::string theirs = std::string(64, 'a') + "  holiday.jpg\n";
    writeFile(w() / "data.ch1.sha256", theirs);
    w().control<QCheckBox>("ChecksumCheckBox")->setChecked(true);
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    w().choose(source);
    for (bool yes : {false, true}) {
        Boxes::setNextAnswer(yes);
        w().clickChop();
        w().waitUntilDone();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front().kind == Boxes::Kind::Question);
        QVERIFY2(boxes.front().text.contains(QStringLiteral("\"data.ch1.sha256\", which is not the checksum file")),
                 qPrintable(boxes.front().text));
        if (!yes) {
            QCOMPARE(w().names(), (std::vector<std::string>{"data.bin", "data.ch1.sha256"}));
            QCOMPARE(readFile(w() / "data.ch1.sha256"), theirs);
        }
    }
    // The source, the three pieces and the replaced list.
    QCOMPARE(w().names().size(), std::size_t(5));
    QVERIFY(readFile(w() / "data.ch1.sha256") != theirs);
}

// Exit during a run asks first. No leaves the run going, and Yes cancels it but keeps the window
// open until the worker has cleaned up.
void ChopPageTest::exitDuringAChopAsksAndCancelsOnYes()
{
    // The gate holds the run at the point where Exit is pressed.
    PollGate gate(w().form().runner(), 4);
    const std::string source = w() / "data.bin";
    writeFile(source, patternBytes(100));
    w().control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    w().choose(source);
    QVERIFY(QTest::qWaitForWindowActive(&w().form()));
    w().clickChop();
    QTRY_VERIFY(gate.reached());

    Boxes::setNextAnswer(false);
    // Alt+E presses Exit through its mnemonic, which needs the window active.
    QTest::keyClick(&w().form(), Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(Boxes::shown().size(), 1); // a mnemonic clicks after a short flash
    QList<Boxes::Shown> boxes = takeBoxes();
    QVERIFY(boxes.front().kind == Boxes::Kind::Question);
    QVERIFY(w().form().isVisible());
    QVERIFY(w().form().runner().isRunning());
    // After No the run goes on and is not cancelling.
    QVERIFY(!w().form().runner().isCancelling());

    Boxes::setNextAnswer(true);
    w().form().close(); // the close box asks the same
    QCOMPARE(takeBoxes().size(), 1);
    // The window stays open while the cancelled run removes its pieces.
    QVERIFY(w().form().isVisible()); // until the worker has cleaned up
    QVERIFY(w().form().runner().isCancelling());
    gate.release();
    // The window closes once the gate releases the worker and the run ends.
    QTRY_VERIFY(!w().form().isVisible());

    QCOMPARE(w().names(), std::vector<std::string>{"data.bin"});
    boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    // The cancel message is shown once more after the window closes.
    QVERIFY(boxes.front().text.startsWith(QStringLiteral("Cancelled.")));
}

QTEST_MAIN(ChopPageTest)
#include "ChopPageTest.moc"
