// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join: appends the listed pieces of a set, in order, into one file.
// No Qt; the window and the bench call the same function.
#include "ByteMover.h"
#include "Consent.h"
#include "FileFaults.h"
#include "PieceListing.h"
#include "PieceNaming.h"
#include "Progress.h"
#include "SetCheck.h"
#include "Staging.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

struct JoinRequest {
    // The set's names as listed: the pieces' folder ("" = current folder),
    // prefix name ("data-") and extension (".ch1"), to name a missing piece
    // and find the set's checksum file.
    SetPattern pattern;
    std::vector<ListedEntry> rows; // the listing, rows 1 ... FoundCount, in order
    std::int64_t chunkSize = 0; // C: the first listed piece's size
    PieceKind kind = PieceKind::Simple;
    std::int64_t headerLength = 0; // bytes skipped at the start of the first piece
    std::string outputFolder;
    std::string outputName;
    CopyMode mode = CopyMode::Auto;
    // The check to verify the pieces and the joined file against: our
    // set's checksum file or another tool's check file. Left empty,
    // joinPieces looks for the set's BASE.ch1.sha256 beside the pieces
    // itself (searchOwnCheck), unless findChecksums is false.
    std::optional<SetCheck> check;
    bool findChecksums = true;
    // What the user agreed to, once asked about the plan's replacedOutput:
    // an existing file of the output's name is replaced only when this
    // covers outputName; otherwise the join is refused before anything is
    // written.
    Consent agreed{};
    Flush flush = Flush::ToDisk;
    // An open descriptor the caller keeps (standard output for "-o -"):
    // the joined bytes are written through it as they come, nothing is
    // staged, checked for room or replaced, and outputFolder/outputName
    // only name it in messages. A digest mismatch found at the end cannot
    // take back what was written; the caller must report the failure.
    std::optional<int> outputDescriptor;

    // Sets named by other tools (ForeignSets.h, RecognisedSet.h).
    // The name of piece `counter` for a refusal; empty: prefixName,
    // PadNum3(counter), extension of the pattern.
    std::function<std::string(std::int64_t)> pieceName;
    // Our own sets end at the first piece shorter than C. The listing of
    // another tool's set is the whole set, so there a short piece with
    // pieces after it is damage, refused before anything is written.
    bool shortPieceEndsSet = true;
    // Another tool's set that counts from 1 (NAME.001, x01) where its form
    // may count from 0: the name a lost first piece would have.
    std::string pieceBeforeFirst;
    // Without a check file: the numbered pieces the set's recovery data
    // covers (its PAR2 file list), which the listing must hold, and the
    // name of its index file for a refusal.
    std::vector<std::string> recoveryPieces;
    std::string recoveryFile;
    // Why a file under the set's own checksum file name could not be used
    // at all (not a file, unreadable, no usable line): the pieces then
    // cannot be verified. Empty when there was none.
    std::string unusableCheckFile;
    // Continue the interrupted join that checkJoin found (JoinPlan::
    // resumable) rather than start over; without one it starts over.
    bool resume = false;
    // Faults a test stages on the pieces' reads and the output's room; none
    // in the program.
    FileFaults* faults = nullptr;
};

// An earlier join of the same set, its pieces unchanged, into the same
// file, killed after `piecesDone` of its `pieceCount` pieces (`bytesDone`
// bytes of the joined file) were on the disk.
struct JoinResumable {
    std::size_t piecesDone = 0;
    std::size_t pieceCount = 0;
    std::int64_t bytesDone = 0;
};

// Which rows a join will read, worked out from the listed sizes by the end
// rules: a simple set ends at the last row or the first piece shorter than C;
// a name-imbedded set always goes on after piece 1, then ends at the last row
// or the first piece shorter than C. With our checksum file the set is the
// numbered rows (checkJoin has matched them with the file), and the rows
// after them are left unread rather than refused.
struct JoinPlan {
    std::size_t rowsToRead = 0;
    std::int64_t expectedSize = 0; // bytes the join will write, from the listed sizes
    std::size_t rowsLeftUnread = 0; // listed rows after the end of the set
    // The check the set was checked against (the request's, or our set's
    // checksum file found beside the pieces), which the join then verifies;
    // none without.
    std::optional<SetCheck> check;
    // Why the join cannot show the set complete (no check data, and a last
    // or first piece may be missing), in sentences for a question or a
    // refusal; empty when it can. The front ends ask or refuse before
    // joining such a set.
    std::string unchecked;
    // The file each row to be read was when checked (nothing where the
    // name held none): the join reads those files and no other. Its size
    // and modification time go with its identity, since a file made in
    // place of a deleted one may get the same inode number.
    struct SeenPiece {
        FileIdentity id;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const SeenPiece&) const = default;
    };
    std::vector<std::optional<SeenPiece>> pieces;
    // The existing file (or link) of the output's name that the join would
    // replace; empty when there is none. What the user is asked about.
    std::string replacedOutput;
    // What an interrupted join of this request left, when it can be
    // continued (JoinRequest::resume); a run that starts over removes it.
    // Its bytes count as room either way: a join that starts over deletes
    // them first.
    std::optional<JoinResumable> resumable;
};

// Why the rows a join of `request` would read are no whole set, in the words
// checkJoin refuses it with: the listing differs from the set's checksum
// file, or the rows skip or repeat a counter or hold a file that is not a
// numbered piece. Empty when they are sound. The output is not looked at,
// so this serves before it is chosen.
std::string setSequenceProblem(const JoinRequest& request);

// Refuses, by throwing Refusal and before anything is created: an output
// name that is not a single name; an output that is one of the listed pieces
// or the checksum file (by path or by identity); an output that is a folder,
// a pipe or a socket (an existing output file is not refused but named in
// the plan, JoinPlan::replacedOutput, for the front end to ask about); rows to
// be read that skip a counter, hold something that is not a numbered piece
// of the set, are no plain file (a link, a pipe, a device) or are larger
// than the first (the set is out of order or damaged); an output folder
// without the free space for the joined size in whole blocks (a file the
// output replaces counting as taken: it goes only when the join is done). With
// a check (request.check, or our checksum file found beside the pieces as
// joinPieces would) also: a piece it names that is not listed, a listed
// numbered piece it does not name (listingUnlikeCheck), an output that is
// its file; with ours, a piece before the last that differs in size from the
// first; with another tool's, a joined size other than the one it gives.
// Without shortPieceEndsSet, a short piece before the last numbered row.
// Without a check, recoveryPieces that are not listed. A set it cannot show complete is
// not refused: the plan says why (JoinPlan::unchecked).
JoinPlan checkJoin(const JoinRequest& request);

struct JoinResult {
    std::int64_t bytesWritten = 0; // T
    std::size_t rowsRead = 0;
    std::size_t rowsLeftUnread = 0;
    std::string lastPieceRead; // the last piece joined, for "... after X were not joined"
    std::string outputPath;
    std::string checksumFile; // the checksum file the join verified against; empty when none
    bool checksumsVerified = false; // every piece, and the joined file, matched it
    bool unchecked = false; // the set could not be shown complete (JoinPlan::unchecked)
    // Pieces an interrupted join had joined that this one took over, and
    // their bytes (in bytesWritten too); 0 when it started afresh.
    std::size_t piecesResumed = 0;
    std::int64_t bytesResumed = 0;
};

// Refuses (Refusal), before anything is written, the plan's replacedOutput
// when request.agreed does not cover the output's name. Then appends the
// pieces into a hidden staging file beside the output, which
// takes the output's name only when every piece is in, every check passed
// and (with Flush::ToDisk) the bytes are on the disk. A failed file
// operation throws FileError, and so does a piece that holds fewer bytes
// than listed when it is read ("Read beyond end of file"); a cancel throws
// Cancelled. Whatever stops the join, the staging file goes and an earlier
// file of the output's name stays as it was. A device named as the output
// is written directly, and so is any stream: a pipe, a terminal, a link to
// one, a link through /proc (/dev/stdout) and request.outputDescriptor. A
// stream is never staged, renamed or replaced. A file output is locked for
// the run: a second join to it is refused while the first goes on.
//
// With a check each piece is hashed as it is read, its name header
// included, and the output as it is written. When any digest differs,
// Refusal names every piece that differs, or the joined file when only its
// digest does, and no joined file is made.
//
// A file output is journalled (JoinResume.h): with request.resume and the
// plan's resumable, the interrupted join is continued from its last
// recorded piece; otherwise what it left is removed first.
//
// The plan is checkJoin's for this request, made once (on the window's
// thread, say) and handed on: only what must be late is checked again while
// the join runs, each piece as it is opened and read.
JoinResult joinPieces(const JoinRequest& request, const JoinPlan& plan, OperationObserver* observer = nullptr);
// checkJoin, then the join.
JoinResult joinPieces(const JoinRequest& request, OperationObserver* observer = nullptr);

} // namespace kestrix
