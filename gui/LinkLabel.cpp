// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkLabel.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

namespace kestrix {

LinkLabel::LinkLabel(const QString& address, QWidget* parent) : SimpleLabel(address, parent)
{
    setColor(Qt::blue);
    setUnderline(true);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: clicking opens the link without taking focus from another control.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(address);
}

bool LinkLabel::open()
{
    const bool ok = QDesktopServices::openUrl(QUrl(address()));
    // Disabled after a failure, so it gets no more clicks or keys.
    if (!ok)
        setEnabled(false);
    // Emitted on success and failure alike, carrying the outcome.
    emit opened(ok);
    return ok;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Opens only when released inside the label, so dragging off it before releasing opens
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        return;
    }
    SimpleLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    // Other keys, Tab among them, go to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    SimpleLabel::keyPressEvent(event);
}

} // namespace kestrix
