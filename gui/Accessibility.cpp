// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include "ButtonEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kestrix {

// The name goes on the control itself. A ButtonEdit passes its focus to its inner line edit, so
// that edit is named too, and its button gets a name of its own: "Output" gives "Browse: Output".
void nameControl(QWidget* control, const QString& name, QLabel* caption)
{
    control->setAccessibleName(name);
    if (auto* edit = qobject_cast<ButtonEdit*>(control)) {
        edit->lineEdit()->setAccessibleName(name);
        edit->button()->setAccessibleName(QStringLiteral("Browse: %1").arg(name));
    }
    // With a caption, its mnemonic key moves the focus to the control. Without one, the control is
    // only named.
    if (caption)
        caption->setBuddy(control);
}

void clickOnEnter(QPushButton* button)
{
    button->setAutoDefault(true);
}

QString nameFromCaption(const QString& caption)
{
    // Trimming comes before the colon check so a space after the colon does not hide it, and again
    // after the chop: " Folder : " becomes "Folder :", then "Folder ", then "Folder".
    QString name = caption.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

void nameAfterCaptions(std::initializer_list<Captioned> controls)
{
    for (const Captioned& c : controls)
        nameControl(c.control, nameFromCaption(c.caption->text()), c.caption);
}

void nameButtons(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* button : buttons) {
        // The "&" that marks a key is dropped from the spoken name: "&Start" is read as "Start".
        nameControl(button, button->text().remove(QLatin1Char('&')));
        clickOnEnter(button);
    }
}

} // namespace kestrix
