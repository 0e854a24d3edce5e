// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One command's arguments, read by getopt_long as bytes (a name that is not
// UTF-8 reaches the file system exactly as given), and its help text.
#include <string>
#include <vector>

namespace kestrix::cli {

struct Option {
    char shortName = 0; // 0 when it has none
    std::string longName; // without "--"
    std::string valueName; // empty when it takes no value
    std::string description; // lines separated by "\n"
};

class Command {
public:
    // `operands` follows "kestrix NAME [OPTION]... " in the usage line;
    // `about` is the text below it, lines separated by "\n".
    Command(std::string name, std::string operands, std::string about);

    const std::string& name() const { return name_; }

    void add(const Option& option);

    // Reads argv[1..argc) as GNU tools do: options anywhere, unambiguous
    // abbreviations of long ones, "--" ends them, "-" is an operand. Throws
    // UsageError. False when they asked for the help, which is printed then
    // (unless an option named "help" was added: then it is the caller's).
    bool read(int argc, char** argv);

    bool isSet(const Option& option) const;
    // The value given last, as GNU tools take a repeated option.
    std::string value(const Option& option) const;

    // The operands, in order.
    const std::vector<std::string>& operands() const { return operandsGiven_; }

    // The one operand, called `what` in the message when it is missing; more
    // than one is a usage error.
    std::string single(const char* what) const;

    std::string helpText() const;

    // A usage error of this command.
    [[noreturn]] void refuse(const std::string& message) const;

private:
    std::string name_;
    std::string operands_;
    std::string about_;
    std::vector<Option> options_;
    std::vector<std::string> values_; // per option; "\x01unset" when not given
    std::vector<bool> given_;
    std::vector<std::string> operandsGiven_;
    bool ownHelp_ = false;
};

// Where problems are reported, the last line of every help.
inline constexpr const char* kReportLine = "Report problems to <kestrix@example.org>.";

} // namespace kestrix::cli
