// SPDX-License-Identifier: GPL-3.0-or-later
// A file named when the program starts (`kestrix FILE`, a file manager's
// "Open with"): the join page for a piece of any set the join page
// recognises, the chop page for anything else, the field filled as if chosen in the page's dialog.
#include "ButtonEdit.h"
#include "ChopFile.h"
#include "GuiTestSupport.h"
#include "StringGrid.h"
#include "TForm1.h"
#include "TempFolder.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

enum class Page { Intro, Chop, Join };

Page shownPage(TForm1& form)
{
    if (child<QWidget>(&form, "JoinPanel")->isVisible())
        return Page::Join;
    if (child<QWidget>(&form, "ChopPanel")->isVisible())
        return Page::Chop;
    return Page::Intro;
}

const char* pageName(Page page)
{
    return page == Page::Join ? "join" : page == Page::Chop ? "chop" : "introduction";
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

QString field(TForm1& form, const char* name)
{
    return child<ButtonEdit>(&form, name)->text();
}

} // namespace

class OpenFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aPieceOpensTheJoinPageAnyOtherFileTheChopPage();
    void aNameImbeddedPieceIsListedWithItsStoredName();
    void aRelativePathIsTakenFromTheWorkingFolder();
    void thePageCanBeChosen();
    void aPathThatNamesNoFileOpensNoPage();

private:
    std::unique_ptr<AnsweredSeams> seams_;
};

void OpenFileTest::init()
{
    seams_ = std::make_unique<AnsweredSeams>();
}

void OpenFileTest::cleanup()
{
    seams_.reset();
}

void OpenFileTest::aPieceOpensTheJoinPageAnyOtherFileTheChopPage()
{
    TempFolder folder;
    for (const char* name : {"data-001.ch1", "data-002.ch1", "data-abc.ch1", "data-01.ch1", "data.ch1", "notes-001.txt",
                             "report.bin", "LOUD-001.CH1", "LOUD-002.CH1", "x-001.ch2"})
        writeFile(folder / name, "0123456789");
    // Other tools' sets: numbered volumes, and split's own pieces.
    writeFile(folder / "movie.mkv.001", "0123456789");
    writeFile(folder / "movie.mkv.002", "0123456789");
    writeFile(folder / "clip.avi.001", "0123456789");
    writeFile(folder / "sources.bin", "01234567890123456789");
    QProcess split;
    split.setWorkingDirectory(q(folder.str()));
    split.start(QStringLiteral("split"), {QStringLiteral("-b"), QStringLiteral("10"), QStringLiteral("sources.bin")});
    QVERIFY(split.waitForFinished(10000) && split.exitCode() == 0);
    const struct {
        const char* name;
        Page page;
        int listed; // rows the join page lists
        const char* base; // the chop page's base name
    } cases[] = {
        // The set's listing holds data-01.ch1 and data-abc.ch1 as well.
        {"data-001.ch1", Page::Join, 4, ""},
        {"data-002.ch1", Page::Join, 4, ""}, // a later piece lists the same set
        {"LOUD-001.CH1", Page::Join, 2, ""}, // from a drive that keeps names in capitals
        {"x-001.ch2", Page::Join, 1, ""}, // no name header: a set the join page takes as simple
        {"data.ch1", Page::Chop, 0, "data"}, // no "-" and no other tool's name: no set, a file to chop
        {"movie.mkv.001", Page::Join, 2, ""},
        {"movie.mkv.002", Page::Join, 2, ""},
        {"clip.avi.001", Page::Join, 1, ""}, // the first volume on its own
        {"xaa", Page::Join, 2, ""}, // split's default names
        {"data-abc.ch1", Page::Chop, 0, "data-abc"}, // in the set's listing, but no numbered piece
        {"data-01.ch1", Page::Chop, 0, "data-01"}, // a counter a chop never writes
        {"notes-001.txt", Page::Chop, 0, "notes-001"},
        {"report.bin", Page::Chop, 0, "report"},
    };
    for (const auto& c : cases) {
        const QString path = q(folder / c.name);
        TForm1 form;
        form.show();
        form.openFile(path);
        QVERIFY2(takeBoxes().isEmpty(), c.name);
        QVERIFY2(shownPage(form) == c.page,
                 qPrintable(QStringLiteral("%1 opened the %2 page")
                                .arg(QString::fromUtf8(c.name), QString::fromUtf8(pageName(shownPage(form))))));
        if (c.page == Page::Join) {
            QCOMPARE(field(form, "FirstFileOpenEdit"), path);
            QVERIFY(!child<QPushButton>(&form, "ChopButton")->isHidden());
            QVERIFY(!child<QPushButton>(&form, "JoinButton")->isEnabled());
            // Listed as if chosen in the dialog.
            const StringGrid* grid = child<StringGrid>(&form, "StringGrid2");
            QCOMPARE(grid->cell(1, 0).toLower(), QString::fromUtf8(c.name).toLower().replace("002", "001"));
            QCOMPARE(grid->cell(1, 1), QStringLiteral("10"));
            QVERIFY(!grid->cell(c.listed, 0).isEmpty());
            QCOMPARE(grid->cell(c.listed + 1, 0), QString());
            QCOMPARE(field(form, "JoinedFolderBrowseEdit"), q(folder.str() + "/"));
        } else {
            QCOMPARE(field(form, "FileToChopOpenEdit"), path);
            QVERIFY(!child<QPushButton>(&form, "ChopButton")->isEnabled());
            // Taken as if chosen: the size, the count, the base name and folder follow.
            QCOMPARE(child<QLabel>(&form, "FileSizeLabel")->text(), QStringLiteral("10"));
            QCOMPARE(child<QLabel>(&form, "NumFilesToCreateLabel")->text(), QStringLiteral("1"));
            QCOMPARE(child<QLineEdit>(&form, "BaseFileNameEdit")->text(), QString::fromUtf8(c.base));
            QCOMPARE(field(form, "DestFolderEdit"), q(folder.str()));
        }
    }
}

void OpenFileTest::aNameImbeddedPieceIsListedWithItsStoredName()
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "in");
    writeFile(folder / "in/holiday.mov", patternBytes(100));
    ChopRequest request;
    request.sourcePath = folder / "in/holiday.mov";
    request.destinationFolder = folder.str();
    request.base = "holiday";
    request.maxSize = 40;
    request.kind = PieceKind::NameImbedded;
    chopFile(request);

    TForm1 form;
    form.show();
    form.openFile(q(folder / "holiday-002.ch2"));
    QVERIFY(takeBoxes().isEmpty());
    QVERIFY(shownPage(form) == Page::Join);
    QCOMPARE(child<QLabel>(&form, "ChopTypeLabel")->text(), QStringLiteral("Name-imbedded Files"));
    QCOMPARE(child<QLineEdit>(&form, "JoinedNameEdit")->text(), QStringLiteral("holiday.mov"));
}

void OpenFileTest::aRelativePathIsTakenFromTheWorkingFolder()
{
    TempFolder folder;
    writeFile(folder / "data-001.ch1", "abc");
    writeFile(folder / "film.mkv", "abcdef");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(q(folder.str())));
    TForm1 join;
    join.show();
    join.openFile(QStringLiteral("data-001.ch1"));
    TForm1 chop;
    chop.show();
    chop.openFile(QStringLiteral("./film.mkv"));
    QDir::setCurrent(before);

    QVERIFY(takeBoxes().isEmpty());
    QVERIFY(shownPage(join) == Page::Join);
    QCOMPARE(field(join, "FirstFileOpenEdit"), q(folder / "data-001.ch1"));
    QVERIFY(shownPage(chop) == Page::Chop);
    QCOMPARE(field(chop, "FileToChopOpenEdit"), q(folder / "film.mkv"));
}

void OpenFileTest::thePageCanBeChosen()
{
    TempFolder folder;
    writeFile(folder / "data-001.ch1", "abc");
    writeFile(folder / "data.001", "abc");

    TForm1 chop;
    chop.show();
    chop.openFile(q(folder / "data-001.ch1"), TForm1::OpenOn::ChopPage);
    QVERIFY(shownPage(chop) == Page::Chop);
    QCOMPARE(field(chop, "FileToChopOpenEdit"), q(folder / "data-001.ch1"));

    TForm1 join;
    join.show();
    join.openFile(q(folder / "data.001"), TForm1::OpenOn::JoinPage);
    QVERIFY(shownPage(join) == Page::Join);
    QCOMPARE(field(join, "FirstFileOpenEdit"), q(folder / "data.001"));
    QVERIFY(takeBoxes().isEmpty());
}

void OpenFileTest::aPathThatNamesNoFileOpensNoPage()
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "old-001.ch1");
    const struct {
        std::string path;
        QString message;
    } cases[] = {
        {folder / "gone.bin", QStringLiteral("\"%1\" does not exist.")},
        {folder / "old-001.ch1", QStringLiteral("\"%1\" is a folder: name a file to chop or a piece to join.")},
    };
    for (const auto& c : cases) {
        TForm1 form;
        form.show();
        form.openFile(q(c.path));
        QVERIFY(shownPage(form) == Page::Intro);
        const QList<Boxes::Shown> boxes = takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front().kind == Boxes::Kind::Message);
        QCOMPARE(boxes.front().text, c.message.arg(q(c.path)));
    }
}

QTEST_MAIN(OpenFileTest)
#include "OpenFileTest.moc"
