// SPDX-License-Identifier: GPL-3.0-or-later
#include "Repair.h"

#include "CompanionNames.h"
#include "Errors.h"
#include "MessageText.h"
#include "Messages.h"
#include "NumberText.h"
#include "ProgressLine.h"

#include <string>

namespace kestrix::cli {

namespace {

// Reports name the set's first listed file, or, when the set lists no files, the recovery-index
// companion name built from the set's base.
std::string indexName(const RecoverySet& set)
{
    return set.files.empty() ? makeCompanionName({Companion::RecoveryIndex, set.base}) : set.files.front();
}

// Names on one line, quoted and separated by commas.
std::string quotedNames(const std::vector<std::string>& names)
{
    // Appends the separator only once text is non-empty, so {"a", "b"} gives the quoted a, ", ",
    // then the quoted b, and an empty list gives an empty string.
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + quotedName(name);
    return text;
}

} // namespace

RecoverySet requireRecoveryData(const PieceListing& listing)
{
    // When no recovery set is found, the refusal names the prefix followed by "*.par2" as the file
    // pattern that was looked for.
    std::optional<RecoverySet> set = findRecoverySetOf(listing);
    if (!set)
        throw Refusal("There is no recovery data (" + quotedName(listing.pattern.prefixName + "*.par2") +
                      " or another PAR2 set covering the pieces) beside the pieces, so they cannot be rebuilt.");
    return *set;
}

bool verifyAgainstRecoveryData(const RecoverySet& set, bool quiet)
{
    // A single "Checking" phase makes the progress line name the phase while checkRecovery reports
    // through it.
    ProgressLine progress(!quiet, {"Checking"});
    const RecoveryCheck check = checkRecovery(set, &progress);
    // The line is cleared before any report is printed, so the report starts on a fresh line
    // instead of being overwritten by the bar.
    progress.clear();
    std::string report = "Recovery data " + quotedName(indexName(set)) + ": " + recoveryReport(check);
    const std::string uncovered = notCoveredReport(set);
    if (!uncovered.empty())
        report += "\r\r" + uncovered;
    // Verification fails when the check needs a repair or when some pieces are not covered. The
    // hint to run repair is added only when a repair is both needed and possible.
    if (check.needsRepair() || !uncovered.empty()) {
        printError(report +
                   (check.needsRepair() && check.repairable ? "\r\r'kestrix repair' rebuilds the pieces." : ""));
        return false;
    }
    if (!quiet)
        printLine(oneLine(report));
    return true;
}

RepairResult repairFromRecoveryData(const RecoverySet& set, bool quiet)
{
    // The bar spans both phases, so it keeps moving forward from checking into rebuilding.
    ProgressLine progress(!quiet, {"Checking", "Rebuilding"});
    const RepairResult result = repairPieces(set, &progress);
    progress.clear();
    // When quiet, the result is returned without any summary line.
    if (quiet)
        return result;
    // The count is pluralised by hand. For example, 3 targets give "All 3 pieces", and a single
    // rebuilt piece gives "Rebuilt 1 piece".
    if (result.rebuilt.empty())
        printLine(printable("All " + AddCommas(std::int64_t(set.targets.size())) +
                            (set.targets.size() == 1 ? " piece" : " pieces") + " the recovery data " +
                            quotedName(indexName(set)) + " covers are intact; nothing was rebuilt."));
    else
        printLine(printable("Rebuilt " +
                            (result.rebuilt.size() == 1 ? std::string("1 piece")
                                                        : AddCommas(std::int64_t(result.rebuilt.size())) + " pieces") +
                            " from the recovery data " + quotedName(indexName(set)) + ": " +
                            quotedNames(result.rebuilt) + "."));
    return result;
}

} // namespace kestrix::cli
