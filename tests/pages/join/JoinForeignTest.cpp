// SPDX-License-Identifier: GPL-3.0-or-later
// The join page on sets other tools made, made here by the real split: any
// piece lists the whole set in counter order with the form recognised in
// the kind's place and the name proposed; the join is byte for byte and is
// checked by the check file beside the set; an archive's own volumes are
// answered with a plain box and list nothing.
#include "JoinPieces.h"
#include "RecognisedSet.h"
#include "PageWindow.h"
#include "NumberText.h"
#include "RunTool.h"

#include <filesystem>
#include <memory>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Tests the join page on piece sets made by the system's split command and on archive volumes.
// Each test runs split through runTool into a freshly emptied "pieces" folder and chooses one
// piece through the page window. It then checks the listing, the kind label and the proposed name
// and folder, joins into "out" and compares the result with the bytes that were split. Boxes the
// page shows are collected with takeBoxes, and questions are answered in advance with
// Boxes::setNextAnswer. cleanup waits for the form's runner to stop before the window is
// destroyed.
const QString kMessageC = QStringLiteral(
    "Cannot Join Files...\rImportant information is missing.\r\rPlease check all required info and retry.");

} // namespace

class JoinForeignTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void anyPieceOfEachFormListsTheWholeSetAndJoinsIt();
    void archiveVolumesAreAnsweredWithABoxAndListNothing();
    void theOtherToolsCheckFileVerifiesTheJoinAndVerify();
    void aMalformedCheckFileIsSaidIgnoredAndTheJoinRuns();
    void aMissingVolumeIsRefusedByName();

private:
    // Valid only between init and cleanup, while window_ holds a window.
    PageWindow& w() { return *window_; }
    // The window's operator/ yields a std::string path under its own folder, so "pieces" and "out"
    // are separate for each test.
    std::string pieces() { return w() / "pieces"; }
    std::string out() { return w() / "out"; }
    // split's pieces of `size` pattern bytes in "pieces"; returns the bytes.
    std::string split(std::size_t size, std::int64_t maxSize, const std::vector<std::string>& options,
                      const std::string& prefix);
    // An empty name keeps whatever the name edit already holds (the proposed name). The folder is
    // always pointed at out() before the join starts.
    void joinInto(const char* name);
    std::unique_ptr<PageWindow> window_;
};

void JoinForeignTest::init()
{
    // Each test gets a new window on the Join page; out() is created here because joinInto always
    // aims the joined folder at it.
    window_ = std::make_unique<PageWindow>(PageWindow::Page::Join);
    fs::create_directories(out());
}

void JoinForeignTest::cleanup()
{
    // QTRY_VERIFY polls until the runner is idle, so a join or verify still running is never left
    // behind when the window is reset.
    if (window_)
        QTRY_VERIFY(!window_->form().runner().isRunning());
    window_.reset();
    VERIFY_NO_BOX_LEFT_OVER();
}

std::string JoinForeignTest::split(std::size_t size, std::int64_t maxSize, const std::vector<std::string>& options,
                                   const std::string& prefix)
{
    // Wiping the folder keeps pieces from an earlier case out of this case's listing.
    fs::remove_all(pieces());
    fs::create_directories(pieces());
    // The pattern is seeded with the size, so sets of different sizes hold different bytes.
    const std::string bytes = patternBytes(size, std::uint32_t(size));
    writeFile(w() / "source", bytes);
    // split takes its options first and then the input and the prefix. With -b 10, 25 bytes become
    // pieces of 10, 10 and 5.
    std::vector<std::string> args = {"split", "-b", std::to_string(maxSize)};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(w() / "source");
    args.push_back(pieces() + "/" + prefix);
    // A failing split throws, which aborts the test rather than checking an empty folder.
    if (runTool(args) != 0)
        throw std::runtime_error("split failed");
    return bytes;
}

void JoinForeignTest::joinInto(const char* name)
{
    if (*name)
        w().control<QLineEdit>("JoinedNameEdit")->setText(QString::fromUtf8(name));
    w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out()));
    w().join();
}

void JoinForeignTest::anyPieceOfEachFormListsTheWholeSetAndJoinsIt()
{
    // selected is a middle piece, to show that any piece finds the whole set. kind is the label
    // text, and proposed is the expected name, where "" means none is proposed. rows are the first
    // listed names, and count is the full number of pieces.
    const struct {
        std::vector<std::string> options;
        const char* prefix;
        std::size_t size;
        const char* selected;
        const char* kind;
        const char* proposed;
        std::vector<const char*> rows; // the first rows, in order
        std::int64_t count;
    } cases[] = {
        {{"--numeric-suffixes=1", "-a", "3"},
         "movie.mkv.",
         25,
         "movie.mkv.002",
         "Numbered volumes (.001)",
         "movie.mkv",
         {"movie.mkv.001", "movie.mkv.002", "movie.mkv.003"},
         3},
        {{"-d", "-a", "3"},
         "backup.7z.",
         25,
         "backup.7z.002",
         "Numbered volumes (.000)",
         "backup.7z",
         {"backup.7z.000", "backup.7z.001", "backup.7z.002"},
         3},
        {{}, "x", 25, "xab", "split pieces (xaa)", "", {"xaa", "xab", "xac"}, 3},
        {{"-a", "3"},
         "notes_",
         25,
         "notes_aac",
         "split pieces (notes_aaa)",
         "notes",
         {"notes_aaa", "notes_aab", "notes_aac"},
         3},
        {{"-d"}, "x", 95 * 10, "x9001", "split pieces (x00)", "", {"x00", "x01", "x02"}, 95},
        {{"--additional-suffix=.part"},
         "data_",
         25,
         "data_aa.part",
         "split pieces (data_aa.part)",
         "data",
         {"data_aa.part", "data_ab.part", "data_ac.part"},
         3},
    };
    for (const auto& c : cases) {
        // Every case splits at 10 bytes. Row i's size is therefore min(10, size - 10*i): for 25
        // bytes the rows are 10, 10 and 5.
        const std::string bytes = split(c.size, 10, c.options, c.prefix);
        fs::remove_all(out());
        fs::create_directories(out());
        // out is recreated for each case so the joined file of one case never meets the next.
        w().choose(pieces() + "/" + c.selected);
        QCOMPARE(w().joinPage().FoundCount(), c.count);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            QCOMPARE(w().joinGrid().cell(int(i + 1), 0), QString::fromUtf8(c.rows[i]));
            QCOMPARE(w().joinGrid().cell(int(i + 1), 1), QString::number(std::min<std::size_t>(10, c.size - 10 * i)));
        }
        QVERIFY(w().shown("ChopTypeLabel"));
        QCOMPARE(w().text("ChopTypeLabel"), QString::fromUtf8(c.kind));
        QCOMPARE(w().nameEdit(), QString::fromUtf8(c.proposed));
        // The proposed folder is the pieces folder with a trailing slash.
        QCOMPARE(w().folderEdit(), q(pieces() + "/"));
        // No check file was made, so no checksum label may show.
        QVERIFY2(!w().shown("ChecksumLabel"), c.selected);

        // Without a check file, a set that may have lost a first piece
        // (counting from .001 or x01) or a last one is asked about first.
        const RecognisedSet set = recogniseSet(pieces() + "/" + c.selected);
        // The test works out by itself, with recogniseSet and checkJoin, whether the page will
        // ask. A non-empty unchecked list means it asks, and the answer is then given in advance.
        const bool doubtful = !checkJoin(joinRequestFor(set, set.kind, out(), "joined")).unchecked.empty();
        if (doubtful)
            Boxes::setNextAnswer(true);
        // When nothing is proposed a name must be typed; otherwise the proposed name is kept.
        joinInto(*c.proposed ? "" : "joined");
        QList<Boxes::Shown> boxes = takeBoxes();
        // removeIf both drops and counts the expected question boxes, so any other box left over
        // fails the next check.
        const qsizetype asked = boxes.removeIf([](const Boxes::Shown& box) {
            return box.kind == Boxes::Kind::Question &&
                   box.text.contains(QStringLiteral("Join the listed pieces anyway?"));
        });
        QVERIFY2(boxes.isEmpty(), c.selected);
        QCOMPARE(asked, qsizetype(doubtful ? 1 : 0));
        // The unchecked label shows exactly when the question was asked.
        QCOMPARE(w().shown("UncheckedLabel"), doubtful);
        QVERIFY(w().shown("JCLabel"));
        // The size label uses AddCommas: the 950-byte case shows "950".
        QCOMPARE(w().text("JoinedFileSizeLabel"), QString::fromStdString(AddCommas(std::int64_t(c.size))));
        QCOMPARE(readFile(out() + "/" + (*c.proposed ? c.proposed : "joined")), bytes);
    }
}

void JoinForeignTest::archiveVolumesAreAnsweredWithABoxAndListNothing()
{
    // A numbered set is split first so that the test can see that choosing an archive volume
    // clears it.
    split(25, 10, {"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.");
    // Only the names matter here; every volume holds the same few bytes.
    for (const char* name : {"film.part1.rar", "film.part2.rar", "old.rar", "old.r00", "site.z01", "site.zip"})
        writeFile(pieces() + "/" + name, "volume");
    // open is the volume the box must tell the user to open instead of the chosen one.
    const struct {
        const char* selected;
        const char* kind;
        const char* format;
        const char* open;
    } cases[] = {
        {"film.part2.rar", "RAR archive volume", "RAR", "film.part1.rar"},
        {"old.r00", "RAR archive volume", "RAR", "old.rar"},
        {"site.z01", "ZIP archive volume", "ZIP", "site.zip"},
    };
    for (const auto& c : cases) {
        // A set listed first: the volume clears it.
        w().choose(pieces() + "/movie.mkv.001");
        QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));

        w().choose(pieces() + "/" + c.selected);
        const QList<Boxes::Shown> boxes = takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front().kind == Boxes::Kind::Message);
        const QString& text = boxes.front().text;
        // The one message box must name the archive format, the quoted volume to open and an
        // archiver.
        QVERIFY2(text.contains(QStringLiteral("%1 archive").arg(QLatin1String(c.format))), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.open))), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("archiver")), qPrintable(text));
        // The listing is emptied, yet the kind label still names the archive kind.
        QCOMPARE(w().joinPage().FoundCount(), std::int64_t(0));
        QCOMPARE(w().joinGrid().cell(1, 0), QString());
        QCOMPARE(w().text("ChopTypeLabel"), QString::fromUtf8(c.kind));
        QCOMPARE(w().nameEdit(), QString());
        QVERIFY(!w().control<QPushButton>("VerifyButton")->isEnabled());

        // A join with a typed name is still refused with the generic missing-information message,
        // and nothing is written.
        joinInto("joined");
        const QList<Boxes::Shown> refused = takeBoxes();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.front().text, kMessageC);
        QVERIFY(namesIn(out()).empty());
    }
}

void JoinForeignTest::theOtherToolsCheckFileVerifiesTheJoinAndVerify()
{
    // 35 bytes at 10 give four pieces of 10, 10, 10 and 5.
    const std::string bytes = split(35, 10, {"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.");
    // md5sum runs inside the pieces folder, so its lines hold bare piece names. The output is then
    // moved beside the set, named after the joined file.
    QCOMPARE(runTool({"md5sum", "movie.mkv.001", "movie.mkv.002", "movie.mkv.003", "movie.mkv.004"}, pieces(),
                     w() / "movie.mkv.md5"),
             0);
    fs::rename(w() / "movie.mkv.md5", pieces() + "/movie.mkv.md5");
    w().choose(pieces() + "/movie.mkv.001");
    QVERIFY(w().shown("ChecksumLabel"));
    QCOMPARE(w().text("ChecksumLabel"), QStringLiteral("Checksums: found"));
    QCOMPARE(w().control<QLabel>("ChecksumLabel")->toolTip(), QStringLiteral("\"movie.mkv.md5\": MD5 of every piece"));
    auto* verify = w().control<QPushButton>("VerifyButton");
    QVERIFY(verify->isEnabled());

    // Joined under the proposed name: no box, and the verified label shows.
    joinInto("");
    QVERIFY(takeBoxes().isEmpty());
    QVERIFY(w().shown("ChecksumsVerifiedLabel"));
    QCOMPARE(readFile(out() + "/movie.mkv"), bytes);
    // Removed so that the second join does not run into an existing file.
    fs::remove(out() + "/movie.mkv");

    std::string piece = readFile(pieces() + "/movie.mkv.002");
    // One byte of piece 2 is flipped, so its size stays the same and only the checksum can catch
    // the change.
    piece[3] = char(piece[3] ^ 0x11);
    writeFile(pieces() + "/movie.mkv.002", piece);
    // join() is called directly, which keeps the name and folder from the first join.
    w().join();
    QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("do not match the check file \"movie.mkv.md5\"")),
             qPrintable(boxes.front().text));
    // The damaged piece is listed by name on its own \r-separated line.
    QVERIFY2(boxes.front().text.contains(QStringLiteral("\r\"movie.mkv.002\"\r")), qPrintable(boxes.front().text));
    QVERIFY(namesIn(out()).empty());
    QVERIFY(!w().shown("JCLabel"));

    // Verify checks the pieces without joining. It runs on the runner, hence the wait before the
    // boxes are read.
    QTest::mouseClick(verify, Qt::LeftButton);
    w().waitUntilDone();
    boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().text.contains(
                 QStringLiteral("Damaged, or changed after the check file was made:\r\"movie.mkv.002\"")),
             qPrintable(boxes.front().text));
    QVERIFY(namesIn(out()).empty());
}

void JoinForeignTest::aMalformedCheckFileIsSaidIgnoredAndTheJoinRuns()
{
    const std::string bytes = split(25, 10, {}, "x");
    // An SFV line carries an eight-hex-digit CRC32, so this four-digit one does not parse.
    writeFile(pieces() + "/x.sfv", "xaa 0123\n");
    w().choose(pieces() + "/xaa");
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("\"x.sfv\" was ignored: its line 1 is not an SFV line")),
             qPrintable(boxes.front().text));
    QCOMPARE(w().text("ChecksumLabel"), QStringLiteral("Checksums: ignored"));
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
    QCOMPARE(w().text("ChopTypeLabel"), QStringLiteral("split pieces (xaa)"));

    joinInto("joined");
    QVERIFY(takeBoxes().isEmpty());
    // The ignored check file verifies nothing, so the verified label stays hidden.
    QVERIFY(!w().shown("ChecksumsVerifiedLabel"));
    QCOMPARE(readFile(out() + "/joined"), bytes);
}

void JoinForeignTest::aMissingVolumeIsRefusedByName()
{
    split(35, 10, {"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.");
    // Removing piece 3 leaves a gap, while 001, 002 and 004 are still found, which gives the count
    // of 3.
    fs::remove(pieces() + "/movie.mkv.003");
    w().choose(pieces() + "/movie.mkv.004");
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
    joinInto("");
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("The piece \"movie.mkv.003\" is missing")),
             qPrintable(boxes.front().text));
    QVERIFY(namesIn(out()).empty());
}

QTEST_MAIN(JoinForeignTest)
#include "JoinForeignTest.moc"
