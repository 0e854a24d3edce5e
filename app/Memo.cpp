/*
 * A read-only text box with dark red text on the button colour. Its text wraps at the box's width,
 * and Tab moves the focus on.
 */
#include "Memo.h"

namespace kestrix {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    p.setColor(QPalette::Text, QColor(0x80, 0x00, 0x00));
    setPalette(p);
}

void Memo::setLines(const QString& text)
{
    QString lines = text;
    // CRLF is replaced first, because replacing each lone CR first would turn every CRLF into two
    // line breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(lines);
}

} // namespace kestrix
