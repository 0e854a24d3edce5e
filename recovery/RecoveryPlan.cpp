// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryPlan.h"

#include "CompanionNames.h"
#include "Errors.h"
#include "NumberText.h"

#include <algorithm>
#include <bit>

namespace kestrix {

namespace {

// About this many slices for a set, however many pieces it has (but at
// least one a piece): scattered damage costs only the slices it hits,
// while the work, the data's size times the recovery slices, stays a
// small multiple of the copy's.
constexpr std::int64_t kSetSlices = 256;
// Slices no smaller than this unless the pieces are: each slice costs 20
// bytes of checksums and a 68-byte packet header.
constexpr std::int64_t kSmallestSlice = 1024;
// Spare recovery slices beyond those the whole pieces take, for the
// everyday loss: a piece gone and a flipped sector or two elsewhere, each
// of which costs a slice (two where it straddles a boundary). At most this
// many, at most a quarter of the whole pieces' slices, and fewer than a
// piece's (so that what the files can rebuild, counted in whole pieces,
// is still what the read-out says); each costs a slice of bytes and one
// more product of the data's words, so at most 4 slices' bytes (under 2%
// of a set of 256 slices) and 4 of the recovery slices' share of the work.
// A set of one slice a piece gets none: there a damaged sector costs a
// whole piece, and the read-out counts pieces.
constexpr std::int64_t kSpareSlices = 4;

// A slice size for pieces of `largest` bytes cut into about `wanted`
// slices: one that divides the piece exactly where such a size is near
// (a multiple of 4, as PAR2 requires), else the piece's share rounded up.
std::int64_t sliceSizeFor(std::int64_t largest, std::int64_t wanted)
{
    for (std::int64_t slices = wanted; slices >= std::max<std::int64_t>(1, wanted / 2); --slices) {
        if (largest % (4 * slices) == 0)
            return largest / slices;
    }
    const std::int64_t share = (largest + wanted - 1) / wanted;
    return std::max<std::int64_t>(4, (share + 3) / 4 * 4);
}

// Bytes of the packets every PAR2 file holds (main, a description and a
// checksum packet for each file, the creator).
std::int64_t criticalBytes(std::int64_t files, std::int64_t slices, std::int64_t nameBytes)
{
    const std::int64_t main = 64 + 12 + 16 * files;
    const std::int64_t descriptions = files * (64 + 56 + 3) + nameBytes; // names padded to 4
    const std::int64_t checksums = files * (64 + 16) + slices * 20;
    const std::int64_t creator = 64 + 8;
    return main + descriptions + checksums + creator;
}

} // namespace

RecoveryPlan planRecovery(std::int64_t pieceCount, std::int64_t largestPiece, int percent, std::int64_t nameBytes,
                          std::int64_t totalBytes)
{
    if (percent < 1 || percent > 100)
        throw Refusal("The amount of recovery data must be from 1% to 100% of the pieces; " + std::to_string(percent) +
                      "% is not.");
    if (pieceCount > kMostPar2Blocks)
        throw Refusal("Recovery data can cover at most " + AddCommas(kMostPar2Blocks) + " pieces, and this set has " +
                      AddCommas(pieceCount) + ".\r\rChoose a larger size, or chop without recovery data.");
    RecoveryPlan plan;
    plan.pieceCount = pieceCount;
    if (pieceCount <= 0)
        return plan;
    largestPiece = std::max<std::int64_t>(1, largestPiece);
    if (totalBytes < 0)
        totalBytes = pieceCount * largestPiece;
    totalBytes = std::clamp(totalBytes, pieceCount, pieceCount * largestPiece);

    const std::int64_t wanted =
        std::clamp(kSetSlices / pieceCount, std::int64_t(1), std::max<std::int64_t>(1, largestPiece / kSmallestSlice));
    plan.sliceSize = sliceSizeFor(largestPiece, wanted);
    plan.slicesPerPiece = (largestPiece + plan.sliceSize - 1) / plan.sliceSize;
    // The pieces before the last are whole; the last holds what is left.
    const std::int64_t last = totalBytes - (pieceCount - 1) * largestPiece;
    plan.inputSlices = (pieceCount - 1) * plan.slicesPerPiece +
                       std::max<std::int64_t>(1, (last + plan.sliceSize - 1) / plan.sliceSize);

    // `percent` of the data, and at least enough slices for the whole
    // pieces the read-out promises (that share of the pieces, at least one)
    // and a few damaged slices besides.
    plan.piecesRebuilt = std::clamp<std::int64_t>(pieceCount * percent / 100, 1, pieceCount);
    const std::int64_t wholePieces = plan.piecesRebuilt * plan.slicesPerPiece;
    const std::int64_t spare =
        plan.slicesPerPiece > 1
            ? std::clamp<std::int64_t>(std::min(wholePieces / 4, plan.slicesPerPiece - 1), 1, kSpareSlices)
            : 0;
    plan.recoverySlices =
        std::min(plan.inputSlices, std::max(wholePieces + spare, (plan.inputSlices * percent + 99) / 100));
    plan.spareSlices = std::max<std::int64_t>(0, plan.recoverySlices - wholePieces);

    // The index holds the description alone; each volume (1, 2, 4, ...
    // slices, the last what remains) holds it again with its slices.
    const std::int64_t critical = criticalBytes(pieceCount, plan.inputSlices, nameBytes);
    const std::int64_t volumes = std::int64_t(std::bit_width(std::uint64_t(plan.recoverySlices)));
    plan.files = 1 + volumes;
    plan.bytes = critical * plan.files + plan.recoverySlices * (plan.sliceSize + 68);
    return plan;
}

std::string rebuildText(const RecoveryPlan& plan)
{
    return "can rebuild up to " + AddCommas(plan.piecesRebuilt) + " of " + AddCommas(plan.pieceCount) +
           (plan.pieceCount == 1 ? " piece" : " pieces");
}

std::string recoveryBaseOf(const std::string& base, const std::string& pieceExtension)
{
    return setKeyOf(base, pieceExtension);
}

} // namespace kestrix
