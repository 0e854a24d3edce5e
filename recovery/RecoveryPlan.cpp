#include "Recovery.h"

#include "Errors.h"
#include "NumberText.h"

#include <bit>

namespace kestrix {

namespace {

// Bytes of the packets every PAR2 file repeats (main, a description and a
// checksum packet for each file, the creator), for `files` files of one
// block each whose names take `nameBytes` bytes.
std::int64_t criticalBytes(std::int64_t files, std::int64_t nameBytes)
{
    const std::int64_t main = 64 + 12 + 16 * files;
    const std::int64_t descriptions = files * (64 + 56 + 3) + nameBytes; // names padded to 4
    const std::int64_t checksums = files * (64 + 16 + 20);
    const std::int64_t creator = 64 + 64;
    return main + descriptions + checksums + creator;
}

} // namespace

RecoveryPlan planRecovery(std::int64_t pieceCount, std::int64_t largestPiece, int percent, std::int64_t nameBytes)
{
    if (percent < 1 || percent > 100)
        throw Refusal("The amount of recovery data must be from 1% to 100% of the pieces; " +
                      std::to_string(percent) + "% is not.");
    if (pieceCount > kMostPar2Blocks)
        throw Refusal("Recovery data can cover at most " + AddCommas(kMostPar2Blocks) + " pieces, and this set has " +
                      AddCommas(pieceCount) + ".\r\rChoose a larger size, or chop without recovery data.");
    RecoveryPlan plan;
    plan.pieceCount = pieceCount;
    if (pieceCount <= 0)
        return plan;
    // PAR2 blocks are a multiple of 4 bytes; a piece of up to one block is
    // one block, the last one padded with zeros.
    plan.blockSize = std::max<std::int64_t>(4, (largestPiece + 3) / 4 * 4);
    // One block more than `percent` of the pieces rounds down to, at most
    // one for each: the share asked for and a spare piece beyond it, so ten
    // pieces at 10% survive one lost and another damaged.
    plan.recoveryBlocks = std::min(pieceCount, pieceCount * percent / 100 + 1);

    // par2's own layout of the volumes: 1, 2, 4, ... blocks, the last one
    // what remains; each repeats the critical packets once for every bit of
    // its block count.
    const std::int64_t critical = criticalBytes(pieceCount, nameBytes);
    plan.bytes = critical;
    plan.files = 1;
    std::int64_t left = plan.recoveryBlocks;
    for (std::int64_t size = 1; left > 0; size *= 2) {
        const std::int64_t blocks = std::min(size, left);
        left -= blocks;
        plan.bytes += blocks * (plan.blockSize + 68) + critical * (std::bit_width(std::uint64_t(blocks)) + 1);
        ++plan.files;
    }
    return plan;
}

std::string rebuildText(const RecoveryPlan& plan)
{
    return "can rebuild up to " + AddCommas(plan.recoveryBlocks) + " of " + AddCommas(plan.pieceCount) +
           (plan.pieceCount == 1 ? " piece" : " pieces");
}

std::string recoveryBaseFor(const std::string& base, const std::string& pieceExtension)
{
    return base + pieceExtension;
}

} // namespace kestrix
