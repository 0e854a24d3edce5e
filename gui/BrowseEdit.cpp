// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrowseEdit.h"

#include "FileDialogs.h"
#include "PathParts.h"
#include "PathText.h"

#include <QDir>
#include <QFileInfo>

namespace kestrix {

BrowseEdit::BrowseEdit(QWidget* parent) : ButtonEdit(parent)
{
}

QString BrowseEdit::askDialog()
{
    const QFileInfo current(text());
    // The text is used as the start only when it is non-empty, absolute and an existing folder.
    // Otherwise the remembered or working folder is used.
    const QString start = !text().isEmpty() && current.isAbsolute() && current.isDir() ? text() : fallbackFolder();
    const QString chosen = FileDialogs::chooseFolder(window(), start);
    // An empty result is a cancel. It is returned as it is, so deliver ignores it and no folder is
    // remembered.
    if (chosen.isEmpty())
        return chosen;
    rememberFolder(chosen);
    // The folder is remembered as the dialog gave it. The edit's text gets it without a trailing
    // separator.
    return textFromPath(folderWithoutTrailingSeparator(pathFromText(chosen)));
}

} // namespace kestrix
