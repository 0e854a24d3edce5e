// The chop page inside the main window: start-up values, the read-outs, the
// field checks and their messages, and chops run through the page.
#include "ButtonEdit.h"
#include "FileOpenEdit.h"
#include "GuiTestSupport.h"
#include "Memo.h"
#include "OperationRunner.h"
#include "RadioGroup.h"
#include "SimpleLabel.h"
#include "StringGrid.h"
#include "TForm1.h"
#include "TempFolder.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// The message for an empty needed field or a count of 0; "\r" breaks its lines, as in the page's
// other messages.
const QString kMessageA = QStringLiteral(
    "Cannot Chop File...\rImportant information is missing.\r\rPlease check all required info and retry.");
// The message for a chosen file or destination folder that is not there, including a folder path
// that names a file.
const QString kMessageB = QStringLiteral(
    "File to Chop does not exist,\ror Destination Directory does not exist.\r\rPlease check info and retry.");

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Where a one-line label's text paints, in its parent's coordinates.
QRect paintedText(const QLabel* label)
{
    // The text's line is placed in the contents rect by the label's own alignment and direction.
    // It is then shifted by the indent and the ascent, because tightBoundingRect measures from a
    // baseline at the origin.
    const QFontMetrics metrics = label->fontMetrics();
    const QRect line = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                           metrics.size(0, label->text()), label->contentsRect());
    // A negative indent counts as none here.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    return metrics.tightBoundingRect(label->text())
        .translated(label->pos() + line.topLeft() + QPoint(indent, metrics.ascent()));
}

// A file of `size` bytes whose contents do not matter (a sparse one).
void makeFileOfSize(const std::string& path, std::uintmax_t size)
{
    writeFile(path, "");
    fs::resize_file(path, size);
}

// Sorted so that comparing two listings does not depend on the order the directory yields its
// entries.
std::vector<std::string> namesIn(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Each test starts from a fresh AnsweredSeams, a fresh temporary folder and a fresh main window
// showing the chop page. A box the test did not take with takeBoxes fails it at cleanup.
class ChopPageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithThePromptAndEmptyReadOuts();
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
    void aFailedPieceShowsTheFileErrorAndKeepsTheCompletedOnes();
    void aReadOnlyFolderShowsAccessDenied();
    void controlsAreDisabledWhileTheChopRuns();
    void cancelRemovesThePiecesOfThatRun();
    void exitDuringAChopAsksAndCancelsOnYes();

private:
    TForm1& form() { return *form_; }
    template <class T>
    T* control(const char* name) { return child<T>(form_.get(), name); }
    QString text(const char* name) { return control<QLabel>(name)->text(); }
    void choose(const std::string& path);
    void clickChop();
    void waitUntilDone();

    // Declared before folder_ and form_, so it is destroyed after them should the explicit resets
    // not run.
    std::unique_ptr<AnsweredSeams> seams_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TForm1> form_;
};

void ChopPageTest::init()
{
    // A failed cleanup returns early: the seams it left on go first, or their
    // end would switch off the new ones.
    form_.reset();
    seams_.reset();
    seams_ = std::make_unique<AnsweredSeams>();
    folder_ = std::make_unique<TempFolder>();
    form_ = std::make_unique<TForm1>();
    form_->show();
    // Every test starts on the chop page.
    QTest::mouseClick(control<QPushButton>("ChopButton"), Qt::LeftButton);
}

void ChopPageTest::cleanup()
{
    // Waits for any run to end before the window is destroyed.
    if (form_)
        QTRY_VERIFY(!form_->runner().isRunning());
    form_.reset();
    folder_.reset();
    // A box that no test step took fails the test here, with the boxes described in the failure
    // text.
    QVERIFY2(Boxes::shown().isEmpty(), qPrintable(describe(Boxes::shown())));
    seams_.reset();
}

void ChopPageTest::choose(const std::string& path)
{
    // The next file dialog gives this path; clicking the edit's button then makes the page take it
    // as if it had been picked.
    FileDialogs::setNextFileName(q(path));
    control<FileOpenEdit>("FileToChopOpenEdit")->button()->click();
}

void ChopPageTest::clickChop()
{
    QTest::mouseClick(control<QPushButton>("ChopTheFileButton"), Qt::LeftButton);
}

void ChopPageTest::waitUntilDone()
{
    // Polls for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!form().runner().isRunning(), 20000);
}

void ChopPageTest::startsWithThePromptAndEmptyReadOuts()
{
    // The prompt is 28 spaces, the request, 36 dashes and a ">".
    const QString prompt = QString(28, QLatin1Char(' ')) +
                           QStringLiteral("Press  this  button  to  select  the  file  to  chop  ") +
                           QString(36, QLatin1Char('-')) + QStringLiteral(">");
    QCOMPARE(control<FileOpenEdit>("FileToChopOpenEdit")->text(), prompt);
    QVERIFY(control<FileOpenEdit>("FileToChopOpenEdit")->isReadOnly());
    QCOMPARE(text("FileSizeLabel"), QString());
    QCOMPARE(text("NumFilesToCreateLabel"), QString());
    QCOMPARE(control<QLineEdit>("MaxFileSizeEdit")->text(), QStringLiteral("1,400,000"));
    QCOMPARE(control<QLineEdit>("BaseFileNameEdit")->text(), QString());
    QCOMPARE(control<ButtonEdit>("DestFolderEdit")->text(), QDir::currentPath());
    QVERIFY(!control<ButtonEdit>("DestFolderEdit")->isReadOnly());
    QCOMPARE(control<RadioGroup>("ChopType")->itemIndex(), 0);

    auto* grid = control<StringGrid>("StringGrid1");
    QCOMPARE(grid->cell(0, 0), QStringLiteral("Filename"));
    QCOMPARE(grid->cell(0, 1), QStringLiteral("Size"));
    QCOMPARE(grid->columnWidth(0), 150);
    QCOMPARE(grid->columnWidth(1), 96);
    // Twenty rows, counting the header row.
    QCOMPARE(grid->rowCount(), 20);

    // While the prompt shows, sizes that convert change nothing visible.
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("2,000"));
    QCOMPARE(text("FileSizeLabel"), QString());
    QCOMPARE(text("NumFilesToCreateLabel"), QString());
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
        QCOMPARE(text(c.name), QString::fromUtf8(c.caption));
    QCOMPARE(control<QPushButton>("ChopTheFileButton")->text(), QStringLiteral("Chop the File!"));
    // The button's place and size are fixed.
    QCOMPARE(control<QPushButton>("ChopTheFileButton")->geometry(), QRect(376, 96, 89, 49));
    auto* kind = control<RadioGroup>("ChopType");
    QCOMPARE(kind->title(), QStringLiteral(" Chop Type "));
    QCOMPARE(kind->item(0)->text(), QStringLiteral("Simple Files"));
    QCOMPARE(kind->item(1)->text(), QStringLiteral("Name-imbedded Files"));
    QCOMPARE(control<FileOpenEdit>("FileToChopOpenEdit")->dialogTitle(),
             QStringLiteral("Select File to Chop"));
    QCOMPARE(control<FileOpenEdit>("FileToChopOpenEdit")->filter(), QStringLiteral("*.*"));
    QCOMPARE(control<Memo>("LMDMemo1")->toPlainText(),
             QStringLiteral("Simple Files - Contain only the actual file data and may be joined using "
                            "Kestrix or using the DOS \"COPY /B\" command.\n\n"
                            "Name-imbedded Files - The first file contains the name of the file that "
                            "was chopped.  These file can only be joined using Kestrix."));
    QVERIFY(control<Memo>("LMDMemo1")->isReadOnly());
}

void ChopPageTest::noTwoControlsOverlap()
{
    // A read-out gets a long text to show what room it has.
    choose(*folder_ / "x");
    // 2,000,000,001 bytes with a maximum of 1 give the longest read-outs: the size grouped with
    // commas, and the count as ten ungrouped digits.
    makeFileOfSize(*folder_ / "x", 2'000'000'001);
    choose(*folder_ / "x");
    QCOMPARE(text("FileSizeLabel"), QStringLiteral("2,000,000,001"));
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("1"));
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("2000000001"));

    auto* page = control<QWidget>("ChopPanel");
    struct Placed {
        QString name;
        QRect area;
    };
    QList<Placed> placed;
    // Only direct children of the page are compared, each against every other.
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QRect area = w->geometry();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label's text must fit in it; it covers the pixels its text
            // paints, since a caption may end a pixel short of the value
            // placed beside it.
            const QSize needed = label->sizeHint();
            QVERIFY2(label->width() >= needed.width(), qPrintable(label->objectName()));
            area = paintedText(label);
        }
        if (w->objectName() == QLatin1String("ChopType"))
            area.setBottom(area.bottom() - 1); // its bottom line is the help's top line
        QVERIFY2(page->rect().contains(area), qPrintable(w->objectName()));
        placed.append({w->objectName(), area});
    }
    // Each pair is checked once. Rectangles that only share an edge do not intersect, so controls
    // may sit flush.
    for (qsizetype i = 0; i < placed.size(); ++i)
        for (qsizetype j = i + 1; j < placed.size(); ++j)
            QVERIFY2(!placed[i].area.intersects(placed[j].area),
                     qPrintable(placed[i].name + QStringLiteral(" overlaps ") + placed[j].name));
    // Each radio item must be wide enough for its text.
    for (int i = 0; i < 2; ++i) {
        QRadioButton* item = control<RadioGroup>("ChopType")->item(i);
        QVERIFY(item->width() >= item->sizeHint().width());
    }
    takeBoxes(); // the first choice of a missing file showed its error
}

void ChopPageTest::choosingAFileShowsItsSizeAndCountAndFillsBaseAndFolder()
{
    const std::string source = *folder_ / "a.tar.gz";
    // 2,800,001 bytes make two full pieces of the default 1,400,000 and a last piece of one byte,
    // so the count is 3.
    makeFileOfSize(source, 2 * 1'400'000 + 1);
    // Typed values that choosing a file must replace.
    control<QLineEdit>("BaseFileNameEdit")->setText(QStringLiteral("typed"));
    control<ButtonEdit>("DestFolderEdit")->setText(QStringLiteral("/typed"));

    choose(source);
    QCOMPARE(control<FileOpenEdit>("FileToChopOpenEdit")->text(), q(source));
    QCOMPARE(text("FileSizeLabel"), QStringLiteral("2,800,001"));
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("3"));
    // The last extension is dropped from the file name, "a.tar.gz" giving "a.tar", and the folder
    // becomes the file's own.
    QCOMPARE(control<QLineEdit>("BaseFileNameEdit")->text(), QStringLiteral("a.tar"));
    QCOMPARE(control<ButtonEdit>("DestFolderEdit")->text(), q(folder_->str()));
}

void ChopPageTest::theCountFollowsEveryEditOfTheSize()
{
    const std::string source = *folder_ / "data.bin";
    makeFileOfSize(source, 2 * 1'400'000 + 1);
    choose(source);
    // Traced against 2,800,001 bytes: 933,334 × 3 = 2,800,002 covers the file, while 933,333 × 3 =
    // 2,799,999 falls one byte short and needs a fourth piece.
    const struct {
        const char* maxSize;
        const char* count;
    } cases[] = {
        {"933,334", "3"}, // a third of the size, rounded up
        {"933,333", "4"}, // one byte less
        {"0", "0"},
        {"1,4,0,0,0,0,0", "3"}, // commas anywhere
        {"2800001", "1"},
        {"2800000", "2"},
        {"1", "2800001"},
    };
    // Each edit recounts at once, and the size read-out never changes.
    for (const auto& c : cases) {
        control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.maxSize));
        QCOMPARE(text("NumFilesToCreateLabel"), QString::fromUtf8(c.count));
        QCOMPARE(text("FileSizeLabel"), QStringLiteral("2,800,001"));
    }
}

void ChopPageTest::anEmptyFileShowsZeroAndZero()
{
    const std::string source = *folder_ / "empty.txt";
    writeFile(source, "");
    choose(source);
    QCOMPARE(text("FileSizeLabel"), QStringLiteral("0"));
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("0"));
}

void ChopPageTest::aSizeThatDoesNotConvertShowsTheErrorAndKeepsTheReadOuts()
{
    const std::string source = *folder_ / "data.bin";
    // 21 bytes at 10 per piece make 10, 10 and 1, so the count is 3.
    makeFileOfSize(source, 21);
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    choose(source);
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("3"));

    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"abc", "'abc' is not a valid integer value."},
        {"1.400.000", "'1.400.000' is not a valid integer value."},
        {",,,", "'' is not a valid integer value."}, // the text without its commas
        {"2,147,483,648", "'2147483648' is not a valid integer value."},
        {"12x", "'12x' is not a valid integer value."},
    };
    // Each text that does not convert shows one error box naming the text without its commas.
    // 2,147,483,648 is one past the int32 maximum. Both read-outs keep their last values.
    for (const auto& c : cases) {
        control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.typed));
        const QList<Boxes::Shown> boxes = takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front().kind == Boxes::Kind::Error);
        QCOMPARE(boxes.front().text, QString::fromUtf8(c.message));
        QCOMPARE(text("FileSizeLabel"), QStringLiteral("21"));
        QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("3"));
    }
}

void ChopPageTest::withNoFileTypingLettersShowsTheErrorAtEachKeystroke()
{
    // Without a file the check still runs on each edit: typing "abc" key by key gives three boxes,
    // for "a", "ab" and "abc", and the count stays empty.
    auto* maxSize = control<QLineEdit>("MaxFileSizeEdit");
    maxSize->clear();
    maxSize->setFocus();
    QTest::keyClicks(maxSize, QStringLiteral("abc"));
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0].text, QStringLiteral("'a' is not a valid integer value."));
    QCOMPARE(boxes[2].text, QStringLiteral("'abc' is not a valid integer value."));
    QVERIFY(boxes[2].kind == Boxes::Kind::Error);
    QCOMPARE(text("NumFilesToCreateLabel"), QString());
}

void ChopPageTest::clearingTheSizeChangesNothing()
{
    const std::string source = *folder_ / "data.bin";
    makeFileOfSize(source, 2 * 1'400'000 + 1);
    choose(source);
    // Clearing shows no box, since cleanup would fail on one, and leaves both read-outs as they
    // were.
    control<QLineEdit>("MaxFileSizeEdit")->clear();
    QCOMPARE(text("FileSizeLabel"), QStringLiteral("2,800,001"));
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("3"));
}

void ChopPageTest::aFileChosenWhileTheSizeDoesNotConvertFillsNothing()
{
    // Its error box is taken at once. Choosing a file then shows the same error again and fills
    // neither the base, the folder nor the size.
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("1.4"));
    takeBoxes();
    const std::string source = *folder_ / "data.bin";
    makeFileOfSize(source, 100);
    choose(source);
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.front().text, QStringLiteral("'1.4' is not a valid integer value."));
    QCOMPARE(control<QLineEdit>("BaseFileNameEdit")->text(), QString());
    QCOMPARE(control<ButtonEdit>("DestFolderEdit")->text(), QDir::currentPath());
    QCOMPARE(text("FileSizeLabel"), QString());
}

void ChopPageTest::theCountFollowsTheKind()
{
    // A name-imbedded set carries "data.bin$$$" (11 bytes) in its first
    // piece, so a source of exactly 2 M needs a third piece.
    const std::string source = *folder_ / "data.bin";
    // 200 bytes at 100 make two simple pieces. Name-imbedded, the first piece holds the 11 name
    // bytes and 89 source bytes, the second 100 more, which leaves 11 for a third.
    makeFileOfSize(source, 200);
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("100"));
    choose(source);
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("2"));
    control<RadioGroup>("ChopType")->item(1)->click();
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("3"));
    control<RadioGroup>("ChopType")->item(0)->click();
    QCOMPARE(text("NumFilesToCreateLabel"), QStringLiteral("2"));
}

void ChopPageTest::theChecksShowTheirMessagesAndWriteNothing()
{
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(50));
    const std::string emptySource = *folder_ / "empty.bin";
    writeFile(emptySource, "");

    // message refers to kMessageA or kMessageB, both of which outlive the array.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        const QString& message;
    };
    // Empty fields and a count of 0 give message A. A file or folder that is not there gives B,
    // and so does a base typed with no file chosen.
    const Case cases[] = {
        {"no file, no base", [] {}, kMessageA},
        {"no file, a base", [&] { control<QLineEdit>("BaseFileNameEdit")->setText("x"); }, kMessageB},
        {"size cleared", [&] { choose(source); control<QLineEdit>("MaxFileSizeEdit")->clear(); }, kMessageA},
        {"base cleared", [&] { choose(source); control<QLineEdit>("BaseFileNameEdit")->clear(); }, kMessageA},
        {"folder cleared", [&] { choose(source); control<ButtonEdit>("DestFolderEdit")->setText(""); }, kMessageA},
        {"empty file: count 0", [&] { choose(emptySource); }, kMessageA},
        {"folder deleted", [&] {
             choose(source);
             control<ButtonEdit>("DestFolderEdit")->setText(q(*folder_ / "gone"));
         }, kMessageB},
        {"folder is a file", [&] {
             choose(source);
             control<ButtonEdit>("DestFolderEdit")->setText(q(source));
         }, kMessageB},
        {"file deleted after choosing", [&] {
             const std::string doomed = *folder_ / "doomed.bin";
             writeFile(doomed, "abc");
             choose(doomed);
             fs::remove(doomed);
         }, kMessageB},
    };
    const std::vector<std::string> before = namesIn(*folder_);
    for (const Case& c : cases) {
        // A new window for each case, so no value carries over; the assignment destroys the
        // previous window.
        form_ = std::make_unique<TForm1>();
        form_->show();
        QTest::mouseClick(control<QPushButton>("ChopButton"), Qt::LeftButton);
        c.setUp();
        // Drops any box the set-up showed, so only the click's box is counted.
        takeBoxes();
        clickChop();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, c.what);
        QVERIFY2(boxes.front().kind == Boxes::Kind::Message, c.what);
        QVERIFY2(boxes.front().text == c.message, c.what);
        QVERIFY2(!form().runner().isRunning(), c.what);
        // No piece or other file appears in the folder.
        QVERIFY2(namesIn(*folder_) == before, c.what);
    }
}

void ChopPageTest::aSizeChangedToTextAfterTheCountFailsAtTheClick()
{
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(50));
    choose(source);
    // The count was made before this edit. "abc" then shows a box at the edit, taken next, and the
    // click converts again and shows it once more.
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("abc"));
    takeBoxes();
    clickChop();
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Error);
    QCOMPARE(boxes.front().text, QStringLiteral("'abc' is not a valid integer value."));
    QVERIFY(!form().runner().isRunning());
    QCOMPARE(namesIn(*folder_), std::vector<std::string>{"data.bin"});
}

void ChopPageTest::aRefusedChopIsAPlainMessageAndWritesNothing()
{
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(50));
    const struct {
        const char* maxSize;
        int kind;
    } cases[] = {
        {"-5", 0},  // no size below 1 byte makes pieces
        {"11", 1},  // no room beside the 11-byte name in the first piece
    };
    // Each case is refused with a plain message box rather than an error box, and nothing is
    // written.
    for (const auto& c : cases) {
        control<RadioGroup>("ChopType")->setItemIndex(c.kind);
        control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.maxSize));
        choose(source);
        takeBoxes();
        clickChop();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, c.maxSize);
        QVERIFY2(boxes.front().kind == Boxes::Kind::Message, c.maxSize);
        QVERIFY2(!form().runner().isRunning(), c.maxSize);
        QCOMPARE(namesIn(*folder_), std::vector<std::string>{"data.bin"});
    }
}

void ChopPageTest::aChopWritesThePiecesByteForByteAndListsThem()
{
    struct Piece {
        const char* name;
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
    // With 1,000 per piece, 2,001 bytes make 1,000, 1,000 and 1, sizes shown grouped.
    // Name-imbedded with 20 per piece, 41 bytes make 11 + 9, then 20, then 12. Five bytes make one
    // piece of 11 + 5 = 16.
    const Case cases[] = {
        {"simple, 2 M + 1", 0, "1,000", 2001,
         {{"data-001.ch1", 0, 1000, "1,000"},
          {"data-002.ch1", 1000, 2000, "1,000"},
          {"data-003.ch1", 2000, 2001, "1"}}},
        {"simple, exactly 2 M", 0, "10", 20,
         {{"data-001.ch1", 0, 10, "10"}, {"data-002.ch1", 10, 20, "10"}}},
        // The first piece holds "data.bin$$$" (11 bytes) and M - 11 source bytes.
        {"name-imbedded, 2 M + 1", 1, "20", 41,
         {{"data-001.ch2", 0, 9, "20"}, {"data-002.ch2", 9, 29, "20"}, {"data-003.ch2", 29, 41, "12"}}},
        {"name-imbedded, shorter than M - h", 1, "100", 5, {{"data-001.ch2", 0, 5, "16"}}},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so the file count below sees only this case's files.
        folder_ = std::make_unique<TempFolder>();
        const std::string source = *folder_ / "data.bin";
        const std::string bytes = patternBytes(c.sourceSize, 7);
        writeFile(source, bytes);
        control<RadioGroup>("ChopType")->setItemIndex(c.kind);
        control<QLineEdit>("MaxFileSizeEdit")->setText(QString::fromUtf8(c.maxSize));
        choose(source);
        // The base is "data" from "data.bin". Pieces are named base, dash, a three-digit counter,
        // then ".ch1" for simple or ".ch2" for name-imbedded.
        QCOMPARE(control<QLineEdit>("BaseFileNameEdit")->text(), QStringLiteral("data"));
        QCOMPARE(text("NumFilesToCreateLabel"), QString::number(c.pieces.size()));
        clickChop();
        waitUntilDone();

        auto* grid = control<StringGrid>("StringGrid1");
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const Piece& p = c.pieces[i];
            std::string expected = bytes.substr(p.from, p.to - p.from);
            // The first name-imbedded piece starts with the 11 bytes that carry the name.
            if (c.kind == 1 && i == 0)
                expected = "data.bin$$$" + expected;
            QVERIFY2(readFile(*folder_ / p.name) == expected, c.what);
            // Row 0 is the header.
            const int row = int(i) + 1;
            QCOMPARE(grid->cell(row, 0), QString::fromUtf8(p.name));
            QCOMPARE(grid->cell(row, 1), QString::fromUtf8(p.sizeShown));
        }
        // The row after the last piece stays empty.
        QCOMPARE(grid->cell(int(c.pieces.size()) + 1, 0), QString());
        QCOMPARE(namesIn(*folder_).size(), c.pieces.size() + 1); // nothing else written
        QVERIFY2(Boxes::shown().isEmpty(), c.what);               // no message on success
        // The button is enabled again once the run ends.
        QVERIFY(control<QPushButton>("ChopTheFileButton")->isEnabled());
    }
}

void ChopPageTest::aShorterChopClearsTheRowsOfTheLongerOneBefore()
{
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(25));
    // 25 bytes at 5 make 5 pieces. At 10 the second chop makes 3 (10, 10 and 5), leaving data-004
    // and data-005 over, and a question is asked about them.
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("5"));
    choose(source);
    clickChop();
    waitUntilDone();
    auto* grid = control<StringGrid>("StringGrid1");
    QCOMPARE(grid->cell(5, 0), QStringLiteral("data-005.ch1"));

    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    Boxes::setNextAnswer(true); // delete the two pieces the first chop left over
    clickChop();
    waitUntilDone();
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Question);
    // The third piece holds the last 5 bytes. Rows 4 and 5 are emptied in both columns, while the
    // header row stays.
    QCOMPARE(grid->cell(3, 0), QStringLiteral("data-003.ch1"));
    QCOMPARE(grid->cell(3, 1), QStringLiteral("5"));
    QCOMPARE(grid->cell(4, 0), QString());
    QCOMPARE(grid->cell(5, 0), QString());
    QCOMPARE(grid->cell(5, 1), QString());
    QCOMPARE(grid->cell(0, 0), QStringLiteral("Filename"));
}

void ChopPageTest::aFailedPieceShowsTheFileErrorAndKeepsTheCompletedOnes()
{
    // A folder where the second piece should go: creating it fails.
    const std::string source = *folder_ / "data.bin";
    const std::string bytes = patternBytes(25);
    writeFile(source, bytes);
    // A directory where the second piece would go.
    fs::create_directory(*folder_ / "data-002.ch1");
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    choose(source);
    clickChop();
    waitUntilDone();

    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Error);
    // The text is "File access denied.", a "\r", the piece's path, and ": Is a directory".
    QCOMPARE(boxes.front().text,
             QStringLiteral("File access denied.\r") + q(*folder_ / "data-002.ch1") +
                 QStringLiteral(": Is a directory"));
    // The first piece is kept whole and the third is never made; the grid lists only the completed
    // piece, and the page is usable again.
    QCOMPARE(readFile(*folder_ / "data-001.ch1"), bytes.substr(0, 10));
    QVERIFY(!fs::exists(*folder_ / "data-003.ch1"));
    auto* grid = control<StringGrid>("StringGrid1");
    QCOMPARE(grid->cell(1, 0), QStringLiteral("data-001.ch1"));
    QCOMPARE(grid->cell(2, 0), QString());
    QVERIFY(control<QPushButton>("ChopTheFileButton")->isEnabled());
    QVERIFY(control<QWidget>("ChopPanel")->isEnabled());
}

void ChopPageTest::aReadOnlyFolderShowsAccessDenied()
{
    // Permission bits do not stop root, so the write cannot fail and the test is skipped.
    if (::geteuid() == 0)
        QSKIP("permission bits do not stop root from writing");
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(25));
    TempFolder out;
    // Read and search for the owner but no write, so the first piece cannot be created.
    fs::permissions(out.path(), fs::perms::owner_read | fs::perms::owner_exec);
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    choose(source);
    control<ButtonEdit>("DestFolderEdit")->setText(q(out.str()));
    clickChop();
    waitUntilDone();
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Error);
    // Only the start is compared; the text after the piece's path is not.
    QVERIFY2(boxes.front().text.startsWith(QStringLiteral("File access denied.\r") + q(out / "data-001.ch1")),
             qPrintable(boxes.front().text));
}

void ChopPageTest::controlsAreDisabledWhileTheChopRuns()
{
    // Between reached and release the run is still going, as the checks below confirm, so the
    // controls can be seen mid-run.
    PollGate gate(2);
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(50));
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    choose(source);
    clickChop();
    QTRY_VERIFY(gate.reached());

    QVERIFY(form().runner().isRunning());
    // Every control that could change the run or leave the page is disabled. Exit and Cancel stay
    // usable.
    const char* const locked[] = {"FileToChopOpenEdit", "MaxFileSizeEdit", "BaseFileNameEdit",
                                  "ChopTheFileButton",  "DestFolderEdit",  "StringGrid1",
                                  "ChopType",           "ChopButton",      "JoinButton"};
    for (const char* name : locked)
        QVERIFY2(!control<QWidget>(name)->isEnabled(), name);
    QVERIFY(!control<QWidget>("JoinButton")->isVisible()); // the progress has its place
    QVERIFY(control<QPushButton>("CancelButton")->isVisible());
    QVERIFY(control<QPushButton>("CancelButton")->isEnabled());
    QVERIFY(control<QWidget>("ProgressBar")->isVisible());
    QVERIFY(control<QPushButton>("ExitButton")->isEnabled());

    gate.release();
    waitUntilDone();
    // After the run every control comes back except ChopButton.
    for (const char* name : {"FileToChopOpenEdit", "MaxFileSizeEdit", "BaseFileNameEdit",
                             "ChopTheFileButton", "DestFolderEdit", "StringGrid1", "ChopType",
                             "JoinButton"})
        QVERIFY2(control<QWidget>(name)->isEnabled(), name);
    QVERIFY(!control<QWidget>("ChopButton")->isEnabled()); // still on the chop page
    QVERIFY(control<QWidget>("JoinButton")->isVisible());
    QVERIFY(!control<QWidget>("CancelButton")->isVisible());
    // 50 bytes at 10 gave five pieces.
    QCOMPARE(control<StringGrid>("StringGrid1")->cell(5, 0), QStringLiteral("data-005.ch1"));
}

void ChopPageTest::cancelRemovesThePiecesOfThatRun()
{
    PollGate gate(4);
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(100));
    // A piece of an earlier set that this run replaces.
    writeFile(*folder_ / "data-001.ch1", "earlier");
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    choose(source);
    clickChop();
    QTRY_VERIFY(gate.reached());

    QTest::mouseClick(control<QPushButton>("CancelButton"), Qt::LeftButton);
    // Clicking Cancel disables the button at once, while the run is still held at the gate.
    QVERIFY(!control<QPushButton>("CancelButton")->isEnabled());
    gate.release();
    waitUntilDone();

    // Only the source remains: the run's pieces and the earlier data-001.ch1 it replaced are gone.
    // The message names that file and the earlier set.
    QCOMPARE(namesIn(*folder_), std::vector<std::string>{"data.bin"});
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QVERIFY2(boxes.front().text.startsWith(QStringLiteral("Cancelled. The ")), qPrintable(boxes.front().text));
    QVERIFY2(boxes.front().text.contains(q(*folder_ / "data-001.ch1")), qPrintable(boxes.front().text));
    QVERIFY2(boxes.front().text.contains(QStringLiteral("earlier set")), qPrintable(boxes.front().text));
    // The grid holds no piece after a cancel.
    QCOMPARE(control<StringGrid>("StringGrid1")->cell(1, 0), QString());
    QVERIFY(control<QPushButton>("ChopTheFileButton")->isEnabled());
}

void ChopPageTest::exitDuringAChopAsksAndCancelsOnYes()
{
    PollGate gate(4);
    const std::string source = *folder_ / "data.bin";
    writeFile(source, patternBytes(100));
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    choose(source);
    // Alt+E below goes to the active window, so the test waits for the form to become it.
    QVERIFY(QTest::qWaitForWindowActive(&form()));
    clickChop();
    QTRY_VERIFY(gate.reached());

    // Answering no leaves the run going and not cancelling, with the window still shown.
    Boxes::setNextAnswer(false);
    QTest::keyClick(&form(), Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(Boxes::shown().size(), 1); // a mnemonic clicks after a short flash
    QList<Boxes::Shown> boxes = takeBoxes();
    QVERIFY(boxes.front().kind == Boxes::Kind::Question);
    QVERIFY(form().isVisible());
    QVERIFY(form().runner().isRunning());
    QVERIFY(!form().runner().isCancelling());

    Boxes::setNextAnswer(true);
    form().close(); // the close box asks the same
    QCOMPARE(takeBoxes().size(), 1);
    QVERIFY(form().isVisible()); // until the worker has cleaned up
    QVERIFY(form().runner().isCancelling());
    gate.release();
    // The window hides only once the worker has finished cancelling.
    QTRY_VERIFY(!form().isVisible());

    // Every piece of the run is removed, and one "Cancelled." message follows.
    QCOMPARE(namesIn(*folder_), std::vector<std::string>{"data.bin"});
    boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().text.startsWith(QStringLiteral("Cancelled.")));
}

// Gives the test a main that runs every private slot, with init before each one and cleanup after.
QTEST_MAIN(ChopPageTest)
#include "ChopPageTest.moc"
