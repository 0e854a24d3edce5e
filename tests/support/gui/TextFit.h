// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the window's texts fit their places: each label, button and
// group below a widget measured against the room it has.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

namespace kestrix::testing {

// Says which labels, buttons and groups below `root` cut their texts
// off, and counts the labels and buttons with a text.
inline QStringList cutOff(const QWidget* root, int& labels, int& buttons)
{
    QStringList cut;
    const auto what = [](const QWidget* w, const QString& text) {
        return w->objectName() + QStringLiteral(": ") + text;
    };
    // Shown or not: the read-outs and result labels stay where they are.
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        ++labels;
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : label->width() >= label->sizeHint().width() &&
                                                  label->height() >= label->sizeHint().height();
        if (!fits)
            cut << what(label, label->text());
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty())
            continue;
        ++buttons;
        bool fits = false;
        if (auto* push = qobject_cast<const QPushButton*>(button)) {
            // The style asks for more than the text needs (a least width), so
            // the text is measured against the room the style leaves it.
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const QSize text = push->fontMetrics().size(Qt::TextShowMnemonic, push->text());
            fits = room.width() >= text.width() && room.height() >= text.height();
        } else if (qobject_cast<const QToolButton*>(button)) {
            fits = button->width() >= button->sizeHint().width() && button->height() >= button->fontMetrics().height();
        } else { // check boxes and radio items: the mark and the text
            fits = button->width() >= button->sizeHint().width() && button->height() >= button->sizeHint().height();
        }
        if (!fits)
            cut << what(button, button->text());
    }
    // A group's caption and its items.
    for (const QGroupBox* group : root->findChildren<QGroupBox*>()) {
        if (group->width() < group->sizeHint().width() || group->height() < group->sizeHint().height())
            cut << what(group, group->title());
    }
    return cut;
}

} // namespace kestrix::testing
