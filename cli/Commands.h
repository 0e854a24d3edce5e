// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands. Each reads its own arguments (argv[0] is its name) and
// returns 0, or throws: UsageError for wrong arguments, Refusal for a check
// that failed or did not match, Cancelled when interrupted, FileError and
// other errors when the operation failed.

namespace kestrix::cli {

int chopCommand(int argc, char** argv);
int joinCommand(int argc, char** argv);
int verifyCommand(int argc, char** argv);
int listCommand(int argc, char** argv);
int repairCommand(int argc, char** argv);

} // namespace kestrix::cli
