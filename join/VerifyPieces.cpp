// SPDX-License-Identifier: GPL-3.0-or-later
#include "VerifyPieces.h"

#include "DigestPipeline.h"
#include "FileDigests.h"
#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kestrix {

// Both results come from two string_view sets that point into `rows` and the checksum entries.
// `missing` follows the checksum file's numbered pieces, and `extra` follows listing order.
// Example: listed {p1,p2,p4} against named {p1,p2,p3} gives missing {p3} and extra {p4}.
ChecksumCoverage compareWithChecksums(const std::vector<ListedEntry>& rows, const ChecksumFile& checksums,
                                      const SetPattern& pattern)
{
    ChecksumCoverage coverage;
    std::unordered_set<std::string_view> listed;
    for (const ListedEntry& row : rows)
        if (row.isNumberedPiece())
            listed.insert(row.name);
    std::unordered_set<std::string_view> named;
    for (const NumberedChecksum& piece : pieceChecksums(checksums, pattern)) {
        named.insert(piece.entry->name);
        if (!listed.count(piece.entry->name))
            coverage.missing.push_back(piece.entry->name);
    }
    for (const ListedEntry& row : rows)
        if (row.isNumberedPiece() && !named.count(row.name))
            coverage.extra.push_back(row.name);
    return coverage;
}

PieceVerification verifyPieces(const PieceListing& listing, const ChecksumFile& checksums,
                               OperationObserver* observer, FileFaults* faults)
{
    PieceVerification verification;
    const ChecksumCoverage coverage = compareWithChecksums(listing.entries, checksums, listing.pattern);
    verification.missing = coverage.missing;
    verification.extra = coverage.extra;

    // Maps each name to its row so that each checksum entry finds its listed piece by lookup. The
    // pointers stay valid because listing.entries is not changed during the call.
    std::unordered_map<std::string_view, const ListedEntry*> rows;
    for (const ListedEntry& row : listing.entries)
        if (row.isNumberedPiece())
            rows.emplace(row.name, &row);
    // The pieces to hash, by counter, with the digest each should have.
    struct ToHash {
        const ListedEntry* row;
        const std::string* expected;
    };
    std::vector<ToHash> pieces;
    std::int64_t total = 0;
    // Pieces the checksum file names but the listing lacks are skipped here, since they are
    // already in `missing`. `total` sums only the pieces that will be hashed, so the progress
    // meter runs over exactly those bytes.
    for (const NumberedChecksum& piece : pieceChecksums(checksums, listing.pattern)) {
        if (const auto row = rows.find(piece.entry->name); row != rows.end()) {
            pieces.push_back(ToHash{row->second, &piece.entry->hexDigest});
            total += row->second->size;
        }
    }

    // Reading the next block overlaps hashing the last.
    DigestPipeline digests(Digests::PiecesOnly);
    ProgressMeter meter(observer, total);
    std::vector<FileToDigest> files;
    // `files` is built in the same order as `pieces`, and the loop below reads read.pieces by that
    // same index. So the i-th digest is compared with the i-th expected digest as an exact string.
    for (const ToHash& piece : pieces)
        files.push_back({joinPath(listing.pattern.folder, piece.row->name), piece.row->name});
    digestFiles(files, digests, meter, faults);
    const StreamDigests read = digests.finish();
    for (std::size_t i = 0; i < pieces.size(); ++i)
        (read.pieces[i] == *pieces[i].expected ? verification.matching : verification.damaged)
            .push_back(pieces[i].row->name);
    return verification;
}

std::string verificationReport(const PieceVerification& verification, const ChecksumFile& checksums)
{
    const std::string list = quotedName(fileNamePart(checksums.path));
    const std::size_t matching = verification.matching.size();
    // Wording follows the count: 1 gives "The piece matches", and 3 gives "All 3 pieces match".
    if (verification.allMatch())
        return (matching == 1 ? std::string("The piece matches") : "All " + std::to_string(matching) + " pieces match") +
               " the checksum file " + list + ".";
    std::string text = "The pieces do not all match the checksum file " + list + ".";
    if (!verification.damaged.empty()) {
        // Each section opens with an empty line ("\r\r") and a heading, then namesOnLines adds the
        // names.
        text += "\r\rDamaged or changed since the chop:";
        text += namesOnLines(verification.damaged);
    }
    if (!verification.missing.empty()) {
        text += "\r\rMissing:";
        text += namesOnLines(verification.missing);
    }
    if (!verification.extra.empty()) {
        text += "\r\rNot in the checksum file (left from an older set?):";
        text += namesOnLines(verification.extra);
    }
    // Matching pieces come last, called "other" pieces, and only when there are any; 2 gives "2
    // other pieces match."
    if (matching > 0)
        text += "\r\r" + std::to_string(matching) + (matching == 1 ? " other piece matches." : " other pieces match.");
    return text;
}

} // namespace kestrix
