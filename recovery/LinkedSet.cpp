/*
 * Prepares a PAR2 set for par2 by hard-linking its PAR2 files and its present targets into a work
 * folder. It prefers a folder beside the set and falls back to one in the temporary folder.
 * readFindings then sorts each target into intact, missing or damaged from the lines par2 printed,
 * together with the block counts it gave. linkSet refuses early, before any link is made, when
 * par2 is absent, a target name is not plain, or the set has no files.
 */
#include "LinkedSet.h"

#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "RecoveryFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <set>

namespace kestrix {

namespace {

// Read-only, denied or not-permitted errors give nullopt, so the caller falls back to a temporary
// folder. Any other FileError propagates.
std::optional<WorkFolder> besideIfPossible(const std::string& path)
{
    try {
        return WorkFolder(path);
    } catch (const FileError& error) {
        if (error.osError() == EROFS || error.osError() == EACCES || error.osError() == EPERM)
            return std::nullopt;
        throw;
    }
}

// Links every file of the set that is there; false when the file system
// takes no links.
bool linkAll(WorkFolder& work, const RecoverySet& set, const std::string& folder)
{
    // The set's PAR2 files are always linked. A target is linked only while a regular file of its
    // name exists, so an absent target stays absent for par2. The first failed link ends the loop
    // with false.
    std::vector<std::string> names = set.files;
    for (const Par2Target& target : set.targets)
        if (namesRegularFile(JoinPath(folder, target.name)))
            names.push_back(target.name);
    for (const std::string& name : names)
        if (!work.link(name, JoinPath(folder, name)))
            return false;
    return true;
}

// from_chars stops at the first non-digit. For example, "You have 12 recovery blocks available."
// gives 12 for the prefix "You have ", and a line with no digits after the prefix gives nullopt.
std::optional<std::int64_t> numberAfter(std::string_view line, std::string_view prefix)
{
    if (!line.starts_with(prefix))
        return std::nullopt;
    std::int64_t value = 0;
    const std::string_view rest = line.substr(prefix.size());
    if (std::from_chars(rest.data(), rest.data() + rest.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

LinkedSet linkSet(const RecoverySet& set, const std::string& purpose, std::string& program)
{
    // `program` is set before any refusal, so the caller holds par2's path even if a later check
    // refuses.
    program = par2Program();
    if (program.empty())
        throw Refusal(std::string(kPar2MissingForRepair));
    for (const Par2Target& target : set.targets)
        if (!isPlainTargetName(target.name))
            throw Refusal("The recovery data " + quotedName(set.base + ".par2") + " names the file " +
                          quotedName(target.name) +
                          ", which is not a plain name in its own folder, so it is not used.");
    if (set.files.empty())
        throw Refusal("The recovery set " + quotedName(set.base + ".par2") + " has no files left.");
    const std::string folder = absoluteFolder(set.folder);
    // The work folder's name comes from the index name and the purpose, so "check" and "repair"
    // get different folders.
    std::optional<WorkFolder> beside =
        besideIfPossible(JoinPath(folder, stagingNameOf(set.base + ".par2-" + purpose)));
    // A failed link beside the set also falls back. The partial work folder is dropped before the
    // temporary one is made.
    if (beside && linkAll(*beside, set, folder)) {
        // The first of set.files, as linked, is the file handed to par2.
        std::string index = *beside / set.files.front();
        return LinkedSet{std::move(*beside), true, folder, std::move(index)};
    }
    beside.reset();
    WorkFolder temporary = WorkFolder::temporary();
    // If linking fails in the temporary folder too, this throws FileError with EPERM naming that
    // folder.
    if (!linkAll(temporary, set, folder))
        throw FileError(fileErrorMessage(EPERM, false), EPERM, temporary.path());
    std::string index = temporary / set.files.front();
    return LinkedSet{std::move(temporary), false, folder, std::move(index)};
}

std::vector<std::string> inSetOrder(const RecoverySet& set, const std::vector<std::string>& names)
{
    // The result follows set.targets: names not among the targets are dropped, and duplicates in
    // `names` appear once.
    const std::set<std::string> wanted(names.begin(), names.end());
    std::vector<std::string> ordered;
    for (const Par2Target& target : set.targets)
        if (wanted.count(target.name))
            ordered.push_back(target.name);
    return ordered;
}

TargetFindings readFindings(const RecoverySet& set, const std::string& folder,
                            const std::vector<std::string>& lines, bool allIntact)
{
    std::set<std::string> found;
    std::set<std::string> missing;
    TargetFindings findings;
    for (const std::string& line : lines) {
        // Stopping here keeps the findings to the state before any repair.
        if (line.starts_with("Verifying repaired files"))
            break;
        // Target: "NAME" - found.   Target: "NAME" - missing.
        if (line.starts_with("Target: \"")) {
            // 9 is the length of `Target: "`, 10 of `" - found.`, and 12 of `" - missing.`.
            const std::string_view rest = std::string_view(line).substr(9);
            if (rest.ends_with("\" - found."))
                found.emplace(rest.substr(0, rest.size() - 10));
            else if (rest.ends_with("\" - missing."))
                missing.emplace(rest.substr(0, rest.size() - 12));
        }
        // A "You have" line counts only when it ends as stated, so other "You have" lines are
        // ignored.
        if (const auto blocks = numberAfter(line, "You have "); blocks && line.ends_with(" recovery blocks available."))
            findings.recoveryBlocks = *blocks;
        if (const auto blocks = numberAfter(line, "You need "))
            findings.blocksShort = *blocks;
    }
    // allIntact overrides par2's lines. A target par2 neither found nor called missing is missing
    // when no file of its name exists, and damaged otherwise.
    for (const Par2Target& target : set.targets) {
        if (allIntact || found.count(target.name))
            findings.intact.push_back(target.name);
        else if (missing.count(target.name) || !namesExistingFile(JoinPath(folder, target.name)))
            findings.missing.push_back(target.name);
        else
            findings.damaged.push_back(target.name);
    }
    return findings;
}

} // namespace kestrix
