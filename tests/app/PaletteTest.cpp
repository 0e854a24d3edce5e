// SPDX-License-Identifier: GPL-3.0-or-later
// The window's coloured texts on the desktop's palette: as picked on a
// light one; on a dark one, set before start or after, a colour of the same
// hue that reads against its background. The labels the window adds to the
// drawn ones take the palette's own roles, made readable where a theme's
// colour for the role does not read on its window colour.
#include "Colours.h"
#include "GuiTestSupport.h"
#include "Memo.h"
#include "SimpleLabel.h"
#include "TForm1.h"

#include <QApplication>
#include <QPalette>
#include <QTest>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    return dark;
}

void setThemePalette(const QPalette& palette)
{
    QApplication::setPalette(palette);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The drawn labels with a colour of their own.
const char* const kColoured[] = {
    "LMDSimpleLabel4",     "LMDSimpleLabel3",  "ChopTypeLabel",   "JCLabel",          "JFSLabel",
    "JoinedFileSizeLabel", "LMDGraphicLabel1", "LMDSimpleLabel8", "LMDSimpleLabel10",
};

// The added read-outs and notes, each with the role it takes.
const struct Added {
    const char* name;
    QPalette::ColorRole role;
} kAdded[] = {
    {"ChopCompleteLabel", QPalette::Link},     {"RecoveryLabel", QPalette::Link},
    {"ChecksumLabel", QPalette::Link},         {"ChecksumsVerifiedLabel", QPalette::Link},
    {"UncheckedLabel", QPalette::WindowText},  {"NotJoinedLabel", QPalette::WindowText},
    {"SetProblemLabel", QPalette::WindowText},
};

// A dark theme that sets a link colour of its own, which reads there.
QPalette darkPaletteWithLink()
{
    QPalette dark = darkPalette();
    dark.setColor(QPalette::Link, QColor(0x3d, 0xae, 0xe9));
    return dark;
}

QString describe(const char* name, const QColor& shown, const QColor& background)
{
    return QStringLiteral("%1: %2 on %3, %4:1")
        .arg(QString::fromLatin1(name), shown.name(), background.name())
        .arg(contrastRatio(shown, background), 0, 'f', 2);
}

} // namespace

class PaletteTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void theContrastRatioIsWcags();
    void onALightPaletteTheColoursAreAsPicked();
    void onADarkPaletteEachColourReadsInItsHue_data();
    void onADarkPaletteEachColourReadsInItsHue();
    void aLightPaletteAgainBringsThePickedColoursBack();
    void aColourIsMadeReadableAwayFromItsBackground();
    void theAddedLabelsTakeThePalettesRoles_data();
    void theAddedLabelsTakeThePalettesRoles();

private:
    QPalette light_;
    AnsweredSeams seams_;
};

void PaletteTest::initTestCase()
{
    light_ = QApplication::palette();
    QVERIFY(!isDarkPalette(light_));
}

void PaletteTest::cleanup()
{
    QApplication::setPalette(light_);
}

void PaletteTest::theContrastRatioIsWcags()
{
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
    // Blue on the usual button face reads; on a dark grey it does not.
    QVERIFY(contrastRatio(Qt::blue, QColor(0xef, 0xef, 0xef)) > 7.0);
    QVERIFY(contrastRatio(Qt::blue, QColor(0x2d, 0x2d, 0x2d)) < 2.0);
}

void PaletteTest::onALightPaletteTheColoursAreAsPicked()
{
    TForm1 form;
    for (const char* name : kColoured) {
        auto* label = child<SimpleLabel>(&form, name);
        QVERIFY2(label->pickedColor().isValid(), name);
        QCOMPARE(label->palette().color(QPalette::WindowText), label->pickedColor());
    }
    auto* memo = child<Memo>(&form, "LMDMemo1");
    QCOMPARE(memo->palette().color(QPalette::Text), QColor(0x80, 0x00, 0x00));
    QCOMPARE(memo->palette().color(QPalette::Base), light_.color(QPalette::Button));
}

void PaletteTest::onADarkPaletteEachColourReadsInItsHue_data()
{
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("set before start") << true;
    QTest::newRow("set after start") << false;
}

void PaletteTest::onADarkPaletteEachColourReadsInItsHue()
{
    QFETCH(bool, beforeStart);
    if (beforeStart)
        setThemePalette(darkPalette());
    TForm1 form;
    form.show();
    if (!beforeStart)
        setThemePalette(darkPalette());
    for (const char* name : kColoured) {
        auto* label = child<SimpleLabel>(&form, name);
        const QColor shown = label->palette().color(QPalette::WindowText);
        const QColor background = label->parentWidget()->palette().color(QPalette::Window);
        QVERIFY2(contrastRatio(shown, background) >= 4.5, qPrintable(describe(name, shown, background)));
        QCOMPARE(shown.hslHue(), label->pickedColor().hslHue());
    }
    auto* memo = child<Memo>(&form, "LMDMemo1");
    const QColor text = memo->palette().color(QPalette::Text);
    const QColor base = memo->palette().color(QPalette::Base);
    QCOMPARE(base, darkPalette().color(QPalette::Button));
    QVERIFY2(contrastRatio(text, base) >= 4.5, qPrintable(describe("LMDMemo1", text, base)));
    QCOMPARE(text.hslHue(), 0);
}

void PaletteTest::aLightPaletteAgainBringsThePickedColoursBack()
{
    TForm1 form;
    form.show();
    setThemePalette(darkPalette());
    setThemePalette(light_);
    for (const char* name : kColoured) {
        auto* label = child<SimpleLabel>(&form, name);
        QCOMPARE(label->palette().color(QPalette::WindowText), label->pickedColor());
    }
}

void PaletteTest::aColourIsMadeReadableAwayFromItsBackground()
{
    struct Case {
        QColor wanted, background;
        bool unchanged;
    };
    const Case cases[] = {
        {Qt::blue, QColor(0xef, 0xef, 0xef), true},
        {QColor(0x3d, 0xae, 0xe9), QColor(0x2d, 0x2d, 0x2d), true},
        // Too light for a light window: darker, same hue.
        {QColor(0x80, 0xc0, 0xff), QColor(0xef, 0xef, 0xef), false},
        // Too dark for a dark window: lighter, same hue.
        {Qt::blue, QColor(0x2d, 0x2d, 0x2d), false},
        {QColor(0x80, 0x00, 0x00), QColor(0x1e, 0x1e, 0x1e), false},
        // Grey on grey: no hue to keep, black or white at the worst.
        {QColor(0x77, 0x77, 0x77), QColor(0x70, 0x70, 0x70), false},
    };
    for (const Case& c : cases) {
        const QColor shown = readableColour(c.wanted, c.background);
        const QString what = describe(qPrintable(c.wanted.name()), shown, c.background);
        QVERIFY2(contrastRatio(shown, c.background) >= 4.5, qPrintable(what));
        QVERIFY2((shown == c.wanted) == c.unchanged, qPrintable(what));
        if (c.wanted.hslSaturation() > 0)
            QCOMPARE(shown.hslHue(), c.wanted.hslHue());
    }
}

void PaletteTest::theAddedLabelsTakeThePalettesRoles_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("light") << light_ << true;
    QTest::newRow("dark, with its own link colour, before start") << darkPaletteWithLink() << true;
    QTest::newRow("dark, with its own link colour, after start") << darkPaletteWithLink() << false;
    // The light palette's blue link kept on a dark window would not read.
    QTest::newRow("dark, the link colour left as it was") << darkPalette() << false;
}

void PaletteTest::theAddedLabelsTakeThePalettesRoles()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, beforeStart);
    if (beforeStart)
        setThemePalette(palette);
    TForm1 form;
    form.show();
    if (!beforeStart)
        setThemePalette(palette);
    for (const Added& added : kAdded) {
        auto* label = child<SimpleLabel>(&form, added.name);
        QVERIFY2(label->role() == added.role, added.name);
        QVERIFY2(!label->pickedColor().isValid(), added.name);
        const QColor shown = label->palette().color(QPalette::WindowText);
        const QPalette around = label->parentWidget()->palette();
        const QColor background = around.color(QPalette::Window);
        const QColor themes = around.color(added.role);
        QVERIFY2(contrastRatio(shown, background) >= 4.5, qPrintable(describe(added.name, shown, background)));
        // The theme's own colour wherever it reads.
        if (contrastRatio(themes, background) >= 4.5)
            QCOMPARE(shown, themes);
        else
            QCOMPARE(shown.hslHue(), themes.hslHue());
    }
}

QTEST_MAIN(PaletteTest)
#include "PaletteTest.moc"
