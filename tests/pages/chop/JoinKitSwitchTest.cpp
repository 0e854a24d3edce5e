// SPDX-License-Identifier: GPL-3.0-or-later
// The chop page's "Write a join kit": where it sits, that it is kept from
// one run to the next, and that a chop with it on writes the kit.
#include "PageWindow.h"
#include "StringGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

// Each test slot builds its own PageWindow, so no slot depends on the checkbox state another one
// left behind.
class JoinKitSwitchTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test slot, so a box one slot leaves unanswered fails that
    // slot and not the next.
    void cleanup() { VERIFY_NO_BOX_LEFT_OVER(); }
    void itSitsBesideTheChecksumSwitchOverNoOtherControl();
    void itIsOffAtFirstAndRemembered();
    void aChopWithItOnWritesTheKitAndListsIt();
};

void JoinKitSwitchTest::itSitsBesideTheChecksumSwitchOverNoOtherControl()
{
    PageWindow w;
    auto* kit = w.control<QCheckBox>("JoinKitCheckBox");
    auto* checksums = w.control<QCheckBox>("ChecksumCheckBox");
    QCOMPARE(kit->parentWidget(), checksums->parentWidget());
    QCOMPARE(kit->y(), checksums->y());
    // geometry().right() is the last pixel column, so a value below the checksum switch's x puts
    // the kit wholly to its left, touching at most.
    QVERIFY(kit->geometry().right() < checksums->x());
    QVERIFY(kit->width() >= kit->sizeHint().width());
    // Only direct children of the shared parent that are visible within it are checked, so hidden
    // siblings may overlap; a failure prints the other control's object name.
    for (QWidget* other : kit->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == kit || !other->isVisibleTo(kit->parentWidget()))
            continue;
        QVERIFY2(!kit->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
    }
}

void JoinKitSwitchTest::itIsOffAtFirstAndRemembered()
{
    PageWindow w;
    QVERIFY(!w.control<QCheckBox>("JoinKitCheckBox")->isChecked());
    w.control<QCheckBox>("JoinKitCheckBox")->click();
    // Clicking on and then off, each time across a reopen, shows that both values are stored and
    // not just the default read back.
    w.reopen();
    QVERIFY(w.control<QCheckBox>("JoinKitCheckBox")->isChecked());
    w.control<QCheckBox>("JoinKitCheckBox")->click();
    w.reopen();
    QVERIFY(!w.control<QCheckBox>("JoinKitCheckBox")->isChecked());
}

void JoinKitSwitchTest::aChopWithItOnWritesTheKitAndListsIt()
{
    for (const bool on : {false, true}) {
        PageWindow w;
        w.control<QCheckBox>("JoinKitCheckBox")->setChecked(on);
        // 25 bytes at a largest size of 10 make three pieces, 10, 10 and 5, in rows 1 to 3 of the
        // list, so the kit's first file lands in row 4 and its README in row 6.
        writeFile(w / "data.bin", patternBytes(25, 3));
        w.chop(w / "data.bin", "10");
        QCOMPARE(takeBoxes().size(), 0);
        for (const char* name : {"data.join.sh", "data.join.cmd", "data.README.txt"})
            QCOMPARE(fs::exists(w / name), on);
        // After the three pieces in the list of files created.
        QCOMPARE(w.chopGrid().cell(4, 0), on ? QStringLiteral("data.join.sh") : QString());
        QCOMPARE(w.chopGrid().cell(6, 0), on ? QStringLiteral("data.README.txt") : QString());
    }
}

QTEST_MAIN(JoinKitSwitchTest)
#include "JoinKitSwitchTest.moc"
