#pragma once
// Controls sit at fixed places on the pages. Texts may need more room in the
// platform's font than the places were drawn for, so a label grows to its
// text (to the right and down) instead of cutting it off.
class QWidget;

namespace kestrix {

// The width of every page, and so of the window's client area.
inline constexpr int kPageWidth = 482;

// Exactly at x, y with the given size.
void place(QWidget* widget, int x, int y, int width, int height);
// At x, y, at least the given size (or just the text's size when none is given).
void placeLabel(QWidget* label, int x, int y, int width = 0, int height = 0);
// A read-out: at x, y, `width` wide for the longest value it shows, one line high.
void placeReadOut(QWidget* label, int x, int y, int width);

} // namespace kestrix
