// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the commands ask of the paths they are given, before the core's own
// checks: the window's dialogs only ever offer such paths.
#include "RecognisedSet.h"

#include <string>

namespace kestrix::cli {

// An existing file that is not a folder: a missing one throws FileError
// ("File not found"), a folder Refusal. `role` names it in the refusal
// ("file to chop", "piece").
void requireFile(const std::string& path, const char* role);

// An existing folder: a missing one throws FileError, anything else Refusal.
void requireFolder(const std::string& path);

// The set `piece` belongs to, recognised and listed as the join page does
// it (ours, or another tool's); a piece that is no file, a volume of an
// archive's own, or a name that matches no file of its folder (as
// "my-file.ch1" does not: its set's counters have at most three
// characters), is refused.
RecognisedSet requireSet(const std::string& piece);

// A folder part as a folder to work in: the current folder ("") for none.
std::string folderOf(const std::string& path);

} // namespace kestrix::cli
