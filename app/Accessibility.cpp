/*
 * Sets how controls are named for accessibility tools. A ButtonEdit also passes its name to its
 * line edit and its browse button, and a caption becomes the control's buddy.
 */
#include "Accessibility.h"

#include "ButtonEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kestrix {

void nameControl(QWidget* control, const QString& name, QLabel* caption)
{
    control->setAccessibleName(name);
    if (auto* edit = qobject_cast<ButtonEdit*>(control)) {
        edit->lineEdit()->setAccessibleName(name);
        edit->button()->setAccessibleName(QStringLiteral("Browse: %1").arg(name));
    }
    if (caption)
        caption->setBuddy(control);
}

void clickOnEnter(QPushButton* button)
{
    button->setAutoDefault(true);
}

QString nameFromCaption(const QString& caption)
{
    QString name = caption.trimmed();
    // For example, " Size : " trims to "Size :", loses the colon to become "Size ", and the second
    // trim gives "Size".
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

} // namespace kestrix
