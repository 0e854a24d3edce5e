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
#include <set>

namespace kestrix {

namespace {

std::string bytesPathOf(const std::string& folder, const RecoveryPiece& piece)
{
    return piece.stagedPath.empty() ? joinPath(folder, piece.name) : piece.stagedPath;
}

} // namespace

RecoveryWriter::RecoveryWriter(RecoveryRequest request) : request_(std::move(request))
{
    if (request_.pieces.empty())
        throw Refusal("There are no pieces to write recovery data for.");
    if (!isPlainTargetName(request_.base + ".par2"))
        throw Refusal("Recovery files cannot be named " + quotedName(request_.base + ".par2") +
                      ": the name must be a plain file name.");
    const bool staged = !request_.pieces.front().stagedPath.empty();
    std::set<std::string> names;
    std::int64_t largest = 0;
    std::int64_t total = 0;
    std::int64_t nameBytes = 0;
    for (const RecoveryPiece& piece : request_.pieces) {
        // The set records names in the pieces' own folder; a reader prints
        // them one a line.
        if (!isPlainTargetName(piece.name))
            throw Refusal("Recovery data cannot be written for " + quotedName(piece.name) +
                          ": PAR2 files record plain file names without line breaks.");
        if (!names.insert(piece.name).second)
            throw Refusal("The piece " + quotedName(piece.name) + " is named twice.");
        if (piece.stagedPath.empty() == staged)
            throw Refusal("Recovery data is written for staged pieces or for published ones, not both.");
        const std::int64_t size = fileSize(bytesPathOf(request_.folder, piece));
        largest = std::max(largest, size);
        total += size;
        nameBytes += std::int64_t(piece.name.size());
    }
    plan_ = planRecovery(std::int64_t(request_.pieces.size()), largest, request_.percent, nameBytes, total);
    folder_ = absoluteFolder(request_.folder);
    staging_ = joinPath(folder_, stagingNameOf(request_.base + ".par2"));
}

RecoveryWriter::~RecoveryWriter() = default;

std::vector<std::string> RecoveryWriter::writtenNames() const
{
    std::vector<std::string> written;
    if (!work_)
        return written;
    for (const std::string& name : folderEntryNames(work_->path())) {
        const std::optional<Par2Name> par2 = par2NameOf(name);
        if (par2 && par2->base == request_.base && isPlainRegularFile(*work_ / name))
            written.push_back(name);
    }
    // The index first, then the volumes in par2's order of their numbers.
    std::sort(written.begin(), written.end(), [](const std::string& a, const std::string& b) {
        const bool aIndex = par2NameOf(a)->index;
        const bool bIndex = par2NameOf(b)->index;
        if (aIndex != bIndex)
            return aIndex;
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return written;
}

void RecoveryWriter::write(OperationObserver* observer)
{
    work_.emplace(staging_);
    Par2Job job;
    for (const RecoveryPiece& piece : request_.pieces)
        job.inputs.push_back(Par2Input{piece.name, bytesPathOf(folder_, piece)});
    job.sliceSize = std::uint64_t(plan_.sliceSize);
    job.recoverySlices = std::uint32_t(plan_.recoverySlices);
    job.folder = work_->path();
    job.shownFolder = folder_;
    job.base = request_.base;
    job.flush = request_.flush;
    job.faults = request_.faults;
    try {
        names_ = createPar2(job, observer).names;
    } catch (Cancelled& cancelled) {
        for (const std::string& name : writtenNames())
            cancelled.removed.push_back(joinPath(request_.folder, name));
        work_.reset();
        throw;
    } catch (...) {
        work_.reset();
        throw;
    }
    files_.clear();
    for (const std::string& name : names_)
        files_.push_back(joinPath(request_.folder, name));
}

void RecoveryWriter::publish()
{
    if (!work_ || published_)
        return;
    // The volumes first: until the index takes its name, a par2 that looks
    // for BASE.par2 finds none rather than a mix.
    for (std::size_t i = names_.size(); i-- > 0;)
        renameFile(*work_ / names_[i], joinPath(folder_, names_[i]), true);
    published_ = true;
    if (request_.flush == Flush::ToDisk)
        flushFolder(folder_);
    work_.reset();
}

void RecoveryWriter::discard(Cancelled& cancelled)
{
    if (!work_ || published_)
        return;
    for (const std::string& name : writtenNames())
        cancelled.removed.push_back(joinPath(request_.folder, name));
    work_.reset();
}

void removeStaleRecoveryWork(const std::string& folder, const std::string& base)
{
    for (const char* purpose : {"", "-check", "-repair"}) {
        try {
            removeWorkFolder(joinPath(folder, stagingNameOf(base + ".par2" + purpose)));
        } catch (const FileError&) {
            // Not ours to empty, or not now: a later run tries again.
        }
    }
}

} // namespace kestrix
