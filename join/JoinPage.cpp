/*
 * Builds the join panel around one string grid: the constructor creates and places it, startUpGrid
 * sets its column widths and header row, and tabOrder lists it alone.
 */
#include "JoinPage.h"

#include "Placement.h"
#include "StringGrid.h"

namespace kestrix {

JoinPage::JoinPage(OperationRunner& runner, QWidget* parent) : QWidget(parent), runner_(runner)
{
    setObjectName(QStringLiteral("JoinPanel"));
    StringGrid2 = new StringGrid(this);
    StringGrid2->setObjectName(QStringLiteral("StringGrid2"));
    place(StringGrid2, 16, 176, 265, 265);
}

void JoinPage::startUpGrid()
{
    StringGrid2->setColumnWidths(150, 96);
    // Row 0 is the header: column 0 for the file name, column 1 for its size.
    StringGrid2->setCell(0, 0, QStringLiteral("Filename"));
    StringGrid2->setCell(0, 1, QStringLiteral("Size"));
}

void JoinPage::resetOnShowing() {}

QList<QWidget*> JoinPage::tabOrder() const
{
    return {StringGrid2};
}

} // namespace kestrix
