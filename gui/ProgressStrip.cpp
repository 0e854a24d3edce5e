#include "ProgressStrip.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace kestrix {

namespace {

// The bar counts in thousandths: QProgressBar holds an int, sizes do not.
constexpr int kBarSteps = 1000;

} // namespace

ProgressStrip::ProgressStrip(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), name_(new QLabel(this)),
      cancel_(new QPushButton(tr("Cancel"), this))
{
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    name_->setObjectName(QStringLiteral("CurrentNameLabel"));
    cancel_->setObjectName(QStringLiteral("CancelButton"));

    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(true);
    bar_->setFormat(QStringLiteral("%p%"));
    name_->setTextFormat(Qt::PlainText);
    cancel_->setShortcut(Qt::Key_Escape);
    cancel_->setToolTip(tr("Stop and remove what was written (Esc)"));

    // Laid out for the 52-pixel bottom bar, in the room of the page buttons.
    bar_->setGeometry(0, 6, 248, 20);
    name_->setGeometry(0, 28, 248, 18);
    cancel_->setGeometry(256, 16, 75, 25);
    setFixedSize(331, 52);

    connect(cancel_, &QPushButton::clicked, this, &ProgressStrip::cancelClicked);
}

void ProgressStrip::reset()
{
    bar_->setValue(0);
    name_->clear();
    cancel_->setEnabled(true);
}

void ProgressStrip::showProgress(std::int64_t done, std::int64_t total, const QString& current)
{
    const int value = total > 0 ? int(std::min(done, total) * kBarSteps / total) : 0;
    bar_->setValue(value);
    if (cancel_->isEnabled())
        name_->setText(current);
}

void ProgressStrip::showCancelling()
{
    cancel_->setEnabled(false);
    name_->setText(tr("Cancelling..."));
}

} // namespace kestrix
