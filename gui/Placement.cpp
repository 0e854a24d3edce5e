// SPDX-License-Identifier: GPL-3.0-or-later
#include "Placement.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrix {

namespace {

double currentScale = 1.0;

// Captions that sit close to the value beside them: how much wider a face
// runs than the drawn one is measured on them.
const char* const kTightCaptions[] = {"Number of Files to Create:", "File Size: ", "Chop the File!",
                                      "Destination Folder for Joined File:"};

} // namespace

double scaleFor(const QFont& font, const QFont& drawn)
{
    const int drawnPixels = QFontInfo(drawn).pixelSize();
    const double byHeight = double(QFontInfo(font).pixelSize()) / double(drawnPixels);
    // The face at the drawn height against the drawn face.
    QFont face = font;
    face.setPixelSize(drawnPixels);
    double wider = 1.0;
    for (const char* caption : kTightCaptions) {
        const QString text = QString::fromLatin1(caption);
        const double drawnWidth = QFontMetricsF(drawn).horizontalAdvance(text);
        if (drawnWidth > 0)
            wider = std::max(wider, QFontMetricsF(face).horizontalAdvance(text) / drawnWidth);
    }
    // Hinting makes a face measure a hair apart from itself; within that
    // the places stay as drawn.
    return wider < 1.01 ? byHeight : byHeight * wider;
}

double layoutScale()
{
    return currentScale;
}

void setLayoutScale(double scale)
{
    currentScale = scale > 0 ? scale : 1.0;
}

int scaled(int drawn)
{
    return int(std::lround(drawn * currentScale));
}

QRect scaled(const QRect& drawn)
{
    // Both edges scaled, so neighbours drawn edge to edge stay so.
    const int left = scaled(drawn.x());
    const int top = scaled(drawn.y());
    return QRect(left, top, scaled(drawn.x() + drawn.width()) - left, scaled(drawn.y() + drawn.height()) - top);
}

void place(QWidget* widget, int x, int y, int width, int height)
{
    widget->setGeometry(scaled(QRect(x, y, width, height)));
}

void placeLabel(QWidget* label, int x, int y, int width, int height)
{
    const QSize hint = label->sizeHint();
    const QRect at = scaled(QRect(x, y, width, height));
    label->setGeometry(at.x(), at.y(), std::max(width > 0 ? at.width() : 0, hint.width()),
                       std::max(height > 0 ? at.height() : 0, hint.height()));
}

void placeReadOut(QWidget* label, int x, int y, int width)
{
    // Empty at first: a line of digits in its font says how high it is.
    const QRect at = scaled(QRect(x, y, width, 1));
    label->setGeometry(at.x(), at.y(), at.width(), label->fontMetrics().size(0, QStringLiteral("0")).height());
}

} // namespace kestrix
