// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout of a set's pieces: its kind and, for a name-imbedded set, the
// name header at the start of its first piece. Made in one place from the
// kind and the source, and handed on.
#include "PieceNaming.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

struct PieceLayout {
    PieceKind kind = PieceKind::Simple;
    std::string header; // empty for a simple set

    std::int64_t headerLength() const { return std::int64_t(header.size()); }
};

// The layout a chop of `sourcePath` writes: for a name-imbedded set the
// header holds the source's name part.
PieceLayout pieceLayoutFor(PieceKind kind, std::string_view sourcePath);

} // namespace kestrix
