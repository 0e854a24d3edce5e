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
};

// Refuses, by throwing Refusal and before anything is written, what cannot
// give a sound set: a size of 0 or less; for a name-imbedded set a size that
// leaves no room beside the header, or a source name containing "$"; a base
// containing a path separator; a piece that would be the source itself.
void checkChop(const ChopRequest& request);

// Writes pieces until every byte the source holds when the chop runs is
// placed, replacing files of the same names. A failed file operation throws
// FileError: pieces completed before it stay, and the piece being written
// keeps what reached it. When the observer cancels, every piece this run
// created is removed and Cancelled is thrown.
ChopResult chopFile(const ChopRequest& request, ChopObserver* observer = nullptr);

// The name header a chop of `sourcePath` writes for a name-imbedded set.
std::string headerFor(const std::string& sourcePath);

} // namespace kestrix
