#include "SizePresets.h"

#include <array>

namespace kestrix {

namespace {

constexpr std::array kPresets = {
    SizePreset{"1.44 MB floppy", 1'457'664},
    SizePreset{"10 MB e-mail attachment", 10'485'760},
    SizePreset{"25 MB", 26'214'400},
    SizePreset{"100 MB", 104'857'600},
    SizePreset{"CD 650 MB", 681'574'400},
    SizePreset{"CD 700 MB", 734'003'200},
    SizePreset{"1 GiB", 1'073'741'824},
    SizePreset{"Largest allowed", kLargestPieceSize},
};

} // namespace

std::span<const SizePreset> sizePresets()
{
    return kPresets;
}

SizeForPieces smallestSizeFor(std::int64_t sourceSize, std::int64_t wanted, PieceKind kind,
                              std::int64_t headerLength)
{
    using Outcome = SizeForPieces::Outcome;
    if (wanted < 1)
        return {Outcome::TooFew};
    if (sourceSize <= 0)
        return {Outcome::NoPieces};
    const auto count = [&](std::int64_t size) { return PiecesNeeded(sourceSize, size, kind, headerLength); };

    // Below this the chop refuses the size: a name-imbedded first piece needs
    // room for data beside its header.
    const std::int64_t smallest = kind == PieceKind::NameImbedded ? headerLength + 1 : 1;
    if (smallest > kLargestPieceSize)
        return {Outcome::TooLarge, 0, count(kLargestPieceSize)};
    const std::int64_t most = count(smallest);
    if (wanted > most)
        return {Outcome::TooMany, smallest, most};
    if (count(kLargestPieceSize) > wanted)
        return {Outcome::TooLarge, kLargestPieceSize, count(kLargestPieceSize)};

    // The count falls as the size grows: find the first size whose count is
    // at most the number wanted.
    std::int64_t low = smallest; // count(low) >= wanted
    std::int64_t high = kLargestPieceSize; // count(high) <= wanted
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (count(middle) <= wanted)
            high = middle;
        else
            low = middle + 1;
    }
    const std::int64_t pieces = count(high);
    if (pieces == wanted)
        return {Outcome::Found, high, pieces};
    return {Outcome::NoExactSize, high, pieces, count(high - 1)};
}

} // namespace kestrix
