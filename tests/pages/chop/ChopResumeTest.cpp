// SPDX-License-Identifier: GPL-3.0-or-later
// A chop of the page killed part way: the next click on "Chop the File"
// with the same choices asks whether to continue it, and either answer
// ends with the set an uninterrupted chop writes.
#include "ChildProcess.h"
#include "KillAfter.h"
#include "ChopFile.h"
#include "PageWindow.h"
#include "Staging.h"

#include <QCheckBox>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class ChopResumeTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void anInterruptedChopIsOfferedAndContinuedOrStartedOver();
};

void ChopResumeTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

void ChopResumeTest::anInterruptedChopIsOfferedAndContinuedOrStartedOver()
{
    for (const bool yes : {true, false}) {
        PageWindow w;
        // The page's switches as the killed chop had them.
        w.control<QCheckBox>("ChecksumCheckBox")->setChecked(false);
        w.control<QCheckBox>("JoinKitCheckBox")->setChecked(false);
        const std::string bytes = patternBytes(45, 4);
        writeFile(w / "data.bin", bytes);
        // The page's chop, as a kill in its fourth piece leaves it.
        const ChopRequest request{w / "data.bin", w.folder().str(), "data", 10, PieceKind::Simple, CopyMode::Auto};
        QCOMPARE(inChild([&] {
                     KillAfter killer(35);
                     chopFile(request, &killer);
                     return 0;
                 }),
                 -1);
        const ChopPlan found = checkChop(request);
        QVERIFY(found.resumable);
        std::string stagedFirst;
        for (const std::string& name : namesIn(w.folder().str()))
            if (realNameOfStaging(name) == "data-001.ch1")
                stagedFirst = w / name;
        QVERIFY(!stagedFirst.empty());
        // Held open, so that no new file is given its inode number.
        const int held = ::open(stagedFirst.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        const ino_t stagedInode = inodeOf(stagedFirst);

        Boxes::setNextAnswer(yes);
        w.chop(w / "data.bin", "10");
        const QList<Boxes::Shown> boxes = takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].kind == Boxes::Kind::Question);
        QCOMPARE(boxes[0].text, QStringLiteral("An earlier chop of this file into this folder stopped after %1 of 5 "
                                               "pieces. Continue it?")
                                    .arg(found.resumable->piecesDone));
        QCOMPARE(boxes[0].buttons, QStringList({QStringLiteral("&Yes"), QStringLiteral("&Start over")}));
        // Yes keeps the pieces on the disk; No writes them all again.
        QCOMPARE(inodeOf(w / "data-001.ch1") == stagedInode, yes);
        ::close(held);
        const std::vector<std::string> expected = {"data-001.ch1", "data-002.ch1", "data-003.ch1",
                                                   "data-004.ch1", "data-005.ch1", "data.bin"};
        QVERIFY(namesIn(w.folder().str()) == expected);
        std::string joined;
        for (int counter = 1; counter <= 5; ++counter)
            joined += readFile(w / pieceNameOf("data", counter, PieceKind::Simple));
        QVERIFY(joined == bytes);
        QCOMPARE(w.chopGrid().cell(5, 0), QStringLiteral("data-005.ch1"));
    }
}

QTEST_MAIN(ChopResumeTest)
#include "ChopResumeTest.moc"
