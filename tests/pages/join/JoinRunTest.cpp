// SPDX-License-Identifier: GPL-3.0-or-later
// Joins run through the join page: the field checks, joins of both kinds of
// set made by the chop, refusals before anything is written, checksums, what
// a failure or a cancel leaves, and the page while and after a join runs.
#include "PageWindow.h"

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// The single text shown for every missing field; each case in
// eachMissingFieldShowsMessageCAndWritesNothing compares the whole box text with it.
const QString kMessageC = QStringLiteral(
    "Cannot Join Files...\rImportant information is missing.\r\rPlease check all required info and retry.");

// The labels that a finished join fills in; expectNoResult() requires each of them to be hidden.
const char* const kResultLabels[] = {"JCLabel", "JFSLabel", "JoinedFileSizeLabel", "ChecksumsVerifiedLabel",
                                     "NotJoinedLabel"};

// XOR with a nonzero mask always changes the byte and keeps the file size. at() throws on an
// offset past the end instead of writing there.
void flipByte(const std::string& path, std::size_t at)
{
    std::string bytes = readFile(path);
    bytes.at(at) = char(bytes.at(at) ^ 0x5a);
    writeFile(path, bytes);
}

} // namespace

// Each test starts from a fresh join page and an empty out folder, both made in init().
class JoinRunTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void eachMissingFieldShowsMessageCAndWritesNothing();
    void setsOfBothKindsJoinByteForByte();
    void aMissingPieceIsRefusedByNameAndNothingIsWritten();
    void rowsAfterTheEndOfTheSetAreNoted();
    void outputsThatWouldHarmTheSetAreRefused();
    void aSetWithChecksumsIsVerifiedOnTheJoin();
    void aDamagedPieceIsRefusedAndTheJoinedFileRemoved();
    void verifyReportsWithoutJoining();
    void anExistingFileIsReplacedOnlyOnYes();
    void aFileErrorKeepsTheEarlierFileAndShowsNoResult();
    void controlsAreDisabledWhileAJoinRuns();
    void cancelRemovesTheJoinedFile();
    void showingThePageAgainHidesResultAndKindButKeepsTheSet();
    void noTwoControlsOverlapWithEveryResultShown();

private:
    // Valid only between init() and cleanup().
    PageWindow& w() { return *window_; }
    // A set listed and ready to join into the folder "out" as joined.bin.
    std::string listSimpleSet(bool checksums = false, std::int64_t size = 25);
    std::string out() { return w() / "out"; }
    void expectNoResult();
    std::unique_ptr<PageWindow> window_;
};

void JoinRunTest::init()
{
    window_ = std::make_unique<PageWindow>(PageWindow::Page::Join);
    fs::create_directories(out());
}

void JoinRunTest::cleanup()
{
    // Waits for any join or verify to stop before the window goes, then fails on any box left
    // unread.
    if (window_)
        QTRY_VERIFY(!window_->form().runner().isRunning());
    window_.reset();
    VERIFY_NO_BOX_LEFT_OVER();
}

std::string JoinRunTest::listSimpleSet(bool checksums, std::int64_t size)
{
    // With the default 25 bytes and pieces of at most 10, the set is 10, 10 and 5 bytes. The bytes
    // are returned for comparison with the joined file.
    const std::string bytes = patternBytes(std::size_t(size));
    // Passing checksums as true adds the set's checksum file, which verifyReportsWithoutJoining
    // sees as data.ch1.sha256.
    w().makeSet(bytes, 10, PieceKind::Simple, checksums, "pieces");
    w().choose(w() / "pieces/data-001.ch1");
    w().control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
    w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out()));
    return bytes;
}

void JoinRunTest::expectNoResult()
{
    for (const char* name : kResultLabels)
        QVERIFY2(!w().shown(name), name);
}

void JoinRunTest::eachMissingFieldShowsMessageCAndWritesNothing()
{
    // Each case empties one field of a listed set, or leaves the set unlisted. emptied is null for
    // the case that empties nothing.
    const struct {
        const char* missing;
        bool listed;
        const char* emptied;
    } cases[] = {
        {"first file", true, "FirstFileOpenEdit"},
        {"folder", true, "JoinedFolderBrowseEdit"},
        {"name", true, "JoinedNameEdit"},
        {"listing", false, nullptr},
    };
    for (const auto& c : cases) {
        window_.reset(); // what it showed and no case took is kept for cleanup()
        // A new window per case, so a field emptied in one case cannot carry over into the next.
        window_ = std::make_unique<PageWindow>(PageWindow::Page::Join);
        fs::create_directories(out());
        if (c.listed) {
            listSimpleSet();
        } else {
            // Every field filled, but the first file never named one.
            w().control<FileOpenEdit>("FirstFileOpenEdit")->setText(q(w() / "data-001.ch1"));
            w().control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
            w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out()));
            // No file exists at that path, so nothing is listed.
            QCOMPARE(w().joinPage().FoundCount(), std::int64_t(0));
        }
        if (c.emptied) {
            // A ButtonEdit is emptied through setText; any other named control is taken to be a
            // QLineEdit and cleared.
            if (auto* edit = w().form().findChild<ButtonEdit*>(QLatin1String(c.emptied)))
                edit->setText(QString());
            else
                w().control<QLineEdit>(c.emptied)->clear();
        }
        w().join();
        const QList<Boxes::Shown> boxes = takeBoxes();
        // Whichever field is missing, the result is one Message with kMessageC, an empty out
        // folder and no result shown.
        QVERIFY2(boxes.size() == 1, c.missing);
        QVERIFY2(boxes.front().kind == Boxes::Kind::Message, c.missing);
        QVERIFY2(boxes.front().text == kMessageC, c.missing);
        QVERIFY2(namesIn(out()).empty(), c.missing);
        expectNoResult();
    }
}

void JoinRunTest::setsOfBothKindsJoinByteForByte()
{
    const struct {
        const char* what;
        PieceKind kind;
        std::int64_t maxSize;
        std::size_t size;
        const char* typedName; // nullptr: the proposed one
        bool intoOut; // else into the proposed folder, the pieces' own
        const char* shownSize;
    } cases[] = {
        {"simple, three pieces", PieceKind::Simple, 1000, 2001, "joined.bin", true, "2,001"},
        {"name-imbedded, proposed name and folder", PieceKind::NameImbedded, 1000, 2001, nullptr, false, "2,001"},
        {"name-imbedded, renamed", PieceKind::NameImbedded, 1000, 2001, "renamed.dat", true, "2,001"},
        {"simple, one piece", PieceKind::Simple, 10, 7, "copy.bin", true, "7"},
        {"name-imbedded, one piece", PieceKind::NameImbedded, 100, 7, nullptr, true, "7"},
        {"simple, exact multiple", PieceKind::Simple, 10, 30, "even.bin", true, "30"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string sub = "case" + std::to_string(++n);
        // Using n as the pattern seed gives each case different bytes.
        const std::string bytes = patternBytes(c.size, std::uint32_t(n));
        const std::string pieces = w().makeSet(bytes, c.maxSize, c.kind, false, sub);
        const std::string target = w() / ("out" + std::to_string(n));
        fs::create_directories(target);
        // makeSet's folder is joined to the piece name without a separator, so it already ends in
        // one. Simple sets use .ch1 and name-imbedded sets use .ch2.
        w().choose(pieces + (c.kind == PieceKind::Simple ? "data-001.ch1" : "data-001.ch2"));
        if (c.typedName)
            w().control<QLineEdit>("JoinedNameEdit")->setText(QString::fromUtf8(c.typedName));
        if (c.intoOut) // as the folder browser gives it: no trailing separator
            w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(target));
        // The name and folder are read back as the page holds them, so each round can check that a
        // join changes neither.
        const QString name = w().nameEdit();
        const QString folder = w().folderEdit();
        const QString kind = w().text("ChopTypeLabel");
        // The path is built from pieces, which already ends in a separator, or from target, which
        // the browser gives without one.
        const std::string output = (c.intoOut ? target + "/" : pieces) + name.toStdString();

        // A set ending on a full piece cannot be shown complete without a
        // checksum file: that join is asked about first, and said Yes to.
        const StringGrid& grid = w().joinGrid();
        const int rows = int(w().joinPage().FoundCount());
        // Compares column 1 of the last row with the first row. For 2001 bytes in pieces of 1000
        // the last piece is 1 byte and differs; for 30 bytes in pieces of 10 all three match. With
        // one piece, rows is 1 and the row is compared with itself.
        const bool doubtful = grid.cell(rows, 1) == grid.cell(1, 1);
        for (int round = 1; round <= 2; ++round) { // the same join can be repeated
            if (round == 2)
                Boxes::setNextAnswer(true); // the file of the first round is replaced when asked
            if (doubtful)
                Boxes::setNextAnswer(true);
            w().join();
            QList<Boxes::Shown> boxes = takeBoxes();
            // Removes and counts the doubt questions, so the only box left is the replace question
            // of round 2.
            const qsizetype asked = boxes.removeIf([](const Boxes::Shown& box) {
                return box.kind == Boxes::Kind::Question &&
                       box.text.contains(QStringLiteral("cannot tell whether a last piece is missing"));
            });
            QVERIFY2(asked == (doubtful ? 1 : 0), c.what);
            // UncheckedLabel shows exactly when the join was doubtful.
            QVERIFY2(w().shown("UncheckedLabel") == doubtful, c.what);
            if (round == 1) {
                QVERIFY2(boxes.isEmpty(), c.what);
            } else {
                QVERIFY2(boxes.size() == 1 && boxes.front().kind == Boxes::Kind::Question, c.what);
                QVERIFY2(boxes.front().text.contains(q(output) + QStringLiteral("\" already exists")),
                         qPrintable(boxes.front().text));
            }
            QVERIFY2(readFile(output) == bytes, c.what);
            QVERIFY2(w().shown("JCLabel") && w().shown("JFSLabel") && w().shown("JoinedFileSizeLabel"), c.what);
            // Sizes over 999 are shown with a thousands comma, as in "2,001".
            QVERIFY2(w().text("JoinedFileSizeLabel") == QString::fromUtf8(c.shownSize), c.what);
            QVERIFY2(!w().shown("NotJoinedLabel"), c.what);
            QVERIFY2(!w().shown("ChecksumsVerifiedLabel"), c.what);
            // A join leaves the typed name, the folder and the kind as they were.
            QVERIFY2(w().nameEdit() == name && w().folderEdit() == folder, c.what);
            QVERIFY2(w().text("ChopTypeLabel") == kind, c.what);
        }
    }
}

void JoinRunTest::aMissingPieceIsRefusedByNameAndNothingIsWritten()
{
    fs::create_directories(w() / "gap");
    // Pieces 001, 002 and 004 of 10 bytes each, so data-003 is the gap.
    for (const char* name : {"data-001.ch1", "data-002.ch1", "data-004.ch1"})
        writeFile(w() / (std::string("gap/") + name), patternBytes(10));
    w().choose(w() / "gap/data-001.ch1");
    w().control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
    w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out()));
    w().join();

    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    // The refusal names the missing piece, and nothing is written before it.
    QVERIFY2(boxes.front().text.contains(QStringLiteral("\"data-003.ch1\"")), qPrintable(boxes.front().text));
    QVERIFY(namesIn(out()).empty());
    expectNoResult();
}

void JoinRunTest::rowsAfterTheEndOfTheSetAreNoted()
{
    // A piece shorter than the first ends the set, and every listed row after it is noted rather
    // than joined. In case 3 the stray data-x.ch1 does not follow the numbering, yet it is still
    // counted.
    const struct {
        std::vector<std::pair<const char*, std::size_t>> files;
        std::size_t joinedSize;
        const char* note;
    } cases[] = {
        {{{"data-001.ch1", 10}, {"data-002.ch1", 10}, {"data-003.ch1", 5}, {"data-004.ch1", 10}, {"data-005.ch1", 10}},
         25,
         "2 listed files after data-003.ch1 were not joined"},
        {{{"data-001.ch1", 10}, {"data-002.ch1", 10}, {"data-003.ch1", 5}, {"data-004.ch1", 10}},
         25,
         "1 listed file after data-003.ch1 was not joined"},
        {{{"data-001.ch1", 10}, {"data-002.ch1", 3}, {"data-x.ch1", 10}},
         13,
         "1 listed file after data-002.ch1 was not joined"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string sub = "stale" + std::to_string(++n);
        fs::create_directories(w() / sub);
        std::string expected;
        std::size_t kept = 0;
        for (const auto& [name, size] : c.files) {
            // Seeded by size and offset, so that each file's bytes differ from the others.
            const std::string bytes = patternBytes(size, std::uint32_t(size + kept));
            writeFile(w() / (sub + "/" + name), bytes);
            // expected takes whole files until joinedSize bytes are held. In case 1, kept is 0, 10
            // and 20 for the first three files, and at 25 the rest are left out.
            if (kept < c.joinedSize)
                expected += bytes;
            kept += size;
        }
        w().choose(w() / (sub + "/data-001.ch1"));
        // The case's folder name doubles as the output name, so each case writes its own file in
        // out.
        w().control<QLineEdit>("JoinedNameEdit")->setText(QString::fromStdString(sub));
        w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out()));
        w().join();
        QVERIFY2(takeBoxes().isEmpty(), c.note);
        QVERIFY2(readFile(out() + "/" + sub) == expected, c.note);
        // Below 1000 there is no comma, so 25 shows as "25".
        QVERIFY2(w().text("JoinedFileSizeLabel") == QString::number(c.joinedSize), c.note);
        QVERIFY2(w().shown("NotJoinedLabel"), c.note);
        QCOMPARE(w().text("NotJoinedLabel"), QString::fromUtf8(c.note));
    }
}

void JoinRunTest::outputsThatWouldHarmTheSetAreRefused()
{
    const std::string bytes = listSimpleSet();
    const struct {
        const char* name;
        bool intoPieces;
        const char* says;
    } cases[] = {
        {"sub/joined.bin", false, "not a path"},
        {"data-002.ch1", true, "would replace the piece \"data-002.ch1\""},
    };
    for (const auto& c : cases) {
        w().control<QLineEdit>("JoinedNameEdit")->setText(QString::fromUtf8(c.name));
        // The first case writes into out, so it is refused for its name alone. The second writes
        // into the pieces folder under a piece's name.
        w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(c.intoPieces ? w() / "pieces" : out()));
        w().join();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, c.name);
        QVERIFY2(boxes.front().kind == Boxes::Kind::Message, c.name);
        QVERIFY2(boxes.front().text.contains(QString::fromUtf8(c.says)), qPrintable(boxes.front().text));
        QVERIFY2(namesIn(out()).empty(), c.name);
        // data-002.ch1 holds source bytes 10 to 19 and must be unchanged after each refusal.
        QVERIFY2(readFile(w() / "pieces/data-002.ch1") == bytes.substr(10, 10), c.name);
        expectNoResult();
    }
}

void JoinRunTest::aSetWithChecksumsIsVerifiedOnTheJoin()
{
    const std::string bytes = listSimpleSet(/*checksums=*/true);
    // The checksum file is found at listing time, before any join.
    QCOMPARE(w().text("ChecksumLabel"), QStringLiteral("Checksums: found"));
    w().join();
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    QCOMPARE(readFile(out() + "/joined.bin"), bytes);
    QVERIFY(w().shown("JCLabel"));
    QVERIFY(w().shown("ChecksumsVerifiedLabel"));
    QCOMPARE(w().text("ChecksumsVerifiedLabel"), QStringLiteral("Checksums verified"));
    QCOMPARE(w().text("JoinedFileSizeLabel"), QStringLiteral("25"));
}

void JoinRunTest::aDamagedPieceIsRefusedAndTheJoinedFileRemoved()
{
    listSimpleSet(/*checksums=*/true);
    // Flips byte 4 of the second piece. The size is unchanged, so only the checksums can catch it.
    flipByte(w() / "pieces/data-002.ch1", 4);
    w().join();
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("\"data-002.ch1\"")), qPrintable(boxes.front().text));
    // Only the damaged piece is named, not the pieces that matched.
    QVERIFY2(!boxes.front().text.contains(QStringLiteral("data-001.ch1")), qPrintable(boxes.front().text));
    // Nothing is left in out: neither the joined file nor a partial one.
    QVERIFY(namesIn(out()).empty());
    expectNoResult();
}

void JoinRunTest::verifyReportsWithoutJoining()
{
    listSimpleSet(/*checksums=*/true);
    // Names taken before Verify, to show that Verify neither adds nor removes a file.
    const std::vector<std::string> before = namesIn(w() / "pieces");
    auto* verify = w().control<QPushButton>("VerifyButton");
    QVERIFY(verify->isEnabled());

    QTest::mouseClick(verify, Qt::LeftButton);
    w().waitUntilDone();
    QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    // Three pieces, as listSimpleSet's 25 bytes in pieces of 10 gives.
    QCOMPARE(boxes.front().text, QStringLiteral("All 3 pieces match the checksum file \"data.ch1.sha256\"."));

    flipByte(w() / "pieces/data-002.ch1", 0);
    QTest::mouseClick(verify, Qt::LeftButton);
    w().waitUntilDone();
    boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("Damaged or changed since the chop:\r\"data-002.ch1\"")),
             qPrintable(boxes.front().text));
    QCOMPARE(namesIn(w() / "pieces"), before);
    QVERIFY(namesIn(out()).empty());
    expectNoResult();

    // Gone since the listing: said, and Verify has nothing to work with.
    fs::remove(w() / "pieces/data.ch1.sha256");
    QTest::mouseClick(verify, Qt::LeftButton);
    // Checked straight after the click: with the checksum file gone, Verify starts no run.
    QVERIFY(!w().form().runner().isRunning());
    boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("\"data.ch1.sha256\"")), qPrintable(boxes.front().text));
    // Verify is then disabled and the checksum line hidden, since there is nothing left to verify
    // against.
    QVERIFY(!verify->isEnabled());
    QVERIFY(!w().shown("ChecksumLabel"));
}

void JoinRunTest::anExistingFileIsReplacedOnlyOnYes()
{
    const std::string bytes = listSimpleSet();
    writeFile(out() + "/joined.bin", "the original");
    w().join(); // the seam answers No
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Question);
    QCOMPARE(boxes.front().text, QStringLiteral("\"") + q(out() + "/joined.bin") +
                                     QStringLiteral("\" already exists.\r\rReplace it with the joined file?"));
    QCOMPARE(readFile(out() + "/joined.bin"), std::string("the original"));
    // Only joined.bin remains, so a declined replace leaves no staging file behind.
    QCOMPARE(namesIn(out()), std::vector<std::string>{"joined.bin"});
    expectNoResult();
    Boxes::setNextAnswer(true);
    w().join();
    // The one box is the replace question; the join then writes the set's bytes.
    QCOMPARE(takeBoxes().size(), 1);
    QCOMPARE(readFile(out() + "/joined.bin"), bytes);
    QVERIFY(w().shown("JCLabel"));
}

void JoinRunTest::aFileErrorKeepsTheEarlierFileAndShowsNoResult()
{
    const std::string bytes = listSimpleSet();
    w().join(); // the result of this one must not stay for the next
    QVERIFY(w().shown("JCLabel"));
    fs::remove(w() / "pieces/data-002.ch1");
    Boxes::setNextAnswer(true); // replace the first join's file
    w().join();
    const QList<Boxes::Shown> boxes = takeBoxes();
    // Two boxes: the Yes to replacing, then the error for the piece removed after listing.
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.front().kind == Boxes::Kind::Question);
    QVERIFY(boxes.back().kind == Boxes::Kind::Error);
    QVERIFY2(boxes.back().text.startsWith(QStringLiteral("File not found.\r") + q(w() / "pieces/data-002.ch1")),
             qPrintable(boxes.back().text));
    // The earlier join's file survives the failed join whole.
    QCOMPARE(readFile(out() + "/joined.bin"), bytes);
    QCOMPARE(namesIn(out()), std::vector<std::string>{"joined.bin"});
    expectNoResult();
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3)); // the listing stays for a retry
}

void JoinRunTest::controlsAreDisabledWhileAJoinRuns()
{
    PollGate gate(w().form().runner(), 2); // declared first: released before the window goes
    // 100 bytes in pieces of 10 gives ten pieces.
    listSimpleSet(/*checksums=*/true, 100);
    w().clickJoin();
    // Waits for the gate, so the checks below run while the join is held part way.
    QTRY_VERIFY(gate.reached());

    QVERIFY(w().form().runner().isRunning());
    const char* const locked[] = {"FirstFileOpenEdit", "JoinedFolderBrowseEdit", "JoinedNameEdit", "JoinTheFilesButton",
                                  "StringGrid2",       "VerifyButton",           "ChopButton",     "JoinButton"};
    // Every input and every page switch is disabled during the run; only Cancel stays usable.
    for (const char* name : locked)
        QVERIFY2(!w().control<QWidget>(name)->isEnabled(), name);
    QVERIFY(w().control<QPushButton>("CancelButton")->isVisible());
    QVERIFY(w().control<QPushButton>("CancelButton")->isEnabled());

    // Once released, the join runs to its end.
    gate.release();
    w().waitUntilDone();
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    for (const char* name : {"FirstFileOpenEdit", "JoinedFolderBrowseEdit", "JoinedNameEdit", "JoinTheFilesButton",
                             "StringGrid2", "VerifyButton", "ChopButton"})
        QVERIFY2(w().control<QWidget>(name)->isEnabled(), name);
    QVERIFY(!w().control<QWidget>("JoinButton")->isEnabled()); // still on the join page
    QVERIFY(!w().control<QWidget>("CancelButton")->isVisible());
    QVERIFY(w().shown("JCLabel"));
    QCOMPARE(w().text("JoinedFileSizeLabel"), QStringLiteral("100"));
}

void JoinRunTest::cancelRemovesTheJoinedFile()
{
    PollGate gate(w().form().runner(), 4);
    listSimpleSet(false, 105);
    const std::string output = out() + "/joined.bin";
    w().clickJoin();
    QTRY_VERIFY(gate.reached());
    QVERIFY(!fs::exists(output)); // written under its staging name until complete
    // The staging file is hidden by its leading dot and starts with the output's name.
    QVERIFY(std::any_of(fs::directory_iterator(out()), fs::directory_iterator(), [](const fs::directory_entry& e) {
        return e.path().filename().string().starts_with(".joined.bin.kestrix-part-");
    }));

    // Cancel is clicked while the gate holds the run, and the gate is released only after that, so
    // the run meets the cancel.
    QTest::mouseClick(w().control<QPushButton>("CancelButton"), Qt::LeftButton);
    gate.release();
    w().waitUntilDone();

    QVERIFY(!fs::exists(output));
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QCOMPARE(boxes.front().text,
             QStringLiteral("Cancelled. The file written so far was removed before it took its name:\r") + q(output));
    // The staging file is removed too, so out ends empty.
    QVERIFY(namesIn(out()).empty());
    expectNoResult();
    // The page can start another join at once.
    QVERIFY(w().control<QPushButton>("JoinTheFilesButton")->isEnabled());
}

void JoinRunTest::showingThePageAgainHidesResultAndKindButKeepsTheSet()
{
    const std::string bytes = listSimpleSet(/*checksums=*/true);
    w().join();
    QVERIFY(w().shown("JCLabel"));
    QVERIFY(w().shown("ChopTypeLabel"));
    const QString name = w().nameEdit();
    const QString folder = w().folderEdit();

    // Switching to the chop page and back shows the join page anew.
    QTest::mouseClick(w().control<QPushButton>("ChopButton"), Qt::LeftButton);
    QTest::mouseClick(w().control<QPushButton>("JoinButton"), Qt::LeftButton);
    QVERIFY(w().shown("JoinPanel"));
    for (const char* hidden : {"JCLabel", "JFSLabel", "JoinedFileSizeLabel", "ChecksumsVerifiedLabel", "CTLabel",
                               "ChopTypeLabel", "ChecksumLabel"})
        QVERIFY2(!w().shown(hidden), hidden);
    // The size label is emptied as well as hidden.
    QCOMPARE(w().text("JoinedFileSizeLabel"), QString());
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
    QCOMPARE(w().joinGrid().cell(3, 0), QStringLiteral("data-003.ch1"));
    QCOMPARE(w().nameEdit(), name);
    QCOMPARE(w().folderEdit(), folder);
    QCOMPARE(w().text("ChopTypeLabel"), QStringLiteral("Simple Files")); // hidden, still the kind

    // The set can be joined again from there.
    fs::remove(out() + "/joined.bin");
    w().join();
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    QCOMPARE(readFile(out() + "/joined.bin"), bytes);
    QVERIFY(w().shown("JCLabel"));
}

void JoinRunTest::noTwoControlsOverlapWithEveryResultShown()
{
    // Checksums and a stray after the set: every read-out has a text.
    listSimpleSet(/*checksums=*/true);
    // A stray after the set makes NotJoinedLabel show. It is written after listSimpleSet has
    // listed, so the set is chosen again to pick it up.
    writeFile(w() / "pieces/data-x.ch1", "stray");
    w().choose(w() / "pieces/data-001.ch1");
    w().control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
    w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out()));
    w().join();
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    for (const char* name : {"CTLabel", "ChopTypeLabel", "ChecksumLabel", "JCLabel", "JFSLabel", "JoinedFileSizeLabel",
                             "ChecksumsVerifiedLabel", "NotJoinedLabel"})
        QVERIFY2(w().shown(name), name);

    auto* page = w().control<QWidget>("JoinPanel");
    struct Placed {
        QString name;
        QRect area;
    };
    QList<Placed> placed;
    // Only direct children of the page are compared; each must lie within the page and clear of
    // every other.
    for (QWidget* widget : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The line about a gap in the set shares its place with the note
        // after a join, which a set with a gap never gets.
        // So does the unchecked read-out with the verified one.
        if (widget->objectName() == QLatin1String("SetProblemLabel") ||
            widget->objectName() == QLatin1String("UncheckedLabel")) {
            QVERIFY(!widget->isVisible());
            continue;
        }
        QRect area = widget->geometry();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label covers what its text needs, which must fit in it.
            if (label->wordWrap()) {
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->objectName()));
            } else {
                const QSize needed = label->sizeHint();
                QVERIFY2(label->width() >= needed.width(), qPrintable(label->objectName()));
                // Shrinks a one-line label to the size its text needs, so blank space to its right
                // does not count as overlap; boundedTo keeps the area within the label.
                area.setSize(needed.boundedTo(area.size()));
            }
        }
        QVERIFY2(page->rect().contains(area), qPrintable(widget->objectName()));
        placed.append({widget->objectName(), area});
    }
    // Each pair is checked once, with i before j.
    for (qsizetype i = 0; i < placed.size(); ++i)
        for (qsizetype j = i + 1; j < placed.size(); ++j)
            QVERIFY2(!placed[i].area.intersects(placed[j].area),
                     qPrintable(placed[i].name + QStringLiteral(" overlaps ") + placed[j].name));
}

QTEST_MAIN(JoinRunTest)
#include "JoinRunTest.moc"
