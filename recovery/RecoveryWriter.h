// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a set's recovery data with the in-process PAR2 engine: staged
// beside the pieces until published with them.
#include "FileFaults.h"
#include "Progress.h"
#include "RecoveryPlan.h"
#include "Staging.h"
#include "WorkFolder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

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

} // namespace kestrix
