// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which slices of a recovery set's files are sound, from the slice
// checksums (MD5 and CRC32 of each slice), and which recovery slices are
// usable (their packet's MD5). Every file is hashed in parallel, a slice
// group at a time, at the speed of the hashes.
//
// Slices are checked where they belong: slice k of a file at k times the
// slice size. A file with bytes inserted or cut out in its middle keeps
// only the slices before the change; the format allows a search for
// displaced slices, but the damage our sets meet (changed bytes, a cut-off
// end, bytes appended, a lost piece) leaves every sound slice in place.
#include "Files.h"
#include "Par2Packets.h"
#include "Progress.h"
#include "RecoverySet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

enum class TargetStatus { Intact, Damaged, Missing };

struct ScannedTarget {
    TargetStatus status = TargetStatus::Missing;
    std::vector<bool> soundSlices; // one for each slice of the target
    // The plain file read for it; nothing when there was none (missing, or
    // a link, a folder, a device in its place).
    std::optional<FileIdentity> identity;
    std::int64_t sizeFound = -1;
    // Something stands at its name (a plain file, or a link, a folder, a
    // device in its place: damaged, not missing).
    bool somethingThere = false;
};

struct SetScan {
    std::string folder;
    Par2Description description;
    std::vector<ScannedTarget> targets; // in the description's order
    std::vector<std::size_t> usableRecovery; // indices into description.recoverySlices
    std::int64_t slicesLost = 0; // slices of damaged and missing targets that are not sound

    bool needsRepair() const;
};

// Reads the set's packets afresh and checks every target and recovery
// slice. Refuses (Refusal) target names that are not plain; recovery files
// that give no whole description throw RecoveryFailure. Cancelled on a
// cancel. Progress counts the bytes read.
SetScan scanSet(const RecoverySet& set, OperationObserver* observer);

// a + b, or INT64_MAX where the sum would pass it: sizes from PAR2 files
// are untrusted.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

} // namespace kestrix
