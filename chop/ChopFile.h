#pragma once
// The chop: reads a source once from start to end and writes its piece set.
// No Qt; the window and the bench call the same function.
#include "ByteMover.h"
#include "PieceNaming.h"
#include "Progress.h"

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
    // Also write BASE.sha256 beside the pieces: a SHA-256 line for each piece
    // and one for the source, which sha256sum can check as well.
    bool writeChecksums = false;
};

struct WrittenPiece {
    std::string name;      // without its folder
    std::int64_t size = 0; // bytes in the piece, header included
};

class ChopObserver : public ProgressObserver {
public:
    // After each piece is complete and closed, in counter order.
    virtual void pieceWritten(std::int64_t counter, const WrittenPiece& piece)
    {
        (void)counter, (void)piece;
    }
};

struct ChopResult {
    std::vector<WrittenPiece> pieces;
    std::string checksumFile;        // path of the checksum file written; empty when none
    // An older BASE.sha256 that listed pieces of this base and extension: it
    // no longer describes them once they are replaced, so it was removed
    // before the first piece was written. Empty when there was none.
    std::string removedChecksumFile;
};

// Refuses, by throwing Refusal and before anything is written, what cannot
// give a sound set: a size of 0 or less; for a name-imbedded set a size that
// leaves no room beside the header, or a source name containing "$"; a base
// containing a path separator; a piece that would be the source itself; a
// destination without the free space for the set (S + h, plus the checksum
// file), counting files the chop replaces as free. With checksums also a
// source named like one of its own pieces (one list cannot name both) and a
// checksum file that would be the source itself.
void checkChop(const ChopRequest& request);

// Writes pieces until every byte the source holds when the chop runs is
// placed, replacing files of the same names. A failed file operation throws
// FileError: pieces completed before it stay, and the piece being written
// keeps what reached it. When the observer cancels, every piece this run
// created is removed and Cancelled is thrown.
//
// With writeChecksums every piece and the source are hashed on the same pass
// (so the bytes go through a digest pipeline's blocks, not the in-kernel
// copy, and are hashed on worker threads meanwhile), and the
// checksum file is written last, after every piece is complete: a failed or
// cancelled chop leaves none.
ChopResult chopFile(const ChopRequest& request, ChopObserver* observer = nullptr);

// The checksum file a chop with writeChecksums writes: BASE.sha256 in the
// destination folder.
std::string checksumPathOf(const ChopRequest& request);

// Bytes of the checksum file for a set of `pieceCount` pieces of `base` and
// a source called `sourceName`.
std::int64_t checksumFileSize(const std::string& base, PieceKind kind, std::int64_t pieceCount,
                              const std::string& sourceName);

// The name header a chop of `sourcePath` writes for a name-imbedded set.
std::string headerFor(const std::string& sourcePath);

} // namespace kestrix
