// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairDecision.h"

namespace kestrix {

RepairDecision repairBeforeJoin(const RecoverySet& set, const RecoveryCheck& check, const std::string& nothingDone)
{
    RepairDecision decision;
    // With no repair needed, the default NoRepairNeeded decision returns with an empty report and
    // text.
    if (!check.needsRepair())
        return decision;
    decision.report = recoveryReport(check);
    if (!check.repairable) {
        decision.outcome = RepairDecision::Outcome::Refuse;
        decision.text = decision.report + "\r\r" + nothingDone;
    } else if (!set.notCovered.empty()) {
        decision.outcome = RepairDecision::Outcome::Refuse;
        decision.text =
            decision.report + "\r\r" + notCoveredReport(set) + "\r\rMove them away and retry. " + nothingDone;
    } else {
        // Only this outcome asks the user, and its text ends with what can be rebuilt, not with
        // nothingDone.
        decision.outcome = RepairDecision::Outcome::Ask;
        decision.text = decision.report + "\r\r" + rebuildableText(check);
    }
    return decision;
}

std::string rebuildableText(const RecoveryCheck& check)
{
    // Missing and damaged pieces count together: one missing plus one damaged gives "2 pieces are
    // missing or damaged".
    const std::size_t broken = check.missing.size() + check.damaged.size();
    if (broken == 1)
        return "1 piece is missing or damaged; the recovery data can rebuild it.";
    return std::to_string(broken) + " pieces are missing or damaged; the recovery data can rebuild them.";
}

} // namespace kestrix
