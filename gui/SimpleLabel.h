// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label with its own font and colour settings, and for titles a raised or
// sunken look: the text drawn over a light copy and a shadow copy, offset
// in opposite directions.
#include <QColor>
#include <QLabel>

#include <functional>
#include <optional>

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
    // A height drawn for the window's font; shown scaled as the places are.
    void setPixelSize(int pixels);
    // The drawn height again at the scale now in use.
    void rescale();
    // The text's colour while enabled, as picked for a light palette (on a
    // dark one a readable colour of its hue shows); a disabled label greys
    // as usual.
    void setColor(const QColor& color);
    QColor pickedColor() const { return picked_; }
    // The text's colour is the palette's `role` (QPalette::Link for what the
    // program found or did, WindowText for notes), taken from the palette
    // around the label and made readable there: for labels the window adds
    // to its drawn ones, which have no colour of their own to keep.
    void setRole(QPalette::ColorRole role);
    std::optional<QPalette::ColorRole> role() const { return role_; }

    Effect effect() const { return effect_; }
    // `depth` is the offset of each copy in pixels.
    void setEffect(Effect effect, const QColor& light = Qt::white, const QColor& shadow = Qt::gray, int depth = 1);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void changeFont(const std::function<void(QFont&)>& change);
    void showColour();

    Effect effect_ = Effect::None;
    QColor light_;
    QColor shadow_;
    int depth_ = 1;
    int drawnPixels_ = 0; // 0: the font's height is the window's
    QColor picked_; // invalid: the palette's text colour
    std::optional<QPalette::ColorRole> role_;
    bool colouring_ = false;
};

} // namespace kestrix
