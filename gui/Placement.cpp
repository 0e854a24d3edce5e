#include "Placement.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace kestrix {

void place(QWidget* widget, int x, int y, int width, int height)
{
    widget->setGeometry(x, y, width, height);
}

void placeLabel(QWidget* label, int x, int y, int width, int height)
{
    const QSize hint = label->sizeHint();
    label->setGeometry(x, y, std::max(width, hint.width()), std::max(height, hint.height()));
}

void placeReadOut(QWidget* label, int x, int y, int width)
{
    // Empty at first: a line of digits in its font says how high it is.
    label->setGeometry(x, y, width, label->fontMetrics().size(0, QStringLiteral("0")).height());
}

} // namespace kestrix
