// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileOpenEdit.h"

#include "FileDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace kestrix {

FileOpenEdit::FileOpenEdit(QWidget* parent) : ButtonEdit(parent)
{
}

QString FileOpenEdit::askDialog()
{
    // Start where the current file is; a prompt or a path that has gone
    // starts where this dialog was last left, or in the working folder.
    QString start = fallbackFolder();
    const QFileInfo current(text());
    if (!text().isEmpty() && current.isAbsolute() && current.absoluteDir().exists())
        start = current.absolutePath();
    const QString chosen = FileDialogs::openFile(window(), title_, filter_, start);
    if (!chosen.isEmpty())
        rememberFolder(QFileInfo(chosen).absolutePath());
    return chosen;
}

} // namespace kestrix
