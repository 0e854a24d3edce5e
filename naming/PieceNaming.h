// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the pieces of a set are named and how many a source needs.
//
// A piece is named  base + "-" + PadNum3(counter) + extension,  the
// extension being ".ch1" for a simple set and ".ch2" for a name-imbedded one
// (always lower case): report-001.ch1, report-002.ch1, ... report-1000.ch1.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

enum class PieceKind { Simple, NameImbedded };

inline constexpr std::string_view kSimpleExtension = ".ch1";
inline constexpr std::string_view kNameImbeddedExtension = ".ch2";

std::string_view pieceExtensionOf(PieceKind kind);
std::string pieceNameOf(std::string_view base, std::int64_t counter, PieceKind kind);

// A set is name-imbedded only when the selected piece's extension is ".ch2"
// exactly, letter case included (and its name header is found).
bool isNameImbeddedExtension(std::string_view extension);

// The plain count: S div M, plus one for a remainder; 0 when M is 0.
// A negative M follows the same formula (10 and -3 give -2, 10 and -20 give
// 1); the chop refuses any M below 1, so such a count only shows.
std::int64_t countOfPieces(std::int64_t sourceSize, std::int64_t maxSize);

// The pieces a chop really writes. A simple set needs countOfPieces. A
// name-imbedded set carries its header in the first piece, which leaves
// M - h bytes of data there, so it may need one piece more than countOfPieces
// (for instance when S is a multiple of M). When M <= h no count exists;
// countOfPieces is returned and the chop refuses such a size.
std::int64_t piecesNeeded(std::int64_t sourceSize, std::int64_t maxSize, PieceKind kind, std::int64_t headerLength);

// Source bytes that piece `counter` (1-based) holds.
std::int64_t pieceDataCapacity(std::int64_t counter, std::int64_t maxSize, PieceKind kind, std::int64_t headerLength);

} // namespace kestrix
