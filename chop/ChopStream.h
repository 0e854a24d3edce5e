// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A chop of a stream (standard input, a pipe, a socket, a terminal): the
// pieces are written as the bytes arrive and the count is known only at the
// end. As a chop of a file, the pieces are staged under hidden names and
// take their real ones only once the stream has ended and every piece is on
// the disk; a cancel, a failure or a kill publishes nothing. No Qt.
#include "PieceLayout.h"
#include "PieceNaming.h"
#include "Progress.h"
#include "Staging.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

struct StreamChopRequest {
    int input = -1; // the descriptor read to its end; not closed
    std::string destinationFolder; // "" for the current folder
    std::string base; // pieces base-001.ch1 ...; also the joined file's name
    std::int64_t maxSize = 0;
    PieceKind kind = PieceKind::Simple;
    // BASE.ch1.sha256 beside the pieces: each piece's SHA-256 and that of
    // all the bytes read, under the name `base`.
    bool writeChecksums = false;
    // Files of the set's names already there (pieces of any counter, the
    // checksum file) are replaced, and older pieces past the new last one
    // removed, only when the user has said so; else the chop is refused
    // before anything is read.
    bool replaceExisting = false;
    Flush flush = Flush::ToDisk;
};

struct StreamChopResult {
    PieceLayout layout;
    std::vector<WrittenPiece> pieces;
    std::int64_t bytesRead = 0;
    std::string checksumFile; // path written; empty without
    std::vector<std::string> removedPieces; // older pieces past the last, names only
};

// The names of the set's files already in the destination: what
// replaceExisting must allow. Sorted.
std::vector<std::string> streamSetFilesThere(const StreamChopRequest& request);

// Refuses what `checkChop` refuses for a file of its own (a size of 0 or
// less, a base with "/", a name-imbedded size with no room beside the
// header, a "$" in the name it keeps) and files of the set's names already
// there without replaceExisting; then reads `input` to its end and writes
// the set. The observer's total is the bytes read so far.
StreamChopResult chopStream(const StreamChopRequest& request, OperationObserver* observer = nullptr);

} // namespace kestrix
