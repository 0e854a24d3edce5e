// SPDX-License-Identifier: GPL-3.0-or-later
#include "Cli.h"

#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "FailureText.h"
#include "Interrupt.h"
#include "Messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>
#include <string_view>

namespace kestrix::cli {

namespace {

const char* const kHelp =
    "Usage: kestrix [--page=chop|join] [FILE]\n"
    "  or:  kestrix COMMAND [OPTION]... OPERAND\n"
    "Chop a large file into a numbered series of pieces, or join the pieces back.\n"
    "\n"
    "Without a command the window opens; a FILE that is a piece of a set opens on\n"
    "the join page, any other file on the chop page; --page=chop or --page=join\n"
    "chooses the page.\n"
    "\n"
    "Commands:\n"
    "  chop FILE     chop FILE (- for standard input) into pieces of at most SIZE\n"
    "                bytes, beside it or into DIR\n"
    "  join PIECE    join the set PIECE belongs to back into one file\n"
    "  verify PIECE  check the pieces of PIECE's set against the set's checksum file\n"
    "                and recovery data\n"
    "  repair PIECE  rebuild missing and damaged pieces of PIECE's set from its\n"
    "                recovery data\n"
    "  list PIECE    show PIECE's set, its checksum file, its recovery data and what\n"
    "                a join would make of it\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "'kestrix COMMAND --help' shows the options of a command.\n"
    "Exit status: 0 done, 1 failed or a check did not match, 2 wrong arguments,\n"
    "130 interrupted by Ctrl+C.\n"
    "\n";

const char* const kVersion = "kestrix (Kestrix) " KESTRIX_VERSION
                             "\n"
                             "Copyright (C) 2026 the Kestrix developers.\n"
                             "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.";

// Pairs a command word with the function that runs it; the function gets the arguments from the
// command word on, so its argv[0] is the word itself.
struct Known {
    std::string_view name;
    int (*run)(int, char**);
};

constexpr Known kCommands[] = {
    {"chop", chopCommand}, {"join", joinCommand},     {"verify", verifyCommand},
    {"list", listCommand}, {"repair", repairCommand},
};

// The match is exact, so an abbreviation such as "ch" is no command and goes to the window
// instead. The pointer refers to the static table, so it stays valid for the whole run.
const Known* commandNamed(std::string_view name)
{
    for (const Known& command : kCommands)
        if (command.name == name)
            return &command;
    return nullptr;
}

// Returns 2, the usage-error status. The hint names the command's own help when the error carries
// a command name, e.g. "kestrix join --help", else "kestrix --help".
int usageError(const UsageError& error)
{
    // Empty when getopt_long has said what is wrong in its own words.
    if (*error.what())
        printError(error.what());
    const std::string help = error.command().empty() ? "kestrix --help" : "kestrix " + error.command() + " --help";
    std::fprintf(stderr, "Try '%s' for more information.\n", help.c_str());
    return 2;
}

// 1 when standard output lost a line, reported; else `status`.
int checkedOutput(int status)
{
    // outputError gives an errno value, nonzero once writing to standard output has failed.
    // Turning a would-be 0 into 1 keeps a failed write from passing as success.
    if (const int error = outputError()) {
        printError(errorText(fileErrorFromErrno(error, "standard output")));
        return 1;
    }
    return status;
}

// The exit status of a command, its failure reported.
int runCommand(const Known& command, int argc, char** argv)
{
    try {
        // Only a normal return goes through checkedOutput; every thrown error takes one of the
        // handlers below.
        return checkedOutput(command.run(argc, argv));
    } catch (const UsageError& error) {
        return usageError(error);
    } catch (const Cancelled& cancelled) {
        printError(cancelledReport(cancelled));
        // The status is 128 plus the caught signal number, e.g. 143 for SIGTERM (15); a
        // cancellation with no recorded signal is given 2, the SIGINT number, so it reports 130 as
        // for Ctrl+C.
        return 128 + (interruptSignal() != 0 ? interruptSignal() : 2);
    } catch (const Refusal& refusal) {
        // The specific handlers come before std::exception, so any of these types that derive from
        // it still get their own report.
        printError(refusal.what());
    } catch (const std::exception& error) {
        printError(errorText(error));
    }
    return 1;
}

// Whether there is a display to open the window on: without one Qt aborts
// with a message about its platform plugins, which tells a shell user
// nothing.
bool hasDisplay()
{
    // One variable that is set and non-empty is enough; a variable set to an empty string counts
    // as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

// The window program: beside this one (in the build, or both in one
// folder), else where the install puts it.
std::string windowProgram()
{
    std::error_code error;
    // Reading /proc/self/exe is Linux-specific; if it fails, the result is empty and startWindow
    // reports the window as not installed.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
    const std::filesystem::path folder = self.parent_path();
    // The first candidate sits in this program's folder; the second is the KESTRIX_WINDOW_FROM_BIN
    // path taken relative to that folder. Only an executable file is accepted.
    for (const std::filesystem::path& candidate : {folder / "kestrix-window", folder / KESTRIX_WINDOW_FROM_BIN}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::string();
}

// Checks the window's arguments and starts it in this process's place.
int startWindow(int argc, char** argv)
{
    // Because a "help" option is added here, Command::read does not print its own help. This
    // function prints kHelp itself.
    const Option help{'h', "help", "", ""};
    const Option version{0, "version", "", ""};
    const Option page{0, "page", "PAGE", ""};
    Command window("", "", "");
    for (const Option* option : {&help, &version, &page})
        window.add(*option);
    window.read(argc, argv);
    if (window.isSet(help)) {
        printLine(kHelp + std::string(kReportLine));
        return checkedOutput(0);
    }
    if (window.isSet(version)) {
        printLine(kVersion);
        return checkedOutput(0);
    }
    const std::vector<std::string>& files = window.operands();
    const std::string chosen = window.value(page);
    // The value check applies only when --page was given; without it, chosen is empty and no page
    // is passed on.
    if (window.isSet(page) && chosen != "chop" && chosen != "join")
        throw UsageError("--page is chop or join, not " + shellQuoted(chosen) + ".");
    if (window.isSet(page) && files.empty())
        throw UsageError("--page needs a FILE.");
    // A bare word that names nothing here is a mistyped command rather than
    // a file for the window to complain about.
    if (!files.empty() && !window.isSet(page) && files.front().find('/') == std::string::npos) {
        struct stat status;
        if (::lstat(files.front().c_str(), &status) != 0)
            throw UsageError("unknown command " + shellQuoted(files.front()) + ".");
    }
    if (files.size() > 1)
        throw UsageError("one FILE at most, not " + std::to_string(files.size()) + ".");
    if (!hasDisplay()) {
        printError(
            "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset).\n"
            "The commands need none: try 'kestrix --help'.");
        return 1;
    }
    const std::string program = windowProgram();
    if (program.empty()) {
        printError(
            "the window is not installed: no kestrix-window beside this program.\n"
            "The commands need none: try 'kestrix --help'.");
        return 1;
    }
    // The window's own reading of its arguments knows no abbreviations:
    // they are given whole, the file after "--".
    std::vector<std::string> arguments{program};
    // An abbreviation such as "--pa=join" is passed on in full as "--page=join".
    if (window.isSet(page))
        arguments.push_back("--page=" + chosen);
    if (!files.empty()) {
        // The "--" keeps a file whose name starts with '-' from being read as an option by the
        // window.
        arguments.push_back("--");
        arguments.push_back(files.front());
    }
    // execv needs a null-terminated array of char pointers. These point into the strings in
    // `arguments`, which must stay alive until execv is called.
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // Buffered stdio output would be lost when execv replaces the process image, so every stream
    // is flushed first.
    std::fflush(nullptr);
    ::execv(program.c_str(), pointers.data());
    // execv returns only when it fails, leaving errno set; the throw turns that into the error
    // run() reports with status 1.
    throw FileError(errorText(fileErrorFromErrno(errno, program)), errno, program);
}

} // namespace

int run(int argc, char** argv)
{
    // With argv[1] "chop", the command runs with argc - 1 and argv + 1. Anything else (no
    // arguments, an option, a file) goes to the window path.
    const Known* command = argc >= 2 ? commandNamed(argv[1]) : nullptr;
    if (command)
        return runCommand(*command, argc - 1, argv + 1);
    try {
        // startWindow returns only for help, version or a failure; on success execv takes over the
        // process.
        return startWindow(argc, argv);
    } catch (const UsageError& error) {
        return usageError(error);
    } catch (const std::exception& error) {
        printError(errorText(error));
        return 1;
    }
}

} // namespace kestrix::cli
