#include "SimpleLabel.h"

#include <QPainter>
#include <QStyle>

namespace kestrix {

SimpleLabel::SimpleLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setForegroundRole(QPalette::WindowText); // the colour set here, whatever the parent's role
}

void SimpleLabel::changeFont(const std::function<void(QFont&)>& change)
{
    QFont f = font();
    change(f);
    setFont(f);
}

SimpleLabel* SimpleLabel::pageTitle(const QString& text, QWidget* parent)
{
    auto* title = new SimpleLabel(text, parent);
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
    changeFont([pixels](QFont& f) { f.setPixelSize(pixels); });
}

void SimpleLabel::setColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    setPalette(p);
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
    const QRect area = contentsRect().adjusted(depth_, depth_, -depth_, -depth_);
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    // Raised: lit from the top left, so the light copy sits up and left.
    const int lightOffset = effect_ == Effect::Raised ? -depth_ : depth_;
    painter.setPen(shadow_);
    painter.drawText(area.translated(-lightOffset, -lightOffset), flags, text());
    painter.setPen(light_);
    painter.drawText(area.translated(lightOffset, lightOffset), flags, text());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, text());
}

} // namespace kestrix
