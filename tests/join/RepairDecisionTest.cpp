// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairDecision.h"

#include <gtest/gtest.h>

using namespace kestrix;

namespace {

// Substring test used to check that parts of a decision's text are present.
bool mentions(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Each row fills only `missing`, `damaged`, `repairable` and `notCovered`. No repair is needed
// when nothing is missing or damaged, even beside uncovered pieces. A repairable set gets Ask only
// when every piece is covered. It is refused when the recovery data cannot rebuild it or some
// piece lies outside it.
TEST(RepairDecision, AsksOnlyWhenARebuildMakesTheSetWholeAndRefusesOtherwise)
{
    using Outcome = RepairDecision::Outcome;
    struct Case {
        const char* what;
        std::vector<std::string> missing;
        std::vector<std::string> damaged;
        bool repairable;
        std::vector<std::string> notCovered;
        Outcome outcome;
        std::vector<std::string> said; // parts of the text
    };
    const Case cases[] = {
        {"all intact", {}, {}, true, {}, Outcome::NoRepairNeeded, {}},
        {"all intact beside a piece the data does not cover",
         {},
         {},
         true,
         {"data-004.ch1"},
         Outcome::NoRepairNeeded,
         {}},
        {"one missing, rebuildable",
         {"data-002.ch1"},
         {},
         true,
         {},
         Outcome::Ask,
         {"1 piece is missing or damaged; the recovery data can rebuild it."}},
        {"two broken, rebuildable",
         {"data-002.ch1"},
         {"data-003.ch1"},
         true,
         {},
         Outcome::Ask,
         {"2 pieces are missing or damaged; the recovery data can rebuild them."}},
        {"beyond the data",
         {"data-001.ch1"},
         {"data-002.ch1"},
         false,
         {},
         Outcome::Refuse,
         {"\r\rNothing was joined."}},
        {"rebuildable, but a piece is not covered",
         {"data-002.ch1"},
         {},
         true,
         {"data-004.ch1"},
         Outcome::Refuse,
         {"\"data-004.ch1\"", "\r\rMove them away and retry. Nothing was joined."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecoveryCheck check;
        check.missing = c.missing;
        check.damaged = c.damaged;
        check.repairable = c.repairable;
        RecoverySet set;
        set.notCovered = c.notCovered;
        const RepairDecision decision = repairBeforeJoin(set, check, "Nothing was joined.");
        EXPECT_EQ(decision.outcome, c.outcome);
        if (c.outcome == Outcome::NoRepairNeeded) {
            // A decision needing no repair carries no text at all.
            EXPECT_TRUE(decision.text.empty());
            continue;
        }
        // The check's report leads, whatever follows.
        EXPECT_EQ(decision.report, recoveryReport(check));
        // `rfind` anchored at 0 succeeds only when the text begins with the report.
        EXPECT_EQ(decision.text.rfind(decision.report, 0), 0u) << decision.text;
        for (const std::string& part : c.said)
            EXPECT_TRUE(mentions(decision.text, part)) << decision.text;
        // Ask leaves out the closing sentence passed to `repairBeforeJoin`, since the join may
        // still go ahead after a rebuild.
        if (c.outcome == Outcome::Ask) {
            EXPECT_FALSE(mentions(decision.text, "Nothing was joined.")) << decision.text;
        }
    }
}
