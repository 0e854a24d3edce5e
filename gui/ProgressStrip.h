// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window shows while an operation runs: a bar of the bytes moved,
// the name of the file being written or read, the speed and the time left,
// and "Cancel".
#include "Clock.h"
#include "TransferRate.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrix {

class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget* parent = nullptr, Clock clock = steadyClock());

    // A run starts: nothing moved yet, the speed measured from now. The bar
    // names the run's phases in turn ("Writing pieces", "Writing recovery
    // data"); each new phase's count starts over, which moves the strip to
    // the next one, whose work fills what the bar has left. The bar never
    // goes back within a run. With `evenPhases` each phase counts to its
    // own full total and has an even share of the bar (a repair: the check,
    // then the rebuild).
    void reset(const QStringList& phases = {}, bool evenPhases = false);
    void showProgress(std::int64_t done, std::int64_t total, const QString& current);
    // A phase the run names itself, one of those given to reset() and
    // after the one shown: the bar's label changes while its count goes on
    // toward the run's one total. Even phases move on by their counts alone.
    void enterPhase(const QString& name);
    void showCancelling();

    QProgressBar* bar() const { return bar_; }
    // The file's name, shortened in the middle when the speed leaves too
    // little room (the whole name is then the tooltip).
    QLabel* currentName() const { return name_; }
    // "48.2 MB/s, 0:35 left"; empty until there is a speed to show.
    QLabel* rate() const { return rate_; }
    QPushButton* cancelButton() const { return cancel_; }

    // At its drawn places, at the scale now in use (Placement.h).
    void layOut();

signals:
    void cancelClicked();

private:
    void showPhase();
    void showNameAndRate(const QString& name, const QString& rate);

    Clock clock_;
    TransferRate measured_;
    QProgressBar* bar_;
    QLabel* name_;
    QLabel* rate_;
    QPushButton* cancel_;
    QStringList phases_;
    qsizetype phase_ = 0;
    bool evenPhases_ = false;
    int phaseStart_ = 0; // where the bar stood when the phase began
    std::int64_t lastDone_ = 0;
    QString nameText_;
    QString rateText_;
};

} // namespace kestrix
