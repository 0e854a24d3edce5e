#include "FileOpenEdit.h"

#include "FileDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace kestrix {

FileOpenEdit::FileOpenEdit(QWidget* parent) : ButtonEdit(parent) {}

QString FileOpenEdit::askDialog()
{
    // Start where the current file is; a prompt or a path that has gone
    // starts in the working folder.
    QString start = QDir::currentPath();
    const QFileInfo current(text());
    if (!text().isEmpty() && current.absoluteDir().exists())
        start = current.absolutePath();
    return FileDialogs::openFile(window(), title_, filter_, start);
}

} // namespace kestrix
