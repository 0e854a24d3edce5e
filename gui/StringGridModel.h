// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cells of a two-column grid: a header row (row 0) and data rows
// 1, 2, ... The view asks only for the rows it shows, so ten thousand rows
// cost no more to paint than twenty.
#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace kestrix {

class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 2;

    explicit StringGridModel(QObject* parent = nullptr);

    // Rows in the grid's own counting: the header row included.
    int gridRows() const { return int(rows_.size()) + 1; }
    void setGridRows(int rows);

    // Row 0 is the header. Setting a cell below the last row adds rows.
    void setCell(int row, int column, const QString& text);
    // Data rows `firstRow` (1 or more) on get both cells of each of `rows`,
    // in one change however many they are.
    void setRows(int firstRow, const std::vector<std::array<QString, kColumns>>& rows);
    QString cell(int row, int column) const;
    // Empties the data rows after `row` and drops rows added beyond
    // `baseRows` (a count in grid rows, header included).
    void clearRowsAfter(int row, int baseRows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    using Row = std::array<QString, kColumns>;
    void resizeData(int dataRows);

    Row header_;
    std::vector<Row> rows_;
};

} // namespace kestrix
