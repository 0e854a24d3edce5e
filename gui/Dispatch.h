// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where a failure raised in a handler reaches the user. Every
// handler is connected through guarded(), so it either ends normally or its
// failure is shown, and the program goes on waiting for events. Nothing the
// handler did before the failure is undone.
//
//   kestrix::Refusal     the program's own check: a plain box with its text
//   kestrix::Cancelled   a plain box saying what was removed again
//   kestrix::FileError   the error box: the message with a full stop, then
//                        the file's path and what the system said
//   other std::exception the error box: the message with a full stop
//
// Anything that is not a std::exception is not caught here.
#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace kestrix {

class Cancelled;

// The box for a failure captured with std::current_exception().
void showFailure(QWidget* parent, std::exception_ptr failure);

// The texts the boxes get.
QString errorBoxText(const std::exception& error);
QString cancelledText(const Cancelled& cancelled);

template <class Handler>
void runGuarded(QWidget* parent, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception&) {
        showFailure(parent, std::current_exception());
    }
}

// A slot that runs `handler` through runGuarded; the signal's arguments are
// not passed on, handlers read what they need from the controls.
template <class Handler>
auto guarded(QWidget* parent, Handler handler)
{
    return [parent, handler = std::move(handler)]() mutable { runGuarded(parent, handler); };
}

} // namespace kestrix
