// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on the pages: one local file is taken as if chosen in the
// file dialog; anything else is answered with a plain message.
#include "ChopFile.h"
#include "FileDrop.h"
#include "FileOpenEdit.h"
#include "Memo.h"
#include "PageWindow.h"
#include "StringGrid.h"
#include "TForm1.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// What a file manager offers: the addresses, and their text as well.
std::unique_ptr<QMimeData> filesData(const QList<QUrl>& urls)
{
    // Sets the URL list and also a newline-joined text copy of it, so the code under test sees a
    // drop that carries text beside the addresses, as a file manager's does; an empty list gives a
    // drop with no addresses at all.
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    QStringList lines;
    for (const QUrl& url : urls)
        lines << url.toString();
    data->setText(lines.join(QLatin1Char('\n')));
    return data;
}

// One local file as the only address, built with QUrl::fromLocalFile so it is a file URL rather
// than plain text.
std::unique_ptr<QMimeData> fileData(const std::string& path)
{
    return filesData({QUrl::fromLocalFile(q(path))});
}

// Outcome of one simulated drag: whether the enter and the drop were each accepted, what the drag
// proposed, and the action the receiver finally set.
struct Dropped {
    bool entered = false; // the drag was welcome
    bool accepted = false; // the drop was taken
    // Filled from the drop event after delivery; with Shift held and Copy|Move offered it reads
    // MoveAction, which aDropIsNeverTakenAsAMove compares against the action actually taken.
    Qt::DropAction proposed = Qt::IgnoreAction;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag over `target` let go in its middle, as the window system delivers
// it. Shift held makes the drag propose a move.
Dropped dropOn(QWidget* target, const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Both events land on the same point, the centre of the target, so enter and drop reach the
    // same child widget.
    const QPoint at = target->rect().center();
    // The enter is sent first and its acceptance kept apart from the drop's, so a test can tell a
    // drag refused on entry from one refused only when let go.
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    // QDropEvent takes a QPointF position, unlike the QPoint of the enter event, hence the
    // conversion.
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
    // Read only after sendEvent has returned, so each value is whatever the receiving widget set
    // while handling the event.
    return {enter.isAccepted(), drop.isAccepted(), drop.proposedAction(), drop.dropAction()};
}

// Delivers every event posted so far, the drop's queued decision among
// them: what a drop was going to do has been done once this returns.
void deliverPosted()
{
    // Posted events are sent first, then one pass of the event loop handles anything those
    // handlers queued in turn; a check after this sees the drop's effect, or sees that there was
    // none.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Each private slot is a test; Qt Test calls cleanup after every one of them.
class FileDropTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void theDecisionOnWhatWasDropped();
    void aFileDroppedAnywhereOnTheChopPageIsChosen();
    void droppingTheChosenFileAgainReadsItAgain();
    void whatIsNotOneFileIsRefusedWithAMessage();
    void aDropIsNeverTakenAsAMove();
    void draggedTextIsLeftToTheEdits();
    void nothingIsTakenWhileAChopRuns();
    void aPieceDroppedOnTheJoinPageIsListed();
    void aFolderDroppedOnTheJoinPageIsRefused();
    void aFileDroppedOnTheIntroductionOpensItsPage();
};

void FileDropTest::cleanup()
{
    // Every test that shows a message box must take it with takeBoxes, or this check fails the
    // test in which the box was left behind.
    VERIFY_NO_BOX_LEFT_OVER();
}

void FileDropTest::theDecisionOnWhatWasDropped()
{
    TempFolder folder;
    writeFile(folder / "a.bin", "a");
    writeFile(folder / "b.bin", "b");
    // A symbolic link to a file counts as a file; the case below expects the link's own path back,
    // not the path of its target.
    fs::create_symlink(folder / "a.bin", folder / "link.bin");
    const QString a = q(folder / "a.bin");
    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString path;
        QString refusal;
    };
    // Each case gives the addresses dropped, the path expected when the drop is taken, and the
    // exact refusal text when it is not; exactly one of path and refusal is filled.
    const Case cases[] = {
        {"one file", {QUrl::fromLocalFile(a)}, a, QString()},
        {"a link to a file", {QUrl::fromLocalFile(q(folder / "link.bin"))}, q(folder / "link.bin"), QString()},
        {"two files",
         {QUrl::fromLocalFile(a), QUrl::fromLocalFile(q(folder / "b.bin"))},
         QString(),
         QStringLiteral("Drop one file at a time.")},
        {"a folder",
         {QUrl::fromLocalFile(q(folder.str()))},
         QString(),
         QStringLiteral("\"%1\" is a folder; drop a file.").arg(q(folder.str()))},
        {"a web address",
         {QUrl(QStringLiteral("https://example.org/data.bin"))},
         QString(),
         QStringLiteral("\"https://example.org/data.bin\" is not a file on this computer; drop a file from a "
                        "folder.")},
        {"a file that has gone",
         {QUrl::fromLocalFile(q(folder / "gone.bin"))},
         QString(),
         QStringLiteral("\"%1\" was not found.").arg(q(folder / "gone.bin"))},
        {"no address at all", {}, QString(), QStringLiteral("Nothing that names a file was dropped.")},
    };
    // Each case goes through filesData, so decideDrop sees the text copy too and must still decide
    // by the addresses alone.
    for (const Case& c : cases) {
        const auto data = filesData(c.urls);
        const DropDecision decision = decideDrop(data.get());
        QVERIFY2(decision.path == c.path, c.what);
        // On failure the actual refusal is printed rather than the case name, which shows at once
        // which message came out instead.
        QVERIFY2(decision.refusal == c.refusal, qPrintable(decision.refusal));
        // taken() must agree with the path: true exactly when a path is expected, for every case
        // in the table.
        QVERIFY2(decision.taken() == !c.path.isEmpty(), c.what);
    }
    QMimeData text;
    text.setText(a);
    // Text alone counts as carrying no addresses, even when it spells a file's path, so such a
    // drag is left to whichever edit it falls on.
    QVERIFY(!carriesAddresses(&text)); // a path as plain text is an edit's business
}

void FileDropTest::aFileDroppedAnywhereOnTheChopPageIsChosen()
{
    // Every visible part of the chop page, including edits and the grid, which must not swallow
    // the drop as text of their own.
    const char* const targets[] = {"ChopPanel",        "Label1",      "FileToChopOpenEdit", "MaxFileSizeEdit",
                                   "BaseFileNameEdit", "StringGrid1", "LMDMemo1",           "ChopTheFileButton"};
    for (const char* name : targets) {
        // A fresh window for each target, so the choice made by one drop cannot make the next one
        // pass.
        PageWindow w;
        // Something typed in beforehand, which choosing the file must overwrite with the file's
        // base name.
        w.control<QLineEdit>("BaseFileNameEdit")->setText(QStringLiteral("typed"));
        const std::string source = w / "report.doc";
        // 2,800,001 bytes is one byte over two pieces of the default 1,400,000, so the page has to
        // count three pieces.
        makeFileOfSize(source, 2 * 1'400'000 + 1);

        QWidget* target = w.control<QWidget>(name);
        // In a real drag the window system delivers to the innermost widget: the line edit inside
        // a ButtonEdit, or the viewport of a scroll area such as the grid or the memo.
        if (auto* edit = qobject_cast<ButtonEdit*>(target))
            target = edit->lineEdit();
        else if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
            target = area->viewport();
        const Dropped dropped = dropOn(target, *fileData(source));
        QVERIFY2(dropped.entered && dropped.accepted, name);
        // Taken once the drop has returned to the program that sent it.
        QTRY_COMPARE(w.control<FileOpenEdit>("FileToChopOpenEdit")->text(), q(source));
        QCOMPARE(w.text("FileSizeLabel"), QStringLiteral("2,800,001"));
        QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("3"));
        QCOMPARE(w.control<QLineEdit>("BaseFileNameEdit")->text(), QStringLiteral("report"));
        QCOMPARE(w.control<ButtonEdit>("DestFolderEdit")->text(), q(w.folder().str()));
        QVERIFY2(w.sizeEdit()->text() == QStringLiteral("1,400,000"), name); // the address was not typed in
        // No file dialog was asked for; the dropped file stands in for the user's choice.
        QVERIFY(FileDialogs::requests().isEmpty());
    }
}

void FileDropTest::droppingTheChosenFileAgainReadsItAgain()
{
    PageWindow w;
    const std::string source = w / "data.bin";
    makeFileOfSize(source, 10);
    // Chosen the ordinary way first, so the second drop names a file that is already selected.
    w.choose(source);
    QCOMPARE(w.text("FileSizeLabel"), QStringLiteral("10"));
    // The file grows after it was chosen; a drop of the same path must read its size again instead
    // of keeping the 10 bytes already shown.
    makeFileOfSize(source, 3'000'000);
    dropOn(w.control<QWidget>("ChopPanel"), *fileData(source));
    QTRY_COMPARE(w.text("FileSizeLabel"), QStringLiteral("3,000,000"));
    // 3,000,000 bytes at 1,400,000 per piece is two full pieces and 200,000 bytes left over, hence
    // three.
    QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("3"));
}

void FileDropTest::whatIsNotOneFileIsRefusedWithAMessage()
{
    PageWindow w;
    writeFile(w / "a.bin", "a");
    writeFile(w / "b.bin", "b");
    // Whatever the field held before the drops, which no refused drop may change.
    const QString before = w.control<FileOpenEdit>("FileToChopOpenEdit")->text();
    const struct {
        QList<QUrl> urls;
        QString message;
    } cases[] = {
        {{QUrl::fromLocalFile(q(w / "a.bin")), QUrl::fromLocalFile(q(w / "b.bin"))},
         QStringLiteral("Drop one file at a time.")},
        {{QUrl::fromLocalFile(q(w.folder().str()))},
         QStringLiteral("\"%1\" is a folder; drop a file.").arg(q(w.folder().str()))},
        {{QUrl(QStringLiteral("ftp://example.org/a.bin"))},
         QStringLiteral("\"ftp://example.org/a.bin\" is not a file on this computer; drop a file from a folder.")},
    };
    for (const auto& c : cases) {
        // Dropped on the size edit, so a refusal is also shown to leave that edit's text
        // untouched.
        const Dropped dropped = dropOn(w.control<QWidget>("MaxFileSizeEdit"), *filesData(c.urls));
        // The drop is accepted even though nothing is chosen, so that the refusal can be explained
        // in a box.
        QVERIFY(dropped.accepted); // so the user hears why nothing happened
        QTRY_COMPARE(Boxes::shown().size(), 1);
        // Taking the box clears it, so the next case again expects exactly one and cleanup finds
        // none.
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY(boxes[0].kind == Boxes::Kind::Message);
        QCOMPARE(boxes[0].text, c.message);
        QCOMPARE(w.control<FileOpenEdit>("FileToChopOpenEdit")->text(), before);
        QCOMPARE(w.sizeEdit()->text(), QStringLiteral("1,400,000"));
    }
}

void FileDropTest::aDropIsNeverTakenAsAMove()
{
    // The program that sent an accepted move deletes its file.
    PageWindow w;
    writeFile(w / "data.bin", "abc");
    const Dropped moved = dropOn(w.control<QWidget>("ChopPanel"), *fileData(w / "data.bin"),
                                 Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
    QCOMPARE(moved.proposed, Qt::MoveAction);
    QVERIFY(moved.accepted);
    // The move is accepted but answered as a copy, so the program that sent the file keeps it.
    QCOMPARE(moved.action, Qt::CopyAction);
    QTRY_COMPARE(w.control<FileOpenEdit>("FileToChopOpenEdit")->text(), q(w / "data.bin"));

    PageWindow other;
    // When only a move is offered there is no copy to answer with, so the drop is refused.
    const Dropped onlyMove = dropOn(other.control<QWidget>("ChopPanel"), *fileData(w / "data.bin"), Qt::MoveAction);
    QVERIFY(!onlyMove.accepted);
    // Any queued decision is delivered before the check, so a late choice would show up here.
    deliverPosted();
    // The field still has its starting text, which begins with a space, so no file was chosen.
    QVERIFY(other.control<FileOpenEdit>("FileToChopOpenEdit")->text().startsWith(QLatin1Char(' ')));
}

void FileDropTest::draggedTextIsLeftToTheEdits()
{
    PageWindow w;
    w.sizeEdit()->clear();
    QMimeData text;
    text.setText(QStringLiteral("5000"));
    // Plain text only, so the edit's own drop handling takes it.
    const Dropped dropped = dropOn(w.sizeEdit(), text);
    QVERIFY(dropped.entered);
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("5000"));
    deliverPosted();
    // The text went into the edit and no file was chosen from it, even once the queued events have
    // run.
    QVERIFY(w.control<FileOpenEdit>("FileToChopOpenEdit")->text().startsWith(QLatin1Char(' ')));
}

void FileDropTest::nothingIsTakenWhileAChopRuns()
{
    PageWindow w;
    writeFile(w / "data.bin", patternBytes(50));
    writeFile(w / "other.bin", "other");
    // The gate holds the run partway through, so the drop below arrives while the chop is still
    // going.
    PollGate gate(w.form().runner(), 2);
    // A ten-byte limit on a 50-byte file makes the run write several pieces, so there is time to
    // stop it in the middle.
    w.sizeEdit()->setText(QStringLiteral("10"));
    w.choose(w / "data.bin");
    w.clickChop();
    QTRY_VERIFY(gate.reached());

    const Dropped dropped = dropOn(w.control<QWidget>("ChopPanel"), *fileData(w / "other.bin"));
    // Refused outright while a run is in progress, with no message box; cleanup would fail
    // otherwise.
    QVERIFY(!dropped.accepted);
    gate.release();
    w.waitUntilDone();
    // The run ends and queued events are delivered, so a drop that had only been put off would
    // show up now.
    deliverPosted();
    QCOMPARE(w.control<FileOpenEdit>("FileToChopOpenEdit")->text(), q(w / "data.bin"));
    QCOMPARE(w.control<QLineEdit>("BaseFileNameEdit")->text(), QStringLiteral("data"));
}

void FileDropTest::aPieceDroppedOnTheJoinPageIsListed()
{
    const char* const targets[] = {"JoinPanel", "Label6", "JoinedNameEdit", "StringGrid2", "JoinTheFilesButton"};
    for (const char* name : targets) {
        PageWindow w;
        // The Join button switches the window to the join page before any drop.
        QTest::mouseClick(w.control<QPushButton>("JoinButton"), Qt::LeftButton);
        writeFile(w / "data.bin", patternBytes(25));
        ChopRequest request;
        request.sourcePath = w / "data.bin";
        // An empty last part makes the destination the window's folder itself.
        request.destinationFolder = w / "";
        request.base = "data";
        request.maxSize = 10;
        // 25 bytes at 10 per piece gives data-001 to data-003.ch1, the last holding the 5 bytes
        // left.
        chopFile(request);

        QWidget* target = w.control<QWidget>(name);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
            target = area->viewport();
        // The first piece is dropped; the page must find the other pieces from it.
        const Dropped dropped = dropOn(target, *fileData(w / "data-001.ch1"));
        QVERIFY2(dropped.accepted, name);
        QTRY_COMPARE(w.control<FileOpenEdit>("FirstFileOpenEdit")->text(), q(w / "data-001.ch1"));
        auto* grid = w.control<StringGrid>("StringGrid2");
        // The grid's first index is the row: rows 1 to 3 list the pieces in order, and column 1 of
        // row 3 holds the last piece's 5 bytes.
        QCOMPARE(grid->cell(1, 0), QStringLiteral("data-001.ch1"));
        QCOMPARE(grid->cell(3, 0), QStringLiteral("data-003.ch1"));
        QCOMPARE(grid->cell(3, 1), QStringLiteral("5"));
        QCOMPARE(w.text("ChopTypeLabel"), QStringLiteral("Simple Files"));
        // The join name edit stays empty, so the dropped address was not typed into it as text.
        QVERIFY2(w.control<QLineEdit>("JoinedNameEdit")->text().isEmpty(), name); // the address was not typed in
    }
}

void FileDropTest::aFolderDroppedOnTheJoinPageIsRefused()
{
    PageWindow w;
    QTest::mouseClick(w.control<QPushButton>("JoinButton"), Qt::LeftButton);
    dropOn(w.control<QWidget>("JoinPanel"), *fileData(w.folder().str()));
    QTRY_COMPARE(Boxes::shown().size(), 1);
    const QList<Boxes::Shown> boxes = takeBoxes();
    QCOMPARE(boxes[0].text, QStringLiteral("\"%1\" is a folder; drop a file.").arg(q(w.folder().str())));
    // The folder was not taken as the first piece; the field stays empty.
    QCOMPARE(w.control<FileOpenEdit>("FirstFileOpenEdit")->text(), QString());
}

// QTEST_MAIN only needs the class declaration, so the definition of the last slot may follow it.
QTEST_MAIN(FileDropTest)
void FileDropTest::aFileDroppedOnTheIntroductionOpensItsPage()
{
    // Lives for the whole test, across both windows made in the loop.
    AnsweredSeams seams;
    TempFolder folder;
    // The second piece, not the first, is dropped below, and it still opens the join page.
    writeFile(folder / "data-001.ch1", "0123456789");
    writeFile(folder / "data-002.ch1", "01234");
    writeFile(folder / "movie.mkv", "0123456789");
    const struct {
        const char* name;
        const char* page;
        const char* field;
    } cases[] = {
        {"data-002.ch1", "JoinPanel", "FirstFileOpenEdit"},
        {"movie.mkv", "ChopPanel", "FileToChopOpenEdit"},
    };
    for (const auto& c : cases) {
        // A new main window for each case, shown so that the visibility checks mean something.
        TForm1 form;
        form.show();
        QWidget* intro = child<QWidget>(&form, "IntroPanel");
        QVERIFY(intro->isVisible());
        // Dropped on a label of the introduction, which must stand for the whole introduction.
        const Dropped dropped = dropOn(child<QWidget>(&form, "LMDSimpleLabel8"), *fileData(folder / c.name));
        QVERIFY2(dropped.accepted, c.name);
        // The switch of page comes from the queued decision, so it is delivered before the checks.
        deliverPosted();
        QVERIFY2(child<QWidget>(&form, c.page)->isVisible(), c.name);
        QVERIFY(!intro->isVisible());
        QCOMPARE(child<FileOpenEdit>(&form, c.field)->text(), q(folder / c.name));
    }
    // Neither drop was refused, so no box was shown.
    QVERIFY(takeBoxes().isEmpty());
}

#include "FileDropTest.moc"
