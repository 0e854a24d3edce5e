// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the pieces of a set from one selected piece.
//
// The prefix is the selected path up to and including the last "-" of its
// name part; the set is every entry of the prefix's folder whose name is the
// prefix's name, then up to three characters (or, for counters from 1000 on,
// any number of digits), then the selected piece's extension, compared
// without regard to ASCII letter case. The search pattern shown for it is
// prefix + "???" + extension.
//
// Directory order means nothing, so a listing is sorted: numbered pieces
// (whose middle part is the PadNum3 text of a counter) first, by counter;
// then every other match (data-1.ch1, data-abc.ch1, a folder) by name.
#include "PathParts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct SetPattern {
    std::string folder; // folder part of the selected path, trailing separator kept
    std::string prefixName; // the name part of the prefix, "-" included ("" without a "-")
    std::string extension; // the selected piece's extension
    std::string searchPattern;
};

SetPattern setPatternOf(std::string_view selectedPath, PathFlavour flavour = kNativeFlavour);
// The pattern of the pieces a chop names `base`-NNN with `extension` in `folder`.
SetPattern setPatternOf(std::string_view folder, std::string_view base, std::string_view extension);

bool matchesSet(std::string_view entryName, const SetPattern& pattern);

// The counter of a numbered piece of the set, or 0 for any other name.
std::int64_t pieceCounterOf(std::string_view entryName, const SetPattern& pattern);

struct ListedEntry {
    std::string name;
    std::int64_t size = 0;
    bool isFolder = false;
    std::int64_t counter = 0; // 0: not a numbered piece (a folder never is)

    bool isNumberedPiece() const { return counter > 0; }
};

// Numbered pieces by counter, then the rest by name.
void sortListing(std::vector<ListedEntry>& entries);

struct PieceListing {
    SetPattern pattern;
    std::vector<ListedEntry> entries;
};

// Lists the set of the piece at `selectedPath` from its folder. A selected
// name without "-" makes a set of that one file, listed as its piece 1.
PieceListing listPieceSet(const std::string& selectedPath);

} // namespace kestrix
