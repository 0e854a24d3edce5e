// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A two-column grid of texts: a fixed header row, rows of one fixed height,
// no editing. Rows are counted as the grid shows them: row 0 is the header,
// data rows start at 1. The grid starts with a number of rows (the header
// included) and grows when a cell below its last row is set; it scrolls to
// show every row.
#include <QTableView>

#include <array>
#include <vector>

namespace kestrix {

class StringGridModel;

class StringGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 17;
    static constexpr int kStartRows = 20;

    explicit StringGrid(QWidget* parent = nullptr);

    // Drawn widths, shown scaled as the places are (Placement.h).
    void setColumnWidths(int first, int second);
    // The drawn row height and column widths again at the scale now in use.
    void rescale();

    // Rows in the grid, the header row included. setRowCount also sets the
    // count that clearRowsAfter shrinks back to.
    int rowCount() const;
    void setRowCount(int rows);

    void setCell(int row, int column, const QString& text);
    // Rows `firstRow` on get the texts of `rows`, both columns each; the
    // grid grows as needed, in one step.
    void setRows(int firstRow, const std::vector<std::array<QString, 2>>& rows);
    QString cell(int row, int column) const;
    // Empties every row after `row`; rows added beyond the start count go.
    void clearRowsAfter(int row);
    // Scrolls so that data row `row` can be seen.
    void showRow(int row);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void alignTopRow();

    StringGridModel* model_;
    int baseRows_ = kStartRows;
    int drawnWidths_[2] = {0, 0};
};

} // namespace kestrix
