// SPDX-License-Identifier: GPL-3.0-or-later
#include "Colours.h"

#include <QPalette>

#include <cmath>

namespace kestrix {

namespace {

// Undoes the sRGB gamma of one channel given from 0 to 1: values up to 0.04045 scale straight
// down, the rest follow the power curve, so 0 gives 0 and 1 gives 1.
double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Weights the linear channels, green most; the weights add up to 1, so white gives 1 and black 0.
double luminance(const QColor& colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter over the darker, each plus 0.05, so the order of the arguments does not matter:
    // white against black gives 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkPalette(const QPalette& palette)
{
    // Compares HSL lightness, not luminance; an equal pair counts as a light palette.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QColor shownColour(const QColor& picked, const QPalette& palette, int backgroundRole)
{
    // An invalid colour comes back untouched, as does any colour on a light palette.
    if (!picked.isValid() || !isDarkPalette(palette))
        return picked;
    const QColor background = palette.color(QPalette::ColorRole(backgroundRole));
    const QColor hsl = picked.toHsl();
    // Lighter in small steps: the least change that reads. White reads on
    // every background darker than its text.
    for (int lightness = hsl.lightness(); lightness <= 255; lightness += 4) {
        const QColor candidate = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
        if (contrastRatio(candidate, background) >= kReadableContrast)
            return candidate;
    }
    // Reached when no step reads; from maroon's lightness 64 the loop tries 64, 68, … 252 and
    // stops before 255, so white is the last resort.
    return QColor(Qt::white);
}

QColor readableColour(const QColor& wanted, const QColor& background)
{
    if (contrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    const QColor hsl = wanted.toHsl();
    // A background of lightness 128 or more counts as light, so the text is darkened; below that
    // it is lightened.
    const bool darker = background.lightness() >= 128;
    const int step = darker ? -4 : 4;
    for (int lightness = hsl.lightness(); lightness >= 0 && lightness <= 255; lightness += step) {
        const QColor candidate = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
        if (contrastRatio(candidate, background) >= kReadableContrast)
            return candidate;
    }
    // If no step reads: black on a light background, white on a dark one.
    return QColor(darker ? Qt::black : Qt::white);
}

} // namespace kestrix
