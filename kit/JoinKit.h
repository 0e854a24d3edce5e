// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join kit: scripts that let a recipient without Kestrix check and join
// a set, written beside the pieces with them.
//
//   BASE.join.sh    for any POSIX sh (Linux, macOS, BSD, busybox)
//   BASE.join.cmd   for Windows' cmd, CRLF line ends
//   BASE.README.txt what the pieces are and how to join them, in plain words
//
// Each script checks that every piece is there with its size, then each
// piece's SHA-256 where the system has a tool for it, joins in counter order
// under a temporary name, checks the whole file's size and digest, and only
// then gives it its name; an existing file of that name is never replaced.
// The texts are made from the set alone, every name quoted for its shell;
// names no script can hold safely are refused before the chop writes a byte.
#include "PieceNaming.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct KitPiece {
    std::string name; // without its folder
    std::int64_t size = 0; // bytes in the piece, a name header included
    std::string sha256; // 64 lowercase hex digits
};

// What the scripts are written from: the set as the chop wrote it.
struct KitSet {
    std::string base; // pieces are BASE-001.ch1 ...
    PieceKind kind = PieceKind::Simple;
    std::vector<KitPiece> pieces; // in counter order
    std::int64_t headerLength = 0; // bytes of the name header in the first piece; 0 for a simple set
    std::string joinedName; // the name the scripts propose: the stored name, or the source's
    std::int64_t joinedSize = 0;
    std::string joinedSha256;
    std::string checksumFile; // the set's checksum file beside the pieces; empty without
};

struct KitNames {
    std::string shellScript; // BASE.join.sh
    std::string cmdScript; // BASE.join.cmd
    std::string readme; // BASE.README.txt
};
KitNames kitNamesFor(std::string_view base);
// The three, in the order they are written.
std::vector<std::string> kitFileNames(std::string_view base);

// Throws Refusal saying why, when the pieces of `base` or the joined file
// `joinedName` have names a script cannot quote safely: control characters
// and line breaks (which would also garble the messages), anything beyond
// ASCII (cmd reads a script in the console's code page), cmd's own
// characters % ! ^ " and what Windows file names cannot hold (< > : | ? *,
// the backslash, and a dot or blank at the end). What the scripts quote is then only
// printable ASCII.
void requireKitNames(std::string_view base, PieceKind kind, std::string_view joinedName);

// Whether `text`, the content of the kit file `fileName` (one of
// kitFileNames(base)), was written by a chop for the set of `base` and
// `kind`: what makes it this set's stale kit once the set is chopped again
// without one.
bool isKitFileOf(std::string_view base, PieceKind kind, std::string_view fileName, std::string_view text);

// `text` as one word of sh: in single quotes, each "'" written '\''.
std::string shQuoted(std::string_view text);

// The most pieces a kit is written for. Its scripts check and copy piece
// by piece, a few processes each, and its texts (about 500 bytes a piece)
// are made in memory; past this a join by script would take hours.
inline constexpr std::int64_t kKitPieceLimit = 99'999;
// Throws Refusal, saying why, for a set of more pieces.
void requireKitPieceCount(std::int64_t pieceCount);

std::string shellJoinScript(const KitSet& set);
std::string cmdJoinScript(const KitSet& set);
std::string kitReadme(const KitSet& set);

// Bytes the three files take for a set of `pieceCount` pieces of at most
// `maxSize` bytes: at least what they will, for the room a chop needs.
std::int64_t kitSizeBound(std::string_view base, PieceKind kind, std::int64_t pieceCount, std::int64_t maxSize,
                          std::int64_t headerLength, std::string_view joinedName, std::int64_t joinedSize,
                          std::string_view checksumFile);

} // namespace kestrix
