// SPDX-License-Identifier: GPL-3.0-or-later
// The Tab key through each page of the window and its bar, forwards and
// back, with every control of the page enabled, the added ones included.
#include "ButtonEdit.h"
#include "ChopFile.h"
#include "FileOpenEdit.h"
#include "GuiTestSupport.h"
#include "RadioGroup.h"
#include "TForm1.h"
#include "TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

// The control that has the focus, named as the page knows it: the edit
// inside a button edit and the item inside a radio group stand for their
// control.
QString focusedControl()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return QStringLiteral("(nothing)");
    for (QWidget* p = focused; p; p = p->parentWidget()) {
        if (qobject_cast<ButtonEdit*>(p) || qobject_cast<RadioGroup*>(p))
            return p->objectName();
    }
    return focused->objectName();
}

// The controls that `key` visits from the focused one, as many as `count`.
QStringList walk(Qt::Key key, qsizetype count)
{
    QStringList visited;
    for (qsizetype i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        visited << focusedControl();
    }
    return visited;
}

// The chain from the focused control round to it again, both ways.
void checkChain(const QStringList& chain)
{
    QCOMPARE(focusedControl(), chain.front());
    QCOMPARE(walk(Qt::Key_Tab, chain.size()), chain.mid(1) << chain.front());
    QStringList back = chain.mid(1);
    std::reverse(back.begin(), back.end());
    QCOMPARE(walk(Qt::Key_Backtab, chain.size()), back << chain.front());
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

class TabOrderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void theIntroductionAndTheBar();
    void theChopPageInItsOrderThenWhatWasAdded();
    void tabComesToTheChosenKind();
    void theJoinPageInItsOrderThenWhatWasAdded();

private:
    template <class T>
    T* control(const char* name)
    {
        return child<T>(form_.get(), name);
    }
    void open(const char* pageButton);

    std::unique_ptr<AnsweredSeams> seams_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TForm1> form_;
};

void TabOrderTest::init()
{
    seams_ = std::make_unique<AnsweredSeams>();
    folder_ = std::make_unique<TempFolder>();
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TabOrderTest::cleanup()
{
    form_.reset();
    QVERIFY2(Boxes::shown().isEmpty(), qPrintable(describe(Boxes::shown())));
    folder_.reset();
    seams_.reset();
}

void TabOrderTest::open(const char* pageButton)
{
    QTest::mouseClick(control<QPushButton>(pageButton), Qt::LeftButton);
}

void TabOrderTest::theIntroductionAndTheBar()
{
    // The bar from its right end; the pages come after it in the window's
    // order, and of them only the introduction shows.
    control<QPushButton>("ChopButton")->setFocus();
    checkChain({"ChopButton", "LMDSimpleLabel10", "ExitButton", "JoinButton"});
}

void TabOrderTest::theChopPageInItsOrderThenWhatWasAdded()
{
    // A chop first, so "Open folder" takes the focus too.
    open("ChopButton");
    writeFile(*folder_ / "data.bin", patternBytes(25));
    control<QLineEdit>("MaxFileSizeEdit")->setText(QStringLiteral("10"));
    FileDialogs::setNextFileName(q(*folder_ / "data.bin"));
    control<FileOpenEdit>("FileToChopOpenEdit")->button()->click();
    QTest::mouseClick(control<QPushButton>("ChopTheFileButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->runner().isRunning(), 20000);
    QVERIFY(control<QPushButton>("OpenFolderButton")->isEnabled());

    // The size menu opens from its field and has no stop of its own; "Chop"
    // is disabled on this page.
    control<ButtonEdit>("FileToChopOpenEdit")->setFocus();
    checkChain({"FileToChopOpenEdit", "MaxFileSizeEdit", "BaseFileNameEdit", "ChopTheFileButton", "DestFolderEdit",
                "StringGrid1", "ChopType", "LMDMemo1", "ChecksumCheckBox", "JoinKitCheckBox", "RecoveryCheckBox",
                "OpenFolderButton", "ExitButton", "JoinButton"});
}

void TabOrderTest::tabComesToTheChosenKind()
{
    open("ChopButton");
    auto* kind = control<RadioGroup>("ChopType");
    for (int chosen : {1, 0}) {
        kind->setItemIndex(chosen);
        control<QWidget>("StringGrid1")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), kind->item(chosen));
        // The other item is one stop with it, not one of its own.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusedControl(), QStringLiteral("LMDMemo1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), kind->item(chosen));
    }
}

void TabOrderTest::theJoinPageInItsOrderThenWhatWasAdded()
{
    // A set with its checksum file, so "Verify" takes the focus too.
    writeFile(*folder_ / "data.bin", patternBytes(25));
    ChopRequest request;
    request.sourcePath = *folder_ / "data.bin";
    request.destinationFolder = folder_->str();
    request.base = "data";
    request.maxSize = 10;
    request.writeChecksums = true;
    chopFile(request);

    open("JoinButton");
    FileDialogs::setNextFileName(q(*folder_ / "data-001.ch1"));
    control<FileOpenEdit>("FirstFileOpenEdit")->button()->click();
    QVERIFY(control<QPushButton>("VerifyButton")->isEnabled());

    // The bar between the pages: "Join" is disabled on this page.
    control<ButtonEdit>("FirstFileOpenEdit")->setFocus();
    checkChain({"FirstFileOpenEdit", "JoinedNameEdit", "JoinTheFilesButton", "JoinedFolderBrowseEdit", "StringGrid2",
                "VerifyButton", "ExitButton", "ChopButton"});
}

QTEST_MAIN(TabOrderTest)
#include "TabOrderTest.moc"
