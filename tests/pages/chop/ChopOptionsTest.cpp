// SPDX-License-Identifier: GPL-3.0-or-later
// The chop page beyond its fields: the checksum switch, the question before
// a chop that would replace or delete files or write very many, the line
// that says what a chop wrote, and "Open folder".
#include "PageWindow.h"
#include "RadioGroup.h"
#include "StringGrid.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <functional>
#include <map>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Builds one line in sha256sum's format: the lowercase hex digest, two spaces, the name and a
// newline. Both the expected checksum file and its trailing comment are built from these lines.
QString sha256Line(const std::string& bytes, const char* name)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral("  ") + QString::fromUtf8(name) + QLatin1Char('\n');
}

} // namespace

// Each private slot is one test function that Qt Test runs on its own PageWindow.
class ChopOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void theChecksumFileIsWrittenOnlyWhenTheSwitchIsOn();
    void oneQuestionBeforeTheChopListsWhatItWouldReplaceOrDelete();
    void onlyFilesOfTheSameBaseKindAndSpellingAreListed();
    void aChopIntoAFolderWithoutFilesOfItsNamesAsksNothing();
    void moreThanAThousandPiecesAreConfirmedFirst();
    void theCompletionLineSaysWhatTheChopWroteAndMovesNothing();
    void theLastChopKeepsItsListLineAndFolderButtonAfterARefusal();
    void openFolderIsUsableOnlyAfterAChopAndShowsItsFolder();
    void openFolderDisablesItselfWhenNoFileManagerStarts();
};

// Qt Test calls this after every test slot, so the box check applies to each test below.
void ChopOptionsTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

// One pass per switch state. 25 bytes at 10 per piece give three pieces of 10, 10 and 5 bytes. The
// checksum file is named after the base and the piece extension: "data.ch1.sha256".
void ChopOptionsTest::theChecksumFileIsWrittenOnlyWhenTheSwitchIsOn()
{
    const struct {
        bool on;
        bool written;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        PageWindow w;
        auto* box = w.control<QCheckBox>("ChecksumCheckBox");
        QVERIFY(box->isChecked()); // on at first start
        // Squeezed into its row, it still shows its box and text whole.
        QVERIFY(box->height() >= box->fontMetrics().height());
        QVERIFY(box->height() >= box->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, box));
        QVERIFY(box->width() >= box->sizeHint().width());
        if (!c.on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), c.on);

        const std::string bytes = patternBytes(25, 3);
        writeFile(w / "data.bin", bytes);
        w.chop(w / "data.bin", "10");
        QCOMPARE(takeBoxes().size(), 0);
        // The file exists exactly when the switch was on. With the switch off, the test stops at
        // this check.
        QCOMPARE(fs::exists(w / "data.ch1.sha256"), c.written);
        if (!c.written)
            continue;
        // A line for each piece, then the chopped file's as a comment.
        const QString whole = sha256Line(bytes, "data.bin");
        // The lines follow piece order. The last line is a comment whose digest is the first 64
        // characters of the whole file's line, i.e. its hex digest without the name.
        const QString expected = sha256Line(bytes.substr(0, 10), "data-001.ch1") +
                                 sha256Line(bytes.substr(10, 10), "data-002.ch1") +
                                 sha256Line(bytes.substr(20), "data-003.ch1") +
                                 QStringLiteral("# SHA256 (data.bin) = ") + whole.left(64) + QStringLiteral("\n");
        QCOMPARE(QString::fromStdString(readFile(w / "data.ch1.sha256")), expected);
    }
}

// Each case runs twice in a fresh window, answered No and then Yes. The setUp leaves the earlier
// files. The new source then uses pattern seed 9 rather than 3, so the check on the last piece
// proves the new bytes were written.
void ChopOptionsTest::oneQuestionBeforeTheChopListsWhatItWouldReplaceOrDelete()
{
    // The new chop: 25 bytes at 10 a piece, 3 pieces of "data" in the
    // test's folder.
    const QString head = QStringLiteral("The destination folder \"%1\" already holds files of this set's names.\r");
    // Appended when the chop both replaces and deletes. A chop that only replaces or only deletes
    // ends with its own sentence instead.
    const QString replaceAndDelete =
        QStringLiteral("\r\rYes replaces those files and deletes the older ones. No writes nothing.");
    struct Case {
        const char* what;
        std::function<void(PageWindow&)> setUp; // the files there before
        bool checksums;
        QString question; // after the head line; empty: no question
        std::vector<std::string> afterYes;
    };
    // Returns a setUp that runs a whole earlier chop of size bytes at maxSize, with the checksum
    // switch as given. 25 bytes at "5" leave 5 pieces. At "2" they leave 13 pieces: 3 of them are
    // replaced and 10 are deleted, and the question names only the first five, then "and 5 more".
    const auto earlierChop = [](std::size_t size, const char* maxSize, bool checksums) {
        return [=](PageWindow& w) {
            writeFile(w / "data.bin", patternBytes(size, 3));
            w.control<QCheckBox>("ChecksumCheckBox")->setChecked(checksums);
            w.chop(w / "data.bin", maxSize);
            QVERIFY(takeBoxes().isEmpty());
        };
    };
    const Case cases[] = {
        {"a longer set of the same name",
         earlierChop(25, "5", false),
         false,
         QStringLiteral("The chop would replace 3 files: \"data-001.ch1\", \"data-002.ch1\", \"data-003.ch1\".\r"
                        "It would delete 2 files left by an earlier, longer chop, which a join would take for part "
                        "of the new set: \"data-004.ch1\", \"data-005.ch1\".") +
             replaceAndDelete,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"}},
        {"the same set again, with its checksum file",
         earlierChop(25, "10", true),
         true,
         QStringLiteral("The chop would replace 4 files: \"data-001.ch1\", \"data-002.ch1\", \"data-003.ch1\", "
                        "\"data.ch1.sha256\".\r\rYes replaces those files. No writes nothing."),
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin", "data.ch1.sha256"}},
        {"a checksum file the chop without checksums would leave wrong",
         earlierChop(25, "10", true),
         false,
         QStringLiteral("The chop would replace 3 files: \"data-001.ch1\", \"data-002.ch1\", \"data-003.ch1\".\r"
                        "It would delete \"data.ch1.sha256\", the checksum file of an earlier chop, which would no "
                        "longer describe the pieces.") +
             replaceAndDelete,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"}},
        {"many, the first few named",
         earlierChop(25, "2", false),
         false,
         QStringLiteral("The chop would replace 3 files: \"data-001.ch1\", \"data-002.ch1\", \"data-003.ch1\".\r"
                        "It would delete 10 files left by an earlier, longer chop, which a join would take for part "
                        "of the new set: \"data-004.ch1\", \"data-005.ch1\", \"data-006.ch1\", \"data-007.ch1\", "
                        "\"data-008.ch1\" and 5 more.") +
             replaceAndDelete,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"}},
        {"older pieces alone",
         [](PageWindow& w) {
             // No earlier chop runs here: two loose pieces beyond the new set's three, one of them
             // with a four-digit counter, are enough to be listed for deletion.
             writeFile(w / "data-004.ch1", "old");
             writeFile(w / "data-1000.ch1", "old");
         },
         false,
         QStringLiteral("It would delete 2 files left by an earlier, longer chop, which a join would take for part of "
                        "the new set: \"data-004.ch1\", \"data-1000.ch1\".\r\rYes deletes those files. No writes "
                        "nothing."),
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"}},
        {"an earlier chop's join kit, which a chop without one would leave wrong",
         [](PageWindow& w) {
             // The earlier chop writes a join kit and no checksum file. The kit switch is then
             // turned off, so the new chop would leave the kit's three files describing pieces
             // that are gone.
             writeFile(w / "data.bin", patternBytes(25, 3));
             w.control<QCheckBox>("ChecksumCheckBox")->setChecked(false);
             w.control<QCheckBox>("JoinKitCheckBox")->setChecked(true);
             w.chop(w / "data.bin", "10");
             QVERIFY(takeBoxes().isEmpty());
             w.control<QCheckBox>("JoinKitCheckBox")->setChecked(false);
         },
         false,
         QStringLiteral("The chop would replace 3 files: \"data-001.ch1\", \"data-002.ch1\", \"data-003.ch1\".\r"
                        "It would delete 3 files written by an earlier chop, which would no longer describe the "
                        "pieces: \"data.join.sh\", \"data.join.cmd\", \"data.README.txt\".") +
             replaceAndDelete,
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin"}},
        {"another list under the checksum file's name",
         [](PageWindow& w) { writeFile(w / "data.ch1.sha256", std::string(64, 'a') + "  holiday.jpg\n"); },
         true,
         QStringLiteral("It would replace \"data.ch1.sha256\", which is not the checksum file of this set, with the "
                        "checksums of this chop.\r\rYes replaces those files. No writes nothing."),
         {"data-001.ch1", "data-002.ch1", "data-003.ch1", "data.bin", "data.ch1.sha256"}},
    };
    // The setUp runs before the source is written, so the source is always the 25 bytes of seed 9,
    // whatever the earlier chop left in data.bin.
    for (const Case& c : cases) {
        for (bool yes : {false, true}) {
            PageWindow w;
            c.setUp(w);
            const std::string bytes = patternBytes(25, 9);
            writeFile(w / "data.bin", bytes);
            // The snapshot holds the names and contents, taken before the question, to compare
            // against a No.
            const std::vector<std::string> before = w.names();
            std::map<std::string, std::string> contents;
            for (const std::string& name : before)
                contents[name] = readFile(w / name);
            w.control<QCheckBox>("ChecksumCheckBox")->setChecked(c.checksums);
            // The folder as the user sees it behind the question.
            std::vector<std::string> behind;
            // The hook captures the folder while the question is showing. It is cleared right
            // after the chop so that later cases do not record into this case's vector.
            Boxes::setShownHookForTests([&](const Boxes::Shown&) { behind = w.names(); });
            // The answer is set in advance, so the question returns at once without waiting for
            // the user.
            Boxes::setNextAnswer(yes);
            w.chop(w / "data.bin", "10");
            Boxes::setShownHookForTests({});

            const QList<Boxes::Shown> boxes = takeBoxes();
            QVERIFY2(boxes.size() == 1, c.what);
            QVERIFY2(boxes[0].kind == Boxes::Kind::Question, c.what);
            // The question's text is the head line, filled with the quoted folder, followed by the
            // case's own text.
            QCOMPARE(boxes[0].text, head.arg(q(w.folder().str())) + c.question);
            // The question comes before anything is written or deleted.
            QVERIFY2(behind == before, c.what); // nothing written before it
            if (!yes) {
                // Nothing written, nothing deleted.
                QVERIFY2(w.names() == before, c.what);
                for (const std::string& name : before)
                    QVERIFY2(readFile(w / name) == contents[name], name.c_str());
                continue;
            }
            QVERIFY2(w.names() == c.afterYes, c.what);
            // Bytes 20 to 24 of the new source prove that the last piece holds this chop's data.
            QVERIFY2(readFile(w / "data-003.ch1") == bytes.substr(20), c.what);
        }
    }
}

// Among the decoys only data-007.ch1 counts: a file with this base, this kind, lowercase spelling
// and a counter of three or more digits. A .ch2 extension, upper case, another base, an extra
// suffix, a two-digit counter and a folder are all left alone.
void ChopOptionsTest::onlyFilesOfTheSameBaseKindAndSpellingAreListed()
{
    PageWindow w;
    w.control<QCheckBox>("ChecksumCheckBox")->setChecked(false); // the pieces alone
    writeFile(w / "data.bin", patternBytes(25));
    for (const char* other : {"data-004.ch2", "DATA-005.ch1", "other-004.ch1", "data-004.ch1.bak", "data-04.ch1"})
        writeFile(w / other, "x");
    fs::create_directory(w / "data-006.ch1"); // a folder is no piece
    writeFile(w / "data-007.ch1", "old");
    Boxes::setNextAnswer(true);
    w.chop(w / "data.bin", "10");

    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("It would delete 1 file left by an earlier, longer chop, which a "
                                                   "join would take for part of the new set: \"data-007.ch1\".")),
             qPrintable(boxes[0].text));
    // None of data-001 to data-003 existed, so the question only deletes.
    QVERIFY2(!boxes[0].text.contains(QStringLiteral("would replace")), qPrintable(boxes[0].text));
    // The names are in byte order, upper case first. The decoys and the folder are still there,
    // and only data-007.ch1 is gone.
    const std::vector<std::string> expected = {"DATA-005.ch1",     "data-001.ch1", "data-002.ch1", "data-003.ch1",
                                               "data-004.ch1.bak", "data-004.ch2", "data-006.ch1", "data-04.ch1",
                                               "data.bin",         "other-004.ch1"};
    QVERIFY(w.names() == expected);
}

// Neither earlier set shares a name with the new simple "data" pieces. The name-imbedded set uses
// .ch2, and the other one uses the base "other". So nothing is asked.
void ChopOptionsTest::aChopIntoAFolderWithoutFilesOfItsNamesAsksNothing()
{
    const struct {
        const char* what;
        int earlierKind; // chopped first into the same folder, or
        const char* earlierBase; // nothing at all when null
    } cases[] = {
        {"an empty folder", 0, nullptr},
        {"5 name-imbedded pieces of the name", 1, "data"},
        {"pieces of another base", 0, "other"},
    };
    for (const auto& c : cases) {
        PageWindow w;
        writeFile(w / "data.bin", patternBytes(49));
        if (c.earlierBase) {
            // The earlier chop goes through the fields because the base must be typed after
            // choosing, which fills it in. 49 bytes at 12 in name-imbedded form give 1 + 12 + 12 +
            // 12 + 12 bytes of data, which is 5 pieces.
            w.control<RadioGroup>("ChopType")->setItemIndex(c.earlierKind);
            w.sizeEdit()->setText(QStringLiteral("12"));
            w.choose(w / "data.bin");
            w.control<QLineEdit>("BaseFileNameEdit")->setText(QString::fromUtf8(c.earlierBase));
            w.clickChop();
            w.waitUntilDone();
        }
        writeFile(w / "data.bin", patternBytes(25));
        // Back to simple pieces for the chop under test.
        w.control<RadioGroup>("ChopType")->setItemIndex(0);
        w.chop(w / "data.bin", "10");
        QVERIFY2(takeBoxes().isEmpty(), c.what);
        QVERIFY2(fs::exists(w / "data-003.ch1"), c.what);
    }
}

// 1,000 one-byte pieces are written without a question, and 1,001 are asked about first. A
// separate "out" folder keeps namesIn to the pieces alone.
void ChopOptionsTest::moreThanAThousandPiecesAreConfirmedFirst()
{
    const struct {
        std::size_t sourceSize; // chopped into pieces of 1 byte
        bool asked;
        bool yes;
    } cases[] = {{1000, false, false}, {1001, true, false}, {1001, true, true}};
    for (const auto& c : cases) {
        PageWindow w;
        w.control<QCheckBox>("ChecksumCheckBox")->setChecked(false); // the pieces alone
        const std::string out = w / "out";
        fs::create_directory(out);
        writeFile(w / "data.bin", patternBytes(c.sourceSize));
        w.sizeEdit()->setText(QStringLiteral("1"));
        w.choose(w / "data.bin");
        w.control<ButtonEdit>("DestFolderEdit")->setText(q(out));
        Boxes::setNextAnswer(c.yes);
        w.clickChop();
        w.waitUntilDone();
        const QList<Boxes::Shown> boxes = takeBoxes();
        // The box count is compared as qsizetype to match the QList size type.
        QCOMPARE(boxes.size(), qsizetype(c.asked ? 1 : 0));
        if (c.asked) {
            QVERIFY(boxes[0].kind == Boxes::Kind::Question);
            QCOMPARE(boxes[0].text, QStringLiteral("This chop would write 1,001 pieces into \"%1\".\r\rYes writes them "
                                                   "all. No writes nothing; a larger Max File Size to Create makes "
                                                   "fewer pieces.")
                                        .arg(q(out)));
        }
        const bool written = !c.asked || c.yes;
        QCOMPARE(namesIn(out).size(), written ? c.sourceSize : 0);
        // The row number equals the piece count, so this is the last piece's row. Counters of
        // 1,000 and more are not padded, which is why plain arg() matches.
        QCOMPARE(w.chopGrid().cell(int(c.sourceSize), 0),
                 written ? QStringLiteral("data-%1.ch1").arg(c.sourceSize) : QString());
    }
}

// Bytes in the line count everything written into the pieces. 25 bytes in name-imbedded form at 12
// per piece hold 1 + 12 + 12 data bytes plus the 11-byte header: 3 files, 36 bytes. The checksum
// file is not one of the counted files; it is named on its own line.
void ChopOptionsTest::theCompletionLineSaysWhatTheChopWroteAndMovesNothing()
{
    const struct {
        const char* what;
        int kind;
        bool checksums;
        std::size_t sourceSize;
        const char* maxSize;
        QString line;
    } cases[] = {
        {"simple", 0, false, 25, "10", QStringLiteral("Chop complete: 3 files, 25 bytes")},
        {"one piece of one byte", 0, false, 1, "10", QStringLiteral("Chop complete: 1 file, 1 byte")},
        // The header "data.bin$$$" is in the files too.
        {"name-imbedded", 1, false, 25, "12", QStringLiteral("Chop complete: 3 files, 36 bytes")},
        {"with checksums", 0, true, 2'000'001, "1,000,000",
         QStringLiteral("Chop complete: 3 files, 2,000,001 bytes\nChecksums in data.ch1.sha256")},
    };
    for (const auto& c : cases) {
        PageWindow w;
        auto* page = w.control<QWidget>("ChopPanel");
        auto* line = w.control<QLabel>("ChopCompleteLabel");
        QVERIFY(!line->isVisible());
        // The geometry of every direct child is recorded before the chop, so the check at the end
        // shows that the completion line moves nothing.
        QMap<QString, QRect> places;
        for (QWidget* widget : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            places[widget->objectName()] = widget->geometry();

        writeFile(w / "data.bin", patternBytes(c.sourceSize));
        w.control<RadioGroup>("ChopType")->setItemIndex(c.kind);
        w.control<QCheckBox>("ChecksumCheckBox")->setChecked(c.checksums);
        w.chop(w / "data.bin", c.maxSize);
        QVERIFY2(takeBoxes().isEmpty(), c.what);
        QVERIFY2(line->isVisible(), c.what);
        QCOMPARE(line->text(), c.line);
        // The label must be at least its size hint, so neither line is clipped.
        QVERIFY2(line->width() >= line->sizeHint().width() && line->height() >= line->sizeHint().height(), c.what);
        for (QWidget* widget : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(places.value(widget->objectName()) == widget->geometry(), qPrintable(widget->objectName()));
    }
}

// A first chop writes 3 pieces. Two later attempts stop before writing, and both must leave that
// chop's list, line and button in place.
void ChopOptionsTest::theLastChopKeepsItsListLineAndFolderButtonAfterARefusal()
{
    PageWindow w;
    w.control<QCheckBox>("ChecksumCheckBox")->setChecked(false); // the pieces alone
    writeFile(w / "data.bin", patternBytes(25));
    w.chop(w / "data.bin", "10");
    auto* open = w.control<QPushButton>("OpenFolderButton");
    QVERIFY(open->isEnabled());

    // Refused by a check, and answered "No": the list, the line and the
    // button still belong to the chop before.
    const struct {
        const char* what;
        const char* maxSize;
        bool question;
    } attempts[] = {{"a size below 1", "-5", false}, {"No to replacing", "10", true}};
    for (const auto& a : attempts) {
        // "-5" is refused by a check with a plain box. "10" again meets the existing pieces, so a
        // question is shown and answered No.
        w.sizeEdit()->setText(QString::fromUtf8(a.maxSize));
        Boxes::setNextAnswer(false);
        w.clickChop();
        w.waitUntilDone();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, a.what);
        QVERIFY2((boxes[0].kind == Boxes::Kind::Question) == a.question, a.what);
        QVERIFY2(open->isEnabled(), a.what);
        QVERIFY2(w.shown("ChopCompleteLabel"), a.what);
        QCOMPARE(w.text("ChopCompleteLabel"), QStringLiteral("Chop complete: 3 files, 25 bytes"));
        QCOMPARE(w.chopGrid().cell(3, 0), QStringLiteral("data-003.ch1"));
    }
    // The button still opens the folder of the earlier chop.
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(FolderOpener::opened(), QList<QString>{q(w.folder().str())});

    // A chop that fails while it runs takes them away: the list would show
    // pieces that are gone again.
    const std::string out = w / "out";
    fs::create_directory(out);
    w.control<ButtonEdit>("DestFolderEdit")->setText(q(out));
    w.sizeEdit()->setText(QStringLiteral("5"));
    {
        // The gate holds the runner partway through the run, so the test can act while the chop is
        // in progress.
        PollGate gate(w.form().runner(), 3);
        w.clickChop();
        QTRY_VERIFY(gate.reached());
        // The line goes away as soon as a new run starts.
        QVERIFY(!w.shown("ChopCompleteLabel"));
        // Renaming the destination away makes the next piece's write fail while the chop runs.
        fs::rename(out, w / "gone"); // the next piece has no folder to go to
        gate.release();
        w.waitUntilDone();
    }
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].kind == Boxes::Kind::Error);
    // After the failure the button is disabled, the line is hidden and the list is empty from row
    // 1 on.
    QVERIFY(!open->isEnabled());
    QVERIFY(!w.shown("ChopCompleteLabel"));
    QCOMPARE(w.chopGrid().cell(1, 0), QString());
}

// The button starts disabled. A failed chop keeps it disabled, and only a completed chop enables
// it.
void ChopOptionsTest::openFolderIsUsableOnlyAfterAChopAndShowsItsFolder()
{
    PageWindow w;
    auto* open = w.control<QPushButton>("OpenFolderButton");
    QCOMPARE(open->text(), QStringLiteral("Open folder"));
    QVERIFY(!open->isEnabled());

    // A chop that fails leaves it unusable.
    writeFile(w / "data.bin", patternBytes(25));
    // A folder named like the second piece makes the chop fail with a file error. Removing it
    // afterwards lets the next chop succeed.
    fs::create_directory(w / "data-002.ch1");
    w.chop(w / "data.bin", "10");
    QCOMPARE(takeBoxes().size(), 1); // the file error
    QVERIFY(!open->isEnabled());
    fs::remove(w / "data-002.ch1");

    // TempFolder gives the successful chop its own folder, so the opened folder can be told apart
    // from the test's folder.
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
    // The mouse click and the Return key each opened the chop's folder once.
    QCOMPARE(FolderOpener::opened(), QList<QString>({q(out.str()), q(out.str())}));
    QVERIFY(open->isEnabled());
}

void ChopOptionsTest::openFolderDisablesItselfWhenNoFileManagerStarts()
{
    PageWindow w;
    // The opener's answer is set for this test. The click is still recorded with the folder, but
    // it disables the button and shows a plain message box naming the folder.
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
