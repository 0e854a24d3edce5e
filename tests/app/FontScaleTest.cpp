// SPDX-License-Identifier: GPL-3.0-or-later
// The window at the font in use: every drawn place scaled by the ratio of
// that font to the 11-pixel one it was drawn at, whether the desktop's
// theme set the font before the window opened or after; at 11 pixels
// nothing moves, and at no size is a caption, read-out or button cut.
#include "GuiTestSupport.h"
#include "Placement.h"
#include "StringGrid.h"
#include "TForm1.h"
#include "TextFit.h"
#include "WindowFonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

// As the desktop's theme sets it: the application's font changes, and the
// window hears of it through its events.
void setThemeFont(const QFont& font)
{
    QApplication::setFont(font);
    // setFont posts change events to the widgets. These two calls deliver them, so the window has
    // rescaled before the caller measures it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QFont windowFaceAt(int pixels)
{
    // Only the size changes; the window's own face is kept, so a test varies the pixel size alone.
    QFont font = windowFont();
    font.setPixelSize(pixels);
    return font;
}

// Controls placed exactly where drawn, within their page or the bar.
const struct {
    const char* name;
    // The geometry at the drawn 11-pixel font, in the parent's coordinates.
    QRect drawn;
} kExact[] = {
    {"FileToChopOpenEdit", QRect(16, 48, 449, 21)},
    {"MaxFileSizeEdit", QRect(16, 112, 113, 21)},
    {"BaseFileNameEdit", QRect(144, 112, 161, 21)},
    {"ChopTheFileButton", QRect(376, 96, 89, 49)},
    {"DestFolderEdit", QRect(16, 176, 449, 21)},
    {"StringGrid1", QRect(16, 224, 265, 217)},
    {"ChopType", QRect(312, 216, 153, 65)},
    {"LMDMemo1", QRect(312, 280, 153, 161)},
    {"FirstFileOpenEdit", QRect(16, 48, 449, 21)},
    {"JoinedNameEdit", QRect(16, 132, 265, 21)},
    {"JoinTheFilesButton", QRect(376, 120, 89, 49)},
    {"StringGrid2", QRect(16, 176, 265, 265)},
    {"Panel1", QRect(88, 280, 321, 2)},
    {"ChopButton", QRect(64, 16, 75, 25)},
    {"JoinButton", QRect(168, 16, 75, 25)},
    {"ExitButton", QRect(352, 16, 75, 25)},
};

// The first and last column where a label leaves ink, in its parent's
// coordinates; {-1, -1} when it leaves none.
std::pair<int, int> inkColumns(QLabel* label)
{
    // The label is rendered to an image and scanned column by column. A pixel whose gray differs
    // from the background's by more than 40 counts as ink, and one such pixel settles a column,
    // hence the break.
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
    // Columns are shifted by label->x() into the parent's coordinates. For example, a label at x
    // 100 with ink in columns 3 to 50 gives {103, 150}.
    return first < 0 ? std::pair(-1, -1) : std::pair(label->x() + first, label->x() + last);
}

} // namespace

class FontScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void eachPlaceIsTheDrawnOneScaled_data();
    void eachPlaceIsTheDrawnOneScaled();
    void noTextIsCutAtAnyFont_data();
    void noTextIsCutAtAnyFont();
    void aThemeFontSetBeforeStartIsKept();
    void withoutAThemeTheDrawnFaceIsUsed();

private:
    void showWidest(TForm1& form);

    QFont qtDefault_;
    std::unique_ptr<AnsweredSeams> seams_ = std::make_unique<AnsweredSeams>();
};

void FontScaleTest::initTestCase()
{
    // What the offscreen platform starts with: Qt's own, no theme's.
    qtDefault_ = QApplication::font();
    // Each test starts from Qt's own font, not a theme's, so the font changes they make are the
    // only ones in play.
    QVERIFY(isQtsOwnDefault(qtDefault_));
}

void FontScaleTest::cleanup()
{
    // The application font goes back to Qt's default after every test, so the next one starts
    // unscaled.
    QApplication::setFont(qtDefault_);
    // Any box left shown fails the test, and the message describes it.
    QVERIFY2(Boxes::shown().isEmpty(), qPrintable(describe(Boxes::shown())));
}

void FontScaleTest::eachPlaceIsTheDrawnOneScaled_data()
{
    QTest::addColumn<int>("pixels");
    // 11 is the drawn size itself, where every place must stay unmoved.
    for (int pixels : {11, 13, 16, 20})
        QTest::addRow("%d px", pixels) << pixels;
}

void FontScaleTest::eachPlaceIsTheDrawnOneScaled()
{
    QFETCH(int, pixels);
    TForm1 form;
    form.show();
    setThemeFont(windowFaceAt(pixels)); // after start, as a theme may
    // At 16 px the scale is 16 / kDrawnFontPixels, and layoutScale() must report exactly that.
    const double scale = double(pixels) / kDrawnFontPixels;
    QCOMPARE(layoutScale(), scale);
    const auto at = [scale](int drawn) { return int(std::lround(drawn * scale)); };
    for (const auto& c : kExact) {
        // Both edges are scaled and the size is taken from them, so neighbouring controls keep
        // meeting without rounding gaps. For ChopTheFileButton at 16 px: lround(376 × 16/11) = 547
        // and lround(465 × 16/11) = 676, giving a width of 129.
        const QRect expected(at(c.drawn.x()), at(c.drawn.y()), at(c.drawn.right() + 1) - at(c.drawn.x()),
                             at(c.drawn.bottom() + 1) - at(c.drawn.y()));
        const QRect actual = child<QWidget>(&form, c.name)->geometry();
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("%1 at %2 px: %3,%4 %5x%6")
                                                    .arg(c.name)
                                                    .arg(pixels)
                                                    .arg(actual.x())
                                                    .arg(actual.y())
                                                    .arg(actual.width())
                                                    .arg(actual.height())));
    }
    // The page titles and the grids' rows and columns follow the font too.
    QCOMPARE(QFontInfo(child<QLabel>(&form, "LMDSimpleLabel4")->font()).pixelSize(), at(19));
    // The large page title is drawn at 64 px, so it scales from 64, not from 11.
    QCOMPARE(QFontInfo(child<QLabel>(&form, "LMDGraphicLabel1")->font()).pixelSize(), at(64));
    auto* grid = child<StringGrid>(&form, "StringGrid2");
    QCOMPARE(grid->columnWidth(0), at(150));
    QCOMPARE(grid->columnWidth(1), at(96));
    QCOMPARE(grid->rowHeight(1), at(StringGrid::kRowHeight));
    // The client area scales along with the controls.
    QCOMPARE(form.size(), QSize(at(TForm1::kClientWidth), at(TForm1::kClientHeight)));
}

void FontScaleTest::showWidest(TForm1& form)
{
    // The longest texts these read-outs can show: the largest 64-bit value with separators and
    // without them, and the longest kind and checksum captions.
    const std::pair<const char*, const char*> widest[] = {
        {"FileSizeLabel", "9,223,372,036,854,775,807"},
        {"NumFilesToCreateLabel", "9223372036854775807"},
        {"ChopTypeLabel", "Name-imbedded Files"},
        {"ChecksumLabel", "Checksums: unusable"},
        {"JoinedFileSizeLabel", "9,223,372,036,854,775,807"},
    };
    for (const auto& [name, text] : widest)
        child<QLabel>(&form, name)->setText(QString::fromUtf8(text));
}

void FontScaleTest::noTextIsCutAtAnyFont_data()
{
    QTest::addColumn<QFont>("font");
    // The window face at each test size, then a wider face given in pixels and in points.
    for (int pixels : {11, 13, 16, 20})
        QTest::addRow("window face %d px", pixels) << windowFaceAt(pixels);
    // A face wider than the drawn one, as many desktops use.
    for (int pixels : {11, 16}) {
        QFont wide(QStringLiteral("DejaVu Sans"));
        wide.setPixelSize(pixels);
        QTest::addRow("DejaVu Sans %d px", pixels) << wide;
    }
    QFont points(QStringLiteral("DejaVu Sans"));
    // A point size leaves the pixel size to the screen's resolution, so the layout must follow the
    // resolved size.
    points.setPointSize(10);
    QTest::addRow("DejaVu Sans 10 pt") << points;
}

void FontScaleTest::noTextIsCutAtAnyFont()
{
    QFETCH(QFont, font);
    TForm1 form;
    form.show();
    setThemeFont(font);
    int labels = 0;
    int buttons = 0;
    // cutOff adds to `labels` and `buttons` on each call; the totals are checked after all pages
    // are done.
    QStringList cut = cutOff(child<QWidget>(&form, "IntroPanel"), labels, buttons);
    for (const char* page : {"ChopButton", "JoinButton"}) {
        // Clicking the bar button shows that page, and the widest texts are set only after it
        // shows, so they are measured laid out.
        QTest::mouseClick(child<QPushButton>(&form, page), Qt::LeftButton);
        showWidest(form);
        // `page` is a const char*, so it is compared through QByteArray, not by pointer.
        cut << cutOff(child<QWidget>(&form, page == QByteArray("ChopButton") ? "ChopPanel" : "JoinPanel"), labels,
                      buttons);
    }
    cut << cutOff(child<QWidget>(&form, "BottomPanel1"), labels, buttons);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    // These minimums show the search really reached the controls; an empty search would pass the
    // cut check trivially.
    QVERIFY(labels >= 27);
    QVERIFY(buttons >= 14);

    // A value never runs into its caption on the same line.
    QTest::mouseClick(child<QPushButton>(&form, "ChopButton"), Qt::LeftButton);
    const std::pair<const char*, const char*> rows[] = {{"LMDSimpleLabel1", "FileSizeLabel"},
                                                        {"Label5", "NumFilesToCreateLabel"}};
    for (const auto& [captionName, valueName] : rows) {
        auto* value = child<QLabel>(&form, valueName);
        value->setText(QStringLiteral("4,444"));
        const int captionEnd = inkColumns(child<QLabel>(&form, captionName)).second;
        const int valueStart = inkColumns(value).first;
        // There must be more than two pixels between the caption's last ink column and the value's
        // first.
        QVERIFY2(valueStart - captionEnd > 2, valueName);
    }
    // The window's controls end within it.
    for (const char* page : {"ChopPanel", "JoinPanel", "IntroPanel"}) {
        auto* panel = child<QWidget>(&form, page);
        // Only direct children are checked, and a hidden control may lie outside its panel.
        for (const QWidget* control : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(panel->rect().contains(control->geometry()) || control->isHidden(),
                     qPrintable(control->objectName()));
    }
}

void FontScaleTest::aThemeFontSetBeforeStartIsKept()
{
    QFont theme(QStringLiteral("DejaVu Sans"));
    theme.setPixelSize(16);
    // The font is set before the form exists, which is the case aThemeFontSetBeforeStartIsKept
    // covers.
    QApplication::setFont(theme);
    TForm1 form;
    form.show();
    QCOMPARE(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(QFontInfo(child<QWidget>(&form, "Label1")->font()).pixelSize(), 16);
    // At a 16 px theme font, the layout scale is at least the ratio of 16 to the drawn 11.
    QVERIFY(layoutScale() >= 16.0 / 11.0);
    QCOMPARE(child<QWidget>(&form, "ChopTheFileButton")->geometry(), scaled(QRect(376, 96, 89, 49)));
}

void FontScaleTest::withoutAThemeTheDrawnFaceIsUsed()
{
    TForm1 form;
    // Constructing the form, even without showing it, sets the application font to the drawn size
    // when no theme set one, since cleanup restored Qt's own.
    QCOMPARE(QApplication::font().pixelSize(), kDrawnFontPixels);
    QCOMPARE(layoutScale(), 1.0);
    QCOMPARE(form.size(), QSize(TForm1::kClientWidth, TForm1::kClientHeight));
}

QTEST_MAIN(FontScaleTest)
#include "FontScaleTest.moc"
