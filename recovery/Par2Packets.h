// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a set of PAR2 files describes, read from their packets: which files
// the recovery data covers, the checksums of each of their slices, and
// where the recovery slices lie.
//
// A PAR2 file is a series of packets, each with a 64-byte header: the magic
// "PAR2\0PKT", the packet's length (8 bytes, little-endian, header included,
// a multiple of 4), the MD5 of everything after this field, the recovery
// set's id (16 bytes, the MD5 of the main packet's body) and the packet type
// (16 bytes). The main packet holds the slice size, the count of files the
// recovery data covers and their ids, in the order their slices are
// numbered; one file description packet for each gives its id, its MD5s,
// its length and its name ("/" between folders, padded with zeros); one
// input file slice checksum packet for each gives the MD5 and CRC32 of each
// of its slices (the last one padded with zeros to the slice size); each
// recovery slice packet holds a 4-byte exponent and one slice of recovery
// data. Files whose ids follow the counted ones are described but not
// recoverable, and are left out here.
//
// Everything in these files is untrusted: lengths, counts and sizes are
// checked before they are used, and a file that does not begin like a PAR2
// file is searched for packets only in its first few bytes, so a large file
// that merely ends in ".par2" costs next to nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The most slices a set can number (the format's input slice constants).
inline constexpr std::int64_t kMostPar2Slices = 32768;

struct Par2SliceCheck {
    std::array<unsigned char, 16> md5{};
    std::uint32_t crc32 = 0;
};

struct Par2Target {
    std::string name; // as the packet holds it
    std::int64_t size = 0;
    std::int64_t firstSlice = 0; // the number of its first slice in the set
    std::array<unsigned char, 16> md5{}; // of the whole file
    // One for each slice; empty when the set's checksum packet of the file
    // was not found (the file then cannot be checked).
    std::vector<Par2SliceCheck> slices;
};

// A recovery slice as found: its bytes are `sliceSize` bytes at `offset` in
// `files[file]`. The packet's MD5 is not checked here (that reads the whole
// slice): the check of the set does it.
struct Par2RecoverySlice {
    std::uint32_t exponent = 0;
    std::size_t file = 0;
    std::int64_t packetOffset = 0; // where its packet starts
    std::int64_t offset = 0; // where its slice bytes start
    std::int64_t packetLength = 0;
    std::string packetHash; // the MD5 its header gives (16 bytes)
};

struct Par2Description {
    std::string setId; // 16 bytes
    std::int64_t blockSize = 0; // the slice size
    std::vector<Par2Target> targets; // the files the recovery data covers, in the main packet's order
    std::int64_t sliceCount = 0; // of all targets together
    std::vector<std::string> files; // the paths read, in the order given
    std::vector<Par2RecoverySlice> recoverySlices; // one per exponent, in the order found
};

// The slices a file of `size` bytes takes at `sliceSize`.
std::int64_t slicesOf(std::int64_t size, std::int64_t sliceSize);

// Reads the packets of `paths` in turn, until one recovery set's main packet
// and the descriptions of all its files are found; recovery slices are
// skipped unread. Damaged packets (a wrong MD5, a broken header) are passed
// over, so a damaged file leaves the next one to answer. Nothing when no
// file gives a whole description; a file that cannot be opened is passed
// over too.
std::optional<Par2Description> readPar2Description(const std::vector<std::string>& paths);

// The same, reading every file to the end: the slice checksums and where
// every recovery slice of the set lies, in any of the files.
std::optional<Par2Description> readPar2Set(const std::vector<std::string>& paths);

// The set a single PAR2 file's bytes describe, read as readPar2Set reads
// a file (files[0] is empty): the reader without the disk.
std::optional<Par2Description> parsePar2Bytes(std::string_view bytes);

// Whether a name from a PAR2 file is a plain file name in the set's own
// folder: not empty, no "/" or "\", not "." or "..", no control characters.
// Only such names are handed on.
bool isPlainTargetName(const std::string& name);

} // namespace kestrix
