#pragma once
// The join: appends the listed pieces of a set, in order, into one file.
// No Qt; the window and the bench call the same function.
#include "ByteMover.h"
#include "PieceListing.h"
#include "PieceNaming.h"
#include "Progress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

struct JoinRequest {
    std::string piecesFolder;          // where the pieces lie ("" = current folder)
    std::vector<ListedEntry> rows;     // the listing, rows 1 ... FoundCount, in order
    std::string prefixName;            // the set's prefix name ("data-"), to name a missing piece
    std::string extension;             // the set's extension (".ch1")
    std::int64_t chunkSize = 0;        // C: the first listed piece's size
    PieceKind kind = PieceKind::Simple;
    std::int64_t headerLength = 0;     // bytes skipped at the start of the first piece
    std::string outputFolder;
    std::string outputName;
    CopyMode mode = CopyMode::Auto;
};

// Which rows a join will read, worked out from the listed sizes by the end
// rules: a simple set ends at the last row or the first piece shorter than C;
// a name-imbedded set always goes on after piece 1, then ends at the last row
// or the first piece shorter than C.
struct JoinPlan {
    std::size_t rowsToRead = 0;
    std::int64_t expectedSize = 0;   // bytes the join will write, from the listed sizes
    std::size_t rowsLeftUnread = 0;  // listed rows after the end of the set
};

JoinPlan planJoin(const JoinRequest& request);

// Refuses, by throwing Refusal and before anything is created: an output
// name that is not a single name; an output that is one of the listed pieces
// (by path or by identity); rows to be read that skip a counter or hold
// something that is not a numbered piece of the set.
JoinPlan checkJoin(const JoinRequest& request);

struct JoinResult {
    std::int64_t bytesWritten = 0;   // T
    std::size_t rowsRead = 0;
    std::size_t rowsLeftUnread = 0;
    std::string lastPieceRead;       // the last piece joined, for "... after X were not joined"
    std::string outputPath;
};

// Creates the output (replacing a file of that name) and appends the pieces.
// A failed file operation throws FileError and the output keeps what was
// written before it. When the observer cancels, the output is removed and
// Cancelled is thrown.
JoinResult joinPieces(const JoinRequest& request, ProgressObserver* observer = nullptr);

// The output path: folder, one separator (none when the folder ends with
// one), name.
std::string joinedPath(const std::string& folder, const std::string& name);

} // namespace kestrix
