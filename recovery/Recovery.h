#pragma once
// Recovery data for a piece set: PAR2 files beside the pieces, from which
// par2 rebuilds pieces that went missing or were damaged. Any PAR2 tool
// reads them, and sets that other tools made for ".001" volumes are used
// the same way. No Qt; the chop, the join, the window and the command line
// call these.
//
// The pieces are cut into slices (PAR2's blocks), several a piece, so that
// damage scattered over many pieces costs only the slices it hits; the
// recovery slices are `percent` of the data, enough to rebuild that share
// of the pieces whole.
#include "FileFaults.h"
#include "Par2Packets.h"
#include "RecoveryCheck.h"
#include "RecoverySet.h"
#include "Par2Program.h"
#include "Par2Run.h"
#include "PieceListing.h"
#include "Progress.h"
#include "Staging.h"
#include "WorkFolder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

inline constexpr int kDefaultRecoveryPercent = 10;
// What a PAR2 set can number: source blocks, so pieces, and recovery blocks.
inline constexpr std::int64_t kMostPar2Blocks = kMostPar2Slices;

// ---- Writing ---------------------------------------------------------------

struct RecoveryPiece {
    std::string name;       // its real name in the folder; the recovery data records this
    // Where its bytes are while it is still staged under a hidden name (a
    // chop that has not published yet); empty when it has its real name.
    std::string stagedPath;
};

struct RecoveryRequest {
    std::string folder;                // the pieces' folder, where the recovery files go
    std::string base;                  // the files are BASE.par2, BASE.vol0+1.par2, ...
    std::vector<RecoveryPiece> pieces; // in order; all staged or none
    int percent = kDefaultRecoveryPercent; // 1 ... 100: the share of pieces that can be rebuilt
    Flush flush = Flush::ToDisk;
    FileFaults* faults = nullptr;      // a test's staged read errors on the pieces
};

struct RecoveryPlan {
    std::int64_t pieceCount = 0;
    std::int64_t sliceSize = 0;      // bytes, a multiple of 4
    std::int64_t slicesPerPiece = 0; // of a whole piece
    std::int64_t inputSlices = 0;    // of the set
    std::int64_t recoverySlices = 0;
    std::int64_t piecesRebuilt = 0;  // whole pieces the recovery slices can rebuild, whichever they are
    std::int64_t bytes = 0;          // what the recovery files take, at most (a close estimate)
    std::int64_t files = 0;          // how many recovery files, the index included
};

// The plan for `pieceCount` pieces, the largest `largestPiece` bytes and
// all of them `totalBytes` (-1: all of the largest size), whose names take
// `nameBytes` bytes in all. The recovery slices are `percent` of the data,
// and never fewer than rebuild that share of the pieces (at least one).
// Refuses (Refusal) a percent outside 1 ... 100 and more pieces than PAR2
// can number.
RecoveryPlan planRecovery(std::int64_t pieceCount, std::int64_t largestPiece, int percent,
                          std::int64_t nameBytes, std::int64_t totalBytes = -1);

// "can rebuild up to 2 of 14 pieces", for the read-out and the reports.
std::string rebuildText(const RecoveryPlan& plan);

// The base of a chop's recovery files: "data.ch1" for the pieces
// data-001.ch1 ..., so the two kinds of set of one base each have their own,
// like their checksum files.
std::string recoveryBaseFor(const std::string& base, const std::string& pieceExtension);

// The recovery files of `base` already in `folder` (BASE.par2 and
// BASE.volN+M.par2): those whose data covers a file `isPiece` accepts (an
// earlier chop's, which no longer describe the pieces once they are
// replaced) and the others (someone else's, or unreadable). The files of
// any other PAR2 set there covering such a file count as this set's too.
struct ExistingRecoveryFiles {
    std::vector<std::string> ofThisSet; // paths
    std::vector<std::string> foreign;   // paths
};
ExistingRecoveryFiles existingRecoveryFiles(const std::string& folder, const std::string& base,
                                            const std::function<bool(const std::string&)>& isPiece);

// Writes the recovery files of a request into a hidden folder beside the
// pieces (reading staged pieces where they are staged); they take their
// real names only at publish. Whatever stops it first, they are removed
// again.
class RecoveryWriter {
public:
    // Refuses (Refusal, nothing written): no pieces, a name that is not a
    // plain file name, and the plan's limits.
    explicit RecoveryWriter(RecoveryRequest request);
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    const RecoveryPlan& plan() const { return plan_; }

    // Writes the files. Progress counts the bytes read (the pieces twice,
    // or more when the recovery slices take more than the memory cap); a
    // cancel throws Cancelled naming the recovery files removed.
    void write(OperationObserver* observer);
    // Gives the files their real names, replacing files of those names: the
    // volumes first, BASE.par2 last, then the folder's entries on the disk.
    void publish();
    // Removes what write() made, recording it in `cancelled`.
    void discard(Cancelled& cancelled);

    // The real paths of the files, index first; filled by write().
    const std::vector<std::string>& files() const { return files_; }

private:
    std::vector<std::string> writtenNames() const;

    RecoveryRequest request_;
    RecoveryPlan plan_;
    std::string folder_;   // absolute
    std::string staging_;  // the hidden folder's path
    std::optional<WorkFolder> work_;
    std::vector<std::string> names_; // what write() wrote, index first
    std::vector<std::string> files_;
    bool published_ = false;
};

// Removes the work folders a killed run left beside the pieces for the
// recovery files of `base` (par2's half-written files, links, pieces under
// their real names). Ones that hold anything but files and links stay.
void removeStaleRecoveryWork(const std::string& folder, const std::string& base);

struct RecoveryResult {
    RecoveryPlan plan;
    std::vector<std::string> files; // paths, index first
};

// Writes and publishes the recovery data of pieces that have their names,
// replacing an earlier set of the same base that covers any of them. Refuses
// when files of the base's names are someone else's.
RecoveryResult writeRecoveryData(const RecoveryRequest& request, OperationObserver* observer = nullptr);

} // namespace kestrix
