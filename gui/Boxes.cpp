// SPDX-License-Identifier: GPL-3.0-or-later
#include "Boxes.h"

#include "AnswerQueue.h"

#include <QMessageBox>
#include <QPushButton>

namespace kestrix {

namespace {

// One function-local instance holds the queued answers and the hook for the whole program. It is
// created on first use.
struct TestAnswers {
    AnswerQueue<Boxes::Shown, bool> queue;
    std::function<void(const Boxes::Shown&)> onShown;
};

TestAnswers& testAnswers()
{
    static TestAnswers state;
    return state;
}

// Records the box when tests answer; tells whether a real box must show.
bool answeredByTests(Boxes::Kind kind, const QString& text, const QStringList& buttons = {})
{
    TestAnswers& state = testAnswers();
    if (!state.queue.on())
        return false;
    // The box is recorded before the hook runs, so asked().back() is the entry just appended.
    state.queue.record({kind, text, buttons});
    if (state.onShown)
        state.onShown(state.queue.asked().back());
    return true;
}

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton)
{
    // The title is always the program's name. The text has its "\r" turned into line breaks before
    // it is shown.
    QMessageBox box(icon, Boxes::title(), Boxes::displayText(text), buttons, parent);
    // Paths and names may hold "<" or "&"; they are shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // exec returns the StandardButton that was pressed, and question() compares it with Yes.
    return box.exec();
}

} // namespace

void Boxes::message(QWidget* parent, const QString& text)
{
    if (answeredByTests(Kind::Message, text))
        return;
    showBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Boxes::error(QWidget* parent, const QString& text)
{
    if (answeredByTests(Kind::Error, text))
        return;
    showBox(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Boxes::question(QWidget* parent, const QString& text)
{
    // Unanswered, a test's question is a No, as the real box's default.
    if (answeredByTests(Kind::Question, text))
        return testAnswers().queue.answer(false);
    // "No" is the default: an Enter pressed by habit leaves the work running.
    return showBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool Boxes::question(QWidget* parent, const QString& text, const QString& yes, const QString& no)
{
    // The test path gets the same false fallback as the plain question. This holds even though the
    // real box's default here is `yes`.
    if (answeredByTests(Kind::Question, text, {yes, no}))
        return testAnswers().queue.answer(false);
    // NoButton leaves the box empty so that only the two given captions appear. Their roles set
    // the order the platform lays them out in.
    QMessageBox box(QMessageBox::Question, title(), displayText(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* accept = box.addButton(yes, QMessageBox::YesRole);
    QPushButton* decline = box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(accept);
    // Escape, and closing the window, press `decline`. Any outcome other than `accept` returns
    // false.
    box.setEscapeButton(decline);
    box.exec();
    return box.clickedButton() == accept;
}

bool Boxes::continueOrStartOver(QWidget* parent, const QString& text)
{
    return question(parent, text, QStringLiteral("&Yes"), QStringLiteral("&Start over"));
}

void Boxes::answerForTests(bool on)
{
    TestAnswers& state = testAnswers();
    // turn empties both the queue and the record. The hook is cleared too, so one test's hook is
    // not called by the boxes of the next.
    state.queue.turn(on);
    state.onShown = nullptr;
}

void Boxes::setNextAnswer(bool yes)
{
    testAnswers().queue.push(yes);
}

const QList<Boxes::Shown>& Boxes::shown()
{
    return testAnswers().queue.asked();
}

void Boxes::clearShown()
{
    testAnswers().queue.clearAsked();
}

void Boxes::setShownHookForTests(std::function<void(const Shown&)> hook)
{
    testAnswers().onShown = std::move(hook);
}

QString Boxes::title()
{
    return QStringLiteral("Kestrix");
}

QString Boxes::displayText(const QString& text)
{
    QString lines = text;
    // "\r\n" is replaced first so it gives one break, not two: "a\r\nb" becomes "a\nb". Replacing
    // lone "\r" first would give "a\n\nb".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

} // namespace kestrix
