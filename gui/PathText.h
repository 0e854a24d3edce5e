// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions between the window's texts and the core's byte strings.
//
// Paths and file names go through the file system's own encoding, so a name
// that is not valid UTF-8 survives the round trip through an edit; every
// other text (messages, numbers) is UTF-8.
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace kestrix {

inline std::string pathFromText(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

inline QString textFromPath(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

inline QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A file name as the window shows it in a message, a list or a read-out:
// each control character (a newline, a tab, an escape, the C1 controls)
// and line or paragraph separator written as "\n", "\t", "\r", "\x1b" or
// "\u2028", as the core's messages write them, so a name cannot break a
// line or a row. The name itself, in the edits and on the disk, stays.
inline QString shownName(const QString& name)
{
    QString text;
    text.reserve(name.size());
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph) {
            text += c;
            continue;
        }
        const char16_t code = c.unicode();
        if (code == u'\n')
            text += QLatin1String("\\n");
        else if (code == u'\r')
            text += QLatin1String("\\r");
        else if (code == u'\t')
            text += QLatin1String("\\t");
        else if (code < 0x100)
            text += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else
            text += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
    }
    return text;
}

// A file name as the window's messages show it, quoted like the core's.
inline QString quotedName(const QString& name)
{
    return QLatin1Char('"') + shownName(name) + QLatin1Char('"');
}

} // namespace kestrix
