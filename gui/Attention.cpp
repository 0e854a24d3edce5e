// SPDX-License-Identifier: GPL-3.0-or-later
#include "Attention.h"

#include <QApplication>

namespace kestrix {

namespace {

// One state is shared by every call, created on first use through record(). While on is set,
// windows are only collected, in the order asked.
struct Record {
    bool on = false;
    QList<QWidget*> asked;
};

Record& record()
{
    static Record state;
    return state;
}

} // namespace

void Attention::ask(QWidget* window)
{
    Record& state = record();
    // In test mode the window is recorded and no alert is raised.
    if (state.on) {
        state.asked.append(window);
        return;
    }
    // 0: until the window is activated.
    QApplication::alert(window, 0);
}

void Attention::recordForTests(bool on)
{
    // Turning recording on or off also forgets the windows recorded before.
    record().on = on;
    record().asked.clear();
}

const QList<QWidget*>& Attention::asked()
{
    return record().asked;
}

} // namespace kestrix
