#pragma once
// Read-only text of several lines on the button-face colour, in maroon.
#include <QPlainTextEdit>

namespace kestrix {

class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    // Lines separated by "\r\n", "\r" or "\n".
    void setLines(const QString& text);
    void setPixelSize(int pixels);
};

} // namespace kestrix
