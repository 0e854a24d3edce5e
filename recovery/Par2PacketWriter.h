// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The packets of a PAR2 2.0 file, byte for byte. Every packet starts with
// a 64-byte header: the magic "PAR2\0PKT", its length (8 bytes, little-
// endian, header included, a multiple of 4), the MD5 of everything from
// byte 32 on, the recovery set's id and the packet's type (16 bytes each).
// All numbers are little-endian; names are padded with zeros to 4 bytes.
#include "Digest.h"

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::par2 {

using Md5 = std::array<std::uint8_t, 16>;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kHeaderBytes = 64;
// The part of a file its quick hash covers.
inline constexpr std::size_t kQuickHashBytes = 16384;

Md5 md5Of(const void* data, std::size_t bytes);

// An MD5 over bytes handed in parts, as PAR2 keeps it: 16 bytes.
class Md5Stream {
public:
    void update(const void* data, std::size_t bytes) { digest_.update(data, bytes); }
    Md5 final(); // the MD5 so far; the stream then starts afresh

private:
    Digest digest_{DigestKind::Md5};
};

// What a file description and its slice checksums hold.
struct FileEntry {
    std::string name; // as recorded: a plain name in the set's folder
    std::uint64_t length = 0;
    Md5 fullHash{}; // MD5 of the whole file
    Md5 quickHash{}; // MD5 of its first 16 KiB (all of it when shorter)
    // MD5 and CRC32 of each slice, the last one padded with zeros to the
    // slice size.
    std::vector<Md5> sliceHashes;
    std::vector<std::uint32_t> sliceCrcs;
};

// MD5 of the quick hash, the length (8 bytes) and the name.
Md5 fileIdOf(const FileEntry& file);

// The main packet's body: slice size, the count of files, their ids in the
// order given (the order of their slices in the recovery arithmetic).
Bytes mainBody(std::uint64_t sliceSize, const std::vector<Md5>& fileIds);
// The recovery set's id: the MD5 of the main packet's body.
inline Md5 setIdOf(const Bytes& mainBody)
{
    return md5Of(mainBody.data(), mainBody.size());
}

Bytes fileDescriptionBody(const Md5& fileId, const FileEntry& file);
Bytes sliceChecksumBody(const Md5& fileId, const FileEntry& file);
Bytes creatorBody(std::string_view creator);

enum class PacketType { Main, FileDescription, SliceChecksum, RecoverySlice, Creator };
const std::array<std::uint8_t, 16>& typeBytes(PacketType type);

// A whole packet: header and body.
Bytes packet(const Md5& setId, PacketType type, const Bytes& body);

// The header of a recovery slice packet for `exponent` whose data is
// `data` (sliceSize bytes), followed by the 4-byte exponent: write it,
// then the data.
Bytes recoverySliceHead(const Md5& setId, std::uint32_t exponent, const std::uint8_t* data, std::size_t sliceSize);
// The same for several slices, their MD5s side by side: out[i] for
// exponents[i] and data[i].
std::vector<Bytes> recoverySliceHeads(const Md5& setId, const std::vector<std::uint32_t>& exponents,
                                      const std::vector<const std::uint8_t*>& data, std::size_t sliceSize);

} // namespace kestrix::par2
