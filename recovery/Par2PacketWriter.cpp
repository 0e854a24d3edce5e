// SPDX-License-Identifier: GPL-3.0-or-later
#include "Par2PacketWriter.h"

#include "Md5Lanes.h"

#include <algorithm>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace kestrix::par2 {
namespace {

// Appends value as 8 bytes, least significant first, as every PAR2 number is stored; 0x0102
// becomes 02 01 00 00 00 00 00 00.
void put64(Bytes& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// The 4-byte form of put64, used for the file count, slice CRCs and recovery exponents.
void put32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

void put(Bytes& out, const Md5& hash)
{
    out.insert(out.end(), hash.begin(), hash.end());
}

// Pads the whole buffer, not only the text, to a multiple of 4, so out must already be aligned. In
// a file description 56 bytes come before the name, so a 5-byte name gives 61 bytes, padded to 64.
void putPadded(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4)
        out.push_back(0);
}

// Copies the literal's 16 characters and drops its terminating zero; a literal of any other length
// does not compile.
constexpr std::array<std::uint8_t, 16> typeOf(const char (&text)[17])
{
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 16; ++i)
        bytes[i] = std::uint8_t(text[i]);
    return bytes;
}

// The first 8 bytes of every packet header.
const Bytes kMagic = {'P', 'A', 'R', '2', 0, 'P', 'K', 'T'};

} // namespace

Md5 Md5Stream::final()
{
    const std::vector<unsigned char> bytes = digest_.finishBytes();
    Md5 hash{};
    std::copy(bytes.begin(), bytes.end(), hash.begin());
    return hash;
}

Md5 md5Of(const void* data, std::size_t bytes)
{
    Md5Stream md5;
    md5.update(data, bytes);
    return md5.final();
}

// The length goes in as 8 little-endian bytes and the name unpadded, so the id does not depend on
// the name's padding in the description.
Md5 fileIdOf(const FileEntry& file)
{
    Bytes input;
    put(input, file.quickHash);
    put64(input, file.length);
    input.insert(input.end(), file.name.begin(), file.name.end());
    return md5Of(input.data(), input.size());
}

// The body is 12 bytes plus 16 for each id, so its size is always a multiple of 4.
Bytes mainBody(std::uint64_t sliceSize, const std::vector<Md5>& fileIds)
{
    Bytes body;
    put64(body, sliceSize);
    put32(body, std::uint32_t(fileIds.size()));
    for (const Md5& id : fileIds)
        put(body, id);
    return body;
}

Bytes fileDescriptionBody(const Md5& fileId, const FileEntry& file)
{
    Bytes body;
    put(body, fileId);
    put(body, file.fullHash);
    put(body, file.quickHash);
    put64(body, file.length);
    putPadded(body, file.name);
    return body;
}

// Each slice adds 20 bytes, its MD5 then its CRC32. sliceCrcs is read at each index of
// sliceHashes, so it must be at least as long.
Bytes sliceChecksumBody(const Md5& fileId, const FileEntry& file)
{
    Bytes body;
    put(body, fileId);
    for (std::size_t i = 0; i < file.sliceHashes.size(); ++i) {
        put(body, file.sliceHashes[i]);
        put32(body, file.sliceCrcs[i]);
    }
    return body;
}

Bytes creatorBody(std::string_view creator)
{
    Bytes body;
    putPadded(body, creator);
    return body;
}

// The table is indexed by the enumerator's value, so its entries must stay in the order PacketType
// declares.
const std::array<std::uint8_t, 16>& typeBytes(PacketType type)
{
    static const std::array<std::uint8_t, 16> types[] = {typeOf("PAR 2.0\0Main\0\0\0\0"), typeOf("PAR 2.0\0FileDesc"),
                                                         typeOf("PAR 2.0\0IFSC\0\0\0\0"), typeOf("PAR 2.0\0RecvSlic"),
                                                         typeOf("PAR 2.0\0Creator\0")};
    return types[int(type)];
}

namespace {

// 8 magic bytes, 8 of length, then hash, set id and type at 16 each make the 64 header bytes; the
// length counts header and body together.
Bytes headerFor(const Md5& setId, PacketType type, std::uint64_t bodyBytes, const Md5& hash)
{
    Bytes out = kMagic;
    put64(out, kHeaderBytes + bodyBytes);
    put(out, hash);
    put(out, setId);
    const auto& typeId = typeBytes(type);
    out.insert(out.end(), typeId.begin(), typeId.end());
    return out;
}

} // namespace

// The hash covers the set id, type and body, everything after byte 32, so it is computed before
// the header that holds it is built.
Bytes packet(const Md5& setId, PacketType type, const Bytes& body)
{
    if (body.size() % 4)
        throw std::logic_error("a PAR2 packet's body is a multiple of 4 bytes");
    Md5Stream md5;
    md5.update(setId.data(), setId.size());
    md5.update(typeBytes(type).data(), 16);
    md5.update(body.data(), body.size());
    Bytes out = headerFor(setId, type, body.size(), md5.final());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Only the first 68 bytes are returned, so the slice data is never copied; its length and hash
// still count the sliceSize data bytes.
Bytes recoverySliceHead(const Md5& setId, std::uint32_t exponent, const std::uint8_t* data, std::size_t sliceSize)
{
    Bytes exponentBytes;
    put32(exponentBytes, exponent);
    Md5Stream md5;
    md5.update(setId.data(), setId.size());
    md5.update(typeBytes(PacketType::RecoverySlice).data(), 16);
    md5.update(exponentBytes.data(), 4);
    md5.update(data, sliceSize);
    Bytes out = headerFor(setId, PacketType::RecoverySlice, 4 + sliceSize, md5.final());
    out.insert(out.end(), exponentBytes.begin(), exponentBytes.end());
    return out;
}

std::vector<Bytes> recoverySliceHeads(const Md5& setId, const std::vector<std::uint32_t>& exponents,
                                      const std::vector<const std::uint8_t*>& data, std::size_t sliceSize)
{
    const std::size_t count = exponents.size();
    std::vector<Bytes> exponentBytes(count);
    std::vector<Md5Chain> md5(count);
    std::vector<Md5Part> parts;
    // Each chain first takes the same 36 bytes one at a time; exponents and data must have the
    // same count.
    for (std::size_t i = 0; i < count; ++i) {
        put32(exponentBytes[i], exponents[i]);
        md5[i].update(setId.data(), setId.size());
        md5[i].update(typeBytes(PacketType::RecoverySlice).data(), 16);
        md5[i].update(exponentBytes[i].data(), 4);
        parts.push_back(Md5Part{&md5[i], data[i], sliceSize});
    }
    // Hashes every slice's data in one pass, the chains side by side.
    md5UpdateSideBySide(parts);
    std::vector<Bytes> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = headerFor(setId, PacketType::RecoverySlice, 4 + sliceSize, md5[i].final());
        out[i].insert(out[i].end(), exponentBytes[i].begin(), exponentBytes[i].end());
    }
    return out;
}

} // namespace kestrix::par2
