// SPDX-License-Identifier: GPL-3.0-or-later
// The chop page's recovery data switch: its read-out and amounts, a chop
// that writes the recovery files (checked by par2 itself), and the switch
// at work when par2 is not on the PATH.
#include "NumberText.h"
#include "PageWindow.h"
#include "FindTool.h"
#include "ScopedEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

void choosePercent(PageWindow& w, const QString& text)
{
    // The menu entry's text has to match exactly, the "%" included; QFAIL returns only from this
    // helper after it records the failure.
    for (QAction* action : w.control<QToolButton>("RecoveryAmountButton")->menu()->actions())
        if (action->text() == text) {
            action->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no amount ") + text));
}

int par2Verify(const std::string& index)
{
    // The "--" keeps par2 from reading the index path as an option; callers take 0 as par2
    // accepting the set.
    return runToolCapturing({findTool("par2"), "verify", "-q", "--", index});
}

} // namespace

class RecoveryOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void theReadOutSaysHowManyPiecesTheAmountRebuilds();
    void aChopWithTheSwitchOnWritesRecoveryDataPar2Accepts();
    void withoutPar2TheSwitchStillWritesRecoveryData();
};

void RecoveryOptionsTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

// 140 bytes at 10 per piece make 14 pieces: 10% of 14 is 1.4 and 20% is 2.8, read out as 1 and 2,
// while 5% (0.7) still reads 1.
void RecoveryOptionsTest::theReadOutSaysHowManyPiecesTheAmountRebuilds()
{
    PageWindow w;
    auto* box = w.control<QCheckBox>("RecoveryCheckBox");
    auto* amount = w.control<QToolButton>("RecoveryAmountButton");
    QVERIFY(box->isEnabled());
    QVERIFY(!box->isChecked());
    QVERIFY(!amount->isEnabled()); // only once the switch is on
    QCOMPARE(amount->text(), QStringLiteral("10%"));

    writeFile(w / "data.bin", patternBytes(140));
    w.sizeEdit()->setText(QStringLiteral("10"));
    w.choose(w / "data.bin");
    QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("14"));
    QVERIFY(!w.shown("RecoveryLabel"));

    box->setChecked(true);
    QVERIFY(amount->isEnabled());
    const struct {
        const char* amount;
        const char* readOut;
    } cases[] = {
        {"10%", "(can rebuild up to 1 of 14 pieces)"},
        {"5%", "(can rebuild up to 1 of 14 pieces)"},
        {"20%", "(can rebuild up to 2 of 14 pieces)"},
        {"50%", "(can rebuild up to 7 of 14 pieces)"},
    };
    for (const auto& c : cases) {
        choosePercent(w, QString::fromUtf8(c.amount));
        QCOMPARE(amount->text(), QString::fromUtf8(c.amount));
        QCOMPARE(w.text("RecoveryLabel"), QString::fromUtf8(c.readOut));
        QVERIFY(w.shown("RecoveryLabel"));
    }
    // It follows the count, and stands after it without touching it.
    w.sizeEdit()->setText(QStringLiteral("70"));
    // 140 bytes at 70 make 2 pieces, and the 50% left chosen by the loop rebuilds 1 of them.
    QCOMPARE(w.text("RecoveryLabel"), QStringLiteral("(can rebuild up to 1 of 2 pieces)"));
    auto* count = w.control<QLabel>("NumFilesToCreateLabel");
    // The read-out must start past the end of the count's drawn text, measured with the label's
    // own font, so the two never overlap.
    QVERIFY(w.control<QLabel>("RecoveryLabel")->x() >
            count->x() + count->fontMetrics().horizontalAdvance(count->text()));
    box->setChecked(false);
    QVERIFY(!w.shown("RecoveryLabel"));
}

// 95 bytes at 10 make ten pieces, the last of 5 bytes; par2's file names give each volume's first
// block and block count, so 10% writes one recovery block and 50% writes 1+2+2, five of ten.
void RecoveryOptionsTest::aChopWithTheSwitchOnWritesRecoveryDataPar2Accepts()
{
    const struct {
        bool on;
        const char* amount;
        std::vector<std::string> recoveryFiles;
    } cases[] = {
        {false, "10%", {}},
        {true, "10%", {"data.ch1.par2", "data.ch1.vol0+1.par2"}},
        {true, "50%", {"data.ch1.par2", "data.ch1.vol0+1.par2", "data.ch1.vol1+2.par2", "data.ch1.vol3+2.par2"}},
    };
    for (const auto& c : cases) {
        PageWindow w;
        // With checksums off, the pieces and the recovery files are the only new files.
        w.control<QCheckBox>("ChecksumCheckBox")->setChecked(false); // the recovery data alone
        const std::string bytes = patternBytes(95);
        writeFile(w / "data.bin", bytes);
        w.control<QCheckBox>("RecoveryCheckBox")->setChecked(c.on);
        if (c.on)
            choosePercent(w, QString::fromUtf8(c.amount));
        w.chop(w / "data.bin", "10");

        std::vector<std::string> expected = {"data.bin"};
        // Counters below 10 get two zeros and 10 gets one, giving data-001.ch1 to data-010.ch1.
        for (int i = 1; i <= 10; ++i)
            expected.push_back("data-0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ch1");
        expected.insert(expected.end(), c.recoveryFiles.begin(), c.recoveryFiles.end());
        // The names are compared in sorted order, so the expected list is sorted as well.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(w.names(), expected);
        // The list of files created shows the recovery files after the pieces.
        StringGrid& grid = w.chopGrid();
        QCOMPARE(grid.cell(10, 0), QStringLiteral("data-010.ch1"));
        for (std::size_t i = 0; i < c.recoveryFiles.size(); ++i) {
            const std::string& name = c.recoveryFiles[i];
            // Recovery files start in row 11, right after the tenth piece, with column 1 holding
            // each file's size on disk, written with commas.
            QCOMPARE(grid.cell(int(11 + i), 0), q(name));
            QCOMPARE(grid.cell(int(11 + i), 1), q(AddCommas(std::int64_t(fs::file_size(w / name)))));
        }
        if (c.on) {
            QCOMPARE(par2Verify(w / "data.ch1.par2"), 0);
        }
        // The row after the last listed file is empty; with the switch off that row is 11.
        QVERIFY(grid.cell(int(11 + c.recoveryFiles.size()), 0).isEmpty());
    }
}

void RecoveryOptionsTest::withoutPar2TheSwitchStillWritesRecoveryData()
{
    // The PATH is replaced by an empty temporary folder, so par2 cannot be found there; the
    // optional lets the old PATH come back before par2 is run below.
    std::optional<ScopedPath> path;
    TempFolder bin; // a PATH without par2
    path.emplace(bin.str());
    PageWindow w;
    w.control<QCheckBox>("ChecksumCheckBox")->setChecked(false); // the pieces alone
    auto* box = w.control<QCheckBox>("RecoveryCheckBox");
    QVERIFY(box->isEnabled());
    // The switch gives no hint to install anything, and it stays usable without par2.
    QVERIFY(!box->toolTip().contains(QStringLiteral("install"), Qt::CaseInsensitive));
    box->setChecked(true);
    QVERIFY(w.control<QToolButton>("RecoveryAmountButton")->isEnabled());
    const std::string bytes = patternBytes(25);
    writeFile(w / "data.bin", bytes);
    // 25 bytes at 10 make three pieces, and the default 10% still writes one recovery block.
    w.chop(w / "data.bin", "10");
    QCOMPARE(w.names(), (std::vector<std::string>{"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin",
                                                  "data.ch1.par2", "data.ch1.vol0+1.par2"}));
    path.reset();
    // With the PATH restored, par2 checks the set only where it is installed.
    if (toolInstalled("par2"))
        QCOMPARE(par2Verify(w / "data.ch1.par2"), 0);
}

QTEST_MAIN(RecoveryOptionsTest)
#include "RecoveryOptionsTest.moc"
