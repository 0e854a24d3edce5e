// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memo.h"

#include "Colours.h"

#include <QEvent>
#include <QRegularExpression>
#include <QTextDocument>

namespace kestrix {

Memo::Memo(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(2);
    showColours();
}

void Memo::showColours()
{
    // Without a parent, a default QPalette, the application's default palette, is used.
    const QPalette around = parentWidget() ? parentWidget()->palette() : QPalette();
    // setPalette sends a PaletteChange; this flag stops changeEvent from calling showColours again
    // from inside it.
    colouring_ = true;
    QPalette p = palette();
    // Base is the edit's background, set to the surrounding button face, the same role the text's
    // contrast is checked against.
    p.setColor(QPalette::Base, around.color(QPalette::Button));
    p.setColor(QPalette::Text, shownColour(QColor(0x80, 0x00, 0x00), around, QPalette::Button));
    setPalette(p);
    colouring_ = false;
}

void Memo::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // ParentChange too, since the colours come from the parent's palette.
    if (!colouring_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        showColours();
}

void Memo::setLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Example: "a\r\nb\n" splits into "a", "b", "" and the empty last entry is dropped; "\r\n" is
    // tried first so it counts as one break, and an empty text gives no lines.
    lines_ = text.isEmpty() ? QStringList() : text.split(lineBreak);
    if (!lines_.isEmpty() && lines_.back().isEmpty())
        lines_.removeLast();
    // Shown without the last break, which would show as an empty line.
    setPlainText(lines_.join(QLatin1Char('\n')));
}

QString Memo::text() const
{
    QString all;
    for (const QString& line : lines_)
        all += line + QStringLiteral("\r\n");
    return all;
}

} // namespace kestrix
