// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a set's recovery data with the in-process PAR2 engine: staged
// beside the pieces until published with them.
#include "FileFaults.h"
#include "Progress.h"
#include "RecoveryPlan.h"
#include "Staging.h"
#include "Par2Stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

struct RecoveryPiece {
    std::string name; // its real name in the folder; the recovery data records this
    // Where its bytes are while it is still staged under a hidden name (a
    // chop that has not published yet); empty when it has its real name.
    std::string stagedPath;
};

struct RecoveryRequest {
    std::string folder; // the pieces' folder, where the recovery files go
    std::string base; // the files are BASE.par2, BASE.vol0+1.par2, ...
    std::vector<RecoveryPiece> pieces; // in order; all staged or none
    int percent = kDefaultRecoveryPercent; // 1 ... 100: the share of pieces that can be rebuilt
    Flush flush = Flush::ToDisk;
    FileFaults* faults = nullptr; // a test's staged read errors on the pieces
};

// The plan for recovery data of these pieces (names as recorded) of these
// sizes. Refuses (Refusal): no pieces, a name that is not a plain file
// name or given twice, and the plan's limits.
RecoveryPlan recoveryPlanFor(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
                             int percent);

// Writes the recovery files of a request into the staging of the pieces'
// folder (reading staged pieces where they are staged); they take their
// real names when it is published, after what it held before, and go
// with it when it is discarded.
class RecoveryWriter {
public:
    // Refuses what recoveryPlanFor refuses, and pieces of which some are
    // staged and some not (nothing is written).
    explicit RecoveryWriter(RecoveryRequest request);

    const RecoveryPlan& plan() const { return plan_; }

    // Stages the files, the volumes first and BASE.par2 last. `streamed`,
    // when given, is the set made while the pieces were written (finished,
    // and as expected: these pieces, this plan); the pieces are then read
    // again only when the recovery slices take more than the memory cap.
    // Progress counts from 0 to workFor(streamed). A cancel throws
    // Cancelled; the staging then holds the files written so far.
    void write(Staging& staging, OperationObserver* observer, Par2Stream* streamed = nullptr);
    // The work write() counts.
    std::int64_t workFor(const Par2Stream* streamed) const;

    // The real paths of the files, index first; filled by write().
    const std::vector<std::string>& files() const { return files_; }

private:
    RecoveryRequest request_;
    RecoveryPlan plan_;
    std::int64_t totalBytes_ = 0;
    std::vector<std::string> files_;
};

// Removes the work folders an older version's killed run left beside the
// pieces for the recovery files of `base` (half-written files, links,
// pieces under their real names). Ones that hold anything but files and
// links stay.
void removeStaleRecoveryWork(const std::string& folder, const std::string& base);

} // namespace kestrix
