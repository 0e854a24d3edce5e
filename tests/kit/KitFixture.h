// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sets made in a temporary folder for the join kit's tests, and the kit
// written beside them.
#include "JoinKit.h"
#include "NameHeader.h"
#include "PieceNaming.h"
#include "Sha256.h"
#include "RunScript.h"
#include "TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrix::testing {

// Writes the pieces of `bytes` into `folder` as a chop with pieces of at
// most `maxSize` bytes would, and returns the set the kit is written from.
inline KitSet writeSet(const std::string& folder, const std::string& base, PieceKind kind,
                       const std::string& joinedName, const std::string& bytes, std::size_t maxSize)
{
    KitSet set;
    set.base = base;
    set.kind = kind;
    set.joinedName = joinedName;
    set.joinedSize = std::int64_t(bytes.size());
    set.joinedSha256 = sha256Hex(bytes);
    std::string stream = bytes;
    if (kind == PieceKind::NameImbedded) {
        const std::string header = makeNameHeader(joinedName);
        set.headerLength = std::int64_t(header.size());
        stream = header + bytes;
        if (maxSize <= header.size())
            throw std::invalid_argument("a chop leaves a byte of the file beside the header");
    }
    for (std::size_t at = 0, counter = 1; at < stream.size(); at += maxSize, ++counter) {
        const std::string piece = stream.substr(at, maxSize);
        const std::string name = pieceNameOf(base, std::int64_t(counter), kind);
        writeFile(folder + "/" + name, piece);
        set.pieces.push_back(KitPiece{name, std::int64_t(piece.size()), sha256Hex(piece)});
    }
    return set;
}

// The kit's three files beside the pieces.
inline void writeKit(const std::string& folder, const KitSet& set)
{
    const KitNames names = kitNamesFor(set.base);
    writeFile(folder + "/" + names.shellScript, shellJoinScript(set));
    writeFile(folder + "/" + names.cmdScript, cmdJoinScript(set));
    writeFile(folder + "/" + names.readme, kitReadme(set));
}

inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace kestrix::testing
