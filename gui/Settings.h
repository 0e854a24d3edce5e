// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window remembers from one run of the program to the next: the
// folder each file dialog was last left in, and the checksum switch. Kept in
// the user's settings file, $XDG_CONFIG_HOME/kestrix/kestrix.conf
// (~/.config/kestrix/kestrix.conf when that is unset). The fields start with
// their usual values whatever was kept.
#include <QString>

namespace kestrix {

class Settings {
public:
    // The folder the dialog called `dialog` was last left in; empty when none
    // was kept.
    static QString lastFolder(const QString& dialog);
    static void setLastFolder(const QString& dialog, const QString& folder);

    // The piece size last chopped with, as typed; empty when none was kept.
    static QString lastPieceSize();
    static void setLastPieceSize(const QString& size);

    static bool writeChecksums();
    static void setWriteChecksums(bool on);
    static bool writeJoinKit();
    static void setWriteJoinKit(bool on);

    // The file the settings are kept in.
    static QString fileName();

    // While on, the settings are kept in a file of their own in a new
    // temporary folder, empty at first, so tests neither read nor change
    // the user's.
    static void isolateForTests(bool on);
};

} // namespace kestrix
