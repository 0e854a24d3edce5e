// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A join killed part way, continued. The join journals (RunJournal.h) each
// piece once its bytes are on the disk in the staged joined file; a later
// join of the same set, unchanged, into the same file cuts the staged file
// back to the last recorded piece and goes on from there. Nothing else of
// the staged file is trusted: with digests the kept bytes are read back once
// (which also carries the joined file's digest across) and each piece's must
// match its record, or the join goes on from the first that does not.
#include "DigestPipeline.h"
#include "JoinPieces.h"
#include "ProgressMeter.h"
#include "RecordBatch.h"
#include "RunJournal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrix {

// Whether the join of `request` stages a file it can journal: not a stream.
bool joinIsJournalled(const JoinRequest& request);

// Whether the join's journal records each piece's digest: it verifies
// against our checksum file or another tool's check file of the pieces.
bool joinRecordsDigests(const JoinRequest& request, const JoinPlan& plan);

// The journal's first record for this join and set as the pieces are now,
// with the staging tag `tag`. Nullopt when a piece to be read cannot be
// looked at: such a join keeps no journal.
std::optional<JournalRequest> joinJournalRequest(const JoinRequest& request, const JoinPlan& plan,
                                                 const std::string& tag);

// An interrupted join of this very request: its journal, and how many of
// its pieces the staged file still holds at their recorded boundaries.
struct InterruptedJoin {
    JournalContents journal;
    std::size_t pieces = 0;
    std::int64_t bytes = 0; // where the last of them ends in the staged file
};
// Nullopt when there is none to continue: no journal, one of another
// request or of pieces changed since, or no recorded piece still there.
std::optional<InterruptedJoin> findInterruptedJoin(const JoinRequest& request, const JoinPlan& plan);

// Where the first `pieces` recorded pieces end in the joined file.
std::int64_t joinedBytesOf(const JournalContents& journal, std::size_t pieces);

// Hands the bytes of the first `pieces` recorded pieces, read back from the
// staged file at `stagedPath`, to `pipeline` as the join handed them over
// (the name header of a name-imbedded set's first piece from the piece
// itself), calling endPiece(i) after piece i. With `compare`, each piece's
// digest must be its record's: how many in a row from the first are; the
// pipeline has taken the bytes of the one that was not too.
std::size_t readBackJoined(const JoinRequest& request, const JournalContents& journal, std::size_t pieces,
                           const std::string& stagedPath, DigestPipeline& pipeline, bool compare,
                           const std::function<void(std::size_t)>& endPiece, ProgressMeter& meter);

// Records the pieces as they are joined: in batches for a large set (one
// wait for the disk a batch), each on the disk (with `sync`) before its
// record is written.
class JoinRecorder {
public:
    // `journal` gives the journal when the first record is due (none for a
    // stream): a join that cannot get as far as its first piece leaves
    // none. `pipeline` gives the pieces' digests, when the journal records
    // them; `recorded` pieces are in the journal already.
    JoinRecorder(std::function<RunJournal*()> journal, DigestPipeline* pipeline, bool sync, std::size_t setPieces,
                 std::size_t recorded);
    // Piece recorded() + pending + 1 put `bytes` into `output`.
    void joined(std::int64_t bytes, OutputFile& output);

private:
    void flush(OutputFile& output);

    std::function<RunJournal*()> open_;
    RunJournal* journal_ = nullptr;
    bool opened_ = false;
    DigestPipeline* pipeline_;
    bool sync_;
    RecordBatch batch_;
    std::size_t setPieces_;
    std::size_t recorded_;
    std::vector<std::int64_t> pending_;
};

} // namespace kestrix
