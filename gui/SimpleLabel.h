#pragma once
// A label with its own font and colour settings, and for titles a raised or
// sunken look: the text drawn over a light copy and a shadow copy, offset
// in opposite directions.
#include <QColor>
#include <QLabel>

#include <functional>

namespace kestrix {

class SimpleLabel : public QLabel {
    Q_OBJECT
public:
    enum class Effect { None, Raised, Sunken };

    explicit SimpleLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // A page's title: blue, 19 pixels, raised (white light, blue shadow).
    static SimpleLabel* pageTitle(const QString& text, QWidget* parent);

    void setBold(bool bold);
    void setItalic(bool italic);
    void setUnderline(bool underline);
    void setPixelSize(int pixels);
    // The text's colour while enabled; a disabled label greys as usual.
    void setColor(const QColor& color);

    Effect effect() const { return effect_; }
    // `depth` is the offset of each copy in pixels.
    void setEffect(Effect effect, const QColor& light = Qt::white, const QColor& shadow = Qt::gray,
                   int depth = 1);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changeFont(const std::function<void(QFont&)>& change);

    Effect effect_ = Effect::None;
    QColor light_;
    QColor shadow_;
    int depth_ = 1;
};

} // namespace kestrix
