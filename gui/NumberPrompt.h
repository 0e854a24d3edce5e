// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asks the user for a whole number, behind a seam so tests can answer.
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace kestrix {

class NumberPrompt {
public:
    struct Question {
        QString title; // the box's title
        QString label; // the text above the number
    };

    // A number from `minimum` to `maximum`, starting at `value`; none when
    // the user cancels. The box is titled `title`, after the program's name.
    static std::optional<int> ask(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                                  int maximum);

    // While on, nothing is shown: each question is recorded as the box
    // would show it and the next queued answer given (a cancel when none is
    // queued, or when the queued answer is empty).
    static void answerForTests(bool on);
    static void setNextAnswer(std::optional<int> answer);
    static const QList<Question>& asked();
};

} // namespace kestrix
