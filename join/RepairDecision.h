// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a set checked against its recovery data needs a rebuild before
// its join, decided once for the join page and `kestrix join`: they only
// ask, or refuse, with the words given here.
#include "RecoveryCheck.h"
#include "RecoverySet.h"

#include <string>

namespace kestrix {

struct RepairDecision {
    enum class Outcome {
        NoRepairNeeded, // every piece the data covers is intact
        Ask, // pieces are missing or damaged, and the data can rebuild them
        Refuse, // pieces are missing or damaged, and no rebuild can make the set whole
    };
    Outcome outcome = Outcome::NoRepairNeeded;
    // What the check found (recoveryReport), lines separated by "\r".
    std::string report;
    // Ask: the report and what the data can rebuild, for the question.
    // Refuse: the whole refusal, ending with the front end's `nothingDone`.
    std::string text;
};

// The decision for `set` as `check` found it. A set with a numbered piece
// the data does not cover is refused: that piece would be joined unchecked
// beside the rebuilt ones, so the set is not the one the data was made for.
// `nothingDone` ("Nothing was joined.") ends a refusal.
RepairDecision repairBeforeJoin(const RecoverySet& set, const RecoveryCheck& check, const std::string& nothingDone);

// "2 pieces are missing or damaged; the recovery data can rebuild them."
std::string rebuildableText(const RecoveryCheck& check);

} // namespace kestrix
