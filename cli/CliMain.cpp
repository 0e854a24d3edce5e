// SPDX-License-Identifier: GPL-3.0-or-later
// The `kestrix` program: the command line, and the way to the window.
#include "Cli.h"

int main(int argc, char* argv[])
{
    return kestrix::cli::run(argc, argv);
}
