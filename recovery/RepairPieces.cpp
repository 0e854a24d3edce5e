#include "Recovery.h"

#include "ByteMover.h"
#include "Errors.h"
#include "Files.h"
#include "LinkedSet.h"
#include "MessageText.h"
#include "NumberText.h"
#include "PathParts.h"

#include <sys/stat.h>

#include <algorithm>

namespace kestrix {

namespace {

// What par2 rebuilt: regular files under target names in the work folder
// (the targets that were there are links, and a damaged one's link was
// renamed NAME.1 before par2 wrote NAME).
std::vector<std::string> rebuiltIn(const LinkedSet& linked, const RecoverySet& set)
{
    std::vector<std::string> rebuilt;
    for (const Par2Target& target : set.targets)
        if (isPlainRegularFile(linked.work / target.name) &&
            std::find(set.noPieces.begin(), set.noPieces.end(), target.name) == set.noPieces.end())
            rebuilt.push_back(target.name);
    return rebuilt;
}

std::int64_t repairWork(const RecoverySet& set)
{
    std::int64_t total = 0;
    for (const Par2Target& target : set.targets)
        total += target.size;
    return total;
}

[[noreturn]] void refuseBeyondRepair(const TargetFindings& findings)
{
    std::string text = "The recovery data cannot rebuild the set:";
    if (!findings.missing.empty())
        text += " " + AddCommas(std::int64_t(findings.missing.size())) +
                (findings.missing.size() == 1 ? " piece is missing" : " pieces are missing");
    if (!findings.damaged.empty())
        text += std::string(findings.missing.empty() ? " " : " and ") +
                AddCommas(std::int64_t(findings.damaged.size())) +
                (findings.damaged.size() == 1 ? " piece is damaged" : " pieces are damaged");
    if (findings.blocksShort > 0)
        text += ", and it holds " + AddCommas(findings.recoveryBlocks) +
                (findings.recoveryBlocks == 1 ? " usable recovery block, " : " usable recovery blocks, ") +
                AddCommas(findings.blocksShort) + " too few";
    text += ".";
    std::vector<std::string> broken = findings.missing;
    broken.insert(broken.end(), findings.damaged.begin(), findings.damaged.end());
    text += namesOnLines(broken);
    text += "\r\rNothing was changed.";
    throw Refusal(text);
}

// The work folder is on the set's file system: each rebuilt piece on the
// disk, then renamed over the damaged one (or into the gap).
void publishByRename(const LinkedSet& linked, const std::vector<std::string>& rebuilt, Flush flush)
{
    if (flush == Flush::ToDisk) {
        for (const std::string& name : rebuilt) {
            OutputFile file(linked.work / name, Creation::Existing, JoinPath(linked.folder, name));
            file.flush();
            file.close();
        }
    }
    for (const std::string& name : rebuilt) {
        // par2 makes its files with the process's umask; a rebuilt piece
        // takes the permission bits of the plain piece it replaces. Never
        // those of a link's target, and never setuid, setgid or sticky: as
        // root that would make a setuid program of the recovery data.
        struct stat st {};
        if (::lstat(JoinPath(linked.folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::chmod((linked.work / name).c_str(), st.st_mode & 0777);
        renameFile(linked.work / name, JoinPath(linked.folder, name), true);
    }
    if (flush == Flush::ToDisk)
        flushFolder(linked.folder);
}

// The work folder is elsewhere: each rebuilt piece is copied beside the set
// under a staging name first.
void publishByCopy(const LinkedSet& linked, const std::vector<std::string>& rebuilt, Flush flush)
{
    Staging staged(linked.folder, flush);
    ByteMover mover;
    for (const std::string& name : rebuilt) {
        InputFile in(linked.work / name);
        OutputFile& out = staged.open(name);
        mover.move(in, out, in.size());
        staged.close();
    }
    staged.publish(true);
}

} // namespace

RepairResult repairPieces(const RecoverySet& set, OperationObserver* observer, Flush flush)
{
    std::string program;
    LinkedSet linked = linkSet(set, "repair", program);
    Par2Outcome outcome;
    try {
        // Without -p: par2 keeps what it renames aside (links here), and the
        // work folder goes as a whole.
        outcome = runPar2(program, Par2Task::Repair, {"repair", "--", linked.index}, repairWork(set), observer);
    } catch (Cancelled& cancelled) {
        for (const std::string& name : rebuiltIn(linked, set)) {
            cancelled.removed.push_back(JoinPath(linked.folder, name));
            if (namesExistingFile(JoinPath(linked.folder, name)))
                ++cancelled.keptEarlier;
        }
        throw;
    }
    if (outcome.exitStatus == kPar2RepairNotPossible)
        refuseBeyondRepair(readFindings(set, linked.folder, outcome.lines, false));
    if (outcome.exitStatus != kPar2Success)
        throwPar2Failure("Rebuilding the pieces failed, and nothing was changed", outcome);

    RepairResult result;
    result.rebuilt = rebuiltIn(linked, set);
    if (linked.beside)
        publishByRename(linked, result.rebuilt, flush);
    else
        publishByCopy(linked, result.rebuilt, flush);
    return result;
}

} // namespace kestrix
