#include "NumberPrompt.h"

#include "AnswerQueue.h"
#include "Boxes.h"

#include <QInputDialog>


namespace kestrix {

namespace {

AnswerQueue<QString, std::optional<int>>& testAnswers()
{
    static AnswerQueue<QString, std::optional<int>> queue;
    return queue;
}

} // namespace

std::optional<int> NumberPrompt::ask(QWidget* parent, const QString& label, int value, int minimum, int maximum)
{
    if (testAnswers().on())
        return testAnswers().take(label, std::nullopt);
    bool ok = false;
    const int number = QInputDialog::getInt(parent, Boxes::title(), label, value, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void NumberPrompt::answerForTests(bool on)
{
    testAnswers().turn(on);
}

void NumberPrompt::setNextAnswer(std::optional<int> answer)
{
    testAnswers().push(answer);
}

const QList<QString>& NumberPrompt::asked()
{
    return testAnswers().asked();
}

} // namespace kestrix
