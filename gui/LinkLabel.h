// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label showing a web address that opens it in the default browser when
// clicked (or activated with Enter or Space). When the system cannot open
// it, the label disables itself: the link does not work on this machine.
#include "SimpleLabel.h"

namespace kestrix {

class LinkLabel : public SimpleLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& address = QString(), QWidget* parent = nullptr);

    QString address() const { return text(); }
    // Opens the address; returns whether the system could.
    bool open();

signals:
    void opened(bool succeeded);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kestrix
