// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's colours were picked for a light palette: blue, red, navy and
// maroon text on the button face. On a dark palette (the window colour
// darker than its text) each is shown as a readable colour of the same hue
// instead; on a light one it stays as picked.
#include <QColor>

class QPalette;

namespace kestrix {

// The contrast ratio of two colours, 1 to 21 (WCAG 2's relative luminance).
double contrastRatio(const QColor& a, const QColor& b);

// Whether `palette`'s window colour is darker than its text.
bool isDarkPalette(const QPalette& palette);

// The least the window's coloured texts keep against their background.
inline constexpr double kReadableContrast = 4.5;

// `picked` as shown on `palette`'s `background` role: unchanged on a light
// palette; on a dark one its lightness raised, hue and saturation kept,
// until it reads against the background.
QColor shownColour(const QColor& picked, const QPalette& palette, int backgroundRole);

// `wanted` when it reads against `background`; otherwise the least change
// of its lightness away from the background's, hue and saturation kept,
// that does. For a palette's own roles, which a theme may set for another
// background than the window's.
QColor readableColour(const QColor& wanted, const QColor& background);

} // namespace kestrix
