// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interrupt.h"

#include <csignal>
#include <initializer_list>

namespace kestrix::cli {

namespace {

volatile std::sig_atomic_t caught = 0;

void remember(int signal)
{
    if (caught == 0)
        caught = signal;
}

} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = remember;
    sigemptyset(&action.sa_mask);
    // The handler goes after the first signal, so the next one ends the program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int interruptSignal()
{
    return caught;
}

} // namespace kestrix::cli
