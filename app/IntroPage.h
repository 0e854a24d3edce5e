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
    SimpleLabel* LMDGraphicLabel1; // the title " Kestrix", large and sunken
    SimpleLabel* LMDSimpleLabel7; // "Version 1.01"
    SimpleLabel* LMDSimpleLabel8; // the two lines on what the program does
    QFrame* Panel1; // the thin rule under them
    SimpleLabel* LMDSimpleLabel9; // the author line
    LinkLabel* LMDSimpleLabel10; // the project's web address, opened on a click
};

} // namespace kestrix
