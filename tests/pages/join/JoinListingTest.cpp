// SPDX-License-Identifier: GPL-3.0-or-later
// The join page's listing: naming the first piece, by dialog or typing,
// lists the set, tells its kind and checksum file and proposes the joined
// file's name and folder; what a failure leaves as it was.
#include "PageWindow.h"

#include "SimpleLabel.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <filesystem>
#include <memory>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

// Tests the join page's listing, one new PageWindow per test: the initial captions, layout,
// colours and tab order, then what choosing or typing a piece's path lists. Sets come from
// w().makeSet, where Simple pieces end in .ch1 and NameImbedded pieces end in .ch2 and start with
// a "name$$$" header. The listing fills the grid (header row 0, pieces from row 1) and the
// FoundCount, SearchPattern and HeaderLength of the join page. It also sets the kind label, the
// checksum label, the Verify button and the proposed name and folder. Several tests list one set
// and then another, to check that nothing of the first survives a new listing, a failure or a
// shorter grid. Boxes are read with takeBoxes, and cleanup waits for the runner before dropping
// the window.
class JoinListingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithTheControlsOfThePageAndNothingShown();
    void tabGoesThroughThePageInItsOrder();
    void aChosenPieceListsItsSetWithSizesKindAndFolder();
    void theDialogAsksWithItsTitleAndChoosingAgainListsAgain();
    void typingListsOnlyOnceTheTextNamesAFile();
    void theKindFollowsExtensionAndHeader();
    void selectingALaterPieceProposesTheNameFromTheFirst();
    void aHeaderNameThatIsNoPlainFileNameProposesNothing();
    void anEmptyFirstPieceShowsTheErrorAndClearsNameFolderAndKind();
    void aShorterListingClearsTheRowsOfTheLongerOne();
    void aChecksumFileBesideThePiecesIsShown();
    void anUnusableChecksumFileIsSaidAndTheListingStillComes();
    void theBoxAboutAnUnusableChecksumFileComesAfterTheListing();
    void aNameWithControlCharactersIsShownEscapedAndJoinedAsItIs();

private:
    PageWindow& w() { return *window_; }
    std::unique_ptr<PageWindow> window_;
};

void JoinListingTest::init()
{
    // Unlike the foreign-set tests, no output folder is made; joins here write beside the pieces.
    window_ = std::make_unique<PageWindow>(PageWindow::Page::Join);
}

void JoinListingTest::cleanup()
{
    // Polls until no join or verify is still running before the window is destroyed.
    if (window_)
        QTRY_VERIFY(!window_->form().runner().isRunning());
    window_.reset();
    VERIFY_NO_BOX_LEFT_OVER();
}

void JoinListingTest::startsWithTheControlsOfThePageAndNothingShown()
{
    // An empty caption means the label starts with no text until a listing fills it.
    const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"LMDSimpleLabel3", "Join Files"},
        {"Label6", "First File:"},
        {"Label10", "Destination Folder for Joined File:"},
        {"Label8", "Name for Joined File:"},
        {"LMDSimpleLabel6", "Files to be joined:"},
        {"CTLabel", "Chop Type:"},
        {"ChopTypeLabel", ""},
        {"JCLabel", "Join Complete!"},
        {"JFSLabel", "Joined File Size:"},
        {"JoinedFileSizeLabel", ""},
    };
    for (const auto& c : captions)
        QCOMPARE(w().text(c.name), QString::fromUtf8(c.caption));
    QCOMPARE(w().control<QPushButton>("JoinTheFilesButton")->text(), QStringLiteral("Join the Files"));

    const struct {
        const char* name;
        // Geometry in pixels as x, y, width and height.
        QRect place;
    } places[] = {
        {"FirstFileOpenEdit", QRect(16, 48, 449, 21)}, {"JoinedFolderBrowseEdit", QRect(16, 92, 449, 21)},
        {"JoinedNameEdit", QRect(16, 132, 265, 21)},   {"JoinTheFilesButton", QRect(376, 120, 89, 49)},
        {"StringGrid2", QRect(16, 176, 265, 265)},
    };
    for (const auto& p : places)
        QCOMPARE(w().control<QWidget>(p.name)->geometry(), p.place);
    for (const char* name : {"LMDSimpleLabel3", "Label6", "Label10", "Label8", "LMDSimpleLabel6"})
        QVERIFY2(w().shown(name), name);
    // Result labels stay hidden until a listing or a join shows them.
    for (const char* name : {"CTLabel", "ChopTypeLabel", "ChecksumLabel", "JCLabel", "JFSLabel", "JoinedFileSizeLabel",
                             "ChecksumsVerifiedLabel", "NotJoinedLabel"})
        QVERIFY2(!w().shown(name), name);
    QVERIFY(!w().control<QPushButton>("VerifyButton")->isEnabled());

    // Reads the Active WindowText colour, the colour a label's text is drawn in.
    const auto colour = [&](const char* name) {
        return w().control<QLabel>(name)->palette().color(QPalette::Active, QPalette::WindowText);
    };
    QCOMPARE(colour("LMDSimpleLabel3"), QColor(Qt::blue));
    QCOMPARE(colour("ChopTypeLabel"), QColor(Qt::blue));
    for (const char* name : {"JCLabel", "JFSLabel", "JoinedFileSizeLabel"})
        QCOMPARE(colour(name), QColor(Qt::red));
    QCOMPARE(w().control<SimpleLabel>("LMDSimpleLabel3")->effect(), SimpleLabel::Effect::Raised);

    auto* first = w().control<FileOpenEdit>("FirstFileOpenEdit");
    QVERIFY(!first->isReadOnly());
    QCOMPARE(first->text(), QString());
    QCOMPARE(first->dialogTitle(), QStringLiteral("Select First File to Join"));
    QCOMPARE(first->filter(), QStringLiteral("*.*"));
    QVERIFY(!w().control<ButtonEdit>("JoinedFolderBrowseEdit")->isReadOnly());

    // Row 0 is the header; listed pieces start at row 1.
    QCOMPARE(w().joinGrid().cell(0, 0), QStringLiteral("Filename"));
    QCOMPARE(w().joinGrid().cell(0, 1), QStringLiteral("Size"));
    QCOMPARE(w().joinGrid().columnWidth(0), 150);
    QCOMPARE(w().joinGrid().columnWidth(1), 96);
    // With nothing listed, the count and header length are zero and the pattern is empty.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(0));
    QCOMPARE(w().joinPage().HeaderLength(), std::int64_t(0));
    QCOMPARE(w().joinPage().SearchPattern(), std::string());
}

void JoinListingTest::tabGoesThroughThePageInItsOrder()
{
    w().makeSet(patternBytes(30), 10, PieceKind::Simple, /*checksums=*/true);
    w().choose(w() / "data-001.ch1"); // Verify takes part once it can be used
    // Key clicks move focus only in an active window, so the test waits for activation before
    // tabbing.
    QVERIFY(QTest::qWaitForWindowActive(&w().form()));
    w().control<FileOpenEdit>("FirstFileOpenEdit")->setFocus();
    const char* const order[] = {"JoinedNameEdit", "JoinTheFilesButton", "JoinedFolderBrowseEdit", "StringGrid2",
                                 "VerifyButton"};
    for (const char* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QWidget* control = w().control<QWidget>(expected);
        // Compound controls take focus in a child widget, so landing on any descendant of the
        // expected control counts.
        QVERIFY2(focused == control || control->isAncestorOf(focused),
                 qPrintable(QStringLiteral("expected %1, focus on %2 (%3 in %4)")
                                .arg(expected, focused->objectName(), focused->metaObject()->className(),
                                     focused->parentWidget() ? focused->parentWidget()->objectName() : QString())));
    }
}

void JoinListingTest::aChosenPieceListsItsSetWithSizesKindAndFolder()
{
    // 2,001 bytes in pieces of 1,000: 1,000, 1,000 and 1.
    const std::string pieces = w().makeSet(patternBytes(2001), 1000, PieceKind::Simple);
    writeFile(w() / "data-1.ch1", "stray"); // matches the pattern, lists after the pieces
    // A different extension and a different prefix are both outside the set and must not list.
    writeFile(w() / "data-001.ch2", "other kind");
    writeFile(w() / "other-001.ch1", "other set");
    w().choose(w() / "data-002.ch1");

    const struct {
        const char* name;
        const char* size;
    } rows[] = {{"data-001.ch1", "1,000"}, {"data-002.ch1", "1,000"}, {"data-003.ch1", "1"}, {"data-1.ch1", "5"}};
    int row = 0;
    for (const auto& r : rows) {
        ++row;
        QCOMPARE(w().joinGrid().cell(row, 0), QString::fromUtf8(r.name));
        QCOMPARE(w().joinGrid().cell(row, 1), QString::fromUtf8(r.size));
    }
    // Row 5 is empty: only the four matching files are listed.
    QCOMPARE(w().joinGrid().cell(5, 0), QString());
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(4));
    QCOMPARE(w().joinPage().SearchPattern(), w() / "data-???.ch1");
    QCOMPARE(w().text("ChopTypeLabel"), QStringLiteral("Simple Files"));
    QVERIFY(w().shown("CTLabel"));
    QVERIFY(w().shown("ChopTypeLabel"));
    QVERIFY(!w().shown("ChecksumLabel"));
    // Simple pieces carry no header, so no name is proposed.
    QCOMPARE(w().nameEdit(), QString());
    QCOMPARE(w().folderEdit(), q(pieces));
    // The proposed folder always ends in a slash so that the name can be appended to it.
    QVERIFY(w().folderEdit().endsWith(QLatin1Char('/')));
    QCOMPARE(w().joinPage().HeaderLength(), std::int64_t(0));
}

void JoinListingTest::theDialogAsksWithItsTitleAndChoosingAgainListsAgain()
{
    w().makeSet(patternBytes(20), 10, PieceKind::Simple);
    // Requests accumulate across calls, so the count is taken before choosing.
    const qsizetype before = FileDialogs::requests().size();
    w().choose(w() / "data-001.ch1");
    QCOMPARE(FileDialogs::requests().size(), before + 1);
    const FileDialogs::Request& asked = FileDialogs::requests().back();
    QVERIFY(asked.kind == FileDialogs::Request::Kind::OpenFile);
    QCOMPARE(asked.title, QStringLiteral("Select First File to Join"));
    QCOMPARE(asked.filter, QStringLiteral("*.*"));
    // 20 bytes at 10 give two pieces.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(2));

    // The same file chosen again is looked at again.
    writeFile(w() / "data-003.ch1", "x");
    w().choose(w() / "data-001.ch1");
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
    QCOMPARE(w().joinGrid().cell(3, 0), QStringLiteral("data-003.ch1"));
}

void JoinListingTest::typingListsOnlyOnceTheTextNamesAFile()
{
    // Pieces of 20: the 11-byte header and 9 bytes, then 20 and 1.
    w().makeSet(patternBytes(30), 20, PieceKind::NameImbedded, false, "first");
    // A second set in another folder, based on "other.bin", so its pieces are named other-001.ch1
    // and so on.
    w().makeSet(patternBytes(15), 10, PieceKind::Simple, false, "second", "other.bin");
    w().choose(w() / "first/data-001.ch2");
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
    const QString firstName = w().nameEdit();
    const QString firstFolder = w().folderEdit();
    QCOMPARE(firstName, QStringLiteral("data.bin"));

    QLineEdit* edit = w().control<FileOpenEdit>("FirstFileOpenEdit")->lineEdit();
    edit->clear(); // names no file: nothing but the result labels changes
    // Typed on from the test's folder, which names a folder and so no file;
    // so does every longer prefix of the path but the whole.
    const QString start = q(w() / "");
    edit->setText(start);
    const QString target = q(w() / "second/other-001.ch1");
    // Typing one character at a time, no partial path names a file, so the first listing must stay
    // in place until the last key.
    for (qsizetype i = start.size(); i < target.size(); ++i) {
        QTest::keyClick(edit, target.at(i).toLatin1());
        QCOMPARE(edit->text(), target.left(i + 1));
        // After the last key the path names a file, and the new listing is checked below the loop.
        if (i + 1 == target.size())
            break;
        QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
        QCOMPARE(w().joinGrid().cell(1, 0), QStringLiteral("data-001.ch2"));
        QCOMPARE(w().nameEdit(), firstName);
        QCOMPARE(w().folderEdit(), firstFolder);
        QCOMPARE(w().text("ChopTypeLabel"), QStringLiteral("Name-imbedded Files"));
        // 11 is the length of the header "data.bin$$$".
        QCOMPARE(w().joinPage().HeaderLength(), std::int64_t(11));
    }
    // The whole path lists the second set: two pieces, simple, with no name proposed and no
    // header.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(2));
    QCOMPARE(w().joinGrid().cell(1, 0), QStringLiteral("other-001.ch1"));
    // Row 3 from the three-row first listing is cleared.
    QCOMPARE(w().joinGrid().cell(3, 0), QString());
    QCOMPARE(w().nameEdit(), QString());
    QCOMPARE(w().folderEdit(), q(w() / "second/"));
    QCOMPARE(w().text("ChopTypeLabel"), QStringLiteral("Simple Files"));
    QCOMPARE(w().joinPage().HeaderLength(), std::int64_t(0));
}

void JoinListingTest::theKindFollowsExtensionAndHeader()
{
    // The kind is Name-imbedded only for a lowercase .ch2 whose bytes hold a "$$$" run. The header
    // length counts the name plus "$$$": "x.bin$$$" gives 8.
    const struct {
        const char* file;
        std::string bytes;
        const char* kind;
        const char* name;
        std::int64_t headerLength;
    } cases[] = {
        {"data-001.ch1", "data.bin$$$rest", "Simple Files", "", 0},
        {"data-001.ch2", "data.bin$$$rest", "Name-imbedded Files", "data.bin", 11},
        {"data-001.CH2", "data.bin$$$rest", "Simple Files", "", 0},
        {"data-001.ch2", "no dollar signs in here", "Simple Files", "", 0},
        {"data-001.ch2", "two $ signs $ only", "Simple Files", "", 0},
        {"data-001.ch2", "x.bin$$$", "Name-imbedded Files", "x.bin", 8},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, so exactly one file lists.
        const std::string sub = "case" + std::to_string(++n);
        fs::create_directories(w() / sub);
        const std::string path = w() / (sub + "/" + c.file);
        writeFile(path, c.bytes);
        w().choose(path);
        // Describes the failing case in the failure message.
        const QByteArray where = QByteArray("case ") + c.file + " holding " + c.bytes.c_str();
        QVERIFY2(w().text("ChopTypeLabel") == QString::fromUtf8(c.kind), where);
        QVERIFY2(w().nameEdit() == QString::fromUtf8(c.name), where);
        QVERIFY2(w().joinPage().HeaderLength() == c.headerLength, where);
        QVERIFY2(w().folderEdit() == q(w() / (sub + "/")), where);
        QVERIFY2(w().joinPage().FoundCount() == 1, where);
    }
}

void JoinListingTest::selectingALaterPieceProposesTheNameFromTheFirst()
{
    // Pieces of 20: the header "data.bin$$$" and 9 bytes, then 20, 20 and 1.
    w().makeSet(patternBytes(50), 20, PieceKind::NameImbedded);
    w().choose(w() / "data-002.ch2");
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(4));
    QCOMPARE(w().joinGrid().cell(1, 0), QStringLiteral("data-001.ch2"));
    // The fourth piece holds the last single byte.
    QCOMPARE(w().joinGrid().cell(4, 1), QStringLiteral("1"));
    QCOMPARE(w().nameEdit(), QStringLiteral("data.bin"));
    QCOMPARE(w().text("ChopTypeLabel"), QStringLiteral("Name-imbedded Files"));
    QCOMPARE(w().joinPage().HeaderLength(), std::int64_t(11));
}

void JoinListingTest::aHeaderNameThatIsNoPlainFileNameProposesNothing()
{
    // Each header is a path, holds a control character, or gives an empty or ".." name, so none
    // may become the proposed name.
    const std::string headers[] = {"../evil$$$", "/etc/x$$$",
                                   "a\x01"
                                   "b$$$",
                                   "$$$", "..$$$"};
    int n = 0;
    for (const std::string& header : headers) {
        const std::string sub = "hostile" + std::to_string(++n);
        fs::create_directories(w() / sub);
        writeFile(w() / (sub + "/data-001.ch2"), header + "payload");
        // A name typed before choosing shows that the listing clears it rather than leaving it.
        w().control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("earlier"));
        w().choose(w() / (sub + "/data-001.ch2"));
        const QByteArray where = QByteArray("header ") + QByteArray::fromStdString(header).toPercentEncoding();
        QVERIFY2(w().nameEdit().isEmpty(), where);
        // Instead of a name, the edit shows a placeholder hint.
        QVERIFY2(!w().control<QLineEdit>("JoinedNameEdit")->placeholderText().isEmpty(), where);
        QVERIFY2(w().text("ChopTypeLabel") == QStringLiteral("Name-imbedded Files"), where);
        // The header is still measured in full, "$$$" included.
        QVERIFY2(w().joinPage().HeaderLength() == std::int64_t(header.size()), where);
        QVERIFY2(w().folderEdit() == q(w() / (sub + "/")), where);
    }
    // A set with a plain name clears the hint again.
    w().makeSet(patternBytes(30), 20, PieceKind::NameImbedded, false, "plain");
    w().choose(w() / "plain/data-001.ch2");
    QCOMPARE(w().nameEdit(), QStringLiteral("data.bin"));
    // The hint is removed once a usable name is proposed.
    QCOMPARE(w().control<QLineEdit>("JoinedNameEdit")->placeholderText(), QString());
}

void JoinListingTest::anEmptyFirstPieceShowsTheErrorAndClearsNameFolderAndKind()
{
    const std::string earlier = w().makeSet(patternBytes(30), 20, PieceKind::NameImbedded, false, "earlier");
    w().choose(w() / "earlier/data-001.ch2");
    // The earlier set leaves a header length, name, folder and kind that the failed listing must
    // clear.
    QCOMPARE(w().joinPage().HeaderLength(), std::int64_t(11));

    fs::create_directories(w() / "broken");
    // An empty first piece has no header to read.
    writeFile(w() / "broken/x-001.ch2", "");
    writeFile(w() / "broken/x-002.ch2", "some bytes");
    // The later piece selected: the header is still read from piece 1.
    w().choose(w() / "broken/x-002.ch2");

    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Error);
    // The error box starts with the read failure, then names the first piece's full path after a
    // \r.
    QVERIFY2(boxes.front().text.startsWith(QStringLiteral("Read beyond end of file.\r")),
             qPrintable(boxes.front().text));
    QVERIFY2(boxes.front().text.contains(q(w() / "broken/x-001.ch2")), qPrintable(boxes.front().text));

    // The set is still listed despite the error, with the empty first piece shown at size 0.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(2));
    QCOMPARE(w().joinGrid().cell(1, 0), QStringLiteral("x-001.ch2"));
    QCOMPARE(w().joinGrid().cell(1, 1), QStringLiteral("0"));
    QCOMPARE(w().joinGrid().cell(2, 0), QStringLiteral("x-002.ch2"));
    QCOMPARE(w().joinGrid().cell(3, 0), QString());
    QCOMPARE(w().joinPage().SearchPattern(), w() / "broken/x-???.ch2");
    // Nothing of the earlier set stands beside the new listing.
    QCOMPARE(w().nameEdit(), QString());
    // The folder is cleared too, where a successful listing would propose the pieces folder.
    QCOMPARE(w().folderEdit(), QString());
    QCOMPARE(w().text("ChopTypeLabel"), QString());
    QCOMPARE(w().joinPage().HeaderLength(), std::int64_t(0));

    // Filled in by hand, the set is still refused: its kind was never read.
    w().control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("data.bin"));
    w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(earlier));
    w().join();
    const QList<Boxes::Shown> refused = takeBoxes();
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.front().text.contains(QStringLiteral("kind of the listed set could not be read")),
             qPrintable(refused.front().text));
    // The earlier set is untouched: its first piece still holds 20 bytes and no data.bin was
    // written there.
    QCOMPARE(readFile(earlier + "data-001.ch2").size(), std::size_t(20));
    QVERIFY(!fs::exists(earlier + "data.bin"));
}

void JoinListingTest::aShorterListingClearsTheRowsOfTheLongerOne()
{
    // 25 pieces: more than the grid's 19 rows, every one still listed.
    w().makeSet(patternBytes(250), 10, PieceKind::Simple, false, "long");
    w().makeSet(patternBytes(15), 10, PieceKind::Simple, false, "short");
    w().choose(w() / "long/data-001.ch1");
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(25));
    QCOMPARE(w().joinGrid().cell(25, 0), QStringLiteral("data-025.ch1"));
    // The grid grows beyond its starting rows to hold the 25 pieces below the header row.
    QVERIFY(w().joinGrid().rowCount() >= 26);

    w().choose(w() / "short/data-002.ch1");
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(2));
    QCOMPARE(w().joinGrid().cell(2, 0), QStringLiteral("data-002.ch1"));
    // 15 bytes at 10 give pieces of 10 and 5.
    QCOMPARE(w().joinGrid().cell(2, 1), QStringLiteral("5"));
    for (int row = 3; row <= 25; ++row) {
        QCOMPARE(w().joinGrid().cell(row, 0), QString());
        QCOMPARE(w().joinGrid().cell(row, 1), QString());
    }
    // The grid shrinks back to its starting row count.
    QCOMPARE(w().joinGrid().rowCount(), StringGrid::kStartRows);
}

void JoinListingTest::aChecksumFileBesideThePiecesIsShown()
{
    // The flag makes makeSet write a checksum file beside the set.
    w().makeSet(patternBytes(30), 10, PieceKind::Simple, /*checksums=*/true, "with");
    w().makeSet(patternBytes(30), 10, PieceKind::Simple, /*checksums=*/false, "without");

    w().choose(w() / "with/data-001.ch1");
    QVERIFY(w().shown("ChecksumLabel"));
    QCOMPARE(w().text("ChecksumLabel"), QStringLiteral("Checksums: found"));
    QVERIFY(w().control<QPushButton>("VerifyButton")->isEnabled());

    w().choose(w() / "without/data-001.ch1");
    QVERIFY(!w().shown("ChecksumLabel"));
    QVERIFY(!w().control<QPushButton>("VerifyButton")->isEnabled());
}

void JoinListingTest::theBoxAboutAnUnusableChecksumFileComesAfterTheListing()
{
    w().makeSet(patternBytes(30), 16, PieceKind::NameImbedded, true);
    // Each .sha256 file in the window's folder is overwritten with an unparsable line. The size
    // check guards substr on short names.
    for (const std::string& name : w().names())
        if (name.size() > 7 && name.substr(name.size() - 7) == ".sha256")
            writeFile(w() / name, "this is not a checksum line\n");
    QString kindShown;
    QString nameShown;
    // The hook runs when a box is shown and captures the kind and name at that moment.
    Boxes::setShownHookForTests([&](const Boxes::Shown&) {
        kindShown = w().text("ChopTypeLabel");
        nameShown = w().nameEdit();
    });
    w().choose(w() / "data-001.ch2");
    // Cleared right after, because the hook captures locals and the window by reference.
    Boxes::setShownHookForTests({});
    QCOMPARE(takeBoxes().size(), 1);
    // Behind the box, the page already shows what it read.
    QCOMPARE(kindShown, QStringLiteral("Name-imbedded Files"));
    QCOMPARE(nameShown, QStringLiteral("data.bin"));
}

void JoinListingTest::anUnusableChecksumFileIsSaidAndTheListingStillComes()
{
    w().makeSet(patternBytes(30), 10, PieceKind::Simple);
    // A check file named after the set, beside its pieces.
    writeFile(w() / "data.sha256", "this is not a checksum line\n");
    w().choose(w() / "data-001.ch1");

    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front().kind == Boxes::Kind::Message);
    QVERIFY2(boxes.front().text.contains(QStringLiteral("\"data.sha256\" was ignored: its line 1")),
             qPrintable(boxes.front().text));
    QCOMPARE(w().text("ChecksumLabel"), QStringLiteral("Checksums: ignored"));
    QVERIFY(w().shown("ChecksumLabel"));
    // An ignored check file leaves Verify disabled, although the label still shows.
    QVERIFY(!w().control<QPushButton>("VerifyButton")->isEnabled());
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
    QCOMPARE(w().text("ChopTypeLabel"), QStringLiteral("Simple Files"));
    // The pieces sit directly in the window's folder, which is proposed with a trailing slash.
    QCOMPARE(w().folderEdit(), q(w() / ""));
}

void JoinListingTest::aNameWithControlCharactersIsShownEscapedAndJoinedAsItIs()
{
    // A newline and an escape in the set's name: the rows and the box show
    // them escaped, one line each; the pieces are read, and the joined file
    // written, under their real names.
    const std::string pieces = w().makeSet(patternBytes(25), 10, PieceKind::Simple, false, "in", "two\nlines\x1b.bin");
    w().choose(pieces + "two\nlines\x1b-001.ch1");
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(3));
    // The grid shows the newline as \n and the escape as \x1b, one line per row.
    QCOMPARE(w().joinGrid().cell(1, 0), QStringLiteral("two\\nlines\\x1b-001.ch1"));
    QCOMPARE(w().joinGrid().cell(3, 0), QStringLiteral("two\\nlines\\x1b-003.ch1"));

    const QString name = QString::fromUtf8("out\nname.bin");
    // An existing file under the chosen name makes the join ask about overwriting, and the answer
    // is set to yes.
    writeFile(pieces + "out\nname.bin", "old");
    w().control<QLineEdit>("JoinedNameEdit")->setText(name);
    Boxes::setNextAnswer(true);
    w().join();
    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("out\\nname.bin\" already exists.")), qPrintable(shown[0].text));
    // The box text carries no raw newline, so the escaped name cannot break its lines.
    QVERIFY2(!shown[0].text.contains(QLatin1Char('\n')), qPrintable(shown[0].text));
    // The old content is replaced by the 25 joined bytes under the real, unescaped name.
    QCOMPARE(readFile(pieces + "out\nname.bin"), patternBytes(25));
}

QTEST_MAIN(JoinListingTest)
#include "JoinListingTest.moc"
