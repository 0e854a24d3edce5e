// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ctrl+C (SIGINT), a closed terminal (SIGHUP) or a plain kill (SIGTERM) stop
// a running operation as the window's Cancel button does: the first such
// signal only sets a flag that the operation polls between blocks, so it
// removes what it wrote before the program ends. A second signal of the same
// kind ends the program at once; the results are still under their hidden
// staging names then, and the next run removes them.

namespace kestrix::cli {

void catchInterrupts();

// The signal that asked to stop, or 0.
int interruptSignal();

} // namespace kestrix::cli
