#pragma once
// The commands. Each reads its own arguments (those after its name) and
// returns 0, or throws: UsageError for wrong arguments, Refusal for a check
// that failed or did not match, Cancelled when interrupted, FileError and
// other errors when the operation failed.
#include <QStringList>

namespace kestrix::cli {

int chopCommand(const QStringList& arguments);
int joinCommand(const QStringList& arguments);
int verifyCommand(const QStringList& arguments);
int listCommand(const QStringList& arguments);

} // namespace kestrix::cli
