// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringGrid.h"

#include "Placement.h"
#include "StringGridModel.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace kestrix {

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this))
{
    setModel(model_);
    model_->setGridRows(kStartRows);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false); // Tab leaves the grid, as in every other control
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // By row: the top row always shows whole, and at the end of the list the
    // last row shows whole above the room left below it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QHeaderView* rows = verticalHeader();
    rows->hide(); // no fixed column
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rescale();
}

void StringGrid::setColumnWidths(int first, int second)
{
    drawnWidths_[0] = first;
    drawnWidths_[1] = second;
    setColumnWidth(0, scaled(first));
    setColumnWidth(1, scaled(second));
}

void StringGrid::rescale()
{
    const int rowHeight = scaled(kRowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setFixedHeight(std::max(rowHeight + 2, fontMetrics().height() + 4));
    if (drawnWidths_[0] > 0 || drawnWidths_[1] > 0)
        setColumnWidths(drawnWidths_[0], drawnWidths_[1]);
}

int StringGrid::rowCount() const
{
    return model_->gridRows();
}

void StringGrid::setRowCount(int rows)
{
    baseRows_ = std::max(rows, 1);
    model_->setGridRows(baseRows_);
}

void StringGrid::setCell(int row, int column, const QString& text)
{
    model_->setCell(row, column, text);
}

void StringGrid::setRows(int firstRow, const std::vector<std::array<QString, 2>>& rows)
{
    model_->setRows(firstRow, rows);
}

QString StringGrid::cell(int row, int column) const
{
    return model_->cell(row, column);
}

void StringGrid::clearRowsAfter(int row)
{
    model_->clearRowsAfter(row, baseRows_);
}

void StringGrid::showRow(int row)
{
    if (row < 1 || row >= rowCount())
        return;
    // A row just added is not yet in the scroll bar's range, which the view
    // updates later (QAbstractItemView's delayed layout): a scroll now would
    // stop short of it.
    executeDelayedItemsLayout();
    scrollTo(model_->index(row - 1, 0));
}

void StringGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    alignTopRow();
}

void StringGrid::updateGeometries()
{
    QTableView::updateGeometries();
    alignTopRow();
}

void StringGrid::alignTopRow()
{
    // Scrolled to the end by row, QHeaderView lines the last row up with
    // the bottom edge, which cuts the top row (Qt 6.4). Lined up with the
    // top, the last row still shows whole, above the room left over.
    const QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() != ScrollPerItem || bar->maximum() <= 0 || bar->value() != bar->maximum())
        return;
    QHeaderView* rows = verticalHeader();
    if (rows->offset() == rows->sectionPosition(rows->logicalIndex(bar->value())))
        return;
    rows->setOffsetToSectionPosition(bar->value());
    viewport()->update();
}

} // namespace kestrix
