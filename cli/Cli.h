#pragma once
// The command line: `kestrix chop|join|verify|list ...`, `kestrix --help`,
// `kestrix --version`. It runs the same core as the window, without one: no
// GUI application object is made, so it needs no display.

namespace kestrix::cli {

// Whether the arguments are for the command line rather than the window: the
// first one names a command, or asks for the help or the version.
bool isCommandLine(int argc, char** argv);

// Runs the command and returns the exit status: 0 done, 1 failed or a check
// did not match, 2 a usage error, 128 + the signal's number when a signal
// (Ctrl+C: 130) cancelled it.
int run(int argc, char** argv);

} // namespace kestrix::cli
