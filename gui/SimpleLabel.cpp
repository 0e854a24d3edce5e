// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimpleLabel.h"

#include "Colours.h"
#include "Placement.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace kestrix {

SimpleLabel::SimpleLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setForegroundRole(QPalette::WindowText); // the colour set here, whatever the parent's role
}

// Each setter goes through a copy of the current font, so bold, italic, underline and size changes
// keep one another.
void SimpleLabel::changeFont(const std::function<void(QFont&)>& change)
{
    QFont f = font();
    change(f);
    setFont(f);
}

SimpleLabel* SimpleLabel::pageTitle(const QString& text, QWidget* parent)
{
    auto* title = new SimpleLabel(text, parent);
    // Set through setPixelSize, so the 19 pixels are kept as the drawn height and scaled again by
    // rescale().
    title->setPixelSize(19);
    title->setColor(Qt::blue);
    title->setEffect(Effect::Raised, Qt::white, Qt::blue);
    return title;
}

void SimpleLabel::setBold(bool bold)
{
    changeFont([bold](QFont& f) { f.setBold(bold); });
}

void SimpleLabel::setItalic(bool italic)
{
    changeFont([italic](QFont& f) { f.setItalic(italic); });
}

void SimpleLabel::setUnderline(bool underline)
{
    changeFont([underline](QFont& f) { f.setUnderline(underline); });
}

void SimpleLabel::setPixelSize(int pixels)
{
    drawnPixels_ = pixels;
    rescale();
}

void SimpleLabel::rescale()
{
    if (drawnPixels_ <= 0)
        return;
    // At a scale of 1.5, 19 drawn pixels become lround(28.5) = 29; the floor of 1 keeps a tiny
    // scale from giving a zero size.
    const int pixels = std::max(1, scaled(drawnPixels_));
    changeFont([pixels](QFont& f) { f.setPixelSize(pixels); });
}

void SimpleLabel::setColor(const QColor& color)
{
    // A picked colour and a role exclude each other: whichever was set last decides the colour.
    picked_ = color;
    role_.reset();
    showColour();
}

void SimpleLabel::setRole(QPalette::ColorRole role)
{
    role_ = role;
    picked_ = QColor();
    showColour();
}

void SimpleLabel::showColour()
{
    // With neither set, the label keeps the text colour it inherits.
    if (!picked_.isValid() && !role_)
        return;
    // Judged on the palette the label inherits, not on its own, which holds
    // the colour shown.
    const QPalette around = parentWidget() ? parentWidget()->palette() : palette();
    const QColor shown = role_ ? readableColour(around.color(*role_), around.color(QPalette::Window))
                               : shownColour(picked_, around, QPalette::Window);
    // setPalette sends a PaletteChange, which changeEvent would answer by calling showColour
    // again; the flag breaks that loop.
    colouring_ = true;
    QPalette p = palette();
    // Only the Active and Inactive groups change, so the Disabled group keeps its greyed text.
    p.setColor(QPalette::Active, QPalette::WindowText, shown);
    p.setColor(QPalette::Inactive, QPalette::WindowText, shown);
    setPalette(p);
    colouring_ = false;
}

void SimpleLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new palette around the label, such as a switch to a dark theme, or a new parent makes the
    // colour be judged again.
    if (!colouring_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        showColour();
}

void SimpleLabel::setEffect(Effect effect, const QColor& light, const QColor& shadow, int depth)
{
    effect_ = effect;
    light_ = light;
    shadow_ = shadow;
    depth_ = depth;
    updateGeometry();
    update();
}

QSize SimpleLabel::sizeHint() const
{
    // Each copy is offset by depth in both directions, so depth 1 adds 2 pixels to each dimension.
    const int extra = effect_ == Effect::None ? 0 : 2 * depth_;
    return QLabel::sizeHint() + QSize(extra, extra);
}

QSize SimpleLabel::minimumSizeHint() const
{
    const int extra = effect_ == Effect::None ? 0 : 2 * depth_;
    return QLabel::minimumSizeHint() + QSize(extra, extra);
}

void SimpleLabel::paintEvent(QPaintEvent* event)
{
    if (effect_ == Effect::None || !isEnabled()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    // The area shrinks by depth on every side, so the offset copies stay inside the contents
    // rectangle.
    const QRect area = contentsRect().adjusted(depth_, depth_, -depth_, -depth_);
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    // Raised: lit from the top left, so the light copy sits up and left.
    const int lightOffset = effect_ == Effect::Raised ? -depth_ : depth_;
    // On a dark palette the copies keep their places: the shadow a
    // readable shade of its hue, the light one the palette's dark edge.
    const QPalette around = parentWidget() ? parentWidget()->palette() : palette();
    const bool dark = isDarkPalette(around);
    painter.setPen(dark ? around.color(QPalette::Shadow) : shadow_);
    // The shadow copy is drawn first and the light copy next, with the text on top. For Raised at
    // depth 1, the shadow sits at +1,+1 and the light copy at -1,-1.
    painter.drawText(area.translated(-lightOffset, -lightOffset), flags, text());
    painter.setPen(dark ? around.color(QPalette::Dark) : light_);
    painter.drawText(area.translated(lightOffset, lightOffset), flags, text());
    // The text's own colour is the WindowText that showColour set.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, text());
}

} // namespace kestrix
