// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much recovery data a set gets: the slices its pieces are cut into
// (PAR2's blocks, several a piece, so that damage scattered over many
// pieces costs only the slices it hits), the recovery slices (`percent` of
// the data, enough to rebuild that share of the pieces whole) and what the
// files take.
#include <cstdint>
#include <string>

namespace kestrix {

inline constexpr int kDefaultRecoveryPercent = 10;
// What a PAR2 set can number: source blocks, so pieces, and recovery blocks.
inline constexpr std::int64_t kMostPar2Blocks = 32768;

struct RecoveryPlan {
    std::int64_t pieceCount = 0;
    std::int64_t sliceSize = 0; // bytes, a multiple of 4
    std::int64_t slicesPerPiece = 0; // of a whole piece
    std::int64_t inputSlices = 0; // of the set
    std::int64_t recoverySlices = 0;
    std::int64_t piecesRebuilt = 0; // whole pieces the recovery slices can rebuild, whichever they are
    std::int64_t spareSlices = 0; // damaged slices of other pieces they rebuild besides
    std::int64_t bytes = 0; // what the recovery files take, at most (a close estimate)
    std::int64_t files = 0; // how many recovery files, the index included
};

// The plan for `pieceCount` pieces, the largest `largestPiece` bytes and
// all of them `totalBytes` (-1: all of the largest size), whose names take
// `nameBytes` bytes in all. The recovery slices are `percent` of the data,
// and never fewer than rebuild that share of the pieces (at least one)
// and, with several slices a piece, a few damaged slices of other pieces
// besides (up to 4).
// Refuses (Refusal) a percent outside 1 ... 100 and more pieces than PAR2
// can number.
RecoveryPlan planRecovery(std::int64_t pieceCount, std::int64_t largestPiece, int percent, std::int64_t nameBytes,
                          std::int64_t totalBytes = -1);

// "can rebuild up to 2 of 14 pieces", for the read-out and the reports.
std::string rebuildText(const RecoveryPlan& plan);

// The base of a chop's recovery files: "data.ch1" for the pieces
// data-001.ch1 ..., so the two kinds of set of one base each have their own,
// like their checksum files.
std::string recoveryBaseOf(const std::string& base, const std::string& pieceExtension);

} // namespace kestrix
