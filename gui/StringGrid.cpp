#include "StringGrid.h"

#include "StringGridModel.h"

#include <QHeaderView>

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
    // By pixel, so the last row shows whole at the bottom of a partial page.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* rows = verticalHeader();
    rows->hide(); // no fixed column
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setFixedHeight(std::max(kRowHeight + 2, fontMetrics().height() + 4));
}

void StringGrid::setColumnWidths(int first, int second)
{
    setColumnWidth(0, first);
    setColumnWidth(1, second);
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
    if (row >= 1 && row < rowCount())
        scrollTo(model_->index(row - 1, 0));
}

} // namespace kestrix
