// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pieces of the texts the program's own messages are built from. Lines are
// separated by "\r", as the message boxes expect.
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A file name as messages show it: a control character in it (a newline,
// an escape, ...) written as "\n", "\t", "\r" or "\x1b", so a name cannot
// break a message's lines or drive the terminal it is printed on. Only the
// text shown changes; the files keep their names.
std::string shownName(std::string_view name);

// A file name as messages show it: shownName() in double quotes.
std::string quotedName(std::string_view name);

// Each name quoted on a line of its own, every line started by "\r".
std::string namesOnLines(const std::vector<std::string>& names);

} // namespace kestrix
