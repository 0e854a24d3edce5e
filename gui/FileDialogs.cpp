#include "FileDialogs.h"

#include <QFileDialog>

#include <deque>

namespace kestrix {

namespace {

struct TestAnswers {
    bool on = false;
    std::deque<QString> fileNames;
    std::deque<QString> folders;
    QList<FileDialogs::Request> requests;
};

TestAnswers& testAnswers()
{
    static TestAnswers state;
    return state;
}

QString takeFront(std::deque<QString>& queue)
{
    if (queue.empty())
        return QString();
    QString front = queue.front();
    queue.pop_front();
    return front;
}

QString runDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

} // namespace

QString FileDialogs::openFile(QWidget* parent, const QString& title, const QString& filter,
                              const QString& startFolder)
{
    TestAnswers& state = testAnswers();
    if (state.on) {
        state.requests.append({Request::Kind::OpenFile, title, filter, startFolder});
        return takeFront(state.fileNames);
    }
    QFileDialog dialog(parent, title, startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(nameFilterFor(filter));
    return runDialog(dialog);
}

QString FileDialogs::chooseFolder(QWidget* parent, const QString& startFolder)
{
    TestAnswers& state = testAnswers();
    if (state.on) {
        state.requests.append({Request::Kind::ChooseFolder, QString(), QString(), startFolder});
        return takeFront(state.folders);
    }
    QFileDialog dialog(parent, QStringLiteral("Choose Folder"), startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    return runDialog(dialog);
}

void FileDialogs::answerForTests(bool on)
{
    TestAnswers& state = testAnswers();
    state.on = on;
    state.fileNames.clear();
    state.folders.clear();
    state.requests.clear();
}

void FileDialogs::setNextFileName(const QString& path)
{
    testAnswers().fileNames.push_back(path);
}

void FileDialogs::setNextFolder(const QString& path)
{
    testAnswers().folders.push_back(path);
}

const QList<FileDialogs::Request>& FileDialogs::requests()
{
    return testAnswers().requests;
}

QString FileDialogs::nameFilterFor(const QString& filter)
{
    if (filter.isEmpty() || filter == QLatin1String("*.*") || filter == QLatin1String("*"))
        return QStringLiteral("All files (*)");
    return filter;
}

} // namespace kestrix
