#include "Cli.h"

#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "FailureText.h"
#include "Interrupt.h"
#include "Messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <string_view>

namespace kestrix::cli {

namespace {

const char* const kHelp =
    "Usage: kestrix [--page=chop|join] [FILE]\n"
    "       kestrix chop FILE [-s SIZE | -n PIECES] [-k simple|imbedded] [-d DIR] [-b BASE] [--no-checksums]\n"
    "                         [--recovery PERCENT]\n"
    "       kestrix join PIECE [-o OUTPUT | -d DIR] [-f] [--repair] [--unchecked]\n"
    "       kestrix verify PIECE\n"
    "       kestrix repair PIECE\n"
    "       kestrix list PIECE\n"
    "Chop a large file into a numbered series of pieces, or join the pieces back.\n"
    "\n"
    "Without a command the window opens; a FILE that is a piece of a set opens on\n"
    "the join page, any other file on the chop page; --page=chop or --page=join\n"
    "chooses the page.\n"
    "\n"
    "Commands:\n"
    "  chop    chop FILE into pieces of at most SIZE bytes, beside it or into DIR\n"
    "  join    join the set PIECE belongs to back into one file\n"
    "  verify  check the pieces of PIECE's set against the set's checksum file and\n"
    "          recovery data\n"
    "  repair  rebuild missing and damaged pieces of PIECE's set from its recovery data\n"
    "  list    show PIECE's set, its checksum file and what a join would make of it\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "'kestrix COMMAND --help' shows the options of a command.\n"
    "Exit status: 0 done, 1 failed or a check did not match, 2 wrong arguments,\n"
    "130 interrupted by Ctrl+C.";

struct Known {
    std::string_view name;
    int (*run)(const QStringList&);
};

constexpr Known kCommands[] = {
    {"chop", chopCommand},
    {"join", joinCommand},
    {"verify", verifyCommand},
    {"list", listCommand},
    {"repair", repairCommand},
};

const Known* commandNamed(std::string_view name)
{
    for (const Known& command : kCommands)
        if (command.name == name)
            return &command;
    return nullptr;
}

int usageError(const UsageError& error)
{
    printError(error.what());
    const std::string help = error.command().empty() ? "kestrix --help" : "kestrix " + error.command() + " --help";
    std::fprintf(stderr, "Try '%s' for more information.\n", help.c_str());
    return 2;
}

// 1 when standard output lost a line, reported; else `status`.
int checkedOutput(int status)
{
    if (const int error = outputError()) {
        printError(errorText(fileErrorFromErrno(error, "standard output")));
        return 1;
    }
    return status;
}

// The exit status of a command, its failure reported.
int runCommand(const Known& command, const QStringList& arguments)
{
    try {
        return checkedOutput(command.run(arguments));
    } catch (const UsageError& error) {
        return usageError(error);
    } catch (const Cancelled& cancelled) {
        printError(cancelledReport(cancelled));
        return 128 + (interruptSignal() != 0 ? interruptSignal() : 2);
    } catch (const Refusal& refusal) {
        printError(refusal.what());
    } catch (const std::exception& error) {
        printError(errorText(error));
    }
    return 1;
}

} // namespace

bool isCommandLine(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const std::string_view first = argv[1];
    return commandNamed(first) || first == "--help" || first == "-h" || first == "--version";
}

int run(int argc, char** argv)
{
    keepArguments(argc, argv);
    // Qt's core only, for its argument parser: no display is looked for.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));

    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({help, version});
    // Everything from the command's name on is the command's.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(UsageError(parser.errorText().toStdString()));
    if (parser.isSet(help)) {
        printLine(kHelp);
        return checkedOutput(0);
    }
    if (parser.isSet(version)) {
        printLine("kestrix " KESTRIX_VERSION);
        return checkedOutput(0);
    }
    const QStringList positional = parser.positionalArguments();
    const Known* command = positional.isEmpty() ? nullptr : commandNamed(positional.front().toStdString());
    if (!command)
        return usageError(UsageError("no command given"));
    return runCommand(*command, positional.mid(1));
}

} // namespace kestrix::cli
