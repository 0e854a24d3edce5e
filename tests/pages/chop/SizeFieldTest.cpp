// SPDX-License-Identifier: GPL-3.0-or-later
// The largest-piece field as the user types into it: the sizes the command
// line takes, a pending count for a text still on its way to one, the
// conversion error for a text that can become none; the size kept for the
// next start, a size for a number of pieces worked out again for the next
// file, and the last chop's status gone with its file.
#include "NumberPrompt.h"
#include "PageWindow.h"
#include "SizeMenuButton.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace kestrix;
using namespace kestrix::testing;

class SizeFieldTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void eachTextAsTyped();
    void aPendingSizeIsNoSizeToChopWith();
    void theLastSizeChoppedWithIsKept();
    void aSizeForNPiecesFollowsTheNextFile();
    void anotherFileTakesTheLastChopsStatusAway();
};

void SizeFieldTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

void SizeFieldTest::eachTextAsTyped()
{
    PageWindow w;
    makeFileOfSize(w / "big.bin", 104'857'600); // 100 MiB
    w.choose(w / "big.bin");
    const QString pending = QStringLiteral("\u2026");
    const struct {
        const char* typed;
        QString count; // empty: a box
        const char* message;
    } cases[] = {
        {"25M", QStringLiteral("4"), ""},
        {"25m", QStringLiteral("4"), ""}, // lower case, as split takes it
        {"25MiB", QStringLiteral("4"), ""},
        {"25MB", QStringLiteral("5"), ""},
        {"25 MB", QStringLiteral("5"), ""}, // a blank before the unit
        {"1,400,000", QStringLiteral("75"), ""},
        {"1,", QStringLiteral("104857600"), ""}, // commas anywhere, as ever
        {"4G", QStringLiteral("1"), ""},
        {"10,000,000,000", QStringLiteral("1"), ""}, // beyond 32 bits
        {"25 ", pending, ""}, // a unit may follow
        {"25 Mi", pending, ""},
        {"-", pending, ""},
        {"abc", QString(), "'abc' is not a valid integer value."},
        {"25 X", QString(), "'25 X' is not a valid integer value."},
        {"1.5M", QString(), "'1.5M' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        w.sizeEdit()->setText(QStringLiteral("10"));
        QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("10485760"));
        w.sizeEdit()->setText(QString::fromUtf8(c.typed));
        const QList<Boxes::Shown> boxes = takeBoxes();
        if (c.count.isEmpty()) {
            QVERIFY2(boxes.size() == 1, c.typed);
            QVERIFY(boxes.front().kind == Boxes::Kind::Error);
            QCOMPARE(boxes.front().text, QString::fromUtf8(c.message));
            QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("10485760")); // kept
        } else {
            QVERIFY2(boxes.isEmpty(), c.typed);
            QVERIFY2(w.text("NumFilesToCreateLabel") == c.count,
                     qPrintable(QString::fromUtf8(c.typed) + QStringLiteral(": ") + w.text("NumFilesToCreateLabel")));
        }
    }
}

void SizeFieldTest::aPendingSizeIsNoSizeToChopWith()
{
    PageWindow w;
    writeFile(w / "data.bin", "0123456789");
    w.sizeEdit()->setText(QStringLiteral("25 "));
    w.choose(w / "data.bin");
    w.clickChop();
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("is not a size yet")), qPrintable(boxes.front().text));
    QCOMPARE(w.names(), std::vector<std::string>{"data.bin"});
}

void SizeFieldTest::theLastSizeChoppedWithIsKept()
{
    PageWindow w;
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("1,400,000")); // the first start
    writeFile(w / "data.bin", "0123456789");
    w.chop(w / "data.bin", "4k");
    QVERIFY(!w.form().runner().isRunning());
    w.reopen();
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("4k"));
}

void SizeFieldTest::aSizeForNPiecesFollowsTheNextFile()
{
    PageWindow w;
    makeFileOfSize(w / "a.bin", 3000);
    makeFileOfSize(w / "b.bin", 6000);
    makeFileOfSize(w / "c.bin", 9000);
    w.choose(w / "a.bin");
    NumberPrompt::setNextAnswer(3);
    w.control<SizeMenuButton>("SizePresetButton")->splitAction()->trigger();
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("1,000"));
    w.choose(w / "b.bin");
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("2,000"));
    QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("3"));
    // A size the user sets is kept for the next file.
    w.sizeEdit()->setText(QStringLiteral("500"));
    w.choose(w / "c.bin");
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("500"));
    QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("18"));
}

void SizeFieldTest::anotherFileTakesTheLastChopsStatusAway()
{
    PageWindow w;
    writeFile(w / "data.bin", "0123456789");
    writeFile(w / "other.bin", "abc");
    w.chop(w / "data.bin", "4");
    QVERIFY(w.shown("ChopCompleteLabel"));
    QCOMPARE(w.chopGrid().cell(1, 0), QStringLiteral("data-001.ch1"));
    QVERIFY(w.control<QPushButton>("OpenFolderButton")->isEnabled());
    w.choose(w / "other.bin");
    QVERIFY(!w.shown("ChopCompleteLabel"));
    QCOMPARE(w.chopGrid().cell(1, 0), QString());
    QVERIFY(!w.control<QPushButton>("OpenFolderButton")->isEnabled());
}

QTEST_MAIN(SizeFieldTest)
#include "SizeFieldTest.moc"
