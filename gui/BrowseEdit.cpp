#include "BrowseEdit.h"

#include "FileDialogs.h"
#include "PathParts.h"
#include "PathText.h"

#include <QDir>
#include <QFileInfo>

namespace kestrix {

BrowseEdit::BrowseEdit(QWidget* parent) : ButtonEdit(parent) {}

QString BrowseEdit::askDialog()
{
    const QString start = !text().isEmpty() && QFileInfo(text()).isDir() ? text() : QDir::currentPath();
    const QString chosen = FileDialogs::chooseFolder(window(), start);
    if (chosen.isEmpty())
        return chosen;
    return textFromPath(FolderWithoutTrailingSeparator(pathFromText(chosen)));
}

} // namespace kestrix
