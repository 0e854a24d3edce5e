// The program of a build without the window: the command line alone.
#include "Cli.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (kestrix::cli::isCommandLine(argc, argv))
        return kestrix::cli::run(argc, argv);
    std::fputs("kestrix: this build has no window; see 'kestrix --help' for the commands\n", stderr);
    return 2;
}
