// SPDX-License-Identifier: GPL-3.0-or-later
// What the window keeps from one run to the next: where each file dialog
// was last left and the checksum switch; the fields start as always. Each
// window stands for a new start of the program.
#include "BrowseEdit.h"
#include "FileOpenEdit.h"
#include "GuiTestSupport.h"
#include "Settings.h"
#include "TForm1.h"
#include "TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

// Turns a narrow string, such as a path built from a TempFolder, into a QString; fromStdString
// reads it as UTF-8, which is the form the fields and dialog requests are compared in.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A window on `page` ("ChopButton" or "JoinButton").
std::unique_ptr<TForm1> started(const char* pageButton)
{
    // The window is owned by the caller, so its scope decides when it is destroyed; the next call
    // stands for the next run of the program.
    auto form = std::make_unique<TForm1>();
    form->show();
    // click() emits clicked at once, so the page is already switched when the window is handed
    // back.
    child<QPushButton>(form.get(), pageButton)->click();
    return form;
}

// Where the dialog of `edit` starts, answered with `answer` (empty: cancelled).
QString askedFrom(TForm1& form, const char* edit, const QString& answer = QString())
{
    auto* field = child<ButtonEdit>(&form, edit);
    // A BrowseEdit asks for a folder and any other ButtonEdit for a file name, so the answer is
    // queued on the matching FileDialogs seam before the button opens the dialog.
    if (qobject_cast<BrowseEdit*>(field))
        FileDialogs::setNextFolder(answer);
    else
        FileDialogs::setNextFileName(answer);
    field->button()->click();
    // The click must have reached a dialog: back() is then the request just made, and its
    // startFolder is where that dialog opened.
    return FileDialogs::requests().back().startFolder;
}

} // namespace

// Each test starts windows in nested scopes; one window is destroyed before the next is made, so
// anything the next one shows must have come back from the settings.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void eachFileDialogStartsWhereItWasLastLeft();
    void theFolderDialogsStartWhereTheyWereLastLeftWhenTheirFieldNamesNoFolder();
    void aKeptFolderThatHasGoneStartsInTheWorkingFolder();
    void theFieldsKeepTheirStartValues();
    void theChecksumSwitchKeepsItsLastState();
    void theSettingsAreKeptInTheUsersConfigFolder();

private:
    // Made afresh in init and dropped in cleanup, so each test begins with no queued answers and
    // no recorded requests.
    std::unique_ptr<AnsweredSeams> seams_;
};

void SettingsTest::init()
{
    seams_ = std::make_unique<AnsweredSeams>();
}

void SettingsTest::cleanup()
{
    seams_.reset();
}

void SettingsTest::eachFileDialogStartsWhereItWasLastLeft()
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "sources");
    std::filesystem::create_directories(folder / "pieces");
    writeFile(folder / "sources/film.mkv", "abc");
    writeFile(folder / "pieces/film-001.ch1", "abc");
    const QString working = QDir::currentPath();

    {
        auto first = started("ChopButton");
        // Nothing kept yet, so the dialog opens in the working folder; choosing sources/film.mkv
        // keeps its folder, "sources", for the chop dialog only.
        QCOMPARE(askedFrom(*first, "FileToChopOpenEdit", q(folder / "sources/film.mkv")), working);
    }
    {
        auto second = started("ChopButton");
        // The field shows its prompt again, and the dialog opens where it was left.
        QCOMPARE(askedFrom(*second, "FileToChopOpenEdit"), q(folder / "sources"));
        // The join page's dialog keeps its own folder: none yet.
        child<QPushButton>(second.get(), "JoinButton")->click();
        QCOMPARE(askedFrom(*second, "FirstFileOpenEdit", q(folder / "pieces/film-001.ch1")), working);
    }
    {
        auto third = started("JoinButton");
        QCOMPARE(askedFrom(*third, "FirstFileOpenEdit"), q(folder / "pieces"));
        child<QPushButton>(third.get(), "ChopButton")->click();
        // Both answers in this window are empty, so both dialogs count as cancelled.
        QCOMPARE(askedFrom(*third, "FileToChopOpenEdit"), q(folder / "sources"));
    }
    // A cancelled dialog forgets nothing.
    auto fourth = started("ChopButton");
    // After the cancelled dialogs of the third window, the chop dialog still opens in "sources".
    QCOMPARE(askedFrom(*fourth, "FileToChopOpenEdit"), q(folder / "sources"));
}

void SettingsTest::theFolderDialogsStartWhereTheyWereLastLeftWhenTheirFieldNamesNoFolder()
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "out");
    std::filesystem::create_directories(folder / "joined");
    {
        auto first = started("ChopButton");
        // Both folder choices are kept when this window goes.
        askedFrom(*first, "DestFolderEdit", q(folder / "out"));
        child<QPushButton>(first.get(), "JoinButton")->click();
        askedFrom(*first, "JoinedFolderBrowseEdit", q(folder / "joined"));
    }
    auto second = started("ChopButton");
    // The destination starts as the working folder, and its dialog there.
    QCOMPARE(askedFrom(*second, "DestFolderEdit"), QDir::currentPath());
    // "gone" is never created, so the field now names no folder and the dialog falls back to the
    // kept "out".
    child<ButtonEdit>(second.get(), "DestFolderEdit")->setText(q(folder / "gone"));
    QCOMPARE(askedFrom(*second, "DestFolderEdit"), q(folder / "out"));
    child<QPushButton>(second.get(), "JoinButton")->click();
    QCOMPARE(askedFrom(*second, "JoinedFolderBrowseEdit"), q(folder / "joined"));
}

void SettingsTest::aKeptFolderThatHasGoneStartsInTheWorkingFolder()
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "sources");
    writeFile(folder / "sources/film.mkv", "abc");
    {
        auto first = started("ChopButton");
        askedFrom(*first, "FileToChopOpenEdit", q(folder / "sources/film.mkv"));
    }
    // The kept "sources" folder no longer exists when the second window starts.
    std::filesystem::remove_all(folder / "sources");
    auto second = started("ChopButton");
    QCOMPARE(askedFrom(*second, "FileToChopOpenEdit"), QDir::currentPath());
}

void SettingsTest::theFieldsKeepTheirStartValues()
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "out");
    writeFile(folder / "film.mkv", "abcdef");
    {
        auto first = started("ChopButton");
        askedFrom(*first, "FileToChopOpenEdit", q(folder / "film.mkv"));
        // Typed values are not kept: the next start shows "1,400,000" again, whatever was entered
        // here.
        child<QLineEdit>(first.get(), "MaxFileSizeEdit")->setText(QStringLiteral("2"));
        askedFrom(*first, "DestFolderEdit", q(folder / "out"));
    }
    auto second = started("ChopButton");
    // The file field shows its prompt, which begins with a space, and not the file chosen before.
    QVERIFY(child<ButtonEdit>(second.get(), "FileToChopOpenEdit")->text().startsWith(QLatin1Char(' ')));
    QCOMPARE(child<QLineEdit>(second.get(), "MaxFileSizeEdit")->text(), QStringLiteral("1,400,000"));
    QCOMPARE(child<QLineEdit>(second.get(), "BaseFileNameEdit")->text(), QString());
    QCOMPARE(child<ButtonEdit>(second.get(), "DestFolderEdit")->text(), QDir::currentPath());
}

void SettingsTest::theChecksumSwitchKeepsItsLastState()
{
    {
        auto first = started("ChopButton");
        auto* box = child<QCheckBox>(first.get(), "ChecksumCheckBox");
        QVERIFY(box->isChecked()); // never set: on
        // A press at x = 8 lands on the indicator near the left edge, turning the box from its
        // default on to off; box->click() in the second window turns it back on.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!box->isChecked());
    }
    {
        auto second = started("ChopButton");
        auto* box = child<QCheckBox>(second.get(), "ChecksumCheckBox");
        QVERIFY(!box->isChecked());
        box->click();
    }
    auto third = started("ChopButton");
    QVERIFY(child<QCheckBox>(third.get(), "ChecksumCheckBox")->isChecked());
}

void SettingsTest::theSettingsAreKeptInTheUsersConfigFolder()
{
    // main() pointed XDG_CONFIG_HOME at a folder of this test's own.
    Settings::isolateForTests(false);
    // With isolation off, the file is expected under the XDG_CONFIG_HOME that main set, in
    // kestrix/kestrix.conf.
    const QString expected = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/kestrix/kestrix.conf");
    QCOMPARE(Settings::fileName(), expected);
    TempFolder folder;
    writeFile(folder / "film.mkv", "abc");
    {
        auto first = started("ChopButton");
        child<QCheckBox>(first.get(), "ChecksumCheckBox")->click();
        askedFrom(*first, "FileToChopOpenEdit", q(folder / "film.mkv"));
    }
    // The file is read only after the first window has gone; film.mkv lies directly in the
    // temporary folder, so the kept chop folder is folder.str() itself.
    const std::string stored = readFile(expected.toStdString());
    QVERIFY2(stored.find("WriteChecksums=false") != std::string::npos, stored.c_str());
    QVERIFY2(stored.find("FileToChop=" + folder.str()) != std::string::npos, stored.c_str());
    auto second = started("ChopButton");
    // The switch turned off in the first window stays off after the next start.
    QVERIFY(!child<QCheckBox>(second.get(), "ChecksumCheckBox")->isChecked());
}

int main(int argc, char* argv[])
{
    // Before anything reads the settings: Qt finds the folder once.
    QTemporaryDir config;
    // XDG_CONFIG_HOME must be set before QApplication exists, which is why the test has its own
    // main; with no temporary folder or no variable set, it ends with 1 and runs no test.
    if (!config.isValid() || !qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())))
        return 1;
    QApplication app(argc, argv);
    SettingsTest test;
    // config lives until main returns, so the settings folder stays for every test.
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsTest.moc"
