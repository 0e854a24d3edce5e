// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every control of a page carries the name of its role, which tests and the
// accessibility tools find it by.
#include <QLabel>
#include <QString>

namespace kestrix {

template <class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A caption: plain text, so a "&" or "<" in it shows as written.
inline QLabel* caption(const QString& text, const char* name, QWidget* parent)
{
    auto* label = named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace kestrix
