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
// BASE.EXT is also the set's key. A run keeps hidden files of its own
// beside what it writes, named as staging files of a key (Staging.h) with
// a tag of their own:
//
//   .KEY.kestrix-part-lock         the run lock and journal of a set's
//   .KEY.kestrix-part-journal      pieces (a chop, a repair; KEY BASE.EXT)
//   .NAME.kestrix-part-joinlock    the run lock and journal of a join into
//   .NAME.kestrix-part-joinjournal the file NAME
//
// apart, since a chop of "x" (the set "x.ch1") and a join into the file
// "x.ch1" in one folder have the same key. Joins before these names kept
// theirs under the set's names, where they are still read.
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

enum class RunFile { SetLock, SetJournal, OutputLock, OutputJournal };
struct RunFileName {
    RunFile what = RunFile::SetLock;
    std::string key{}; // as the staging name shows it: shortened when too long
    bool operator==(const RunFileName&) const = default;
};
std::string makeRunFileName(RunFile what, std::string_view key);
// Which run file `name` is; nothing for any other name.
std::optional<RunFileName> parseRunFileName(std::string_view name);
// Whether a staging name of this tag is a run file, no staged file: what
// a clean-up of staged files leaves to the run files' owners.
bool isRunFileTag(std::string_view tag);

// Which companion `name` is, exactly as makeCompanionName makes it (letter
// case included), of which set; nothing for any other name. A checksum
// file or recovery file names a set of our extensions (".ch1", ".ch2"),
// or, the old checksum name, none.
std::optional<CompanionName> parseCompanionName(std::string_view name);

} // namespace kestrix
