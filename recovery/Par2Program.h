#pragma once
// Where the par2 program is. Recovery data is written, checked and used by
// par2 from Debian's par2 package (par2cmdline); without it the recovery
// features are unavailable and say what to install.
#include <string>
#include <string_view>

namespace kestrix {

// What a user without par2 is told, for a switch's note or a refusal.
inline constexpr std::string_view kPar2MissingForWriting = "Install the par2 package to write recovery data.";
inline constexpr std::string_view kPar2MissingForRepair =
    "Install the par2 package to check and rebuild pieces from recovery data.";

// The executable `name` in one of the folders of `searchPath` (a PATH value,
// folders separated by ":"), as an absolute path; empty when none has it.
// Empty and relative entries are skipped: they would make the current folder
// decide what runs.
std::string findProgram(std::string_view name, std::string_view searchPath);

// par2 on the PATH of this process as it is now; empty when not installed.
std::string par2Program();
inline bool par2Installed() { return !par2Program().empty(); }

} // namespace kestrix
