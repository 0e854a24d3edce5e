#pragma once
// The join page: the first piece of a set, the listing of its pieces, and
// the name and folder of the joined file.
#include <QList>
#include <QWidget>

namespace kestrix {

class OperationRunner;
class StringGrid;

class JoinPage : public QWidget {
    Q_OBJECT
public:
    JoinPage(OperationRunner& runner, QWidget* parent = nullptr);

    // Start-up: the listing's column widths and header.
    void startUpGrid();
    // Each time the page is shown: the result and kind labels are hidden.
    void resetOnShowing();

    // The page's controls in Tab order.
    QList<QWidget*> tabOrder() const;

private:
    [[maybe_unused]] OperationRunner& runner_; // the join will run on it
    StringGrid* StringGrid2;
};

} // namespace kestrix
