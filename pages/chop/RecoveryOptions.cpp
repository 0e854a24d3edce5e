// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryOptions.h"

#include "Accessibility.h"
#include "ControlNames.h"
#include "Errors.h"
#include "PathText.h"
#include "Placement.h"
#include "RecoveryPlan.h"
#include "SimpleLabel.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace kestrix {

namespace {

// The percentages the amount menu offers. A percent not in this list checks no menu entry.
constexpr int kPresets[] = {5, 10, 20, 50};

// Between the count and the read-out, and between the switch and its amount.
constexpr int kGap = 8;
constexpr int kAmountGap = 4;

QString percentText(int percent)
{
    return QStringLiteral("%1%").arg(percent);
}

} // namespace

// The percent starts at kDefaultRecoveryPercent, whether or not the box is ticked.
RecoveryOptions::RecoveryOptions(QWidget* page) : QWidget(page), percent_(kDefaultRecoveryPercent)
{
    RecoveryCheckBox = named(new QCheckBox(QStringLiteral("Write recovery data"), this), "RecoveryCheckBox");
    nameControl(RecoveryCheckBox, RecoveryCheckBox->text());

    RecoveryAmountButton = named(new QToolButton(this), "RecoveryAmountButton");
    RecoveryAmountButton->setPopupMode(QToolButton::InstantPopup);
    RecoveryAmountButton->setFocusPolicy(Qt::TabFocus);
    auto* menu = new QMenu(RecoveryAmountButton);
    // The action group makes the menu's entries exclusive, so only one percent shows as checked.
    auto* group = new QActionGroup(menu);
    for (const int percent : kPresets) {
        QAction* action = menu->addAction(percentText(percent));
        action->setCheckable(true);
        action->setData(percent);
        group->addAction(action);
        // Each action captures its own percent by value, so choosing an entry sets exactly that
        // amount.
        connect(action, &QAction::triggered, this, [this, percent] { choosePercent(percent); });
    }
    RecoveryAmountButton->setMenu(menu);
    nameControl(RecoveryAmountButton, QStringLiteral("Amount of recovery data"));

    // The read-out is a child of the page, not of this widget, so it can be placed on the piece
    // count's row in the page's coordinates.
    RecoveryLabel = named(new SimpleLabel(QString(), page), "RecoveryLabel");
    RecoveryLabel->setRole(QPalette::Link);

    // Ticking or unticking enables the amount button to match and redraws the read-out.
    connect(RecoveryCheckBox, &QCheckBox::toggled, this, [this] {
        RecoveryAmountButton->setEnabled(RecoveryCheckBox->isChecked());
        showReadOut();
    });
    // The amount button starts disabled because the box starts unticked.
    choosePercent(percent_);
    RecoveryAmountButton->setEnabled(false);
    updateAvailability();
}

// The amount button takes the row's right end and the check box fills the room to its left. For
// example, with a row width of 300, a button of 60, a gap of 4 and a box of 150: amountLeft is
// 240, boxLeft is 86, and the box is 150 wide. A row too narrow clamps boxLeft to 0 and shrinks
// the box.
void RecoveryOptions::placeIn(const QRect& row, const SimpleLabel* count, int readOutRight)
{
    count_ = count;
    readOutRight_ = readOutRight;
    const QSize box = RecoveryCheckBox->sizeHint();
    const int amountWidth = RecoveryAmountButton->sizeHint().width();
    setGeometry(row);
    const int gap = scaled(kAmountGap);
    const int amountLeft = row.width() - amountWidth;
    RecoveryAmountButton->setGeometry(amountLeft, 0, amountWidth, row.height());
    const int boxLeft = std::max(0, amountLeft - gap - box.width());
    RecoveryCheckBox->setGeometry(boxLeft, 0, amountLeft - gap - boxLeft, row.height());
    showReadOut();
}

int RecoveryOptions::percent() const
{
    // Zero stands for "no recovery data" when the box is unticked or unavailable; the chosen
    // percent is kept for when it is ticked again.
    return available_ && RecoveryCheckBox->isChecked() ? percent_ : 0;
}

void RecoveryOptions::showPieceCount(std::int64_t pieces)
{
    // The count is kept so that a later toggle or a new percent can redraw the read-out without
    // being given it again.
    pieces_ = pieces;
    showReadOut();
}

void RecoveryOptions::updateAvailability()
{
    // The recovery data is written in-process: nothing to install.
    available_ = true;
    RecoveryCheckBox->setEnabled(true);
    RecoveryAmountButton->setEnabled(RecoveryCheckBox->isChecked());
    RecoveryCheckBox->setToolTip(
        QStringLiteral("Also write PAR2 recovery data beside the pieces, from which "
                       "lost or damaged pieces can be rebuilt"));
    showReadOut();
}

QList<QWidget*> RecoveryOptions::tabOrder() const
{
    return {RecoveryCheckBox, RecoveryAmountButton};
}

void RecoveryOptions::choosePercent(int percent)
{
    percent_ = percent;
    RecoveryAmountButton->setText(percentText(percent));
    for (QAction* action : RecoveryAmountButton->menu()->actions())
        action->setChecked(action->data().toInt() == percent);
    showReadOut();
}

void RecoveryOptions::showReadOut()
{
    QString text;
    // There is text only when the box is ticked and there is at least one piece. A Refusal from
    // planning becomes a short note rather than ending the redraw.
    if (RecoveryCheckBox->isChecked() && pieces_ > 0) {
        try {
            text = QLatin1Char('(') + fromUtf8(rebuildText(planRecovery(pieces_, 1, percent_, 0))) + QLatin1Char(')');
        } catch (const Refusal&) {
            text = QStringLiteral("(too many pieces for recovery data)");
        }
    }
    // The tooltip carries the whole text even when the label shows it elided.
    RecoveryLabel->setToolTip(text);
    // Before placeIn supplies the count label, or when there is no text, the read-out is cleared
    // and hidden.
    if (!count_ || text.isEmpty()) {
        RecoveryLabel->clear();
        RecoveryLabel->hide();
        return;
    }
    // After the count as it shows: the line keeps room for long counts, and
    // those that go with recovery data are short.
    const QFontMetrics countMetrics(count_->font());
    // For example, with the count at x 100, an indent of −1 taken as 0, text 40 wide and a gap of
    // 8, the read-out starts at 148.
    const int left =
        count_->x() + std::max(0, count_->indent()) + countMetrics.horizontalAdvance(count_->text()) + scaled(kGap);
    const QFontMetrics metrics(RecoveryLabel->font());
    // The text is elided to fit the room up to readOutRight_. Its width is the smaller of that
    // room and the label's own size hint.
    const int room = std::max(0, readOutRight_ - left);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    RecoveryLabel->setText(shown);
    RecoveryLabel->setGeometry(left, count_->y(), std::min(room, RecoveryLabel->sizeHint().width()), count_->height());
    RecoveryLabel->show();
}

} // namespace kestrix
