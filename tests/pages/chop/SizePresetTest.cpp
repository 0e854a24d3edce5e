// SPDX-License-Identifier: GPL-3.0-or-later
// The size menu beside the largest-piece field: common sizes written as
// typed, and the smallest size that cuts the chosen file into N pieces.
#include "PageWindow.h"
#include "RadioGroup.h"
#include "SizeMenuButton.h"
#include "SizePresets.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace kestrix;
using namespace kestrix::testing;

// Each slot builds its own PageWindow, and the size field starts at the default of 1,400,000.
class SizePresetTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void eachPresetWritesItsExactSizeAndTheCountFollows();
    void emailPresetsFitTheirLimitOnceEncoded();
    void thePresetEqualToTheFieldIsMarked();
    void splitIntoNPiecesWritesTheSmallestSizeForN();
    void splitIntoNPiecesRefusesWhatNoSizeGives();
    void aCancelledSplitChangesNothing();
    void theMenuOpensFromTheKeyboard();
};

void SizePresetTest::cleanup()
{
    VERIFY_NO_BOX_LEFT_OVER();
}

// Each count is the file's size divided by the piece size, rounded up: 3,000,000,000 / 1,400,000
// is about 2142.9, giving 2143; every size of 3,000,000,000 or more gives 1.
void SizePresetTest::eachPresetWritesItsExactSizeAndTheCountFollows()
{
    PageWindow w;
    makeFileOfSize(w / "big.iso", 3'000'000'000);
    w.choose(w / "big.iso");
    auto* button = w.control<SizeMenuButton>("SizePresetButton");
    const struct {
        const char* caption;
        const char* size;
        const char* count; // of 3,000,000,000 bytes
    } cases[] = {
        {"Default size", "1,400,000", "2143"},
        {"1.44 MB floppy disk", "1,457,664", "2059"},
        {"E-mail with a 10 MB limit", "7,300,000", "411"},
        {"E-mail with a 25 MB limit", "18,250,000", "165"},
        {"100 MiB", "104,857,600", "29"},
        {"CD-R, 74 minutes (650 MiB)", "681,574,400", "5"},
        {"CD-R, 80 minutes (700 MiB)", "734,003,200", "5"},
        {"1 GiB", "1,073,741,824", "3"},
        {"USB stick or card (FAT32), 4,294,967,295", "4,294,967,295", "1"},
        {"DVD (4.7 GB)", "4,697,620,480", "1"},
        {"DVD DL (8.5 GB)", "8,535,408,640", "1"},
        {"BD-25 (25 GB)", "24,117,248,000", "1"},
        {"Largest allowed", "2,147,483,647", "2"},
    };
    // The preset count has to equal the table's length, so an added, dropped or moved entry fails
    // here or in the loop.
    QCOMPARE(button->presetActions().size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < button->presetActions().size(); ++i) {
        const auto& c = cases[i];
        QAction* action = button->presetActions()[i];
        // In this order, the exact bytes beside each caption.
        QCOMPARE(action->text(), QString::fromUtf8(c.caption) + QLatin1Char('\t') + QString::fromUtf8(c.size));
        action->trigger();
        QCOMPARE(w.sizeEdit()->text(), QString::fromUtf8(c.size));
        QCOMPARE(w.text("NumFilesToCreateLabel"), QString::fromUtf8(c.count));
        // It alone is marked in the menu.
        for (QAction* other : button->presetActions())
            QVERIFY2(other->isChecked() == (other == action), qPrintable(other->text()));
    }
    // "Split into N pieces" is a separate action in the same menu, not one of the presets.
    QCOMPARE(button->splitAction()->text(), QStringLiteral("Split into N pieces\u2026"));
    QVERIFY(button->menu()->actions().contains(button->splitAction()));
}

void SizePresetTest::emailPresetsFitTheirLimitOnceEncoded()
{
    // Mail sends a piece in base64, 76 characters and a CRLF for every 57
    // bytes; the message needs a few KB beside it for its headers and text.
    const struct {
        const char* caption;
        std::int64_t limit;
    } cases[] = {{"E-mail with a 10 MB limit", 10'000'000}, {"E-mail with a 25 MB limit", 25'000'000}};
    for (const auto& c : cases) {
        const auto presets = allSizePresets();
        const auto found =
            std::find_if(presets.begin(), presets.end(), [&](const SizePreset& p) { return p.caption == c.caption; });
        QVERIFY2(found != presets.end(), c.caption);
        // (bytes + 56) / 57 is 57-byte groups rounded up, and each group costs 78 characters;
        // 7,300,000 bytes make 128,071 groups, or 9,989,538 characters, and adding 8,000 still
        // fits under 10,000,000.
        const std::int64_t encoded = (found->bytes + 56) / 57 * 78;
        QVERIFY2(encoded + 8'000 <= c.limit, c.caption);
        // Above 99% of the limit, so the preset does not give up more room than the encoding and
        // headers need.
        QVERIFY2(encoded > c.limit * 99 / 100, c.caption); // and not much less
    }
}

void SizePresetTest::thePresetEqualToTheFieldIsMarked()
{
    PageWindow w;
    auto* button = w.control<SizeMenuButton>("SizePresetButton");
    // Collects the caption, the part before the tab, of every checked preset, so the test compares
    // captions and not sizes.
    const auto marked = [&] {
        QStringList captions;
        for (QAction* action : button->presetActions())
            if (action->isChecked())
                captions << action->text().section(QLatin1Char('\t'), 0, 0);
        return captions;
    };
    // 1,400,000 at start is an entry of its own.
    QCOMPARE(marked(), QStringList{QStringLiteral("Default size")});
    const struct {
        const char* typed;
        QStringList marked;
    } cases[] = {
        {"1,457,664", {QStringLiteral("1.44 MB floppy disk")}},
        {"7300000", {QStringLiteral("E-mail with a 10 MB limit")}}, // the value counts, not the commas
        {"7,300,001", {}},
        {"2,147,483,647", {QStringLiteral("Largest allowed")}},
        {"4G", {}},
        {"4294967295", {QStringLiteral("USB stick or card (FAT32), 4,294,967,295")}},
        {"1400000", {QStringLiteral("Default size")}},
        {"", {}},
        {"abc", {}},
    };
    for (const auto& c : cases) {
        w.sizeEdit()->setText(QString::fromUtf8(c.typed));
        QCOMPARE(marked(), c.marked);
        // Every preset stays checkable whatever was typed, even when the text converts to no size.
        for (QAction* action : button->presetActions())
            QVERIFY(action->isCheckable());
    }
    // Takes the error box "abc" raised, so cleanup finds none left over.
    takeBoxes(); // "abc" does not convert
}

// Kind 0 is simple and kind 1 name-imbedded; a name-imbedded size counts the 11 header bytes as
// well, so 3000 + 11 = 3011 bytes in 3 pieces needs 1,004, and 10 simple bytes in 4 pieces need 3
// (3, 3, 3, 1).
void SizePresetTest::splitIntoNPiecesWritesTheSmallestSizeForN()
{
    // data.bin: a name-imbedded set carries "data.bin$$$" (11 bytes) in its
    // first piece.
    const struct {
        const char* what;
        std::uintmax_t sourceSize;
        int kind;
        int pieces;
        const char* size;
    } cases[] = {
        {"an exact multiple", 3000, 0, 3, "1,000"},
        {"one byte over a multiple", 3001, 0, 3, "1,001"},
        {"one piece", 3000, 0, 1, "3,000"},
        {"a piece for every byte", 10, 0, 10, "1"},
        {"a short last piece", 10, 0, 4, "3"},
        {"name-imbedded", 3000, 1, 3, "1,004"},
        {"name-imbedded, the header filling a multiple", 2989, 1, 3, "1,000"},
        {"name-imbedded, one piece", 3000, 1, 1, "3,011"},
        {"name-imbedded, a tiny file", 5, 1, 1, "16"},
        {"beyond 2 GiB", 3'000'000'000, 0, 2, "1,500,000,000"},
    };
    for (const auto& c : cases) {
        PageWindow w;
        makeFileOfSize(w / "data.bin", c.sourceSize);
        w.control<RadioGroup>("ChopType")->setItemIndex(c.kind);
        w.choose(w / "data.bin");
        NumberPrompt::setNextAnswer(c.pieces);
        w.control<SizeMenuButton>("SizePresetButton")->splitAction()->trigger();
        // Exactly one prompt is asked, and its label names the file in quotes.
        QVERIFY2(NumberPrompt::asked().size() == 1, c.what);
        QVERIFY2(NumberPrompt::asked()[0].label.contains(QStringLiteral("\"data.bin\"")), c.what);
        // A title of its own, after the program's name.
        QCOMPARE(NumberPrompt::asked()[0].title, QStringLiteral("Split into N Pieces - Kestrix"));
        QVERIFY2(w.sizeEdit()->text() == QString::fromUtf8(c.size), c.what);
        QVERIFY2(w.text("NumFilesToCreateLabel") == QString::number(c.pieces), c.what);

        // Smallest: one byte less makes one piece more.
        const std::int64_t size = w.sizeEdit()->text().remove(QLatin1Char(',')).toLongLong();
        // The minimality check runs only when a smaller size is still above the bound: 1 for
        // simple pieces, 12 for name-imbedded.
        if (size > (c.kind == 1 ? 12 : 1)) {
            w.sizeEdit()->setText(QString::number(size - 1));
            QVERIFY2(w.text("NumFilesToCreateLabel").toInt() > c.pieces, c.what);
        }
        QVERIFY2(takeBoxes().isEmpty(), c.what);
    }
}

// Each refusal shows one message box and leaves both the field's 1,400,000 and the piece count as
// they were.
void SizePresetTest::splitIntoNPiecesRefusesWhatNoSizeGives()
{
    struct Case {
        const char* what;
        std::optional<std::uintmax_t> sourceSize; // none: no file chosen
        int kind;
        int pieces;
        QString message;
    };
    // 10 bytes into 6 has no size: 2-byte pieces make 5 and 1-byte pieces make 10; 3,000,000,000
    // bytes need 2 pieces because a piece holds at most 2,147,483,647 bytes.
    const Case cases[] = {
        {"no file chosen", std::nullopt, 0, 2,
         QStringLiteral("Choose the file to chop first: the size for a number of pieces depends on it.")},
        {"no pieces", 3000, 0, 0, QStringLiteral("The number of pieces must be 1 or more.")},
        {"negative", 3000, 0, -4, QStringLiteral("The number of pieces must be 1 or more.")},
        {"more than bytes", 10, 0, 11,
         QStringLiteral("\"data.bin\" (10 bytes) can be cut into at most 10 pieces of this kind.")},
        {"more than the header leaves room for", 10, 1, 3,
         QStringLiteral("\"data.bin\" (10 bytes) can be cut into at most 2 pieces of this kind.")},
        {"no size gives exactly that many", 10, 0, 6,
         QStringLiteral("No piece size cuts \"data.bin\" (10 bytes) into exactly 6 pieces: pieces of 2 bytes "
                        "make 5, and pieces of 1 byte make 10.")},
        {"an empty file", 0, 0, 2, QStringLiteral("\"data.bin\" is empty: a chop makes no pieces of it.")},
        {"a piece larger than allowed", 3'000'000'000, 0, 1,
         QStringLiteral("\"data.bin\" (3,000,000,000 bytes) cannot be cut into fewer than 2 pieces: a piece "
                        "holds at most 2,147,483,647 bytes.")},
    };
    for (const Case& c : cases) {
        PageWindow w;
        w.control<RadioGroup>("ChopType")->setItemIndex(c.kind);
        if (c.sourceSize) {
            makeFileOfSize(w / "data.bin", *c.sourceSize);
            w.choose(w / "data.bin");
        }
        // Read after the file is chosen, so the count compared below is the chosen file's at the
        // default size.
        const QString countBefore = w.text("NumFilesToCreateLabel");
        NumberPrompt::setNextAnswer(c.pieces);
        w.control<SizeMenuButton>("SizePresetButton")->splitAction()->trigger();

        const QList<Boxes::Shown> boxes = takeBoxes();
        QVERIFY2(boxes.size() == 1, c.what);
        QVERIFY2(boxes[0].kind == Boxes::Kind::Message, c.what);
        QCOMPARE(boxes[0].text, c.message);
        QVERIFY2(w.sizeEdit()->text() == QStringLiteral("1,400,000"), c.what);
        QVERIFY2(w.text("NumFilesToCreateLabel") == countBefore, c.what);
        // Without a file there is nothing to ask about.
        QVERIFY2(NumberPrompt::asked().size() == (c.sourceSize ? 1 : 0), c.what);
    }
}

void SizePresetTest::aCancelledSplitChangesNothing()
{
    PageWindow w;
    makeFileOfSize(w / "data.bin", 5000);
    w.choose(w / "data.bin");
    // A nullopt answer stands for a cancelled prompt; the 5000-byte file stays one piece at the
    // default size.
    NumberPrompt::setNextAnswer(std::nullopt);
    w.control<SizeMenuButton>("SizePresetButton")->splitAction()->trigger();
    QCOMPARE(NumberPrompt::asked().size(), 1);
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("1,400,000"));
    QCOMPARE(w.text("NumFilesToCreateLabel"), QStringLiteral("1"));
}

void SizePresetTest::theMenuOpensFromTheKeyboard()
{
    PageWindow w;
    // The window has to be active before its field can take focus and key clicks.
    QVERIFY(QTest::qWaitForWindowActive(&w.form()));
    auto* button = w.control<SizeMenuButton>("SizePresetButton");
    // The field's keys open it, so the button itself is no Tab stop.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    // The menu runs its own loop: a timer notes it and closes it.
    const auto openedBy = [&](QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* seen = nullptr;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                seen = popup;
                popup->close();
            }
        });
        poll.start();
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
        (void)QTest::qWaitFor([&] { return seen != nullptr; }, 2000);
        return seen == button->menu();
    };
    // F4 and Alt+Down on the size field both open the preset menu.
    QVERIFY(openedBy(w.sizeEdit(), Qt::Key_F4, Qt::NoModifier));
    QVERIFY(openedBy(w.sizeEdit(), Qt::Key_Down, Qt::AltModifier));
    QCOMPARE(w.sizeEdit()->text(), QStringLiteral("1,400,000")); // closing chose nothing
}

QTEST_MAIN(SizePresetTest)
#include "SizePresetTest.moc"
