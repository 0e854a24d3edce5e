// SPDX-License-Identifier: GPL-3.0-or-later
// The join page says at once, on choosing the piece, when the listed rows
// are no whole set: the words the join refuses it with, made in one place.
#include "PageWindow.h"

#include <QLabel>
#include <QTest>

#include <filesystem>
#include <functional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

class SetGapLineTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void aGapOrAStrayIsSaidOnChoosingInTheWordsOfTheRefusal();
    void aRetryOnceThePieceIsBackJoinsTheWholeSet();
};

void SetGapLineTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

void SetGapLineTest::aGapOrAStrayIsSaidOnChoosingInTheWordsOfTheRefusal()
{
    struct Case {
        const char* what;
        std::function<void(PageWindow&)> setUp; // pieces of "data" in the test's folder
        QString problem; // as the refusal words it; empty: none
    };
    const auto files = [](std::vector<std::pair<const char*, std::size_t>> pieces) {
        return [pieces](PageWindow& w) {
            for (const auto& [name, size] : pieces)
                writeFile(w / name, patternBytes(size));
        };
    };
    const Case cases[] = {
        {"a skipped counter", files({{"data-001.ch1", 10}, {"data-003.ch1", 10}}),
         QStringLiteral("The piece \"data-002.ch1\" is missing, so the set cannot be joined.\r\r"
                        "Put it beside the other pieces and retry.")},
        {"a stray the join would read", files({{"data-001.ch1", 10}, {"data-002.ch1", 10}, {"data-abc.ch1", 3}}),
         QStringLiteral("\"data-abc.ch1\" is listed with the set but is not one of its numbered pieces; joining it "
                        "would put foreign bytes into the joined file.\r\r"
                        "Move it out of the folder, or select another first file, and retry.")},
        {"a stray after the short last piece", files({{"data-001.ch1", 10}, {"data-002.ch1", 5}, {"data-abc.ch1", 3}}),
         QString()},
        {"a whole set", files({{"data-001.ch1", 10}, {"data-002.ch1", 10}, {"data-003.ch1", 1}}), QString()},
        {"a piece its checksum file lists is gone",
         [](PageWindow& w) {
             w.makeSet(patternBytes(25), 10, PieceKind::Simple, true);
             fs::remove(w / "data-003.ch1");
         },
         QStringLiteral("The checksum file \"data.ch1.sha256\" lists pieces that are not beside the others:\r"
                        "\"data-003.ch1\"\r\rNothing was joined. Put the listed pieces beside the others and move "
                        "any other file out of the folder, then retry.")},
    };
    for (const Case& c : cases) {
        PageWindow w(PageWindow::Page::Join);
        c.setUp(w);
        w.choose(w / "data-001.ch1");
        QVERIFY2(takeBoxes().isEmpty(), c.what);
        QVERIFY2(w.shown("SetProblemLabel") == !c.problem.isEmpty(), c.what);
        if (c.problem.isEmpty())
            continue;
        QCOMPARE(w.text("SetProblemLabel"), Boxes::displayText(c.problem));
        // In the side column, clear of every other control shown, its text
        // fitting (the whole of it is the tooltip too).
        auto* line = w.control<QLabel>("SetProblemLabel");
        QCOMPARE(line->toolTip(), line->text());
        for (QWidget* other : w.control<QWidget>("JoinPanel")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != line && other->isVisible())
                QVERIFY2(!other->geometry().intersects(line->geometry()), qPrintable(other->objectName()));

        // Join refuses it in the same words.
        w.control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
        w.join();
        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, c.what);
        QCOMPARE(boxes[0].text, c.problem);
        QVERIFY2(w.shown("SetProblemLabel"), c.what); // still said
        QVERIFY2(!fs::exists(w / "joined.bin"), c.what);

        // A whole set chosen next takes the line away.
        const std::string whole = w.makeSet(patternBytes(25), 10, PieceKind::Simple, false, "whole");
        w.choose(whole + "data-001.ch1");
        QVERIFY2(!w.shown("SetProblemLabel"), c.what);
        QVERIFY2(takeBoxes().isEmpty(), c.what);
    }
}

void SetGapLineTest::aRetryOnceThePieceIsBackJoinsTheWholeSet()
{
    // The refusal says to put the piece back and retry: Join then reads
    // the folder again rather than refusing the old listing once more.
    PageWindow w(PageWindow::Page::Join);
    writeFile(w / "data-001.ch1", patternBytes(10, 1));
    writeFile(w / "data-003.ch1", patternBytes(4, 3));
    w.choose(w / "data-001.ch1");
    QVERIFY(w.shown("SetProblemLabel"));
    w.control<QLineEdit>("JoinedNameEdit")->setText(QStringLiteral("joined.bin"));
    w.join();
    QCOMPARE(takeBoxes().size(), 1);
    QVERIFY(!fs::exists(w / "joined.bin"));

    writeFile(w / "data-002.ch1", patternBytes(10, 2));
    w.join();
    QVERIFY2(takeBoxes().isEmpty(), "joined without a box");
    QCOMPARE(readFile(w / "joined.bin"), patternBytes(10, 1) + patternBytes(10, 2) + patternBytes(4, 3));
    QCOMPARE(w.joinPage().FoundCount(), std::int64_t(3));
    QVERIFY(!w.shown("SetProblemLabel"));
    QCOMPARE(w.nameEdit(), QStringLiteral("joined.bin"));
}

QTEST_MAIN(SetGapLineTest)
#include "SetGapLineTest.moc"
