// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressStrip.h"

#include "PathText.h"
#include "Placement.h"

#include <QLabel>
#include <QRect>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace kestrix {

namespace {

// The bar counts in thousandths: QProgressBar holds an int, sizes do not.
constexpr int kBarSteps = 1000;
// The bar and the name row share this width; Cancel sits right of them.
constexpr int kRowWidth = 248;
constexpr int kRateGap = 6;

QString rateText(const TransferRate& measured, std::int64_t total)
{
    const std::optional<double> speed = measured.bytesPerSecond();
    if (!speed)
        return QString();
    QString text = fromUtf8(speedText(*speed));
    if (const std::optional<std::chrono::seconds> left = measured.timeLeft(total))
        text += QStringLiteral(", %1 left").arg(fromUtf8(durationText(*left)));
    return text;
}

} // namespace

ProgressStrip::ProgressStrip(QWidget* parent, Clock clock) :
    QWidget(parent),
    clock_(std::move(clock)),
    bar_(new QProgressBar(this)),
    name_(new QLabel(this)),
    rate_(new QLabel(this)),
    cancel_(new QPushButton(tr("Cancel"), this))
{
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    name_->setObjectName(QStringLiteral("CurrentNameLabel"));
    rate_->setObjectName(QStringLiteral("RateLabel"));
    cancel_->setObjectName(QStringLiteral("CancelButton"));

    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(true);
    bar_->setFormat(QStringLiteral("%p%"));
    name_->setTextFormat(Qt::PlainText);
    rate_->setTextFormat(Qt::PlainText);
    rate_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cancel_->setShortcut(Qt::Key_Escape);
    cancel_->setToolTip(tr("Stop and remove what was written (Esc)"));

    layOut();
    showNameAndRate(QString(), QString());

    connect(cancel_, &QPushButton::clicked, this, &ProgressStrip::cancelClicked);
}

void ProgressStrip::layOut()
{
    // Laid out for the 52-pixel bottom bar, in the room of the page buttons.
    place(bar_, 0, 6, kRowWidth, 20);
    place(cancel_, 256, 16, 75, 25);
    setFixedSize(scaled(331), scaled(52));
    showNameAndRate(nameText_, rateText_);
}

void ProgressStrip::reset(const QStringList& phases, bool evenPhases)
{
    phases_ = phases;
    evenPhases_ = evenPhases;
    phase_ = 0;
    phaseStart_ = 0;
    lastDone_ = 0;
    measured_.start(clock_());
    bar_->setValue(0);
    showPhase();
    cancel_->setEnabled(true);
    showNameAndRate(QString(), QString());
}

void ProgressStrip::showPhase()
{
    bar_->setFormat(phases_.isEmpty() ? QStringLiteral("%p%") : phases_[phase_] + QStringLiteral(": %p%"));
}

void ProgressStrip::enterPhase(const QString& name)
{
    // Even phases each count to their own total, and move on by it.
    const qsizetype index = phases_.indexOf(name);
    if (!evenPhases_ && index > phase_) {
        phase_ = index;
        showPhase();
    }
}

void ProgressStrip::showProgress(std::int64_t done, std::int64_t total, const QString& current)
{
    if (done < lastDone_ && phase_ + 1 < phases_.size()) {
        // The next phase counts from nothing again, at its own speed, and
        // fills what the bar has left.
        ++phase_;
        showPhase();
        measured_.start(clock_());
        phaseStart_ = evenPhases_ ? std::max(bar_->value(), int(kBarSteps * phase_ / phases_.size())) : bar_->value();
    }
    lastDone_ = done;
    measured_.report(done, clock_());
    const double fraction = total > 0 ? double(std::min(done, total)) / double(total) : 0.0;
    const int end = evenPhases_ && !phases_.isEmpty() ? int(kBarSteps * (phase_ + 1) / phases_.size()) : kBarSteps;
    const int value = phaseStart_ + int(fraction * double(end - phaseStart_));
    bar_->setValue(std::max(bar_->value(), std::min(value, kBarSteps)));
    // While cancelling, "Cancelling..." stays, and a speed would say the
    // run goes on.
    if (cancel_->isEnabled())
        showNameAndRate(current, rateText(measured_, total));
}

void ProgressStrip::showCancelling()
{
    cancel_->setEnabled(false);
    showNameAndRate(tr("Cancelling..."), QString());
}

// The speed takes what it needs at the right end of the row under the bar,
// the name the rest.
void ProgressStrip::showNameAndRate(const QString& name, const QString& rate)
{
    nameText_ = name;
    rateText_ = rate;
    rate_->setText(rate);
    const int rowWidth = scaled(kRowWidth);
    const QRect row = scaled(QRect(0, 28, kRowWidth, 18));
    const int rateWidth = rate.isEmpty() ? 0 : std::min(rowWidth, rate_->fontMetrics().horizontalAdvance(rate) + 2);
    rate_->setGeometry(rowWidth - rateWidth, row.y(), rateWidth, row.height());
    const int nameWidth = std::max(0, rowWidth - rateWidth - (rateWidth > 0 ? scaled(kRateGap) : 0));
    name_->setGeometry(0, row.y(), nameWidth, row.height());
    const QString shown = name_->fontMetrics().elidedText(name, Qt::ElideMiddle, nameWidth);
    name_->setText(shown);
    name_->setToolTip(shown == name ? QString() : name);
}

} // namespace kestrix
