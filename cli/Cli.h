// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The `kestrix` program: the commands (`kestrix chop|join|verify|list|repair
// ...`), `--help` and `--version`, all without Qt; without a command it
// starts the window program with the window's arguments, once they are
// checked and a display is there to open it on.

namespace kestrix::cli {

// Runs the program and returns the exit status: 0 done, 1 failed or a check
// did not match, 2 a usage error, 128 + the signal's number when a signal
// (Ctrl+C: 130) cancelled it. Starting the window, it does not return.
int run(int argc, char** argv);

} // namespace kestrix::cli
