// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The introduction shown at start: the program's title, version, what it
// does, who wrote it and where to find it.
#include <QList>
#include <QWidget>

class QFrame;

namespace kestrix {

class LinkLabel;
class SimpleLabel;

class IntroPage : public QWidget {
    Q_OBJECT
public:
    explicit IntroPage(QWidget* parent = nullptr);

    QList<QWidget*> tabOrder() const;
    // Every control at its drawn place, at the scale now in use.
    void layOut();

private:
    SimpleLabel* LMDGraphicLabel1;
    SimpleLabel* LMDSimpleLabel7;
    SimpleLabel* LMDSimpleLabel8;
    QFrame* Panel1;
    SimpleLabel* LMDSimpleLabel9;
    LinkLabel* LMDSimpleLabel10;
};

} // namespace kestrix
