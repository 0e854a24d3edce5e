// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A set of PAR2 files beside a piece set, and how it is found: by reading
// the packets of the folder's *.par2 files.
#include "Par2Packets.h"
#include "PieceListing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// A set of PAR2 files in a folder and what they cover.
struct RecoverySet {
    std::string folder;
    std::string base; // "data.ch1" for data.ch1.par2, data.ch1.vol0+2.par2
    std::vector<std::string> files; // names in the folder, the index (BASE.par2) first when there
    std::vector<Par2Target> targets; // by name, counters compared as numbers
    std::int64_t blockSize = 0;
    // Numbered pieces of the listed set the data does not cover (left from
    // an older, longer set?), by counter; found by findRecoverySetOf.
    std::vector<std::string> notCovered;
    std::string setId; // the recovery set's id, as found; a set naming
                       // anything but plain names is never checked or used
    // Names the data covers that are no pieces of the listed set (a README,
    // a hidden file, a case twin): a repair never writes them.
    std::vector<std::string> noPieces;
};

// What a check of the pieces says of those the data does not cover; empty
// when it covers all of them.
std::string notCoveredReport(const RecoverySet& set);

// The PAR2 set in `folder` that covers `pieceName`, found by reading the
// packets of the folder's *.par2 files (names compared without case), or
// nothing. Prefers the base `preferredBase` when several cover it. Only a
// set whose every file is a plain file there or, missing, has the shape of
// `pieceName` (differing from it only in counter digits or letters) is
// used: a repair creates the missing ones.
std::optional<RecoverySet> findRecoverySetOf(const std::string& folder, const std::string& pieceName,
                                             const std::string& preferredBase = std::string());
// The PAR2 set beside a listed piece set: one that covers its numbered
// pieces, a chop's own (BASE.ch1.par2 for data-001.ch1 ...) first. A set
// that also covers another file present there is never used (a repair
// would rewrite it), nor one naming a missing file that is no piece of the
// set (a repair would create it).
std::optional<RecoverySet> findRecoverySetOf(const PieceListing& listing);

// Whether a repair may create `name` where nothing is: a name shaped like
// one of `pieces` other than itself (differing only in counter digits or
// letters), not hidden, no staging name, nothing that displays other than
// it reads, and no other name of `taken` but for letter case.
bool mayCreatePiece(const std::string& name, const std::vector<std::string>& pieces,
                    const std::vector<std::string>& taken);

} // namespace kestrix
