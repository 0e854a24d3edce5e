// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every message, error and question box of the program goes through here, so
// that tests can answer them instead of a person.
//
// Texts use "\r" between lines, as the program's messages are written; each
// "\r" starts a new line in the box.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kestrix {

class Boxes {
public:
    enum class Kind { Message, Error, Question };

    struct Shown {
        Kind kind;
        QString text; // as passed, "\r" and all
        QStringList buttons; // a question's own captions; empty for "OK" or "Yes" and "No"
    };

    // A plain box: the text and one "OK" button, no icon.
    static void message(QWidget* parent, const QString& text);
    // The error icon, the text and one "OK" button.
    static void error(QWidget* parent, const QString& text);
    // "Yes" and "No"; true for "Yes".
    static bool question(QWidget* parent, const QString& text);
    // The same with buttons of their own: `yes` (the default) and `no`,
    // which Escape presses too; true for `yes`. "&" marks a button's key.
    static bool question(QWidget* parent, const QString& text, const QString& yes, const QString& no);
    // Whether to continue interrupted work: "Yes" and "Start over".
    static bool continueOrStartOver(QWidget* parent, const QString& text);

    // While on, no box is shown: each is recorded, and a question takes the
    // next queued answer ("No" when none is queued).
    static void answerForTests(bool on);
    static void setNextAnswer(bool yes);
    static const QList<Shown>& shown();
    static void clearShown();
    // Called with each box as it is recorded, at the moment it would show,
    // so a test can see the window as the user would behind it. Reset by
    // answerForTests.
    static void setShownHookForTests(std::function<void(const Shown&)> hook);

    // The box's title: the program's name.
    static QString title();
    // The text as the box shows it: one line per "\r".
    static QString displayText(const QString& text);
};

} // namespace kestrix
