// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows a folder in the system's file manager, behind a seam so tests can
// answer instead of starting one.
#include <QList>
#include <QString>

namespace kestrix {

class FolderOpener {
public:
    // Whether the system could hand the folder to a file manager.
    static bool open(const QString& folder);

    // While on, nothing is started: each folder is recorded and `result`
    // is returned.
    static void answerForTests(bool on, bool result = true);
    static const QList<QString>& opened();
};

} // namespace kestrix
