// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-open and folder dialogs, behind one seam so tests can answer them.
#include <QList>
#include <QString>

class QWidget;

namespace kestrix {

class FileDialogs {
public:
    // An existing file in an existing folder, as a full path; empty when the
    // user cancels. `filter` is written as the pattern the user sees ("*.*").
    static QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& startFolder);
    // An existing folder; empty when the user cancels.
    static QString chooseFolder(QWidget* parent, const QString& startFolder);

    struct Request {
        enum class Kind { OpenFile, ChooseFolder } kind;
        QString title;
        QString filter;
        QString startFolder;
    };

    // While on, no dialog is shown: each request is recorded and answered
    // with the next queued name (empty, as if cancelled, when none is queued).
    static void answerForTests(bool on);
    static void setNextFileName(const QString& path);
    static void setNextFolder(const QString& path);
    static const QList<Request>& requests();

    // The dialog's name filter for a pattern: "*.*" means every file, as it
    // does where the pattern comes from, though here it would hide names
    // without a dot.
    static QString nameFilterFor(const QString& filter);
};

} // namespace kestrix
