// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialogs.h"

#include "AnswerQueue.h"

#include <QFileDialog>

namespace kestrix {

namespace {

// Every request is recorded with the file names' queue; folders have a
// queue of answers of their own.
struct TestAnswers {
    // Answers for openFile; its on() switch decides for both dialogs whether tests answer, and its
    // asked() list is what requests() returns.
    AnswerQueue<FileDialogs::Request, QString> fileNames;
    // Answers for chooseFolder only; folder requests are recorded in fileNames instead.
    AnswerQueue<FileDialogs::Request, QString> folders;
};

TestAnswers& testAnswers()
{
    // A function-local static, so every caller shares the same queues for the program's life.
    static TestAnswers state;
    return state;
}

QString runDialog(QFileDialog& dialog)
{
    // Cancel or closing the dialog gives an empty path, which callers treat as cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    // Both dialogs allow one entry, so only the first selected one is used.
    return chosen.isEmpty() ? QString() : chosen.front();
}

} // namespace

QString FileDialogs::openFile(QWidget* parent, const QString& title, const QString& filter, const QString& startFolder)
{
    TestAnswers& state = testAnswers();
    // With test answers on, the request is recorded and the next queued name given, or empty as if
    // cancelled.
    if (state.fileNames.on())
        return state.fileNames.take({Request::Kind::OpenFile, title, filter, startFolder}, QString());
    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(nameFilterFor(filter));
    return runDialog(dialog);
}

QString FileDialogs::chooseFolder(QWidget* parent, const QString& startFolder)
{
    TestAnswers& state = testAnswers();
    // Tested through fileNames.on(): answerForTests turns both queues together, so they agree.
    if (state.fileNames.on()) {
        // Recorded where requests() reads, with no title or filter, so a test sees open and folder
        // requests in one list in the order asked.
        state.fileNames.record({Request::Kind::ChooseFolder, QString(), QString(), startFolder});
        return state.folders.answer(QString());
    }
    QFileDialog dialog(parent, QStringLiteral("Choose Folder"), startFolder);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    return runDialog(dialog);
}

void FileDialogs::answerForTests(bool on)
{
    TestAnswers& state = testAnswers();
    state.fileNames.turn(on);
    state.folders.turn(on);
}

void FileDialogs::setNextFileName(const QString& path)
{
    testAnswers().fileNames.push(path);
}

void FileDialogs::setNextFolder(const QString& path)
{
    testAnswers().folders.push(path);
}

const QList<FileDialogs::Request>& FileDialogs::requests()
{
    return testAnswers().fileNames.asked();
}

QString FileDialogs::nameFilterFor(const QString& filter)
{
    // Example: "*.*", "*" and an empty pattern become "All files (*)"; "*.txt" passes through
    // unchanged.
    if (filter.isEmpty() || filter == QLatin1String("*.*") || filter == QLatin1String("*"))
        return QStringLiteral("All files (*)");
    return filter;
}

} // namespace kestrix
