// SPDX-License-Identifier: GPL-3.0-or-later
#include "ButtonEdit.h"

#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace kestrix {

ButtonEdit::ButtonEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);

    button_->setText(QStringLiteral("..."));
    // The edit alone is in the Tab order; the keyboard reaches the dialog
    // through the edit's keys.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolTip(tr("Browse (F4)"));
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFocusProxy(edit_);
    // The focus goes on to the edit. The box's own policy lets
    // QWidget::setTabOrder move it together with its edit: it passes over a
    // widget that takes no focus (Qt 6.4), and Tab would stop at a box left
    // behind elsewhere in the chain, to focus its edit out of turn.
    setFocusPolicy(Qt::StrongFocus);
    edit_->installEventFilter(this);

    connect(button_, &QToolButton::clicked, this, &ButtonEdit::browse);
    connect(edit_, &QLineEdit::textChanged, this, &ButtonEdit::changed);
}

QString ButtonEdit::text() const
{
    return edit_->text();
}

void ButtonEdit::setText(const QString& text)
{
    edit_->setText(text);
    edit_->setCursorPosition(0); // a long path shows from its start
}

bool ButtonEdit::isReadOnly() const
{
    return edit_->isReadOnly();
}

void ButtonEdit::setReadOnly(bool readOnly)
{
    edit_->setReadOnly(readOnly);
}

void ButtonEdit::browse()
{
    deliver(askDialog());
}

void ButtonEdit::deliver(const QString& chosen)
{
    if (chosen.isEmpty())
        return;
    if (chosen == edit_->text())
        emit changed(); // chosen again: the file may have changed since
    else
        setText(chosen);
}

QString ButtonEdit::fallbackFolder() const
{
    if (!dialog_.isEmpty()) {
        // Kept by an earlier run; it may have gone since.
        const QString kept = Settings::lastFolder(dialog_);
        if (!kept.isEmpty() && QFileInfo(kept).isAbsolute() && QFileInfo(kept).isDir())
            return kept;
    }
    return QDir::currentPath();
}

void ButtonEdit::rememberFolder(const QString& folder) const
{
    if (!dialog_.isEmpty() && !folder.isEmpty())
        Settings::setLastFolder(dialog_, folder);
}

bool ButtonEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens =
            (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) ||
            (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) ||
            (edit_->isReadOnly() && key->modifiers() == Qt::NoModifier &&
             (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space));
        if (opens) {
            browse();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrix
