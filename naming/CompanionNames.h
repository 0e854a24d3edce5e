// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names of the files that go with a set of pieces BASE-001.EXT ...,
// made here and read back here, byte for byte as they have always been:
//
//   BASE.EXT.sha256                its checksum file (BASE.sha256 before
//                                  each kind had its own: read, not written)
//   BASE.EXT.par2                  its recovery data's index
//   BASE.EXT.volF+C.par2           a recovery volume: its first recovery
//                                  slice F and their count C, each padded
//                                  with zeros to the widest of the set
//   BASE.join.sh, BASE.join.cmd,   its join kit
//   BASE.README.txt
//
// BASE.EXT is also the set's key, which its journal and run lock are
// staging names of (Staging.h: ".BASE.EXT.kestrix-part-journal").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

enum class Companion { ChecksumFile, RecoveryIndex, RecoveryVolume, KitShellScript, KitCmdScript, KitReadme };

struct CompanionName {
    Companion what = Companion::ChecksumFile;
    std::string base{}; // BASE, as the pieces' names have it
    std::string pieceExtension{}; // EXT (".ch1", ".ch2"); empty in the kit's names and the old checksum name
    // A recovery volume's first slice and count, and the widths they are
    // padded to.
    std::uint32_t firstSlice = 0;
    std::uint32_t sliceCount = 0;
    std::size_t firstWidth = 1;
    std::size_t countWidth = 1;
    bool operator==(const CompanionName&) const = default;
};

// "data.ch1" for the pieces data-001.ch1 ...: the base of the recovery
// files' names and the key of the set's journal and lock.
std::string setKeyOf(std::string_view base, std::string_view pieceExtension);

// The base of a set's pieces from its prefix ("data-" gives "data");
// nothing when the prefix is no base and a "-".
std::optional<std::string> baseOfPrefix(std::string_view prefixName);

std::string makeCompanionName(const CompanionName& name);

// Which companion `name` is, exactly as makeCompanionName makes it (letter
// case included), of which set; nothing for any other name. A checksum
// file or recovery file names a set of our extensions (".ch1", ".ch2"),
// or, the old checksum name, none.
std::optional<CompanionName> parseCompanionName(std::string_view name);

} // namespace kestrix
