// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line writes: messages to standard error as
// "kestrix: " and one line, results to standard output.
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrix::cli {

// Wrong arguments: the message, and the command whose help tells the right
// ones ("" for the program's).
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message, std::string command = std::string()) :
        std::runtime_error(message), command_(std::move(command))
    {
    }
    const std::string& command() const { return command_; }

private:
    std::string command_;
};

// A message box's text on one line: each run of line breaks ("\r", "\n")
// becomes one blank, and other control characters (a file name may hold
// any) a "?", so that a name cannot move the cursor or recolour the terminal.
std::string oneLine(std::string_view text);

// A name as shown on a line of output: control characters as "?".
std::string printable(std::string_view name);

// A name (a file, an operand) as coreutils quotes it in a message: 'name';
// "name" when it holds a "'"; a control character or a byte that is no
// UTF-8 as $'\n' or $'\377' between the quoted runs, so the line shows what
// to type to name it again.
std::string shellQuoted(std::string_view name);

// The message on standard error: each of its "\n"-parted sentences as
// "kestrix: " + oneLine(sentence).
void printError(std::string_view text);

// A line on standard output.
void printLine(std::string_view text);

// The errno of the first line that could not be written to standard output
// (a full disk, a closed pipe), or 0: the command's result is lost then.
int outputError();

} // namespace kestrix::cli
