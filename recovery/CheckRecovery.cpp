#include "Recovery.h"

#include "LinkedSet.h"
#include "MessageText.h"
#include "NumberText.h"

namespace kestrix {

namespace {

std::int64_t targetBytes(const RecoverySet& set)
{
    std::int64_t total = 0;
    for (const Par2Target& target : set.targets)
        total += target.size;
    return total;
}

std::string countOf(std::size_t count, const char* one, const char* many)
{
    return AddCommas(std::int64_t(count)) + " " + (count == 1 ? one : many);
}

} // namespace

RecoveryCheck checkRecovery(const RecoverySet& set, OperationObserver* observer)
{
    std::string program;
    LinkedSet linked = linkSet(set, "check", program);
    const Par2Outcome outcome =
        runPar2(program, Par2Task::Verify, {"verify", "--", linked.index}, targetBytes(set), observer);
    if (outcome.exitStatus != kPar2Success && outcome.exitStatus != kPar2RepairPossible &&
        outcome.exitStatus != kPar2RepairNotPossible)
        throwPar2Failure("Checking the pieces against the recovery data failed", outcome);
    const TargetFindings findings =
        readFindings(set, linked.folder, outcome.lines, outcome.exitStatus == kPar2Success);
    RecoveryCheck check;
    check.intact = findings.intact;
    check.missing = findings.missing;
    check.damaged = findings.damaged;
    check.recoveryBlocks = findings.recoveryBlocks;
    check.repairable = outcome.exitStatus != kPar2RepairNotPossible;
    check.blocksShort = check.repairable ? 0 : findings.blocksShort;
    return check;
}

std::string recoveryReport(const RecoveryCheck& check)
{
    const std::size_t total = check.intact.size() + check.missing.size() + check.damaged.size();
    if (!check.needsRepair())
        return "All " + countOf(total, "piece", "pieces") + " the recovery data covers are intact.";
    std::string text;
    if (!check.missing.empty())
        text += countOf(check.missing.size(), "piece is", "pieces are") + " missing:" + namesOnLines(check.missing);
    if (!check.damaged.empty()) {
        if (!text.empty())
            text += "\r";
        text += countOf(check.damaged.size(), "piece is", "pieces are") + " damaged:" + namesOnLines(check.damaged);
    }
    text += "\r\r";
    const std::size_t broken = check.missing.size() + check.damaged.size();
    if (check.repairable) {
        text += broken == 1 ? "The recovery data can rebuild it." : "The recovery data can rebuild them.";
    } else {
        text += "The recovery data cannot rebuild " + std::string(broken == 1 ? "it" : "them all");
        if (check.blocksShort > 0)
            text += ": it holds " + countOf(std::size_t(check.recoveryBlocks), "usable recovery block",
                                            "usable recovery blocks") +
                    " and needs " + AddCommas(check.blocksShort) + " more";
        text += ".";
    }
    return text;
}

} // namespace kestrix
