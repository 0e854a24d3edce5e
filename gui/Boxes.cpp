#include "Boxes.h"

#include <QMessageBox>

#include <deque>

namespace kestrix {

namespace {

struct TestAnswers {
    bool on = false;
    std::deque<bool> answers;
    QList<Boxes::Shown> shown;
    std::function<void(const Boxes::Shown&)> onShown;
};

TestAnswers& testAnswers()
{
    static TestAnswers state;
    return state;
}

// Records the box when tests answer; tells whether a real box must show.
bool answeredByTests(Boxes::Kind kind, const QString& text)
{
    TestAnswers& state = testAnswers();
    if (!state.on)
        return false;
    state.shown.append({kind, text});
    if (state.onShown)
        state.onShown(state.shown.back());
    return true;
}

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, Boxes::title(), Boxes::displayText(text), buttons, parent);
    // Paths and names may hold "<" or "&"; they are shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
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
    if (answeredByTests(Kind::Question, text)) {
        std::deque<bool>& answers = testAnswers().answers;
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    // "No" is the default: an Enter pressed by habit leaves the work running.
    return showBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

void Boxes::answerForTests(bool on)
{
    TestAnswers& state = testAnswers();
    state.on = on;
    state.answers.clear();
    state.shown.clear();
    state.onShown = nullptr;
}

void Boxes::setNextAnswer(bool yes)
{
    testAnswers().answers.push_back(yes);
}

const QList<Boxes::Shown>& Boxes::shown()
{
    return testAnswers().shown;
}

void Boxes::clearShown()
{
    testAnswers().shown.clear();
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
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

} // namespace kestrix
