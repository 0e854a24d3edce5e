// SPDX-License-Identifier: GPL-3.0-or-later
// The join page with a set's recovery data: Verify says which pieces are
// missing or damaged and whether they can be rebuilt; a join offers the
// rebuild in a Yes/No box, rebuilds on Yes and joins byte for byte, and on
// No, or with more damage than the data rebuilds, changes nothing.
#include "OperationRunner.h"
#include "PageWindow.h"
#include "ScopedEnv.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Every entry of a folder, hidden ones included, with its bytes.
std::map<std::string, std::string> folderState(const std::string& folder)
{
    // Keys are file names, so the std::map gives a sorted state that does not depend on listing
    // order. Comparing two states catches any entry that was added, removed or rewritten. A
    // subfolder shows only as a marker, never with its contents.
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::directory_iterator(folder))
        state[entry.path().filename().string()] =
            entry.is_regular_file() ? readFile(entry.path().string()) : std::string("<not a file>");
    return state;
}

// Inverts four bytes from the middle of the file and keeps its size, so only a content check
// notices. For a 10-byte piece bytes 5 to 8 are flipped, and each flipped byte differs from what
// it was.
void damage(const std::string& path)
{
    std::string bytes = readFile(path);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4; ++i)
        bytes[i] = char(~bytes[i]);
    writeFile(path, bytes);
}

// True when the box text holds the UTF-8 phrase anywhere. The report joins its lines with "\r", so
// any phrase that spans lines must spell that out.
bool mentions(const QString& text, const char* what)
{
    return text.contains(QString::fromUtf8(what));
}

} // namespace

// Each test gets a fresh window and a freshly chopped set from init(). It harms the set through
// listSet(), then reads the boxes that were shown with takeBoxes().
class JoinRepairTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void verifyReportsWhatIsMissingAndDamagedAndThatItCanBeRebuilt();
    void yesAfterVerifyRebuildsThemThenAndThere();
    void yesRebuildsThePiecesThenJoinsByteForByte();
    void noChangesNothingAndJoinsNothing();
    void damageBeyondTheDataIsRefusedWithNothingChanged();
    void anIntactSetJoinsWithoutAQuestion();
    void replacingTheOutputIsAskedBeforeTheCheck();
    void withoutPar2VerifyStillChecksAgainstTheRecoveryData();
    void aMissingPieceTheDataCoversIsOfferedForARebuildOnTheLine();
    void aDeclinedRebuildStaysOfferedOnTheLine_data();
    void aDeclinedRebuildStaysOfferedOnTheLine();
    void rebuildRefusesDamageBeyondTheDataWithNothingChanged();

private:
    // Valid only between init() and cleanup(), which create and reset window_.
    PageWindow& w() { return *window_; }
    // Ten pieces of a 95-byte source with 20% recovery data, in "pieces";
    // listed, to be joined into "out/joined.bin".
    void listSet(const std::function<void()>& harm = {});
    std::string pieces() { return w() / "pieces"; }
    std::string out() { return w() / "out"; }
    std::unique_ptr<PageWindow> window_;
    // The 95 source bytes, kept so that joined files and rebuilt pieces can be compared with them
    // byte for byte.
    std::string bytes_;
};

void JoinRepairTest::init()
{
    window_ = std::make_unique<PageWindow>(PageWindow::Page::Join);
    fs::create_directories(out());
    fs::create_directories(pieces());
    // 95 bytes in pieces of at most 10 gives nine full pieces and a 5-byte tenth. That makes
    // data-003 and data-007 full 10-byte pieces.
    bytes_ = patternBytes(95, 7);
    writeFile(w() / "data.bin", bytes_);
    ChopRequest request;
    request.sourcePath = w() / "data.bin";
    request.destinationFolder = pieces();
    request.base = "data";
    request.maxSize = 10;
    request.recoveryPercent = 20; // two slices: a lost piece and a damaged one
    // The set and its recovery file, data.ch1.par2, are written before any test lists them. The
    // window is created first because pieces() and out() are paths inside it.
    chopFile(request);
}

void JoinRepairTest::cleanup()
{
    // Waits for the runner before the window is destroyed, so no rebuild or join is still working
    // on a page that is gone. Any box left unread then fails the test.
    if (window_)
        QTRY_VERIFY(!window_->form().runner().isRunning());
    window_.reset();
    VERIFY_NO_BOX_LEFT_OVER();
}

void JoinRepairTest::listSet(const std::function<void()>& harm)
{
    // The harm runs before the first piece is chosen, so the listing is built from the folder as
    // already harmed.
    if (harm)
        harm();
    w().choose(pieces() + "/data-001.ch1");
    w().control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
    w().control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out()));
}

void JoinRepairTest::verifyReportsWhatIsMissingAndDamagedAndThatItCanBeRebuilt()
{
    listSet([this] {
        fs::remove(pieces() + "/data-003.ch1");
        damage(pieces() + "/data-007.ch1");
    });
    // Taken after listing and before Verify, so the comparison below catches a rebuild done
    // without consent.
    const auto before = folderState(pieces());
    auto* verify = w().control<QPushButton>("VerifyButton");
    QVERIFY(verify->isEnabled()); // recovery data, no checksum file
    QTest::mouseClick(verify, Qt::LeftButton);
    w().waitUntilDone();
    // takeBoxes() empties the record of boxes shown, so the single box here is Verify's whole
    // report.
    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    // The report asks whether to rebuild; No (the default) changes nothing.
    QCOMPARE(shown[0].kind, Boxes::Kind::Question);
    const QString text = shown[0].text;
    QVERIFY2(mentions(text, "Recovery data \"data.ch1.par2\""), qPrintable(text));
    QVERIFY2(mentions(text, "1 piece is missing:\r\"data-003.ch1\""), qPrintable(text));
    QVERIFY2(mentions(text, "1 piece is damaged:\r\"data-007.ch1\""), qPrintable(text));
    QVERIFY2(mentions(text, "2 pieces are missing or damaged; the recovery data can rebuild them."), qPrintable(text));
    QVERIFY2(mentions(text, "Rebuild them in the pieces' folder now?"), qPrintable(text));
    // With no answer set, the question is answered No, and the folder must match the earlier state
    // byte for byte.
    QCOMPARE(folderState(pieces()), before);
}

void JoinRepairTest::yesAfterVerifyRebuildsThemThenAndThere()
{
    // The pieces are read before they are harmed, so the rebuilt ones can be compared with them.
    const std::string third = readFile(pieces() + "/data-003.ch1");
    const std::string seventh = readFile(pieces() + "/data-007.ch1");
    listSet([this] {
        fs::remove(pieces() + "/data-003.ch1");
        damage(pieces() + "/data-007.ch1");
    });
    // The removed piece is gone from the listing, leaving 9 of 10, while the damaged one is still
    // listed.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(9));
    Boxes::setNextAnswer(true);
    QTest::mouseClick(w().control<QPushButton>("VerifyButton"), Qt::LeftButton);
    w().waitUntilDone();
    // Only one box: the Yes to Verify's question starts the rebuild, with no further question or
    // report after it.
    QCOMPARE(takeBoxes().size(), 1);
    QCOMPARE(readFile(pieces() + "/data-003.ch1"), third);
    QCOMPARE(readFile(pieces() + "/data-007.ch1"), seventh);
    // Listed again with the rebuilt piece; the name and folder typed stay.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(10));
    QCOMPARE(w().nameEdit(), QStringLiteral("joined.bin"));
    // Verify again: whole now, so it only reports.
    QTest::mouseClick(w().control<QPushButton>("VerifyButton"), Qt::LeftButton);
    w().waitUntilDone();
    const QList<Boxes::Shown> again = takeBoxes();
    QCOMPARE(again.size(), 1);
    // A Message rather than a Question: with nothing to rebuild there is nothing to ask.
    QCOMPARE(again[0].kind, Boxes::Kind::Message);
}

void JoinRepairTest::yesRebuildsThePiecesThenJoinsByteForByte()
{
    const std::string third = readFile(pieces() + "/data-003.ch1");
    const std::string seventh = readFile(pieces() + "/data-007.ch1");
    listSet([this] {
        fs::remove(pieces() + "/data-003.ch1");
        damage(pieces() + "/data-007.ch1");
    });
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(9));
    // Names are taken after the harm, so the only new name allowed below is the rebuilt piece.
    const auto names = namesIn(pieces());
    Boxes::setNextAnswer(true);
    // One Yes answers the one question this join raises; the join itself asks nothing more.
    w().join();

    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Boxes::Kind::Question);
    QVERIFY2(mentions(shown[0].text, "\"data-003.ch1\""), qPrintable(shown[0].text));
    QVERIFY2(mentions(shown[0].text, "2 pieces are missing or damaged; the recovery data can rebuild them."),
             qPrintable(shown[0].text));
    QVERIFY2(mentions(shown[0].text, "Rebuild them in the pieces' folder, then join the pieces?"),
             qPrintable(shown[0].text));
    QCOMPARE(readFile(out() + "/joined.bin"), bytes_);
    QCOMPARE(readFile(pieces() + "/data-003.ch1"), third);
    QCOMPARE(readFile(pieces() + "/data-007.ch1"), seventh);
    // The listing holds the rebuilt piece; no work folder or piece kept aside.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(10));
    // Rows start at 1 for data-001, so row 3 of column 0 holds the third piece's name.
    QCOMPARE(w().joinGrid().cell(3, 0), QStringLiteral("data-003.ch1"));
    std::vector<std::string> expected = names;
    expected.push_back("data-003.ch1");
    std::sort(expected.begin(), expected.end());
    // Any work folder or set-aside copy would add a name and fail this comparison.
    QCOMPARE(namesIn(pieces()), expected);
    QVERIFY(w().shown("JCLabel"));
}

void JoinRepairTest::noChangesNothingAndJoinsNothing()
{
    listSet([this] {
        fs::remove(pieces() + "/data-003.ch1");
        damage(pieces() + "/data-007.ch1");
    });
    const auto before = folderState(pieces());
    Boxes::setNextAnswer(false);
    w().join();
    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Boxes::Kind::Question);
    QCOMPARE(folderState(pieces()), before);
    // Empty means that neither the joined file nor a staging file was left in out.
    QVERIFY(folderState(out()).empty());
    QVERIFY(!w().shown("JCLabel"));
}

void JoinRepairTest::damageBeyondTheDataIsRefusedWithNothingChanged()
{
    // Three harmed pieces against two recovery slices is more than the data can rebuild.
    listSet([this] {
        fs::remove(pieces() + "/data-003.ch1");
        fs::remove(pieces() + "/data-004.ch1");
        damage(pieces() + "/data-007.ch1");
    });
    const auto before = folderState(pieces());
    // No answer is set, because the expected box is a refusal, not a question.
    w().join();
    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Boxes::Kind::Message); // a refusal, as every one is shown
    QVERIFY2(mentions(shown[0].text, "cannot rebuild them all"), qPrintable(shown[0].text));
    QVERIFY2(mentions(shown[0].text, "Nothing was changed, and the pieces were not joined."),
             qPrintable(shown[0].text));
    QCOMPARE(folderState(pieces()), before);
    QVERIFY(folderState(out()).empty());
}

void JoinRepairTest::replacingTheOutputIsAskedBeforeTheCheck()
{
    listSet([this] { damage(pieces() + "/data-007.ch1"); });
    writeFile(out() + "/joined.bin", "old");
    // Counts the runner's started signals, so the hook and the checks below can tell whether any
    // operation began.
    int runs = 0;
    connect(&w().form().runner(), &OperationRunner::started, this, [&runs] { ++runs; });
    // When the replace question shows, no operation may have started yet. The check sits in the
    // hook because that order can only be seen while the boxes appear.
    Boxes::setShownHookForTests([&runs](const Boxes::Shown& box) {
        if (box.text.contains(QStringLiteral("already exists")))
            QCOMPARE(runs, 0); // nothing read yet
    });
    Boxes::setNextAnswer(false);
    w().join();
    // Cleared at once, because the hook holds a reference to the local runs.
    Boxes::setShownHookForTests({});
    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(mentions(shown[0].text, "already exists"), qPrintable(shown[0].text));
    // After No to replacing, nothing ran at all, and the old file keeps its three bytes.
    QCOMPARE(runs, 0);
    QCOMPARE(readFile(out() + "/joined.bin"), std::string("old"));

    // Yes: asked once, then the rebuild's question, then the join.
    Boxes::setNextAnswer(true);
    // One answer for each of the two boxes expected. The first replaces the old file; the second
    // consents to rebuilding data-007.
    Boxes::setNextAnswer(true);
    w().join();
    const QList<Boxes::Shown> again = takeBoxes();
    QCOMPARE(again.size(), 2);
    QVERIFY2(mentions(again[0].text, "already exists"), qPrintable(again[0].text));
    QVERIFY2(mentions(again[1].text, "Rebuild"), qPrintable(again[1].text));
    QCOMPARE(readFile(out() + "/joined.bin"), bytes_);
}

void JoinRepairTest::anIntactSetJoinsWithoutAQuestion()
{
    // No harm is done, so all ten pieces are listed whole.
    listSet();
    const auto before = folderState(pieces());
    w().join();
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    QCOMPARE(readFile(out() + "/joined.bin"), bytes_);
    // The recovery data is present but nothing is touched when no piece needs rebuilding.
    QCOMPARE(folderState(pieces()), before);
}

void JoinRepairTest::withoutPar2VerifyStillChecksAgainstTheRecoveryData()
{
    TempFolder bin;
    // bin is an empty temporary folder handed to ScopedPath until the test ends. Verify must still
    // find the damage from the recovery data, and must not ask for par2 to be installed.
    const ScopedPath path(bin.str());
    listSet([this] { damage(pieces() + "/data-007.ch1"); });
    const auto before = folderState(pieces());
    QTest::mouseClick(w().control<QPushButton>("VerifyButton"), Qt::LeftButton);
    w().waitUntilDone();
    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(mentions(shown[0].text, "data-007.ch1") && mentions(shown[0].text, "The recovery data can rebuild it."),
             qPrintable(shown[0].text));
    QVERIFY2(!mentions(shown[0].text, "Install the par2 package"), qPrintable(shown[0].text));
    QCOMPARE(folderState(pieces()), before);
}

void JoinRepairTest::aMissingPieceTheDataCoversIsOfferedForARebuildOnTheLine()
{
    const std::string third = readFile(pieces() + "/data-003.ch1");
    listSet([this] { fs::remove(pieces() + "/data-003.ch1"); });
    // Listing a set with a missing piece shows no box; the problem goes to a line on the page
    // instead.
    QVERIFY2(takeBoxes().isEmpty(), "no box on listing");
    // Said as what the user can do: a rebuild, not a search for the piece.
    QVERIFY(w().shown("SetProblemLabel"));
    QCOMPARE(w().text("SetProblemLabel"),
             Boxes::displayText(QStringLiteral("The piece \"data-003.ch1\" is missing.\r\rRebuild checks the pieces "
                                               "against the recovery data and rebuilds what it can.")));
    auto* line = w().control<QLabel>("SetProblemLabel");
    // For a word-wrapped label, the height its text needs at its width must not exceed the label's
    // height, so no part of the offer is cut off.
    QVERIFY2(line->heightForWidth(line->width()) <= line->height(), "the whole offer fits its place");
    auto* rebuild = w().control<QPushButton>("RebuildButton");
    QVERIFY(rebuild->isVisible() && rebuild->isEnabled());
    // Beside the line, clear of it and of Verify.
    QVERIFY(!rebuild->geometry().intersects(w().control<QWidget>("SetProblemLabel")->geometry()));
    QVERIFY(!rebuild->geometry().intersects(w().control<QWidget>("VerifyButton")->geometry()));

    QTest::mouseClick(rebuild, Qt::LeftButton);
    w().waitUntilDone();
    QVERIFY2(takeBoxes().isEmpty(), "Rebuild was the consent: no question");
    QCOMPARE(readFile(pieces() + "/data-003.ch1"), third);
    // The set is listed again with the rebuilt piece. The line and the button go away once nothing
    // is missing.
    QCOMPARE(w().joinPage().FoundCount(), std::int64_t(10));
    QVERIFY(!w().shown("SetProblemLabel"));
    QVERIFY(!rebuild->isVisible());
    QCOMPARE(w().nameEdit(), QStringLiteral("joined.bin"));
    // The whole set joins now without a question.
    w().join();
    QVERIFY2(takeBoxes().isEmpty(), "no box");
    QCOMPARE(readFile(out() + "/joined.bin"), bytes_);
}

void JoinRepairTest::aDeclinedRebuildStaysOfferedOnTheLine_data()
{
    // Each row runs the test once: once with the question declined from Verify, once with it
    // declined from the join.
    QTest::addColumn<bool>("byVerify");
    QTest::newRow("No after Verify") << true;
    QTest::newRow("No before the join") << false;
}

void JoinRepairTest::aDeclinedRebuildStaysOfferedOnTheLine()
{
    QFETCH(bool, byVerify);
    const std::string seventh = readFile(pieces() + "/data-007.ch1");
    listSet([this] { damage(pieces() + "/data-007.ch1"); });
    QVERIFY(!w().shown("SetProblemLabel")); // damage shows only to a check
    const auto before = folderState(pieces());
    // No declines the rebuild, whichever button asked the question.
    Boxes::setNextAnswer(false);
    if (byVerify) {
        QTest::mouseClick(w().control<QPushButton>("VerifyButton"), Qt::LeftButton);
        w().waitUntilDone();
    } else {
        w().join();
    }
    const QList<Boxes::Shown> asked = takeBoxes();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, Boxes::Kind::Question);
    QCOMPARE(folderState(pieces()), before);
    QVERIFY(w().shown("SetProblemLabel"));
    // Once a check has found the damage, the line offers the rebuild, even though listing alone
    // did not show it.
    QCOMPARE(w().text("SetProblemLabel"),
             QStringLiteral("1 piece is missing or damaged; the recovery data can rebuild it."));
    auto* line = w().control<QLabel>("SetProblemLabel");
    QVERIFY2(line->heightForWidth(line->width()) <= line->height(), "the whole offer fits its place");
    auto* rebuild = w().control<QPushButton>("RebuildButton");
    QVERIFY(rebuild->isVisible());

    // Clicking Rebuild is itself the consent, so no box is expected and the damaged piece must be
    // rebuilt to its original bytes.
    QTest::mouseClick(rebuild, Qt::LeftButton);
    w().waitUntilDone();
    QVERIFY2(takeBoxes().isEmpty(), qPrintable(describe(takeBoxes())));
    QCOMPARE(readFile(pieces() + "/data-007.ch1"), seventh);
    QVERIFY(!w().shown("SetProblemLabel"));
    QVERIFY(!rebuild->isVisible());
}

void JoinRepairTest::rebuildRefusesDamageBeyondTheDataWithNothingChanged()
{
    listSet([this] {
        fs::remove(pieces() + "/data-003.ch1");
        fs::remove(pieces() + "/data-004.ch1");
        damage(pieces() + "/data-007.ch1");
    });
    // Listing sees only the two removed pieces; the damage to data-007 is found only when Rebuild
    // checks the set.
    QVERIFY(w().text("SetProblemLabel").startsWith(QStringLiteral("2 pieces are missing")));
    const auto before = folderState(pieces());
    // Three pieces need rebuilding and the data covers two, so Rebuild refuses.
    QTest::mouseClick(w().control<QPushButton>("RebuildButton"), Qt::LeftButton);
    w().waitUntilDone();
    const QList<Boxes::Shown> shown = takeBoxes();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(mentions(shown[0].text, "cannot rebuild them all"), qPrintable(shown[0].text));
    // Unlike the join's refusal, this text ends without saying anything about a join.
    QVERIFY2(shown[0].text.endsWith(QStringLiteral("Nothing was changed.")), qPrintable(shown[0].text));
    QCOMPARE(folderState(pieces()), before);
}

QTEST_MAIN(JoinRepairTest)
#include "JoinRepairTest.moc"
