// SPDX-License-Identifier: GPL-3.0-or-later
#include "PieceLayout.h"

#include "NameHeader.h"
#include "PathParts.h"

namespace kestrix {

PieceLayout pieceLayoutFor(PieceKind kind, std::string_view sourcePath)
{
    PieceLayout layout;
    layout.kind = kind;
    // Only a name-imbedded set gets a header; a simple set keeps it empty, so its headerLength()
    // is 0.
    if (kind == PieceKind::NameImbedded)
        layout.header = makeNameHeader(fileNamePart(sourcePath));
    return layout;
}

} // namespace kestrix
