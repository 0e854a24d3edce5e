// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberPrompt.h"

#include "AnswerQueue.h"
#include "Boxes.h"

#include <QInputDialog>

namespace kestrix {

namespace {

AnswerQueue<NumberPrompt::Question, std::optional<int>>& testAnswers()
{
    // One static queue shared by every call for the program's life.
    static AnswerQueue<NumberPrompt::Question, std::optional<int>> queue;
    return queue;
}

} // namespace

std::optional<int> NumberPrompt::ask(QWidget* parent, const QString& title, const QString& label, int value,
                                     int minimum, int maximum)
{
    // Which box of which program, as a window list shows it.
    const QString shownTitle = title + QStringLiteral(" - ") + Boxes::title();
    if (testAnswers().on())
        return testAnswers().take({shownTitle, label}, std::nullopt);
    bool ok = false;
    // Step 1; getInt keeps the number between minimum and maximum and sets ok to false when the
    // user cancels.
    const int number = QInputDialog::getInt(parent, shownTitle, label, value, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void NumberPrompt::answerForTests(bool on)
{
    // Only turns answering on or off; queued answers and recorded questions are left as they are.
    testAnswers().turn(on);
}

void NumberPrompt::setNextAnswer(std::optional<int> answer)
{
    testAnswers().push(answer);
}

const QList<NumberPrompt::Question>& NumberPrompt::asked()
{
    return testAnswers().asked();
}

} // namespace kestrix
