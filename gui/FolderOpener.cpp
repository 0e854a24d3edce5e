#include "FolderOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace kestrix {

namespace {

struct TestAnswers {
    bool on = false;
    bool result = true;
    QList<QString> opened;
};

TestAnswers& testAnswers()
{
    static TestAnswers state;
    return state;
}

} // namespace

bool FolderOpener::open(const QString& folder)
{
    TestAnswers& state = testAnswers();
    if (state.on) {
        state.opened.append(folder);
        return state.result;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void FolderOpener::answerForTests(bool on, bool result)
{
    TestAnswers& state = testAnswers();
    state.on = on;
    state.result = result;
    state.opened.clear();
}

const QList<QString>& FolderOpener::opened()
{
    return testAnswers().opened;
}

} // namespace kestrix
