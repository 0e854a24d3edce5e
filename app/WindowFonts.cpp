// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFonts.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace kestrix {

namespace {

constexpr int kWindowPixels = 11;

// Present wherever the program's own dependencies are (fonts-dejavu-core).
const QString kFallbackFamily = QStringLiteral("DejaVu Sans");

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

} // namespace

QString matchedFamily(const QStringList& families, const QString& fallback)
{
    Pattern pattern(FcPatternCreate());
    if (!pattern)
        return fallback;
    for (const QString& family : families) {
        const QByteArray name = family.toUtf8();
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    }
    // The configuration adds each family's metric aliases right after it
    // (30-metric-aliases.conf) and the generic families last.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return fallback;
    return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

QFont windowFont()
{
    // No free font copies the metrics of "MS Sans Serif" or of its TrueType
    // successor. Arial's metric twins (Liberation Sans, Arimo) come nearest
    // in width at this size; in the wider DejaVu Sans some captions reach
    // into the value beside them.
    QFont font(matchedFamily({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                              QStringLiteral("Arial"), kFallbackFamily},
                             kFallbackFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kWindowPixels);
    return font;
}

QFont titleFont(int pixels)
{
    QFont font(matchedFamily({QStringLiteral("Arial"), kFallbackFamily}, kFallbackFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

bool isQtsOwnDefault(const QFont& font)
{
    // What Qt falls back on when no platform theme names a font
    // (QGenericUnixTheme, Qt 6): "Sans Serif" at 9 points.
    return font.family() == QLatin1String("Sans Serif") && font.pointSize() == 9;
}

void useWindowFont()
{
    // The desktop's font, where its theme sets one: the places are scaled
    // to it. Otherwise the face the window was drawn in.
    if (isQtsOwnDefault(QApplication::font()))
        QApplication::setFont(windowFont());
}

} // namespace kestrix
