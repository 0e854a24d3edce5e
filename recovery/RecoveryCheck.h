// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking a piece set against its recovery data, and rebuilding what is
// missing or damaged, in this process: the slice checksums say which
// slices are sound, and the missing ones are solved for from the recovery
// slices (Reed-Solomon over GF(2^16), as PAR2 defines it). Sets that other
// tools made, for ".001" volumes or for our pieces, with their own slice
// sizes, are used the same way.
#include "Progress.h"
#include "RecoverySet.h"
#include "Staging.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

struct RecoveryCheck {
    std::vector<std::string> intact; // target names, in the set's order
    std::vector<std::string> missing;
    std::vector<std::string> damaged;
    bool repairable = true; // nothing to repair, or the recovery data can
    std::int64_t recoveryBlocks = 0; // usable recovery slices
    std::int64_t blocksShort = 0; // how many more it would need; 0 when repairable
    std::int64_t slicesLost = 0; // slices of the missing and damaged pieces to rebuild

    bool needsRepair() const { return !missing.empty() || !damaged.empty(); }
};

// Verifies the set's targets, reading them (never through a link) and the
// recovery files; nothing is written. Refuses (Refusal) a set with names
// that are not plain; recovery files too damaged to describe the set throw
// RecoveryFailure. Cancelled on a cancel.
RecoveryCheck checkRecovery(const RecoverySet& set, OperationObserver* observer = nullptr);

// What the recovery slices in the set's files can rebuild, read from their
// packets without hashing anything (a damaged slice counts as there): the
// most pieces that can be lost whole, whichever they are, that is the
// largest K for which the K pieces of the most slices need no more
// recovery slices than the files hold.
struct RecoveryCapacity {
    std::int64_t pieceCount = 0;
    std::int64_t recoverySlices = 0;
    std::int64_t piecesRebuilt = 0;
};
RecoveryCapacity recoveryCapacity(const RecoverySet& set);

// The outcome for a message box or the command line, lines separated by "\r".
std::string recoveryReport(const RecoveryCheck& check);

struct RepairResult {
    std::vector<std::string> rebuilt; // names of the pieces rebuilt, in the set's order
};

// Rebuilds the missing and damaged targets, and only them: each rebuilt
// piece is written under a staging name beside the set, checked against the
// recovery data's checksums, on the disk, and then takes its name (a
// damaged piece, or a link in a piece's place, is replaced; a name that
// appeared meanwhile is not). A rebuilt piece is a plain file of the user
// who repairs, with the old piece's permission bits (read without following
// a link, never setuid, setgid or sticky) or else the umask's. Damage
// beyond what the data can rebuild is refused (Refusal) with nothing
// changed; a cancel throws Cancelled, a failure RecoveryFailure or
// FileError, all with nothing of the repair left. Progress comes in two
// phases, each counting its own work from nothing: the check of every
// piece and recovery slice, then the rebuild (skipped when all is intact),
// whose elimination polls for a cancel at each row step. The rebuild's
// buffers, the elimination's matrix among them, keep within `memoryCap`
// bytes (0: the machine's recovery cap); a rebuild that cannot is refused
// (Refusal) before anything is written.
RepairResult repairPieces(const RecoverySet& set, OperationObserver* observer = nullptr, Flush flush = Flush::ToDisk,
                          std::size_t memoryCap = 0);

} // namespace kestrix
