// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chop: reads a source once from start to end and writes its piece set.
// No Qt; the window and the bench call the same function.
#include "ByteMover.h"
#include "Consent.h"
#include "FileFaults.h"
#include "PieceLayout.h"
#include "PieceListing.h"
#include "PieceNaming.h"
#include "Progress.h"
#include "RecoveryPlan.h"
#include "Staging.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

struct ChopRequest {
    std::string sourcePath;
    std::string destinationFolder;
    std::string base; // piece names are base-001.ch1 ...
    std::int64_t maxSize = 0; // M, the largest piece in bytes
    PieceKind kind = PieceKind::Simple;
    CopyMode mode = CopyMode::Auto;
    // Also write BASE.ch1.sha256 (or .ch2.sha256) beside the pieces: a
    // SHA-256 line for each piece and one for the source, which sha256sum
    // can check as well.
    bool writeChecksums = false;
    // What the user agreed to of the files the plan lists (ChopPlan::
    // existing), given once asked. A file under the checksum file's name
    // that is not this set's (a user's own list) is replaced only when
    // covered, or the chop is refused; older pieces of the set's name past
    // its last piece, which a join would take for part of the new set, are
    // deleted only when covered, and stay otherwise.
    Consent agreed{};
    // Also write recovery data (BASE.ch1.par2 and its volumes) from which
    // up to this share of the pieces can be rebuilt, in percent; 0 for none.
    int recoveryPercent = 0;
    // Also write the join kit (JoinKit.h): BASE.join.sh, BASE.join.cmd and
    // BASE.README.txt, which check and join the set without Kestrix.
    bool writeJoinKit = false;
    Flush flush = Flush::ToDisk;
    // Continue the interrupted chop that checkChop found (ChopPlan::
    // resumable) rather than start over; without one it starts over.
    bool resume = false;
    // Faults a test stages on the source's reads and the destination's
    // room; none in the program.
    FileFaults* faults = nullptr;
};

// What a chop of the source as it is now will do, worked out once by
// checkChop and handed to chopFile.
// An earlier chop of the same source, with the same size, kind, base and
// checksums into the same folder, killed after `piecesDone` of its
// `pieceCount` pieces were on the disk.
struct ChopResumable {
    std::int64_t piecesDone = 0;
    std::int64_t pieceCount = 0;
    std::vector<std::int64_t> pieceSizes; // of the pieces done, in order
    // The room they take on a file system of `blockSize` blocks.
    std::int64_t blocksDone(std::int64_t blockSize) const;
};

// The file under the checksum file's name, as a chop finds it: none, this
// set's own (it names pieces of this base and kind) or someone else's.
enum class ChecksumOwner { None, ThisSet, Foreign };

// A file already in the destination that a chop replaces or deletes: what
// the user is asked about.
struct ExistingFile {
    enum class Role {
        Piece, // a piece of the set's names, replaced
        ChecksumFile, // this set's checksum file of an earlier chop, replaced
        ForeignChecksumFile, // a file under the checksum file's name that is not this set's, replaced
        OlderPiece, // a piece past the new last one, deleted
        StaleChecksumFile, // this set's checksum file, which a chop without checksums leaves wrong, deleted
        StaleRecoveryFile, // this set's recovery data of an earlier chop, deleted
        KitFile, // a file of the join kit's names, replaced
        StaleKitFile, // this set's join kit, which a chop without a kit leaves wrong, deleted
    };
    std::string name; // without the folder
    Role role = Role::Piece;
    bool operator==(const ExistingFile&) const = default;
};

struct ChopPlan {
    std::int64_t sourceSize = 0;
    PieceLayout layout;
    std::int64_t pieceCount = 0;
    std::vector<std::string> replaced; // existing pieces of the set's names the chop replaces
    // Pieces of the set's name and kind with counters past pieceCount, left
    // by an earlier, longer chop; folders of such names are not among them.
    std::vector<std::string> olderPieces;
    std::string checksumFile; // the path the chop writes its checksums to; empty without
    // Whose is the file under the checksum file's name that the chop
    // replaces (with checksums: this set's of an earlier chop, or a foreign
    // one) or deletes (without: this set's, which the new pieces would leave
    // wrong, once they are in place); None when it touches none there.
    ChecksumOwner checksumFileThere = ChecksumOwner::None;
    // The recovery data the chop writes, for the set as checked; nothing
    // without.
    std::optional<RecoveryPlan> recovery;
    // Recovery files of this set from an earlier chop: they describe the
    // pieces the chop replaces, and a repair from them would bring the old
    // bytes back, so they go before the new pieces take their names.
    std::vector<std::string> staleRecoveryFiles;
    // What an interrupted chop of this request left, when it can be
    // continued (ChopRequest::resume); a run that starts over removes it.
    std::optional<ChopResumable> resumable;
    // The join kit's files in the destination; empty without. Those of
    // them already there, which the chop replaces, in replacedKitFiles.
    std::vector<std::string> kitFiles;
    std::vector<std::string> replacedKitFiles;
    // This set's join kit of an earlier chop, which a chop without a kit
    // leaves describing pieces that are gone: removed once the new pieces
    // are in place.
    std::vector<std::string> staleKitFiles;
    // Every file above that is already there and that the chop replaces or
    // deletes, each once: pieces, the checksum file, older pieces, a checksum
    // file left wrong, recovery files, the kit's files. What the user is
    // asked about, before ChopRequest::agreed is set.
    std::vector<ExistingFile> existing;
};

struct ChopResult {
    PieceLayout layout;
    std::vector<WrittenPiece> pieces;
    std::string checksumFile; // path of the checksum file written; empty when none
    // The set's checksum file of an earlier chop, which no longer described
    // the pieces once they were replaced, so it was removed after them.
    // Empty when there was none.
    std::string removedChecksumFile;
    // Older pieces deleted with the user's consent, names without the folder.
    std::vector<std::string> removedPieces;
    // The recovery files written, index first, and what they can rebuild
    // ("can rebuild up to 2 of 14 pieces"); empty without.
    std::vector<std::string> recoveryFiles;
    std::string recoveryText;
    // Recovery files of an earlier chop of the set, removed since they no
    // longer described its pieces.
    std::vector<std::string> removedRecoveryFiles;
    // Pieces an interrupted run had written that this one took over, and
    // their bytes; 0 when it started afresh.
    std::int64_t piecesResumed = 0;
    std::int64_t bytesResumed = 0;
    // The join kit's files written; empty without.
    std::vector<std::string> kitFiles;
    // The set's join kit of an earlier chop, removed since it no longer
    // described the pieces.
    std::vector<std::string> removedKitFiles;
};

// The names of the plan's existing files (ChopPlan::existing), in order:
// what Consent::to takes once the user has agreed to them.
std::vector<std::string> filesReplacedOrDeleted(const ChopPlan& plan);

// Refuses, by throwing Refusal and before anything is written, what cannot
// give a sound set: a size of 0 or less; for a name-imbedded set a size that
// leaves no room beside the header, or a source name containing "$"; a base
// containing a path separator; a piece that would be the source itself; a
// piece name taken by a folder, pipe or device; a destination without the
// free space for the set in whole blocks (the pieces, the checksum file, the
// folder's entries), files the chop replaces counting as taken, since they
// go only once the new set is complete. With checksums also a source named
// like one of its own pieces (one list cannot name both), a checksum file
// that would be the source itself, and something other than a file under
// the checksum file's name. What it would replace or delete is not refused
// but listed (ChopPlan::existing), for the front end to ask about. With the join kit also
// names its scripts cannot quote (requireKitNames) and a kit name taken by
// something other than a file.
ChopPlan checkChop(const ChopRequest& request);

// Writes pieces until every byte the source holds when the chop runs is
// placed. Each piece is written under a hidden staging name; only when every
// byte is placed (and, with Flush::ToDisk, on the disk) do the pieces take
// their names, replacing files of the same names, and the checksum file
// last. A failure, a cancel or a kill leaves no piece under a real name that
// was not there before and the earlier files intact. When the observer
// cancels, Cancelled is thrown saying what was removed.
//
// A foreign file under the checksum file's name that request.agreed does
// not cover is refused (Refusal) before anything is written.
//
// With request.agreed covering them, the plan's older pieces (and pieces it counted on
// replacing that a source shrunk since leaves past the new last one) are
// deleted while the set has no first piece, between the earlier first
// piece's removal and the new one's rename: no moment shows old and new
// pieces side by side under a first piece.
//
// With writeChecksums every piece and the source are hashed on the same pass
// (so the bytes go through a digest pipeline's blocks, not the in-kernel
// copy, and are hashed on worker threads meanwhile).
//
// With recoveryPercent the recovery data is made on the same pass: every
// byte also goes to the PAR2 engine while the pieces are written (a pass
// over the pieces follows only when its recovery slices take more than its
// memory cap, or when the pieces differ from those announced, as when the
// source grew). Its files are staged with the set and published after the
// pieces, the index last; a cancel or failure leaves neither. Progress is
// one bar for the pieces and the recovery data, whose phases the observer
// is told ("Writing pieces", "Writing recovery data").
ChopResult chopFile(const ChopRequest& request, const ChopPlan& plan, OperationObserver* observer = nullptr);
// Checks (checkChop), then chops.
ChopResult chopFile(const ChopRequest& request, OperationObserver* observer = nullptr);

// The names of the set the chop writes: BASE-NNN.ch1 or .ch2 in the
// destination folder. Its checksum file is checksumPathFor(chopPatternOf(..)).
SetPattern chopPatternOf(const ChopRequest& request);

// Bytes of the checksum file for a set of `pieceCount` pieces of `base` and
// a source called `sourceName`.
std::int64_t checksumFileSize(const std::string& base, PieceKind kind, std::int64_t pieceCount,
                              const std::string& sourceName);

// The base of the recovery files a chop with recoveryPercent writes:
// "data.ch1" for data.ch1.par2 beside data-001.ch1 ...
std::string recoveryBaseOf(const ChopRequest& request);

// The base a chop of `sourcePath` names its pieces by unless told another:
// the name without its extension ("report" for report.doc). A dot-file such
// as ".bashrc" is all extension: its name without the dots serves.
std::string baseNameFor(const std::string& sourcePath);

} // namespace kestrix
