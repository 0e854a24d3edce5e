// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fonts the window was drawn for, as this machine has them. Fontconfig
// picks the substitute; the window's places were drawn for the original's
// widths, so a metric-compatible substitute keeps every caption in its room.
#include <QFont>
#include <QString>
#include <QStringList>

namespace kestrix {

// The family fontconfig matches to `families` (the first preferred), or
// `fallback` when fontconfig offers none.
QString matchedFamily(const QStringList& families, const QString& fallback);

// The window's font: "MS Sans Serif", 11 pixels high.
QFont windowFont();

// The introduction's title: "Arial", bold and italic, `pixels` high.
QFont titleFont(int pixels);

// Whether `font` is the one Qt uses when no desktop theme sets any.
bool isQtsOwnDefault(const QFont& font);

// Makes windowFont() the application's, so boxes, menus and dialogs use it
// as well as the window, unless the desktop's theme set a font of its own:
// that one stays, and the window's places are scaled to it.
void useWindowFont();

} // namespace kestrix
