// SPDX-License-Identifier: GPL-3.0-or-later
// The window as drawn: its fonts, each control of the pages at its place,
// no caption, read-out or button text cut off, the prompt up to its button,
// the size menu inside its field, the help's lines, and the list of pieces
// scrolled to the last one a chop wrote.
#include "ButtonEdit.h"
#include "FileOpenEdit.h"
#include "GuiTestSupport.h"
#include "Memo.h"
#include "SizeMenuButton.h"
#include "StringGrid.h"
#include "TForm1.h"
#include "TempFolder.h"
#include "TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <memory>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The family fontconfig's own tool matches to `pattern`.
QString fcMatch(const QString& pattern)
{
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), pattern});
    if (!match.waitForFinished(10000) || match.exitCode() != 0)
        return QStringLiteral("(fc-match failed)");
    return QString::fromUtf8(match.readAllStandardOutput());
}

// Where a line edit draws its cursor, in its own coordinates.
QRect cursorArea(const QLineEdit* edit)
{
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

const QString kPrompt = QString(28, QLatin1Char(' ')) +
                        QStringLiteral("Press  this  button  to  select  the  file  to  chop  ") +
                        QString(36, QLatin1Char('-')) + QLatin1Char('>');

} // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void theFontsAreFontconfigsSubstitutes();
    void eachControlStandsWhereDrawn();
    void noTextIsCutOff();
    void theValuesStandClearOfTheirCaptions();
    void theWholeHelpShowsWithoutScrolling();
    void thePromptShowsUpToItsButton();
    void theSizeMenuSitsInsideItsField();
    void theHelpEndsEveryLineWithCrLf();
    void aMemoTakesItsLinesAsWritten();
    void theListShowsTheLastPieceWhole();

private:
    template <class T>
    T* control(const char* name)
    {
        return child<T>(form_.get(), name);
    }
    void open(const char* pageButton) { QTest::mouseClick(control<QPushButton>(pageButton), Qt::LeftButton); }

    std::unique_ptr<AnsweredSeams> seams_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TForm1> form_;
};

void WindowLayoutTest::init()
{
    seams_ = std::make_unique<AnsweredSeams>();
    folder_ = std::make_unique<TempFolder>();
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowLayoutTest::cleanup()
{
    form_.reset();
    QVERIFY2(Boxes::shown().isEmpty(), qPrintable(describe(Boxes::shown())));
    folder_.reset();
    seams_.reset();
}

void WindowLayoutTest::theFontsAreFontconfigsSubstitutes()
{
    // The original where it is installed, else what fontconfig offers for
    // Arial: a metric twin (Liberation Sans, Arimo), or its default.
    QString expected = fcMatch(QStringLiteral("Arial"));
    for (const QString& original : {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")}) {
        if (fcMatch(original) == original) {
            expected = original;
            break;
        }
    }
    QCOMPARE(QApplication::font().pixelSize(), 11);
    // What Qt draws with, not just what was asked for.
    for (const char* name : {"Label1", "ChopTheFileButton", "LMDSimpleLabel6", "ExitButton"}) {
        const QFontInfo used(control<QWidget>(name)->font());
        QVERIFY2(used.family() == expected, qPrintable(used.family() + QStringLiteral(" in ") + name));
        QVERIFY2(used.pixelSize() == 11, name);
    }

    const QFontInfo title(control<QLabel>("LMDGraphicLabel1")->font());
    QCOMPARE(title.family(), fcMatch(QStringLiteral("Arial")));
    QCOMPARE(title.pixelSize(), 64);
    QVERIFY(title.bold());
    QVERIFY(title.italic());
}

void WindowLayoutTest::eachControlStandsWhereDrawn()
{
    enum class Fit {
        Exact, // the place and the size drawn
        AtLeast, // a label: the place, and the size drawn or what its text needs beyond it
        At, // a label drawn by its place alone, as big as its text
    };
    struct Drawn {
        const char* name;
        QRect place; // within its page, or the bar
        Fit fit;
    };
    const Drawn drawn[] = {
        // The chop page.
        {"LMDSimpleLabel4", QRect(16, 6, 85, 27), Fit::AtLeast},
        {"Label1", QRect(16, 32, 0, 0), Fit::At},
        {"FileToChopOpenEdit", QRect(16, 48, 449, 21), Fit::Exact},
        {"LMDSimpleLabel1", QRect(16, 77, 0, 0), Fit::At},
        {"FileSizeLabel", QRect(64, 77, 0, 0), Fit::At},
        {"Label2", QRect(16, 96, 0, 0), Fit::At},
        {"MaxFileSizeEdit", QRect(16, 112, 113, 21), Fit::Exact},
        {"Label3", QRect(144, 96, 0, 0), Fit::At},
        {"BaseFileNameEdit", QRect(144, 112, 161, 21), Fit::Exact},
        {"ChopTheFileButton", QRect(376, 96, 89, 49), Fit::Exact},
        {"Label5", QRect(16, 142, 0, 0), Fit::At},
        {"NumFilesToCreateLabel", QRect(144, 142, 0, 0), Fit::At},
        {"Label4", QRect(16, 160, 0, 0), Fit::At},
        {"DestFolderEdit", QRect(16, 176, 449, 21), Fit::Exact},
        {"LMDSimpleLabel2", QRect(16, 208, 0, 0), Fit::At},
        {"StringGrid1", QRect(16, 224, 265, 217), Fit::Exact},
        {"ChopType", QRect(312, 216, 153, 65), Fit::Exact},
        {"LMDMemo1", QRect(312, 280, 153, 161), Fit::Exact},
        // The join page.
        {"LMDSimpleLabel3", QRect(16, 6, 83, 27), Fit::AtLeast},
        {"Label6", QRect(16, 32, 0, 0), Fit::At},
        {"FirstFileOpenEdit", QRect(16, 48, 449, 21), Fit::Exact},
        {"Label10", QRect(16, 76, 0, 0), Fit::At},
        {"JoinedFolderBrowseEdit", QRect(16, 92, 449, 21), Fit::Exact},
        {"Label8", QRect(16, 116, 0, 0), Fit::At},
        {"JoinedNameEdit", QRect(16, 132, 265, 21), Fit::Exact},
        {"JoinTheFilesButton", QRect(376, 120, 89, 49), Fit::Exact},
        {"LMDSimpleLabel6", QRect(16, 160, 0, 0), Fit::At},
        {"StringGrid2", QRect(16, 176, 265, 265), Fit::Exact},
        {"CTLabel", QRect(304, 192, 0, 0), Fit::At},
        {"ChopTypeLabel", QRect(304, 208, 0, 0), Fit::At},
        {"JCLabel", QRect(304, 248, 0, 0), Fit::At},
        {"JFSLabel", QRect(304, 264, 0, 0), Fit::At},
        {"JoinedFileSizeLabel", QRect(304, 280, 0, 0), Fit::At},
        // The introduction; the author line and the address are this
        // program's own texts.
        {"LMDGraphicLabel1", QRect(48, 48, 345, 89), Fit::AtLeast},
        {"LMDSimpleLabel7", QRect(272, 136, 88, 18), Fit::AtLeast},
        {"LMDSimpleLabel8", QRect(88, 216, 321, 41), Fit::AtLeast},
        {"Panel1", QRect(88, 280, 321, 2), Fit::Exact},
        {"LMDSimpleLabel9", QRect(88, 304, 220, 18), Fit::AtLeast},
        {"LMDSimpleLabel10", QRect(88, 328, 104, 18), Fit::AtLeast},
        // The bar.
        {"ChopButton", QRect(64, 16, 75, 25), Fit::Exact},
        {"JoinButton", QRect(168, 16, 75, 25), Fit::Exact},
        {"ExitButton", QRect(352, 16, 75, 25), Fit::Exact},
    };
    for (const Drawn& d : drawn) {
        const QWidget* widget = control<QWidget>(d.name);
        const QRect at = widget->geometry();
        switch (d.fit) {
        case Fit::Exact: QVERIFY2(at == d.place, d.name); break;
        case Fit::AtLeast:
            QVERIFY2(at == QRect(d.place.topLeft(), d.place.size().expandedTo(widget->sizeHint())), d.name);
            break;
        case Fit::At: QVERIFY2(at.topLeft() == d.place.topLeft(), d.name); break;
        }
    }

    // Each page fills the window above the bar.
    for (const char* button : {"ChopButton", "JoinButton"}) {
        open(button);
        for (const char* page : {"ChopPanel", "JoinPanel"}) {
            auto* panel = control<QWidget>(page);
            if (panel->isVisible())
                QCOMPARE(panel->geometry(), QRect(0, 0, TForm1::kClientWidth, TForm1::kClientHeight - 52));
        }
    }
}

void WindowLayoutTest::noTextIsCutOff()
{
    // The read-outs with the widest texts they show, set once their page
    // shows (the join page clears its result when it does).
    const auto widest = [this](std::initializer_list<std::pair<const char*, const char*>> readOuts) {
        for (const auto& [name, text] : readOuts)
            control<QLabel>(name)->setText(QString::fromUtf8(text));
    };

    // Each page as it shows, its groups laid out; the bar with each.
    int labels = 0;
    int buttons = 0;
    QStringList cut = cutOff(control<QWidget>("IntroPanel"), labels, buttons);
    open("ChopButton");
    widest({{"FileSizeLabel", "9,223,372,036,854,775,807"}, {"NumFilesToCreateLabel", "9223372036854775807"}});
    cut << cutOff(control<QWidget>("ChopPanel"), labels, buttons);
    open("JoinButton");
    widest({{"ChopTypeLabel", "Name-imbedded Files"},
            {"ChecksumLabel", "Checksums: unusable"},
            {"JoinedFileSizeLabel", "9,223,372,036,854,775,807"}});
    cut << cutOff(control<QWidget>("JoinPanel"), labels, buttons);
    cut << cutOff(control<QWidget>("BottomPanel1"), labels, buttons);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    // The captions, read-outs and result labels that have a text; the
    // buttons, the switch and the radio items.
    QVERIFY(labels >= 27);
    QVERIFY(buttons >= 14);
}

namespace {

// The columns, in its parent's coordinates, where a label's text leaves ink:
// the first and the last, or none.
std::pair<int, int> inkColumns(QLabel* label)
{
    // The label alone, on its background: not what the page draws there.
    const QImage shot = label->grab().toImage();
    const int background = qGray(label->palette().color(QPalette::Window).rgb());
    int first = -1;
    int last = -1;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            if (std::abs(qGray(shot.pixel(x, y)) - background) > 40) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    if (first < 0)
        return {-1, -1};
    return {label->x() + first, label->x() + last};
}

} // namespace

void WindowLayoutTest::theValuesStandClearOfTheirCaptions()
{
    open("ChopButton");
    const struct {
        const char* caption;
        const char* value;
        const char* text; // digits that start close to their left edge
    } rows[] = {
        {"LMDSimpleLabel1", "FileSizeLabel", "4,444"},
        {"Label5", "NumFilesToCreateLabel", "4"},
    };
    for (const auto& r : rows) {
        control<QLabel>(r.value)->setText(QString::fromUtf8(r.text));
        const auto caption = inkColumns(control<QLabel>(r.caption));
        const auto value = inkColumns(control<QLabel>(r.value));
        QVERIFY2(caption.second >= 0 && value.first >= 0, r.value);
        // A gap of two columns at least, as between words.
        QVERIFY2(value.first - caption.second > 2, qPrintable(QStringLiteral("%1 ends at %2, %3 starts at %4")
                                                                  .arg(r.caption)
                                                                  .arg(caption.second)
                                                                  .arg(r.value)
                                                                  .arg(value.first)));
    }
}

void WindowLayoutTest::theWholeHelpShowsWithoutScrolling()
{
    open("ChopButton");
    auto* memo = control<Memo>("LMDMemo1");
    QTRY_VERIFY(memo->isVisible());
    QVERIFY(memo->document()->size().height() <= memo->viewport()->height());
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    QVERIFY(!memo->verticalScrollBar()->isVisible());
}

void WindowLayoutTest::thePromptShowsUpToItsButton()
{
    open("ChopButton");
    auto* chooser = control<FileOpenEdit>("FileToChopOpenEdit");
    QLineEdit* edit = chooser->lineEdit();
    QCOMPARE(edit->text(), kPrompt);
    (void)edit->grab(); // a line edit works out its scrolling when it paints

    // The arrow's end is in view, next to the button.
    QCOMPARE(edit->cursorPosition(), int(kPrompt.size()));
    QVERIFY(edit->rect().contains(cursorArea(edit).center()));
    // Whatever is out of view at the start is among the leading spaces.
    const int firstShown = edit->cursorPositionAt(QPoint(0, edit->height() / 2));
    QVERIFY2(firstShown <= 28, qPrintable(QString::number(firstShown)));
    QVERIFY(edit->x() + edit->width() <= chooser->button()->x());
}

void WindowLayoutTest::theSizeMenuSitsInsideItsField()
{
    open("ChopButton");
    auto* field = control<QLineEdit>("MaxFileSizeEdit");
    auto* button = control<SizeMenuButton>("SizePresetButton");
    QCOMPARE(button->parentWidget(), field);
    QVERIFY(field->rect().contains(button->geometry()));
    QVERIFY(button->isVisible());

    // The largest size shows whole, left of the button.
    field->setText(QStringLiteral("2,147,483,647"));
    field->end(false);
    (void)field->grab();
    QCOMPARE(field->cursorPositionAt(QPoint(0, field->height() / 2)), 0);
    QVERIFY(cursorArea(field).center().x() < button->x());

    // A click opens the menu; it runs its own loop, which a timer notes and
    // closes.
    QMenu* seen = nullptr;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen = popup;
            popup->close();
        }
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(seen != nullptr);
    QCOMPARE(seen, button->menu());
    QCOMPARE(field->text(), QStringLiteral("2,147,483,647")); // closing chose nothing
}

void WindowLayoutTest::theHelpEndsEveryLineWithCrLf()
{
    const QString help = control<Memo>("LMDMemo1")->text();
    QCOMPARE(help, QStringLiteral("Simple Files - Contain only the actual file data and may be joined using "
                                  "Kestrix or using the DOS \"COPY /B\" command.\r\n"
                                  "\r\n"
                                  "Name-imbedded Files - The first file contains the name of the file that "
                                  "was chopped.  These file can only be joined using Kestrix.\r\n"));
    QCOMPARE(help.count(QLatin1Char('\r')), help.count(QStringLiteral("\r\n")));
    QCOMPARE(help.count(QLatin1Char('\n')), help.count(QStringLiteral("\r\n")));
    // Shown as its three lines, with no empty one after the last.
    QCOMPARE(control<Memo>("LMDMemo1")->document()->blockCount(), 3);
}

void WindowLayoutTest::aMemoTakesItsLinesAsWritten()
{
    const struct {
        const char* given;
        QStringList lines;
        const char* text;
    } cases[] = {
        {"", {}, ""},
        {"one", {"one"}, "one\r\n"},
        {"one\r\n", {"one"}, "one\r\n"},
        {"\r\n", {""}, "\r\n"},
        {"one\r\n\r\n", {"one", ""}, "one\r\n\r\n"},
        {"one\ntwo\rthree\r\n", {"one", "two", "three"}, "one\r\ntwo\r\nthree\r\n"},
    };
    for (const auto& c : cases) {
        Memo memo;
        memo.setLines(QString::fromUtf8(c.given));
        QVERIFY2(memo.lines() == c.lines, c.given);
        QVERIFY2(memo.text() == QString::fromUtf8(c.text), c.given);
        QVERIFY2(memo.toPlainText() == c.lines.join(QLatin1Char('\n')), c.given);
    }
}

void WindowLayoutTest::theListShowsTheLastPieceWhole()
{
    open("ChopButton");
    auto* grid = control<StringGrid>("StringGrid1");
    // Fewer pieces than the list shows; more, but within its first rows;
    // more than those, so that it grows.
    for (const int pieces : {5, 15, 45}) {
        const std::string folder = *folder_ / std::to_string(pieces);
        std::filesystem::create_directory(folder);
        writeFile(folder + "/data.bin", patternBytes(std::size_t(pieces)));
        control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("1"));
        FileDialogs::setNextFileName(q(folder + "/data.bin"));
        control<FileOpenEdit>("FileToChopOpenEdit")->button()->click();
        QTest::mouseClick(control<QPushButton>("ChopTheFileButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form_->runner().isRunning(), 20000);
        QApplication::processEvents();

        const QString what = QString::number(pieces);
        QCOMPARE(grid->cell(pieces, 0), QStringLiteral("data-%1.ch1").arg(pieces, 3, 10, QLatin1Char('0')));
        const QRect shown = grid->viewport()->rect();
        const QRect last = grid->visualRect(grid->model()->index(pieces - 1, 0));
        QVERIFY2(shown.contains(last), qPrintable(what));
        // The top row shows whole too.
        const int top = grid->rowAt(0);
        QVERIFY2(grid->visualRect(grid->model()->index(top, 0)).top() == 0, qPrintable(what));
    }
}

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
