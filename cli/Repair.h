// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the commands do with a set's recovery data: verify checks the pieces
// against it, repair and join --repair rebuild what is missing or damaged.
#include "PieceListing.h"
#include "RecoveryCheck.h"
#include "RecoverySet.h"

#include <optional>

namespace kestrix::cli {

// The recovery data beside the listed set; a refusal when there is none.
RecoverySet requireRecoveryData(const PieceListing& listing);

// Checks the listed set against `set` and reports it, on standard output
// when nothing needs a repair (unless `quiet`) and as an error otherwise.
// True when nothing is missing or damaged.
bool verifyAgainstRecoveryData(const RecoverySet& set, bool quiet);

// Rebuilds the missing and damaged pieces of `set` and says which were
// rebuilt, unless `quiet`. Throws Refusal when the data cannot rebuild them
// (nothing changed then).
RepairResult repairFromRecoveryData(const RecoverySet& set, bool quiet);

} // namespace kestrix::cli
