// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderOpener.h"

#include "AnswerQueue.h"

#include <QDesktopServices>
#include <QUrl>

namespace kestrix {

namespace {

struct TestAnswers {
    // Nothing is ever pushed here, so each take records the folder and answers with result; the
    // record is what opened() returns.
    AnswerQueue<QString, bool> queue;
    bool result = true; // what every open answers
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
    if (state.queue.on())
        return state.queue.take(folder, state.result);
    // fromLocalFile turns the path into a file URL, so the caller needs no escaping.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void FolderOpener::answerForTests(bool on, bool result)
{
    TestAnswers& state = testAnswers();
    state.queue.turn(on);
    // Result is set even when turning off; it is read again only once turned on.
    state.result = result;
}

const QList<QString>& FolderOpener::opened()
{
    return testAnswers().queue.asked();
}

} // namespace kestrix
