#include "Placement.h"

#include <QWidget>

#include <algorithm>

namespace kestrix {

namespace {

// Between a caption and the value it introduces.
constexpr int kCaptionGap = 4;

} // namespace

void place(QWidget* widget, int x, int y, int width, int height)
{
    widget->setGeometry(x, y, width, height);
}

void placeLabel(QWidget* label, int x, int y, int width, int height)
{
    const QSize hint = label->sizeHint();
    label->setGeometry(x, y, std::max(width, hint.width()), std::max(height, hint.height()));
}

void placeAfter(QWidget* label, const QWidget* caption, int x, int y, int width)
{
    const int left = std::max(x, caption->geometry().right() + 1 + kCaptionGap);
    label->setGeometry(left, y, width, label->sizeHint().height());
}

} // namespace kestrix
