// The chop page beyond its fields: the checksum switch, the older pieces a
// shorter chop leaves behind, and "Open folder".
#include "PageWindow.h"
#include "RadioGroup.h"
#include "StringGrid.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QStyle>
#include <QTest>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

QString sha256Line(const std::string& bytes, const char* name)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral("  ") + QString::fromUtf8(name) +
           QLatin1Char('\n');
}

} // namespace

class ChopOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void theChecksumFileIsWrittenOnlyWhenTheSwitchIsOn();
    void olderPiecesLeftByALongerChopAreOfferedForDeletion();
    void onlyPiecesOfTheSameBaseKindAndSpellingAreOffered();
    void aChopThatLeavesNoOlderPiecesAsksNothing();
    void openFolderIsUsableOnlyAfterAChopAndShowsItsFolder();
    void openFolderDisablesItselfWhenNoFileManagerStarts();
};

void ChopOptionsTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

void ChopOptionsTest::theChecksumFileIsWrittenOnlyWhenTheSwitchIsOn()
{
    const struct {
        bool on;
        bool written;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        PageWindow w;
        auto* box = w.control<QCheckBox>("ChecksumCheckBox");
        QVERIFY(!box->isChecked()); // off at start
        // Squeezed into its row, it still shows its box and text whole.
        QVERIFY(box->height() >= box->fontMetrics().height());
        QVERIFY(box->height() >= box->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, box));
        QVERIFY(box->width() >= box->sizeHint().width());
        if (c.on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), c.on);

        const std::string bytes = patternBytes(25, 3);
        writeFile(w / "data.bin", bytes);
        w.chop(w / "data.bin", "10");
        QCOMPARE(takeBoxes().size(), 0);
        QCOMPARE(fs::exists(w / "data.ch1.sha256"), c.written);
        if (!c.written)
            continue;
        // A line for each piece, then one for the chopped file.
        const QString expected = sha256Line(bytes.substr(0, 10), "data-001.ch1") +
                                 sha256Line(bytes.substr(10, 10), "data-002.ch1") +
                                 sha256Line(bytes.substr(20), "data-003.ch1") + sha256Line(bytes, "data.bin");
        QCOMPARE(QString::fromStdString(readFile(w / "data.ch1.sha256")), expected);
    }
}

void ChopOptionsTest::olderPiecesLeftByALongerChopAreOfferedForDeletion()
{
    // Each question says what a join of the new set would truly make of them.
    const QString twoLeftOutQuestion = QStringLiteral(
        "The destination folder still holds 2 older files of this name, from data-004.ch1 on; the join page "
        "would list them with the new set, though a join would stop before them.\r\rDelete them?");
    const QString oneTakenInQuestion = QStringLiteral(
        "The destination folder still holds an older file of this name, data-004.ch1; a join of the new set "
        "would take it in, and the joined file would not be the one chopped.\r\rDelete it?");
    const QString oneLeftOutQuestion = QStringLiteral(
        "The destination folder still holds an older file of this name, data-004.ch1; the join page would list "
        "it with the new set, though a join would stop before it.\r\rDelete it?");
    const QString twoRefusedQuestion = QStringLiteral(
        "The destination folder still holds 2 older files of this name, from data-004.ch1 on; a join of the new "
        "set would refuse the set for them.\r\rDelete them?");
    // After "No", what a join of the new set will make of them.
    const QString twoLeftOut = QStringLiteral(
        "The 2 older files from data-004.ch1 on were kept: the join page will list them with this set, and a "
        "join will stop before them, at data-003.ch1.");
    const QString oneTakenIn = QStringLiteral(
        "The older file data-004.ch1 was kept: a join of this set will take it in, and the joined file will "
        "not be the one chopped. Delete it, or chop again with another base name, before joining.");
    const QString twoRefused = QStringLiteral(
        "The 2 older files from data-004.ch1 on were kept: \"data.ch1.sha256\" does not list them, so a join of "
        "this set will refuse it. Delete them, or chop again with another base name, before joining.");
    struct Case {
        const char* what;
        std::size_t earlierSize; // chopped first at 5 bytes a piece
        std::size_t newSize;     // then at 10 bytes a piece: 3 pieces
        bool checksums;
        bool yes;
        QString question;
        QString note; // the plain box after "No"; empty after "Yes"
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"two, deleted", 25, 25, false, true, twoLeftOutQuestion, QString(),
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"}},
        {"one, deleted", 20, 25, false, true, oneLeftOutQuestion, QString(),
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"}},
        {"two kept after a short last piece", 25, 25, false, false, twoLeftOutQuestion, twoLeftOut,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1", "data-005.ch1", "data.bin"}},
        {"one kept after a full last piece", 20, 30, false, false, oneTakenInQuestion, oneTakenIn,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1", "data.bin"}},
        {"two kept beside a checksum file", 25, 25, true, false, twoRefusedQuestion, twoRefused,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data-004.ch1", "data-005.ch1", "data.bin",
          "data.ch1.sha256"}},
    };
    for (const Case& c : cases) {
        PageWindow w;
        writeFile(w / "data.bin", patternBytes(c.earlierSize));
        w.chop(w / "data.bin", "5");
        QVERIFY2(takeBoxes().isEmpty(), c.what);

        const std::string bytes = patternBytes(c.newSize, 9);
        writeFile(w / "data.bin", bytes);
        w.control<QCheckBox>("ChecksumCheckBox")->setChecked(c.checksums);
        Boxes::setNextAnswer(c.yes);
        w.chop(w / "data.bin", "10");

        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == (c.note.isEmpty() ? 1 : 2), c.what);
        QVERIFY2(boxes[0].kind == Boxes::Kind::Question, c.what);
        QCOMPARE(boxes[0].text, c.question);
        if (!c.note.isEmpty()) {
            QVERIFY2(boxes[1].kind == Boxes::Kind::Message, c.what);
            QCOMPARE(boxes[1].text, c.note);
        }
        QVERIFY2(w.names() == c.left, c.what);
        // The new set itself is whole either way.
        QVERIFY2(readFile(w / "data-003.ch1") == bytes.substr(20), c.what);
    }
}

void ChopOptionsTest::onlyPiecesOfTheSameBaseKindAndSpellingAreOffered()
{
    PageWindow w;
    writeFile(w / "data.bin", patternBytes(25));
    for (const char* other : {"data-004.ch2", "DATA-005.ch1", "other-004.ch1", "data-004.ch1.bak", "data-04.ch1"})
        writeFile(w / other, "x");
    fs::create_directory(w / "data-006.ch1"); // a folder is no piece
    writeFile(w / "data-007.ch1", "old");
    Boxes::setNextAnswer(true);
    w.chop(w / "data.bin", "10");

    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("The destination folder still holds an older file of this name, "
                                           "data-007.ch1; the join page would list it with the new set, though "
                                           "a join would stop before it.\r\rDelete it?"));
    const std::vector<std::string> expected = {"DATA-005.ch1", "data-001.ch1", "data-002.ch1", "data-003.ch1",
                                               "data-004.ch1.bak", "data-004.ch2", "data-006.ch1", "data-04.ch1",
                                               "data.bin", "other-004.ch1"};
    QVERIFY(w.names() == expected);
}

void ChopOptionsTest::aChopThatLeavesNoOlderPiecesAsksNothing()
{
    // The earlier set was of the other kind, or no longer than the new one
    // of 3 pieces.
    const struct {
        const char* what;
        int earlierKind;
        std::size_t earlierSize;
        const char* earlierMax;
    } cases[] = {
        {"5 name-imbedded pieces", 1, 49, "12"},
        {"the same 3 pieces", 0, 25, "10"},
        {"2 pieces", 0, 25, "20"},
    };
    for (const auto& c : cases) {
        PageWindow w;
        writeFile(w / "data.bin", patternBytes(c.earlierSize));
        w.control<RadioGroup>("ChopType")->setItemIndex(c.earlierKind);
        w.chop(w / "data.bin", c.earlierMax);
        writeFile(w / "data.bin", patternBytes(25));
        w.control<RadioGroup>("ChopType")->setItemIndex(0);
        w.chop(w / "data.bin", "10");
        QVERIFY2(takeBoxes().isEmpty(), c.what);
        QVERIFY2(fs::exists(w / "data-003.ch1"), c.what);
    }
}

void ChopOptionsTest::openFolderIsUsableOnlyAfterAChopAndShowsItsFolder()
{
    PageWindow w;
    auto* open = w.control<QPushButton>("OpenFolderButton");
    QCOMPARE(open->text(), QStringLiteral("Open folder"));
    QVERIFY(!open->isEnabled());

    // A chop that fails leaves it unusable.
    writeFile(w / "data.bin", patternBytes(25));
    fs::create_directory(w / "data-002.ch1");
    w.chop(w / "data.bin", "10");
    QCOMPARE(takeBoxes().size(), 1); // the file error
    QVERIFY(!open->isEnabled());
    fs::remove(w / "data-002.ch1");

    TempFolder out;
    w.control<ButtonEdit>("DestFolderEdit")->setText(q(out.str()));
    w.clickChop();
    w.waitUntilDone();
    QVERIFY(open->isEnabled());

    // It shows the folder the chop wrote to, whatever the field says now;
    // Enter works as well as a click.
    w.control<ButtonEdit>("DestFolderEdit")->setText(q(w.folder().str()));
    QTest::mouseClick(open, Qt::LeftButton);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Return);
    QCOMPARE(FolderOpener::opened(), QList<QString>({q(out.str()), q(out.str())}));
    QVERIFY(open->isEnabled());
}

void ChopOptionsTest::openFolderDisablesItselfWhenNoFileManagerStarts()
{
    PageWindow w;
    FolderOpener::answerForTests(true, false);
    writeFile(w / "data.bin", patternBytes(25));
    w.chop(w / "data.bin", "10");
    auto* open = w.control<QPushButton>("OpenFolderButton");
    QVERIFY(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(!open->isEnabled());
    QCOMPARE(FolderOpener::opened(), QList<QString>{q(w.folder().str())});
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].kind == Boxes::Kind::Message);
    QCOMPARE(boxes[0].text,
             QStringLiteral("No file manager could be started to show \"%1\".").arg(q(w.folder().str())));
}

QTEST_MAIN(ChopOptionsTest)
#include "ChopOptionsTest.moc"
