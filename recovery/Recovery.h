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
#include "Par2Packets.h"
#include "RecoveryPlan.h"
#include "RecoveryWriter.h"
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

// ---- Writing (RecoveryWriter.h, RecoveryPlan.h) -----------------------------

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

// ---- Checking and repairing ------------------------------------------------

// A set of PAR2 files in a folder and what they cover.
struct RecoverySet {
    std::string folder;
    std::string base;               // "data.ch1" for data.ch1.par2, data.ch1.vol0+2.par2
    std::vector<std::string> files; // names in the folder, the index (BASE.par2) first when there
    std::vector<Par2Target> targets; // by name, counters compared as numbers
    std::int64_t blockSize = 0;
    // Numbered pieces of the listed set the data does not cover (left from
    // an older, longer set?), by counter; found by findRecoverySetOf.
    std::vector<std::string> notCovered;
    // Whether every target has a plain name; a set naming other folders is
    // never used.
    bool plainNames() const;
};

// What a check of the pieces says of those the data does not cover; empty
// when it covers all of them.
std::string notCoveredReport(const RecoverySet& set);

// The PAR2 set in `folder` that covers `pieceName`, found by reading the
// packets of the folder's *.par2 files (names compared without case), or
// nothing. Prefers the base `preferredBase` when several cover it.
std::optional<RecoverySet> findRecoverySet(const std::string& folder, const std::string& pieceName,
                                           const std::string& preferredBase = std::string());
// The PAR2 set beside a listed piece set: one that covers its numbered
// pieces, a chop's own (BASE.ch1.par2 for data-001.ch1 ...) first. A set
// that also covers another file present there is never used: a repair
// would rewrite it.
std::optional<RecoverySet> findRecoverySetOf(const PieceListing& listing);

struct RecoveryCheck {
    std::vector<std::string> intact;  // target names, in the set's order
    std::vector<std::string> missing;
    std::vector<std::string> damaged;
    bool repairable = true;            // nothing to repair, or par2 can
    std::int64_t recoveryBlocks = 0;   // usable recovery blocks par2 found
    std::int64_t blocksShort = 0;      // how many more it would need; 0 when repairable

    bool needsRepair() const { return !missing.empty() || !damaged.empty(); }
};

// Verifies the set's targets with par2, which sees them through links in a
// work folder: nothing of the set is written. Refuses (Refusal)
// without par2 (kPar2MissingForRepair) or a set with names that are not
// plain; recovery files too damaged to use, or another failure of par2,
// throw RecoveryFailure. Cancelled on a cancel.
RecoveryCheck checkRecovery(const RecoverySet& set, OperationObserver* observer = nullptr);

// The outcome for a message box or the command line, lines separated by "\r".
std::string recoveryReport(const RecoveryCheck& check);

struct RepairResult {
    std::vector<std::string> rebuilt; // names of the pieces rebuilt, in the set's order
};

// Rebuilds the missing and damaged targets. par2 works on links to the set
// in a hidden folder beside it (in the system's temporary folder where the
// pieces' file system takes no links), so the pieces themselves are only
// read; each rebuilt piece is on the disk before it takes its name,
// replacing the damaged one. Damage beyond what the data can rebuild is
// refused (Refusal) with nothing changed; a cancel throws Cancelled, a
// failure RecoveryFailure, both with nothing changed.
RepairResult repairPieces(const RecoverySet& set, OperationObserver* observer = nullptr,
                          Flush flush = Flush::ToDisk);

} // namespace kestrix
