// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking a piece set against its checksum file, without joining it.
#include "ChecksumFile.h"
#include "FileFaults.h"
#include "PieceListing.h"
#include "Progress.h"

#include <string>
#include <vector>

namespace kestrix {

// Which numbered pieces the listing and the checksum file disagree on.
struct ChecksumCoverage {
    std::vector<std::string> missing; // named in the checksum file, not listed (by counter)
    std::vector<std::string> extra;   // listed numbered pieces the file does not name (listing order)

    bool complete() const { return missing.empty() && extra.empty(); }
};

ChecksumCoverage compareWithChecksums(const std::vector<ListedEntry>& rows, const ChecksumFile& checksums,
                                      const SetPattern& pattern);

struct PieceVerification {
    std::vector<std::string> matching; // by counter
    std::vector<std::string> damaged;  // present, but other bytes than listed
    std::vector<std::string> missing;  // named in the checksum file, not beside the others
    std::vector<std::string> extra;    // numbered like pieces, but not in the checksum file

    bool allMatch() const { return damaged.empty() && missing.empty() && extra.empty(); }
};

// Hashes every listed piece the checksum file names, through a digest
// pipeline's fixed ring: the next block is read while the last is hashed.
// A piece that cannot be read throws FileError; the observer sees
// progress over the listed sizes and may cancel (Cancelled; nothing is
// written either way).
PieceVerification verifyPieces(const PieceListing& listing, const ChecksumFile& checksums,
                               OperationObserver* observer = nullptr, FileFaults* faults = nullptr);

// The outcome for a plain message box, lines separated by "\r".
std::string verificationReport(const PieceVerification& verification, const ChecksumFile& checksums);

} // namespace kestrix
