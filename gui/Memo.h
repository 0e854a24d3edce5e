// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Read-only text of several lines on the button-face colour, in maroon.
#include <QTextEdit>
#include <QStringList>

namespace kestrix {

// A QTextEdit rather than a QPlainTextEdit: the plain one keeps a scroll bar
// it showed while laying the text out narrower, even where the text fits
// the memo's full width (Qt 6.4).
class Memo : public QTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    // Lines each ended by "\r\n", "\r" or "\n"; a break after the last line
    // ends it and starts no empty line.
    void setLines(const QString& text);
    QStringList lines() const { return lines_; }
    // The lines, each ended by "\r\n", the last one too.
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The button face and maroon of the palette around it (Colours.h).
    void showColours();

    QStringList lines_;
    bool colouring_ = false;
};

} // namespace kestrix
