// SPDX-License-Identifier: GPL-3.0-or-later
#include "PieceNaming.h"

#include "NumberText.h"

namespace kestrix {

std::string_view pieceExtensionOf(PieceKind kind)
{
    return kind == PieceKind::Simple ? kSimpleExtension : kNameImbeddedExtension;
}

std::string pieceNameOf(std::string_view base, std::int64_t counter, PieceKind kind)
{
    std::string name(base);
    name += '-';
    name += PadNum3(counter);
    name += pieceExtensionOf(kind);
    return name;
}

bool isNameImbeddedExtension(std::string_view extension)
{
    return extension == kNameImbeddedExtension;
}

std::int64_t countOfPieces(std::int64_t sourceSize, std::int64_t maxSize)
{
    if (maxSize == 0)
        return 0;
    // The ceiling of S / M: 10 and 3 give 3 + 1 = 4.
    return sourceSize / maxSize + (sourceSize % maxSize != 0 ? 1 : 0);
}

std::int64_t piecesNeeded(std::int64_t sourceSize, std::int64_t maxSize, PieceKind kind, std::int64_t headerLength)
{
    // When M <= h, the first piece has no room for data, so the plain count is returned.
    if (kind == PieceKind::Simple || maxSize <= headerLength)
        return countOfPieces(sourceSize, maxSize);
    if (sourceSize <= 0)
        return 0;
    const std::int64_t inFirst = maxSize - headerLength;
    if (sourceSize <= inFirst)
        return 1;
    // S = 100, M = 50, h = 10: the first piece holds 40, and the other 60 need 2 pieces, so 3 in
    // all, where countOfPieces gives 2.
    return 1 + countOfPieces(sourceSize - inFirst, maxSize);
}

std::int64_t pieceDataCapacity(std::int64_t counter, std::int64_t maxSize, PieceKind kind, std::int64_t headerLength)
{
    // Only piece 1 of a name-imbedded set gives up room, for the header.
    return (kind == PieceKind::NameImbedded && counter == 1) ? maxSize - headerLength : maxSize;
}

} // namespace kestrix
