#include "Recovery.h"

#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "RecoveryFiles.h"

#include <algorithm>
#include <set>

namespace kestrix {

namespace {

// Staged pieces moved into the work folder under their real names for
// par2, and back to their staging names whatever happens.
class MovedPieces {
public:
    ~MovedPieces()
    {
        try {
            restore();
        } catch (const FileError&) {
            // Left in the work folder, which goes with them: they were staged.
        }
    }
    void move(const std::string& from, const std::string& to)
    {
        renameFile(from, to, false);
        moves_.emplace_back(from, to);
    }
    void restore()
    {
        while (!moves_.empty()) {
            const auto [from, to] = moves_.back();
            renameFile(to, from, false);
            moves_.pop_back();
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> moves_;
};

std::string bytesPathOf(const std::string& folder, const RecoveryPiece& piece)
{
    return piece.stagedPath.empty() ? JoinPath(folder, piece.name) : piece.stagedPath;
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
    std::int64_t nameBytes = 0;
    for (const RecoveryPiece& piece : request_.pieces) {
        // par2 prints the names it works on one a line; a line break would
        // make its report unreadable.
        if (!isPlainTargetName(piece.name))
            throw Refusal("Recovery data cannot be written for " + quotedName(piece.name) +
                          ": PAR2 files record plain file names without line breaks.");
        if (!names.insert(piece.name).second)
            throw Refusal("The piece " + quotedName(piece.name) + " is named twice.");
        if (piece.stagedPath.empty() == staged)
            throw Refusal("Recovery data is written for staged pieces or for published ones, not both.");
        largest = std::max(largest, fileSize(bytesPathOf(request_.folder, piece)));
        nameBytes += std::int64_t(piece.name.size());
    }
    plan_ = planRecovery(std::int64_t(request_.pieces.size()), largest, request_.percent, nameBytes);
    program_ = par2Program();
    if (program_.empty())
        throw Refusal(std::string(kPar2MissingForWriting));
    folder_ = absoluteFolder(request_.folder);
    staging_ = JoinPath(folder_, stagingNameOf(request_.base + ".par2"));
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
    const bool staged = !request_.pieces.front().stagedPath.empty();
    // par2 records each file by its path below the base path: staged pieces
    // are moved in under their real names, published ones are named where
    // they are.
    const std::string basePath = staged ? work_->path() : folder_;
    MovedPieces moved;
    std::int64_t total = 0;
    std::vector<std::string> args{"create",
                                  "-s" + std::to_string(plan_.blockSize),
                                  "-c" + std::to_string(plan_.recoveryBlocks),
                                  "-B" + basePath,
                                  "--",
                                  *work_ / (request_.base + ".par2")};
    for (const RecoveryPiece& piece : request_.pieces) {
        total += 2 * fileSize(bytesPathOf(folder_, piece));
        if (staged)
            moved.move(piece.stagedPath, *work_ / piece.name);
        // Absolute, so no name reaches par2 starting with "-".
        args.push_back(JoinPath(basePath, piece.name));
    }

    Par2Outcome outcome;
    try {
        outcome = runPar2(program_, Par2Task::Create, args, total, observer);
    } catch (Cancelled& cancelled) {
        moved.restore();
        for (const std::string& name : writtenNames())
            cancelled.removed.push_back(JoinPath(request_.folder, name));
        work_.reset();
        throw;
    }
    moved.restore();
    if (outcome.exitStatus != kPar2Success)
        throwPar2Failure("Writing the recovery data failed", outcome);
    names_ = writtenNames();
    if (names_.empty() || !par2NameOf(names_.front())->index)
        throw RecoveryFailure("Writing the recovery data failed: par2 reported success but wrote no " +
                                  quotedName(request_.base + ".par2") + ".",
                              outcome.exitStatus, outcome.lastWords());
    // par2 leaves its files to the kernel's write-back.
    if (request_.flush == Flush::ToDisk) {
        for (const std::string& name : names_) {
            OutputFile file(*work_ / name, Creation::Existing, JoinPath(folder_, name));
            file.flush();
            file.close();
        }
    }
    files_.clear();
    for (const std::string& name : names_)
        files_.push_back(JoinPath(request_.folder, name));
}

void RecoveryWriter::publish()
{
    if (!work_ || published_)
        return;
    // The volumes first: until the index takes its name, a par2 that looks
    // for BASE.par2 finds none rather than a mix.
    for (std::size_t i = names_.size(); i-- > 0;)
        renameFile(*work_ / names_[i], JoinPath(folder_, names_[i]), true);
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
        cancelled.removed.push_back(JoinPath(request_.folder, name));
    work_.reset();
}

void removeStaleRecoveryWork(const std::string& folder, const std::string& base)
{
    for (const char* purpose : {"", "-check", "-repair"}) {
        try {
            removeWorkFolder(JoinPath(folder, stagingNameOf(base + ".par2" + purpose)));
        } catch (const FileError&) {
            // Not ours to empty, or not now: a later run tries again.
        }
    }
}

RecoveryResult writeRecoveryData(const RecoveryRequest& request, OperationObserver* observer)
{
    std::set<std::string> pieces;
    for (const RecoveryPiece& piece : request.pieces)
        pieces.insert(piece.name);
    RecoveryWriter writer(request);
    const ExistingRecoveryFiles existing = existingRecoveryFiles(
        request.folder, request.base, [&](const std::string& name) { return pieces.count(name) > 0; });
    if (!existing.foreign.empty())
        throw Refusal("The folder holds " + quotedName(NamePart(existing.foreign.front())) +
                      ", which is not recovery data of these pieces, so it will not be replaced."
                      "\r\rMove it away, and retry.");
    writer.write(observer);
    writer.publish();
    // An earlier set's volumes that the new set did not replace.
    std::set<std::string> written;
    for (const std::string& path : writer.files())
        written.insert(NamePart(path));
    for (const std::string& path : existing.ofThisSet)
        if (!written.count(NamePart(path)))
            removeFile(path);
    return RecoveryResult{writer.plan(), writer.files()};
}

} // namespace kestrix
