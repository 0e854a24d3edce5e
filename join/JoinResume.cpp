// SPDX-License-Identifier: GPL-3.0-or-later
#include "JoinResume.h"

#include "Digest.h"
#include "Errors.h"
#include "Files.h"
#include "PathParts.h"
#include "Staging.h"

#include <algorithm>
#include <sys/stat.h>

namespace kestrix {

namespace {

// A set of this many pieces or fewer records each piece as it is joined;
// a larger one in batches (RecordBatch.h): a kill loses at most one batch.
constexpr std::size_t kEachPieceUpTo = 16;

std::int64_t nanosecondsOf(const struct timespec& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The digests the join checks as it copies, as JoinPieces picks them: our
// checksum file's SHA-256, or the kind another tool's check file uses, or
// none. A journal of one kind is no use to a join of another.
std::string digestsWords(const JoinRequest&, const JoinPlan& plan)
{
    if (!plan.check)
        return "none";
    const SetCheck& check = *plan.check;
    if (check.ours())
        return "sha256 pieces whole";
    return std::string(digestName(check.kind())) + (check.pieces.empty() ? "" : " pieces") +
           (check.whole ? " whole" : "");
}

// Bytes row `index` gives the joined file: its size, less the name header in
// the first piece of a name-imbedded set, and never more than C.
std::int64_t takeOf(const JoinRequest& request, std::size_t index)
{
    const bool imbedded = request.kind == PieceKind::NameImbedded;
    const std::int64_t skipped = (imbedded && index == 0) ? request.headerLength : 0;
    const std::int64_t available = std::max<std::int64_t>(0, request.rows[index].size - skipped);
    return std::min(available, std::max<std::int64_t>(0, request.chunkSize));
}

} // namespace

bool joinRecordsDigests(const JoinRequest&, const JoinPlan& plan)
{
    return plan.check && !plan.check->pieces.empty();
}

bool joinIsJournalled(const JoinRequest& request)
{
    return !request.outputDescriptor && !namesStream(joinPath(request.outputFolder, request.outputName));
}

std::optional<JournalRequest> joinJournalRequest(const JoinRequest& request, const JoinPlan& plan,
                                                 const std::string& tag)
{
    if (plan.rowsToRead == 0 || plan.rowsToRead > request.rows.size())
        return std::nullopt;
    // Every piece read as it is now: a piece replaced, rewritten or touched
    // since (even given its old modification time back: its status change
    // time is new) makes another set, whose joined bytes these are not.
    Digest set(DigestKind::Sha256);
    const std::string words = digestsWords(request, plan);
    set.update(request.pattern.folder + '\0' + words + '\0' + std::to_string(request.headerLength) + '\0' +
               std::to_string(plan.rowsToRead) + '\0');
    struct stat first {};
    for (std::size_t i = 0; i < plan.rowsToRead; ++i) {
        struct stat st {};
        if (::lstat(joinPath(request.pattern.folder, request.rows[i].name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        if (i == 0)
            first = st;
        set.update(request.rows[i].name + '\0' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
                   std::to_string(st.st_size) + ' ' + std::to_string(nanosecondsOf(st.st_mtim)) + ' ' +
                   std::to_string(nanosecondsOf(st.st_ctim)) + '\n');
    }
    JournalRequest journal;
    journal.operation = "join";
    journal.tag = tag;
    journal.source = FileIdentity{std::uint64_t(first.st_dev), std::uint64_t(first.st_ino)};
    journal.sourceSize = plan.expectedSize;
    journal.sourceChangedNs = nanosecondsOf(first.st_mtim);
    journal.sourceStatusNs = nanosecondsOf(first.st_ctim);
    journal.maxSize = request.chunkSize;
    journal.kind = request.kind;
    journal.base = request.outputName;
    journal.destination = request.outputFolder;
    journal.digests = joinRecordsDigests(request, plan);
    journal.set = set.finishHex();
    return journal;
}

std::int64_t joinedBytesOf(const JournalContents& journal, std::size_t pieces)
{
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < pieces && i < journal.pieces.size(); ++i)
        bytes += journal.pieces[i].size;
    return bytes;
}

std::optional<InterruptedJoin> findInterruptedJoin(const JoinRequest& request, const JoinPlan& plan)
{
    if (!joinIsJournalled(request))
        return std::nullopt;
    // Joins of an earlier version kept their journal under the set's name.
    std::optional<JournalContents> found = readJournal(request.outputFolder, request.outputName, JournalOf::Output);
    if (!found)
        found = readJournal(request.outputFolder, request.outputName, JournalOf::Set);
    if (!found || found->request.operation != "join")
        return std::nullopt;
    const std::optional<JournalRequest> now = joinJournalRequest(request, plan, found->request.tag);
    if (!now || *now != found->request)
        return std::nullopt;
    struct stat st {};
    const std::string staged = joinPath(request.outputFolder, stagingNameOf(request.outputName, found->request.tag));
    if (::lstat(staged.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    InterruptedJoin join;
    for (const JournalPiece& piece : found->pieces) {
        const std::size_t row = std::size_t(piece.index - 1);
        if (row >= plan.rowsToRead || piece.size != takeOf(request, row) || join.bytes + piece.size > st.st_size)
            break;
        join.bytes += piece.size;
        ++join.pieces;
    }
    if (join.pieces == 0)
        return std::nullopt;
    join.journal = std::move(*found);
    return join;
}

std::size_t readBackJoined(const JoinRequest& request, const JournalContents& journal, std::size_t pieces,
                           const std::string& stagedPath, DigestPipeline& pipeline, bool compare,
                           const std::function<void(std::size_t)>& endPiece, ProgressMeter& meter)
{
    InputFile staged(stagedPath, nullptr, InputFile::Links::Refuse);
    std::int64_t at = 0;
    for (std::size_t i = 0; i < pieces && i < journal.pieces.size(); ++i) {
        meter.setCurrent(request.rows[i].name);
        if (i == 0 && request.kind == PieceKind::NameImbedded && request.headerLength > 0) {
            // The header is in the piece's digest, not in the joined file.
            InputFile piece(joinPath(request.pattern.folder, request.rows[0].name), request.faults,
                            InputFile::Links::Refuse);
            std::string header(std::size_t(request.headerLength), '\0');
            if (piece.readAt(header.data(), header.size(), 0) != header.size())
                return 0;
            pipeline.addToPiece(header.data(), header.size());
        }
        for (std::int64_t left = journal.pieces[i].size; left > 0;) {
            meter.pollCancel();
            const std::span<std::byte> block = pipeline.freeBlock();
            const std::size_t want = std::size_t(std::min<std::int64_t>(left, std::int64_t(block.size())));
            const std::size_t got = staged.readAt(block.data(), want, at);
            if (got == 0)
                return i; // cut short since it was found
            pipeline.submit(got);
            at += std::int64_t(got);
            left -= std::int64_t(got);
            meter.advance(std::int64_t(got));
        }
        endPiece(i);
        if (compare) {
            const std::vector<std::string> digests = pipeline.pieceDigestsFrom(i, i + 1);
            if (digests.empty() || digests.front() != journal.pieces[i].sha256)
                return i;
        }
    }
    return std::min(pieces, journal.pieces.size());
}

JoinRecorder::JoinRecorder(std::function<RunJournal*()> journal, DigestPipeline* pipeline, bool sync,
                           std::size_t setPieces, std::size_t recorded) :
    open_(std::move(journal)),
    pipeline_(pipeline),
    sync_(sync),
    batch_(setPieces <= kEachPieceUpTo),
    setPieces_(setPieces),
    recorded_(recorded)
{
}

void JoinRecorder::joined(std::int64_t bytes, OutputFile& output)
{
    if (opened_ && !journal_)
        return;
    pending_.push_back(bytes);
    // The last piece's batch waits for nothing: the publish that follows
    // puts it on the disk, and a kill before then resumes from the batch
    // before.
    if (batch_.add(bytes) && recorded_ + pending_.size() < setPieces_)
        flush(output);
}

void JoinRecorder::flush(OutputFile& output)
{
    if (pending_.empty())
        return;
    if (!opened_) {
        journal_ = open_ ? open_() : nullptr;
        opened_ = true;
    }
    if (!journal_) {
        pending_.clear();
        return;
    }
    if (sync_)
        output.flush();
    std::vector<std::string> digests;
    if (pipeline_)
        digests = pipeline_->pieceDigestsFrom(recorded_, recorded_ + pending_.size());
    std::vector<JournalPiece> records;
    for (std::size_t k = 0; k < pending_.size(); ++k)
        records.push_back(JournalPiece{std::int64_t(recorded_ + k + 1), pending_[k],
                                       k < digests.size() ? digests[k] : std::string()});
    journal_->record(records);
    recorded_ += pending_.size();
    pending_.clear();
    batch_.restart();
}

} // namespace kestrix
