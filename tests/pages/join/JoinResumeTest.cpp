// SPDX-License-Identifier: GPL-3.0-or-later
// A join of the page killed part way: the next click on "Join the Files"
// for the same set and file asks whether to continue it, "Yes" or "Start
// over", and either answer ends with the file an uninterrupted join writes.
#include "ChildProcess.h"
#include "KillAfter.h"
#include "JoinPieces.h"
#include "PageWindow.h"
#include "SetFixtures.h"
#include "Staging.h"

#include <QLineEdit>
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

class JoinResumeTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void anInterruptedJoinIsOfferedAndContinuedOrStartedOver();
};

void JoinResumeTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

void JoinResumeTest::anInterruptedJoinIsOfferedAndContinuedOrStartedOver()
{
    for (const bool yes : {true, false}) {
        PageWindow w(PageWindow::Page::Join);
        const std::string out = w / "out";
        fs::create_directories(out);
        const std::string bytes = patternBytes(45, 6);
        w.makeSet(bytes, 10, PieceKind::Simple, true, "pieces");
        // The page's join, as a kill in its fourth piece leaves it.
        const JoinRequest request = requestFromListing(w / "pieces/data-001.ch1", out, "joined.bin");
        QCOMPARE(inChild([&] {
                     KillAfter killer(35);
                     joinPieces(request, &killer);
                     return 0;
                 }),
                 -1);
        const JoinPlan found = checkJoin(request);
        QVERIFY(found.resumable);
        std::string staged;
        for (const std::string& name : namesIn(out))
            if (realNameOfStaging(name) == "joined.bin" && !name.ends_with("journal") && !name.ends_with("lock"))
                staged = out + "/" + name;
        QVERIFY(!staged.empty());
        // Held open, so that no new file is given its inode number.
        const int held = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        const ino_t stagedInode = inodeOf(staged);

        w.choose(w / "pieces/data-001.ch1");
        w.control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
        w.control<ButtonEdit>("JoinedFolderBrowseEdit")->setText(q(out));
        Boxes::setNextAnswer(yes);
        w.join();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].kind == Boxes::Kind::Question);
        QCOMPARE(boxes[0].text, QStringLiteral("An earlier join of this set into this file stopped after %1 of 5 "
                                               "pieces. Continue it?")
                                    .arg(found.resumable->piecesDone));
        QCOMPARE(boxes[0].buttons, QStringList({QStringLiteral("&Yes"), QStringLiteral("&Start over")}));
        // Yes keeps the bytes on the disk; Start over joins them all again.
        QCOMPARE(inodeOf(out + "/joined.bin") == stagedInode, yes);
        ::close(held);
        QVERIFY(readFile(out + "/joined.bin") == bytes);
        QVERIFY(namesIn(out) == std::vector<std::string>{"joined.bin"});
        QVERIFY(w.shown("ChecksumsVerifiedLabel"));
        QCOMPARE(w.text("JoinedFileSizeLabel"), QStringLiteral("45"));
    }
}

QTEST_MAIN(JoinResumeTest)
#include "JoinResumeTest.moc"
