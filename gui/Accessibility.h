// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What screen readers and keyboard users need from the pages' controls.
#include <QString>

#include <initializer_list>

class QLabel;
class QPushButton;
class QWidget;

namespace kestrix {

// Gives `control` the name a screen reader announces and, when given, makes
// `caption` its label (QLabel::setBuddy). A button edit's inner edit, which
// is what takes the focus, gets the name too, and its button says what it
// opens.
void nameControl(QWidget* control, const QString& name, QLabel* caption = nullptr);

// Enter and Return click the button while it has the focus, as Space does.
// Outside a dialog a push button ignores them unless told.
void clickOnEnter(QPushButton* button);

// A caption's text as a name: without a trailing ":" or spaces.
QString nameFromCaption(const QString& caption);

struct Captioned {
    QLabel* caption;
    QWidget* control;
};

// Each control named after its caption, which becomes its label.
void nameAfterCaptions(std::initializer_list<Captioned> controls);
// Each button named after its text (without "&"), and clicked by Enter.
void nameButtons(std::initializer_list<QPushButton*> buttons);

} // namespace kestrix
