// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringGridModel.h"

#include <algorithm>
#include <stdexcept>

namespace kestrix {

namespace {

// Throws std::out_of_range for any column outside 0 to kColumns - 1, so setCell and cell fail
// loudly instead of indexing past the end of a Row.
void checkColumn(int column)
{
    if (column < 0 || column >= StringGridModel::kColumns)
        throw std::out_of_range("grid column " + std::to_string(column));
}

} // namespace

StringGridModel::StringGridModel(QObject* parent) : QAbstractTableModel(parent)
{
}

// Grows or shrinks rows_ inside the matching begin/end insert or remove calls, so an attached view
// updates its rows; an equal count does nothing. With 19 data rows and dataRows 25, rows 19 to 24
// are inserted.
void StringGridModel::resizeData(int dataRows)
{
    const int now = int(rows_.size());
    if (dataRows > now) {
        beginInsertRows(QModelIndex(), now, dataRows - 1);
        rows_.resize(std::size_t(dataRows));
        endInsertRows();
    } else if (dataRows < now) {
        beginRemoveRows(QModelIndex(), dataRows, now - 1);
        rows_.resize(std::size_t(dataRows));
        endRemoveRows();
    }
}

void StringGridModel::setGridRows(int rows)
{
    // Grid rows include the header, so 20 grid rows become 19 data rows; any count below 1 leaves
    // only the header.
    resizeData(std::max(rows, 1) - 1);
}

void StringGridModel::setCell(int row, int column, const QString& text)
{
    checkColumn(column);
    if (row < 0)
        throw std::out_of_range("grid row " + std::to_string(row));
    // The header is no model row, so it is announced through headerDataChanged and not
    // dataChanged.
    if (row == 0) {
        header_[std::size_t(column)] = text;
        emit headerDataChanged(Qt::Horizontal, column, column);
        return;
    }
    // resizeData(row) makes `row` the last grid row: row 25 in a 20-row grid gives 25 data rows,
    // 26 grid rows.
    if (row >= gridRows())
        resizeData(row);
    // Grid row r lives at rows_[r - 1].
    rows_[std::size_t(row - 1)][std::size_t(column)] = text;
    const QModelIndex changed = index(row - 1, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void StringGridModel::setRows(int firstRow, const std::vector<Row>& rows)
{
    if (firstRow < 1)
        throw std::out_of_range("grid row " + std::to_string(firstRow));
    if (rows.empty())
        return;
    // The last grid row written: firstRow 3 with three rows gives 5, which needs 6 grid rows, so
    // resizeData(5).
    const int last = firstRow + int(rows.size()) - 1;
    if (last >= gridRows())
        resizeData(last);
    std::copy(rows.begin(), rows.end(), rows_.begin() + (firstRow - 1));
    emit dataChanged(index(firstRow - 1, 0), index(last - 1, kColumns - 1), {Qt::DisplayRole});
}

QString StringGridModel::cell(int row, int column) const
{
    checkColumn(column);
    if (row == 0)
        return header_[std::size_t(column)];
    // Rows past the end or below 0 read as an empty string, not an error; the column is still
    // checked.
    if (row < 0 || row >= gridRows())
        return QString();
    return rows_[std::size_t(row - 1)][std::size_t(column)];
}

void StringGridModel::clearRowsAfter(int row, int baseRows)
{
    // A negative `row` clears every data row. keptRows is never below baseRows, nor below
    // firstCleared, so rows up to `row` are kept. Row 5, baseRows 20, 40 grid rows: 19 data rows
    // are kept, and grid rows 6 to 19 are emptied.
    const int firstCleared = std::max(row, 0) + 1;
    const int keptRows = std::max({firstCleared, baseRows, 1});
    if (gridRows() > keptRows)
        resizeData(keptRows - 1);
    for (int r = firstCleared; r < gridRows(); ++r)
        rows_[std::size_t(r - 1)] = Row{};
    // Signals only when some kept row was emptied; gridRows() - 2 is the last data row's index.
    if (firstCleared < gridRows())
        emit dataChanged(index(firstCleared - 1, 0), index(gridRows() - 2, kColumns - 1), {Qt::DisplayRole});
}

int StringGridModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int StringGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return rows_[std::size_t(index.row())][std::size_t(index.column())];
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the column header has text; the hidden row header gets nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return QVariant();
    return header_[std::size_t(section)];
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Selectable but never editable, since ItemIsEditable is not set.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace kestrix
