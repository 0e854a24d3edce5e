#pragma once
// The chop: reads a source once from start to end and writes its piece set.
// No Qt; the window and the bench call the same function.
#include "ByteMover.h"
#include "FileFaults.h"
#include "PieceLayout.h"
#include "PieceNaming.h"
#include "Progress.h"
#include "Staging.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

struct ChopRequest {
    std::string sourcePath;
    std::string destinationFolder;
    std::string base;            // piece names are base-001.ch1 ...
    std::int64_t maxSize = 0;    // M, the largest piece in bytes
    PieceKind kind = PieceKind::Simple;
    CopyMode mode = CopyMode::Auto;
    // Also write BASE.ch1.sha256 (or .ch2.sha256) beside the pieces: a
    // SHA-256 line for each piece and one for the source, which sha256sum
    // can check as well.
    bool writeChecksums = false;
    // A file under the checksum file's name that is not this set's (a
    // user's own list) is replaced only when the user has said so.
    bool replaceForeignChecksumFile = false;
    // Older pieces of the set's name past its last piece (ChopPlan::
    // olderPieces), which a join would take for part of the new set, are
    // deleted only when the user has said so.
    bool removeOlderPieces = false;
    Flush flush = Flush::ToDisk;
    // Faults a test stages on the source's reads and the destination's
    // room; none in the program.
    FileFaults* faults = nullptr;
};

// What a chop of the source as it is now will do, worked out once by
// checkChop and handed to chopFile.
struct ChopPlan {
    std::int64_t sourceSize = 0;
    PieceLayout layout;
    std::int64_t pieceCount = 0;
    std::vector<std::string> replaced; // existing pieces of the set's names the chop replaces
    // Pieces of the set's name and kind with counters past pieceCount, left
    // by an earlier, longer chop; folders of such names are not among them.
    std::vector<std::string> olderPieces;
    std::string checksumFile;       // the path the chop writes its checksums to; empty without
    // The file under checksumFile's name that the chop replaces (this set's
    // own of an earlier chop, or a foreign one); empty when there is none.
    std::string replacedChecksumFile;
    // An existing file under the checksum file's name that does not describe
    // this set; empty when there is none.
    std::string foreignChecksumFile;
    // This set's own checksum file from an earlier chop, which a chop
    // without checksums leaves wrong: removed once the new pieces are in
    // place. Empty when there is none.
    std::string staleChecksumFile;
};

struct ChopResult {
    PieceLayout layout;
    std::vector<WrittenPiece> pieces;
    std::string checksumFile;        // path of the checksum file written; empty when none
    // The set's checksum file of an earlier chop, which no longer described
    // the pieces once they were replaced, so it was removed after them.
    // Empty when there was none.
    std::string removedChecksumFile;
    // Older pieces deleted with removeOlderPieces, names without the folder.
    std::vector<std::string> removedPieces;
};

// The names (without the folder) of the files already in the destination
// that a chop by `plan` replaces or, with removeOlderPieces, deletes: the
// pieces of its names, its checksum file, older pieces past its last one
// and a checksum file it would leave wrong. What the user is asked about.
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
// that would be the source itself, and a foreign file under the checksum
// file's name unless replaceForeignChecksumFile.
ChopPlan checkChop(const ChopRequest& request);

// Writes pieces until every byte the source holds when the chop runs is
// placed. Each piece is written under a hidden staging name; only when every
// byte is placed (and, with Flush::ToDisk, on the disk) do the pieces take
// their names, replacing files of the same names, and the checksum file
// last. A failure, a cancel or a kill leaves no piece under a real name that
// was not there before and the earlier files intact. When the observer
// cancels, Cancelled is thrown saying what was removed.
//
// With removeOlderPieces the plan's older pieces (and pieces it counted on
// replacing that a source shrunk since leaves past the new last one) are
// deleted while the set has no first piece, between the earlier first
// piece's removal and the new one's rename: no moment shows old and new
// pieces side by side under a first piece.
//
// With writeChecksums every piece and the source are hashed on the same pass
// (so the bytes go through a digest pipeline's blocks, not the in-kernel
// copy, and are hashed on worker threads meanwhile).
ChopResult chopFile(const ChopRequest& request, const ChopPlan& plan, OperationObserver* observer = nullptr);
// Checks (checkChop), then chops.
ChopResult chopFile(const ChopRequest& request, OperationObserver* observer = nullptr);

// The checksum file a chop with writeChecksums writes: BASE.ch1.sha256 or
// BASE.ch2.sha256 in the destination folder.
std::string checksumPathOf(const ChopRequest& request);

// Bytes of the checksum file for a set of `pieceCount` pieces of `base` and
// a source called `sourceName`.
std::int64_t checksumFileSize(const std::string& base, PieceKind kind, std::int64_t pieceCount,
                              const std::string& sourceName);

// The base a chop of `sourcePath` names its pieces by unless told another:
// the name without its extension ("report" for report.doc). A dot-file such
// as ".bashrc" is all extension: its name without the dots serves.
std::string baseNameFor(const std::string& sourcePath);

} // namespace kestrix
