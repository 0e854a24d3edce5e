// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asking for the user's attention when something they waited for is done
// while they look elsewhere (the task bar entry flashes or is marked),
// behind a seam so tests can see it asked: the offscreen platform shows no
// sign of it.
#include <QList>

class QWidget;

namespace kestrix {

class Attention {
public:
    static void ask(QWidget* window);

    // While on, nothing is shown: each window asked for is recorded.
    static void recordForTests(bool on);
    static const QList<QWidget*>& asked();
};

} // namespace kestrix
