// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up, its bar, the introduction, page switching,
// the Tab order and ending the program.
#include "ButtonEdit.h"
#include "GuiTestSupport.h"
#include "LinkLabel.h"
#include "RadioGroup.h"
#include "SimpleLabel.h"
#include "TForm1.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

enum class Page { Intro, Chop, Join };

Page shownPage(TForm1& form)
{
    const bool intro = child<QWidget>(&form, "IntroPanel")->isVisible();
    const bool chop = child<QWidget>(&form, "ChopPanel")->isVisible();
    const bool join = child<QWidget>(&form, "JoinPanel")->isVisible();
    if (intro + chop + join != 1)
        throw std::runtime_error("not exactly one page shown");
    return intro ? Page::Intro : chop ? Page::Chop : Page::Join;
}

// The control that has focus, named as the page knows it: the edit inside
// a button edit and the item inside a radio group stand for their control.
QString focusedControl()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return QString();
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<ButtonEdit*>(p) || qobject_cast<RadioGroup*>(p))
            return p->objectName();
    }
    return w->objectName();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsOnTheIntroductionWithBothPageButtonsEnabled();
    void theWindowHasNoMaximiseButton();
    void theBarHoldsItsButtonsAtTheirPlaces();
    void theIntroductionShowsTitleVersionAndLink();
    void pagesSwitchAsThePageButtonsSay();
    void switchingPagesKeepsTheFields();
    void tabGoesThroughTheChopPageThenTheBar();
    void altEEndsTheProgramFromEveryPage();

private:
    std::unique_ptr<AnsweredSeams> seams_;
};

void MainWindowTest::init()
{
    seams_ = std::make_unique<AnsweredSeams>();
}

void MainWindowTest::cleanup()
{
    QVERIFY2(Boxes::shown().isEmpty(), qPrintable(describe(Boxes::shown())));
    seams_.reset();
}

void MainWindowTest::startsOnTheIntroductionWithBothPageButtonsEnabled()
{
    TForm1 form;
    form.show();
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Kestrix"));
    QVERIFY(shownPage(form) == Page::Intro);
    QVERIFY(child<QPushButton>(&form, "ChopButton")->isEnabled());
    QVERIFY(child<QPushButton>(&form, "JoinButton")->isEnabled());
    QVERIFY(child<QPushButton>(&form, "ExitButton")->isEnabled());
    // About the size it was drawn for: 490 x 534 outside a frame of a few pixels.
    QVERIFY(form.width() >= 480 && form.width() <= 490);
    QVERIFY(form.height() >= 500 && form.height() <= 534);
}

void MainWindowTest::theWindowHasNoMaximiseButton()
{
    TForm1 form;
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // A window manager that reads no flags drops the button for a window of
    // one size only.
    form.show();
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.size(), form.minimumSize());
}

void MainWindowTest::theBarHoldsItsButtonsAtTheirPlaces()
{
    TForm1 form;
    form.show();
    auto* bar = child<QFrame>(&form, "BottomPanel1");
    QCOMPARE(bar->height(), 52);
    QCOMPARE(bar->width(), form.width());
    QCOMPARE(bar->geometry().bottom(), form.rect().bottom());
    const struct {
        const char* name;
        const char* caption;
        QRect place;
    } buttons[] = {
        {"ChopButton", "Chop", QRect(64, 16, 75, 25)},
        {"JoinButton", "Join", QRect(168, 16, 75, 25)},
        {"ExitButton", "&Exit", QRect(352, 16, 75, 25)},
    };
    for (const auto& b : buttons) {
        auto* button = child<QPushButton>(bar, b.name);
        QCOMPARE(button->text(), QString::fromUtf8(b.caption));
        QCOMPARE(button->geometry(), b.place);
    }
    // The pages fill what the bar leaves.
    QCOMPARE(child<QWidget>(&form, "IntroPanel")->geometry(), QRect(0, 0, form.width(), form.height() - 52));
}

void MainWindowTest::theIntroductionShowsTitleVersionAndLink()
{
    TForm1 form;
    form.show();
    auto* title = child<SimpleLabel>(&form, "LMDGraphicLabel1");
    QCOMPARE(title->text(), QStringLiteral(" Kestrix"));
    QCOMPARE(title->font().pixelSize(), 64);
    QVERIFY(title->font().bold());
    QVERIFY(title->font().italic());
    QVERIFY(title->effect() == SimpleLabel::Effect::Sunken);
    QCOMPARE(title->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::blue));

    auto* version = child<SimpleLabel>(&form, "LMDSimpleLabel7");
    QCOMPARE(version->text(), QStringLiteral("Version 1.01"));
    QVERIFY(version->font().bold());

    QCOMPARE(child<SimpleLabel>(&form, "LMDSimpleLabel8")->text(),
             QStringLiteral("Split large files into several smaller files.\n"
                            "Join the small files to recreate the original file."));
    QCOMPARE(child<QFrame>(&form, "Panel1")->geometry(), QRect(88, 280, 321, 2));
    QVERIFY(!child<SimpleLabel>(&form, "LMDSimpleLabel9")->text().isEmpty());
    auto* link = child<LinkLabel>(&form, "LMDSimpleLabel10");
    QCOMPARE(link->address(), QStringLiteral("https://example.org/kestrix"));

    // Nothing on the page is cut off: every label has the room its text needs.
    for (SimpleLabel* label : child<QWidget>(&form, "IntroPanel")->findChildren<SimpleLabel*>()) {
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        QVERIFY2(label->geometry().right() < form.width(), qPrintable(label->objectName()));
    }
}

void MainWindowTest::pagesSwitchAsThePageButtonsSay()
{
    struct Case {
        const char* presses; // C = Chop, J = Join
        Page page;
        bool chopEnabled;
        bool joinEnabled;
    };
    const Case cases[] = {
        {"C", Page::Chop, false, true},  {"J", Page::Join, true, false},   {"JC", Page::Chop, false, true},
        {"CJ", Page::Join, true, false}, {"CJC", Page::Chop, false, true}, {"JCJ", Page::Join, true, false},
    };
    for (const Case& c : cases) {
        TForm1 form;
        form.show();
        for (const char* p = c.presses; *p; ++p)
            QTest::mouseClick(child<QPushButton>(&form, *p == 'C' ? "ChopButton" : "JoinButton"), Qt::LeftButton);
        QVERIFY2(shownPage(form) == c.page, c.presses);
        QVERIFY2(child<QPushButton>(&form, "ChopButton")->isEnabled() == c.chopEnabled, c.presses);
        QVERIFY2(child<QPushButton>(&form, "JoinButton")->isEnabled() == c.joinEnabled, c.presses);
    }
}

void MainWindowTest::switchingPagesKeepsTheFields()
{
    TForm1 form;
    form.show();
    QTest::mouseClick(child<QPushButton>(&form, "ChopButton"), Qt::LeftButton);
    child<QLineEdit>(&form, "BaseFileNameEdit")->setText(QStringLiteral("report"));
    child<QLineEdit>(&form, "MaxFileSizeEdit")->setText(QStringLiteral("2,000"));
    QTest::mouseClick(child<QPushButton>(&form, "JoinButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&form, "ChopButton"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(&form, "BaseFileNameEdit")->text(), QStringLiteral("report"));
    QCOMPARE(child<QLineEdit>(&form, "MaxFileSizeEdit")->text(), QStringLiteral("2,000"));
}

void MainWindowTest::tabGoesThroughTheChopPageThenTheBar()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(child<QPushButton>(&form, "ChopButton"), Qt::LeftButton);
    QCOMPARE(focusedControl(), QStringLiteral("FileToChopOpenEdit"));

    // The size menu opens from its field and takes no stop; the checksum
    // and recovery switches come after the page's own controls (the amount
    // of recovery data only once it is on); "Open folder" is disabled until
    // a chop has ended.
    const QStringList expected = {QStringLiteral("MaxFileSizeEdit"), QStringLiteral("BaseFileNameEdit"),
                                  QStringLiteral("ChopTheFileButton"), QStringLiteral("DestFolderEdit"),
                                  QStringLiteral("StringGrid1"), QStringLiteral("ChopType"), QStringLiteral("LMDMemo1"),
                                  QStringLiteral("ChecksumCheckBox"), QStringLiteral("JoinKitCheckBox"),
                                  QStringLiteral("RecoveryCheckBox"),
                                  // The bar from its right end; "Chop" is disabled on this page.
                                  QStringLiteral("ExitButton"), QStringLiteral("JoinButton"),
                                  // Round again to the start of the page.
                                  QStringLiteral("FileToChopOpenEdit")};
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedControl();
    }
    QCOMPARE(visited, expected);
}

void MainWindowTest::altEEndsTheProgramFromEveryPage()
{
    const char* const routes[] = {"", "C", "J"};
    for (const char* route : routes) {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const char* p = route; *p; ++p)
            QTest::mouseClick(child<QPushButton>(&form, *p == 'C' ? "ChopButton" : "JoinButton"), Qt::LeftButton);
        QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY2(!form.isVisible(), route); // a mnemonic clicks after a short flash
    }
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
