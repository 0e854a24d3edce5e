// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Telling the kind of a listed set and the name it proposes for the joined file.
#include "JoinPieces.h"
#include "PieceListing.h"
#include "PieceNaming.h"

#include <cstdint>
#include <string>

namespace kestrix {

struct SetKind {
    PieceKind kind = PieceKind::Simple;
    std::int64_t headerLength = 0; // bytes to skip in the first piece
    std::string proposedName; // from the header, UTF-8; empty when none or unsafe
    bool unsafeHeaderName = false; // a header was found but its name is no plain file name
    // The header's name when it is hidden (".bashrc"): the proposed name is
    // then that name without its leading dots; empty otherwise.
    std::string hiddenHeaderName;
};

// A set is name-imbedded when the selected piece's extension is ".ch2"
// exactly and the set's first piece starts with a name header. The header is
// read from the first listed piece (the lowest counter) rather than from the
// selected one, whose start is data when a later piece was selected; with an
// empty listing the selected piece is read. Throws FileError when that piece
// cannot be read ("Read beyond end of file" for an empty one).
SetKind recogniseKind(const PieceListing& listing, const std::string& selectedPath);

// What the front ends say of a hidden header name, "The first piece names
// the joined file \".bashrc\", a hidden name; \"bashrc\" is proposed
// instead."; empty when the name was not hidden.
std::string hiddenNameNote(const SetKind& kind);

// The piece a set's kind is read from.
std::string kindSourceOf(const PieceListing& listing, const std::string& selectedPath);

// The join request for a listed set, its chunk size taken from the first row.
JoinRequest joinRequestFor(const PieceListing& listing, const SetKind& kind, const std::string& outputFolder,
                           const std::string& outputName);

} // namespace kestrix
