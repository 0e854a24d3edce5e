// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Controls sit at fixed places on the pages, drawn for the window's
// 11-pixel font. Shown in another font, every drawn place and size is scaled
// by the ratio of that font to the drawn one, as forms drawn at one font
// were shown at another; at the drawn font nothing moves. Texts may still
// need a little more room than scaled, so a label grows to its text (to the
// right and down) instead of cutting it off.
class QFont;
class QRect;
class QWidget;

namespace kestrix {

// The width of every page, and so of the window's client area, as drawn.
inline constexpr int kPageWidth = 482;
// The height of the font the places were drawn for.
inline constexpr int kDrawnFontPixels = 11;

// The ratio of `font` to the drawn font `drawn`: by height, or by width
// where the face runs wider than the drawn one; exactly 1 for the drawn font.
double scaleFor(const QFont& font, const QFont& drawn);
// The ratio the pages are laid out at now (1 until set).
double layoutScale();
void setLayoutScale(double scale);
// A drawn length or coordinate at the current scale.
int scaled(int drawn);
QRect scaled(const QRect& drawn);

// Exactly at x, y with the given size (drawn, so scaled).
void place(QWidget* widget, int x, int y, int width, int height);
// At x, y, at least the given size (or just the text's size when none is given).
void placeLabel(QWidget* label, int x, int y, int width = 0, int height = 0);
// A read-out: at x, y, `width` wide for the longest value it shows, one line high.
void placeReadOut(QWidget* label, int x, int y, int width);

} // namespace kestrix
