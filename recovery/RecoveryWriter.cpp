// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryWriter.h"

#include "Par2Creator.h"
#include "Par2Packets.h"

#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "RecoveryFiles.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

namespace {

// Where a piece's bytes are read: its staged path while it has one, else its real name in the
// folder. The job records the real name but reads from this path.
std::string bytesPathOf(const std::string& folder, const RecoveryPiece& piece)
{
    return piece.stagedPath.empty() ? joinPath(folder, piece.name) : piece.stagedPath;
}

// Removes the files and links in `path` and then the folder. A folder
// found inside is not the program's: FileError.
void removeWorkFolder(const std::string& path)
{
    struct stat st {};
    // lstat, so a link at `path` is not followed. A link is no folder, so it gets ENOTDIR below. A
    // folder that is already gone is nothing to remove.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throwFileError(errno, path);
    }
    if (!S_ISDIR(st.st_mode))
        throwFileError(ENOTDIR, path);
    for (const std::string& name : folderEntryNames(path)) {
        const std::string entry = joinPath(path, name);
        // An entry that vanished between the listing and this lstat is skipped.
        if (::lstat(entry.c_str(), &st) != 0)
            continue;
        // Entries listed before a subfolder have already been unlinked when this throws. The
        // folder and the rest stay.
        if (S_ISDIR(st.st_mode))
            throwFileError(EISDIR, entry);
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT)
            throwFileError(errno, entry);
    }
    // rmdir fails if anything was added after the listing, and that surfaces as a FileError.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
        throwFileError(errno, path);
}

} // namespace

RecoveryPlan recoveryPlanFor(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes, int percent)
{
    // `sizes` is indexed alongside `names`, so it must have at least as many entries.
    if (names.empty())
        throw Refusal("There are no pieces to write recovery data for.");
    std::set<std::string> seen;
    std::int64_t largest = 0;
    std::int64_t total = 0;
    std::int64_t nameBytes = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The set records names in the pieces' own folder; a reader prints
        // them one a line.
        if (!isPlainTargetName(names[i]))
            throw Refusal("Recovery data cannot be written for " + quotedName(names[i]) +
                          ": PAR2 files record plain file names without line breaks.");
        // std::set keeps the first of each name. A second one with the same exact spelling is
        // refused.
        if (!seen.insert(names[i]).second)
            throw Refusal("The piece " + quotedName(names[i]) + " is named twice.");
        largest = std::max(largest, sizes[i]);
        total += sizes[i];
        // Raw name lengths. criticalBytes adds the padding to 4 bytes per file itself.
        nameBytes += std::int64_t(names[i].size());
    }
    return planRecovery(std::int64_t(names.size()), largest, percent, nameBytes, total);
}

RecoveryWriter::RecoveryWriter(RecoveryRequest request) : request_(std::move(request))
{
    if (request_.pieces.empty())
        throw Refusal("There are no pieces to write recovery data for.");
    if (!isPlainTargetName(request_.base + ".par2"))
        throw Refusal("Recovery files cannot be named " + quotedName(request_.base + ".par2") +
                      ": the name must be a plain file name.");
    // The first piece decides the mode. Each piece, the first included, must match it: staged
    // means a non-empty stagedPath.
    const bool staged = !request_.pieces.front().stagedPath.empty();
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    for (const RecoveryPiece& piece : request_.pieces) {
        if (piece.stagedPath.empty() == staged)
            throw Refusal("Recovery data is written for staged pieces or for published ones, not both.");
        names.push_back(piece.name);
        // A name that is not plain gets size 0 without touching any file. recoveryPlanFor then
        // refuses it.
        sizes.push_back(isPlainTargetName(piece.name) ? fileSize(bytesPathOf(request_.folder, piece)) : 0);
        // Summed here for workFor, which needs the bytes without the plan's clamping.
        totalBytes_ += sizes.back();
    }
    plan_ = recoveryPlanFor(names, sizes, request_.percent);
}

std::int64_t RecoveryWriter::workFor(const Par2Stream* streamed) const
{
    if (streamed)
        return streamed->writingWork();
    // Without a streamed set, the work is reading the pieces' bytes plus writing the recovery
    // slices in the passes par2PassesFor picks.
    const Par2Passes passes = par2PassesFor(std::uint64_t(plan_.sliceSize), std::uint32_t(plan_.recoverySlices), 0);
    return totalBytes_ + par2WritingWork(totalBytes_, std::uint64_t(plan_.sliceSize),
                                         std::uint32_t(plan_.recoverySlices), passes.passes);
}

void RecoveryWriter::write(Staging& staging, OperationObserver* observer, Par2Stream* streamed)
{
    // Clears work folders left for this base before staging anything new.
    removeStaleRecoveryWork(request_.folder, request_.base);
    Par2Job job;
    for (const RecoveryPiece& piece : request_.pieces)
        job.inputs.push_back(Par2Input{piece.name, bytesPathOf(request_.folder, piece)});
    job.sliceSize = std::uint64_t(plan_.sliceSize);
    job.recoverySlices = std::uint32_t(plan_.recoverySlices);
    job.staging = &staging;
    job.shownFolder = request_.folder;
    job.base = request_.base;
    job.flush = request_.flush;
    job.faults = request_.faults;
    const std::vector<std::string> names =
        streamed ? streamed->write(job, observer).names : createPar2(job, observer).names;
    // Cleared first, so a second write() lists only its own files.
    files_.clear();
    for (const std::string& name : names)
        files_.push_back(joinPath(request_.folder, name));
}

void removeStaleRecoveryWork(const std::string& folder, const std::string& base)
{
    // One staging folder for each purpose: writing, checking and repairing.
    for (const char* purpose : {"", "-check", "-repair"}) {
        // Each folder is tried on its own, so a failure on one still lets the others be removed.
        try {
            removeWorkFolder(joinPath(folder, stagingNameOf(base + ".par2" + purpose)));
        } catch (const FileError&) {
            // Not ours to empty, or not now: a later run tries again.
        }
    }
}

} // namespace kestrix
