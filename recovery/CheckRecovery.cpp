// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryCheck.h"
#include "RecoveryCheckScan.h"

#include "MessageText.h"
#include "NumberText.h"
#include "PathParts.h"
#include "SliceScan.h"

#include <algorithm>
#include <set>
#include <functional>
#include <map>

namespace kestrix {

namespace {

// Picks the singular word only when the count is exactly 1, for example "1 piece" against "3
// pieces".
std::string countOf(std::size_t count, const char* one, const char* many)
{
    return AddCommas(std::int64_t(count)) + " " + (count == 1 ? one : many);
}

} // namespace

RecoveryCheck checkFromScan(const RecoverySet& set, const SetScan& scan)
{
    RecoveryCheck check;
    std::map<std::string, TargetStatus> status;
    // scan.targets and scan.description.targets are matched by index to map each scanned name to
    // its status.
    for (std::size_t i = 0; i < scan.targets.size(); ++i)
        status[scan.description.targets[i].name] = scan.targets[i].status;
    // The set's order (counters as numbers), not the packets'.
    for (const Par2Target& target : set.targets) {
        const auto found = status.find(target.name);
        // A target of the set that the scan does not report counts as missing.
        const TargetStatus state = found == status.end() ? TargetStatus::Missing : found->second;
        (state == TargetStatus::Intact    ? check.intact
         : state == TargetStatus::Missing ? check.missing
                                          : check.damaged)
            .push_back(target.name);
    }
    // One block an exponent, however many packets give it.
    std::set<std::uint32_t> exponents;
    // Several usable packets carrying the same exponent add only one block.
    for (const std::size_t index : scan.usableRecovery)
        exponents.insert(scan.description.recoverySlices[index].exponent);
    check.recoveryBlocks = std::int64_t(exponents.size());
    check.slicesLost = scan.slicesLost;
    // Repair is possible when nothing is broken or when the lost slices do not exceed the distinct
    // blocks. With 5 lost and 3 blocks, the set is not repairable and blocksShort is 2.
    check.repairable = !check.needsRepair() || scan.slicesLost <= check.recoveryBlocks;
    check.blocksShort = check.repairable ? 0 : scan.slicesLost - check.recoveryBlocks;
    return check;
}

RecoveryCheck checkRecovery(const RecoverySet& set, OperationObserver* observer)
{
    return checkFromScan(set, scanSet(set, observer));
}

// Counts how many pieces the recovery data can rebuild at once in the worst case, when the largest
// pieces are the ones lost.
RecoveryCapacity recoveryCapacity(const RecoverySet& set)
{
    RecoveryCapacity capacity;
    capacity.pieceCount = std::int64_t(set.targets.size());
    std::vector<std::string> paths;
    for (const std::string& name : set.files)
        paths.push_back(joinPath(set.folder, name));
    const std::optional<Par2Description> description = readPar2Set(paths);
    // When no description can be read, or its block size is not positive, only pieceCount is
    // filled in.
    if (!description || description->blockSize <= 0)
        return capacity;
    std::set<std::uint32_t> exponents;
    for (const Par2RecoverySlice& slice : description->recoverySlices)
        exponents.insert(slice.exponent);
    capacity.recoverySlices = std::int64_t(exponents.size());
    std::vector<std::int64_t> slices;
    for (const Par2Target& target : description->targets)
        slices.push_back(slicesOf(target.size, description->blockSize));
    // Largest first. With slice counts 4, 3, 2 and 6 recovery slices, 4 fits but 4 + 3 does not,
    // so piecesRebuilt is 1.
    std::sort(slices.begin(), slices.end(), std::greater<>());
    std::int64_t needed = 0;
    for (const std::int64_t count : slices) {
        needed += count;
        if (needed > capacity.recoverySlices)
            break;
        ++capacity.piecesRebuilt;
    }
    return capacity;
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
        // A carriage return separates the missing list from the damaged list.
        if (!text.empty())
            text += "\r";
        text += countOf(check.damaged.size(), "piece is", "pieces are") + " damaged:" + namesOnLines(check.damaged);
    }
    // An empty line comes before the verdict on rebuilding.
    text += "\r\r";
    const std::size_t broken = check.missing.size() + check.damaged.size();
    if (check.repairable) {
        text += broken == 1 ? "The recovery data can rebuild it." : "The recovery data can rebuild them.";
    } else {
        text += "The recovery data cannot rebuild " + std::string(broken == 1 ? "it" : "them all");
        if (check.blocksShort > 0)
            text += ": it holds " +
                    countOf(std::size_t(check.recoveryBlocks), "usable recovery block", "usable recovery blocks") +
                    " and needs " + AddCommas(check.blocksShort) + " more";
        text += ".";
    }
    return text;
}

} // namespace kestrix
