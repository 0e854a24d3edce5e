// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chop page's recovery data switch: "Write recovery data" and its
// amount (5, 10, 20 or 50% of the pieces, 10% unless chosen), below the
// checksum switch, and a read-out after the count of pieces saying how many
// of them the data can rebuild. Without par2 the switch is disabled and the
// read-out says what to install.
#include <QList>
#include <QRect>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QToolButton;

namespace kestrix {

class SimpleLabel;

class RecoveryOptions : public QWidget {
    Q_OBJECT
public:
    // The read-out is a control of `page`, which holds the count.
    explicit RecoveryOptions(QWidget* page);

    // The switch and the amount right-aligned in `row`; the read-out on the
    // count's line, after the count's text, up to `readOutRight`.
    void placeIn(const QRect& row, const SimpleLabel* count, int readOutRight);

    // The amount to write, in percent of the data; 0 when the switch is off.
    int percent() const;
    // The read-out for a chop of `pieces` pieces (none for fewer than one).
    void showPieceCount(std::int64_t pieces);
    // Enables the switch and says what it does.
    void updateAvailability();

    QList<QWidget*> tabOrder() const;

private:
    void choosePercent(int percent);
    void showReadOut();

    QCheckBox* RecoveryCheckBox;
    QToolButton* RecoveryAmountButton;
    SimpleLabel* RecoveryLabel;

    const SimpleLabel* count_ = nullptr;
    int readOutRight_ = 0;
    int percent_;
    std::int64_t pieces_ = 0;
    bool available_ = false;
};

} // namespace kestrix
