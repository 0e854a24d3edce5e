// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"

#include "Messages.h"

#include <getopt.h>

#include <algorithm>

namespace kestrix::cli {

namespace {

// Where option descriptions start in the help.
constexpr std::size_t kDescriptionColumn = 24;

// Added by read and helpText when no option with the long name "help" was added.
const Option kHelp{'h', "help", "", "show this help and exit"};

std::string optionNames(const Option& option)
{
    // For example, {'o', "output", "OUTPUT"} gives "  -o, --output=OUTPUT". Without a short name,
    // four spaces stand in place of "-o, ", so the long names line up: "      --version".
    std::string text = option.shortName ? std::string("-") + option.shortName + ", " : "    ";
    text += "--" + option.longName;
    if (!option.valueName.empty())
        text += "=" + option.valueName;
    return "  " + text;
}

} // namespace

Command::Command(std::string name, std::string operands, std::string about) :
    name_(std::move(name)), operands_(std::move(operands)), about_(std::move(about))
{
}

void Command::add(const Option& option)
{
    options_.push_back(option);
}

bool Command::read(int argc, char** argv)
{
    // Matching is by long name only, so any added "help" option makes help the caller's job.
    ownHelp_ = std::find_if(options_.begin(), options_.end(),
                            [](const Option& o) { return o.longName == kHelp.longName; }) == options_.end();
    if (ownHelp_)
        options_.push_back(kHelp);
    // given_ and values_ are sized after kHelp may have been appended, so index i matches
    // options_[i].
    given_.assign(options_.size(), false);
    values_.assign(options_.size(), std::string());

    std::string shortOptions;
    std::vector<option> longOptions;
    // Each long option returns 256 + i, which lies above any char value, so it maps straight back
    // to its index. Short names form a string such as "o:d:fq", where ':' marks a value.
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const Option& o = options_[i];
        if (o.shortName) {
            shortOptions += o.shortName;
            if (!o.valueName.empty())
                shortOptions += ':';
        }
        longOptions.push_back(
            {o.longName.c_str(), o.valueName.empty() ? no_argument : required_argument, nullptr, int(256 + i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long keeps its place in globals: start afresh, and let it write
    // its own GNU messages ("unrecognized option '--bogus'", "option
    // '--dir' is ambiguous") as "kestrix: ...".
    std::vector<char*> args(argv, argv + argc);
    // getopt_long names the program from argv[0] in its messages and may reorder the array. The
    // copy keeps the caller's argv untouched, and `program` outlives the loop.
    std::string program = "kestrix";
    args[0] = program.data();
    args.push_back(nullptr);
    // In GNU getopt, 0 rather than 1 makes it reinitialise fully, so an earlier read leaves no
    // state behind.
    optind = 0;
    opterr = 1;
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(), &index);
        if (c == -1)
            break;
        // '?' covers an unknown option, an ambiguous abbreviation and a missing value, with opterr
        // having printed the reason. The empty message tells usageError to add nothing.
        if (c == '?')
            throw UsageError(std::string(), name_); // getopt_long has said why
        std::size_t i = 0;
        if (c >= 256)
            i = std::size_t(c - 256);
        else
            i = std::size_t(
                std::find_if(options_.begin(), options_.end(), [&](const Option& o) { return o.shortName == c; }) -
                options_.begin());
        given_[i] = true;
        // optarg is null for options without a value. A repeated option overwrites its value, so
        // the last one given wins.
        values_[i] = optarg ? optarg : "";
    }
    // After permutation, the operands follow optind in the reordered copy, in their original
    // order.
    operandsGiven_.assign(args.begin() + optind, args.begin() + argc);
    // Help is printed only when read added kHelp itself; the operands are still stored.
    if (ownHelp_ && isSet(kHelp)) {
        printLine(helpText());
        return false;
    }
    return true;
}

bool Command::isSet(const Option& option) const
{
    // Matching is by long name, not identity. Before read, given_ is empty, so every option counts
    // as unset.
    for (std::size_t i = 0; i < options_.size() && i < given_.size(); ++i)
        if (options_[i].longName == option.longName)
            return given_[i];
    return false;
}

std::string Command::value(const Option& option) const
{
    for (std::size_t i = 0; i < options_.size() && i < values_.size(); ++i)
        if (options_[i].longName == option.longName)
            return values_[i];
    return std::string();
}

std::string Command::single(const char* what) const
{
    // refuse throws a UsageError carrying this command's name, which exits with status 2 and a
    // hint pointing to this command's help.
    if (operandsGiven_.empty())
        refuse(std::string("missing ") + what);
    if (operandsGiven_.size() > 1)
        refuse("extra operand " + shellQuoted(operandsGiven_[1]));
    return operandsGiven_.front();
}

std::string Command::helpText() const
{
    std::string text = "Usage: kestrix " + name_ + " [OPTION]... " + operands_ + "\n" + about_ + "\n\nOptions:\n";
    std::vector<Option> all = options_;
    if (std::find_if(all.begin(), all.end(), [](const Option& o) { return o.longName == "help"; }) == all.end())
        all.push_back(kHelp);
    for (const Option& option : all) {
        std::string names = optionNames(option);
        // A long one has its description on the next line.
        if (names.size() + 2 > kDescriptionColumn)
            names += "\n" + std::string(kDescriptionColumn, ' ');
        else
            names.resize(kDescriptionColumn, ' ');
        // Continuation lines of a description start under its first.
        std::string indented;
        // Each "\n" in a description is followed by 24 spaces, so every line starts in the
        // description column.
        for (char c : option.description)
            indented += c == '\n' ? "\n" + std::string(kDescriptionColumn, ' ') : std::string(1, c);
        text += names + indented + "\n";
    }
    text += "\n";
    text += kReportLine;
    return text;
}

void Command::refuse(const std::string& message) const
{
    throw UsageError(message, name_);
}

} // namespace kestrix::cli
