#pragma once
// What the commands ask of the paths they are given, before the core's own
// checks: the window's dialogs only ever offer such paths.
#include "PieceListing.h"

#include <string>

namespace kestrix::cli {

// An existing file that is not a folder: a missing one throws FileError
// ("File not found"), a folder Refusal. `role` names it in the refusal
// ("file to chop", "piece").
void requireFile(const std::string& path, const char* role);

// An existing folder: a missing one throws FileError, anything else Refusal.
void requireFolder(const std::string& path);

// The set `piece` belongs to, listed as the join page lists it; a piece
// that is no file, or whose name matches no file of its folder (as
// "my-file.ch1" does not: its set's counters have at most three
// characters), is refused.
PieceListing requireSet(const std::string& piece);

// A folder part as a folder to work in: the current folder ("") for none.
std::string folderOf(const std::string& path);

} // namespace kestrix::cli
