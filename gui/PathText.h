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

// A file name as the window's messages show it, quoted like the core's.
inline QString quotedName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace kestrix
