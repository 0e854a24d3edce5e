#include "NumberPrompt.h"

#include "Boxes.h"

#include <QInputDialog>

#include <deque>

namespace kestrix {

namespace {

struct TestAnswers {
    bool on = false;
    std::deque<std::optional<int>> answers;
    QList<QString> asked;
};

TestAnswers& testAnswers()
{
    static TestAnswers state;
    return state;
}

} // namespace

std::optional<int> NumberPrompt::ask(QWidget* parent, const QString& label, int value, int minimum, int maximum)
{
    TestAnswers& state = testAnswers();
    if (state.on) {
        state.asked.append(label);
        if (state.answers.empty())
            return std::nullopt;
        const std::optional<int> answer = state.answers.front();
        state.answers.pop_front();
        return answer;
    }
    bool ok = false;
    const int number = QInputDialog::getInt(parent, Boxes::title(), label, value, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void NumberPrompt::answerForTests(bool on)
{
    TestAnswers& state = testAnswers();
    state.on = on;
    state.answers.clear();
    state.asked.clear();
}

void NumberPrompt::setNextAnswer(std::optional<int> answer)
{
    testAnswers().answers.push_back(answer);
}

const QList<QString>& NumberPrompt::asked()
{
    return testAnswers().asked;
}

} // namespace kestrix
