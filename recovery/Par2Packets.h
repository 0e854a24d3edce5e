#pragma once
// What a set of PAR2 files describes, read from their packets without par2:
// which files the recovery data covers, so that the set of a piece can be
// found beside it and its names checked before par2 is let loose on them.
//
// A PAR2 file is a series of packets, each with a 64-byte header: the magic
// "PAR2\0PKT", the packet's length (8 bytes, little-endian, header included,
// a multiple of 4), the MD5 of everything after this field, the recovery
// set's id (16 bytes) and the packet type (16 bytes). The main packet holds
// the block size, the count of files the recovery data covers and their
// ids; one file description packet for each gives its id, its MD5s, its
// length and its name ("/" between folders, padded with zeros). Recovery
// blocks, checksums and the creator's name are other packets, skipped here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

struct Par2Target {
    std::string name;      // as the packet holds it
    std::int64_t size = 0;
};

struct Par2Description {
    std::string setId;     // 16 bytes
    std::int64_t blockSize = 0;
    std::vector<Par2Target> targets; // the files the recovery data covers, in the main packet's order
};

// Reads the packets of `paths` in turn, until one recovery set's main packet
// and the descriptions of all its files are found. Damaged packets (a wrong
// MD5, a broken header) are passed over, so a damaged file leaves the next
// one to answer. Nothing when no file gives a whole description. A file
// that cannot be opened is passed over too: par2 reports it in its turn.
std::optional<Par2Description> readPar2Description(const std::vector<std::string>& paths);

// Whether a name from a PAR2 file is a plain file name in the set's own
// folder: not empty, no "/" or "\", not "." or "..", no control characters.
// Only such names are handed on.
bool isPlainTargetName(const std::string& name);

} // namespace kestrix
