// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a tiny set, derived here from the format's own rules with
// MD5 and CRC32 computed directly: a file of 6 bytes in slices of 4 (the
// second padded with zeros) and two recovery slices.
#include "Par2Creator.h"
#include "Par2PacketWriter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

std::string md5(const std::string& data)
{
    unsigned char digest[16];
    unsigned int length = 0;
    // EVP_Digest writes the 16 raw MD5 bytes; the raw bytes, not hex, are what PAR2 packets store.
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

// Writes value lowest byte first, as PAR2 stores integers. Example: le(6, 8) is the byte 6
// followed by seven zero bytes.
std::string le(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

std::string crc(const std::string& data)
{
    // zlib's crc32 started from 0 is the standard CRC-32, stored here as 4 little-endian bytes.
    return le(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())), 4);
}

std::string packet(const std::string& setId, const std::string& type, const std::string& body)
{
    // The header is magic (8), length (8), packet MD5 (16), set id (16) and type (16), 64 bytes in
    // all, hence 64 + body size; the MD5 covers set id, type and body.
    return std::string("PAR2\0PKT", 8) + le(64 + body.size(), 8) + md5(setId + type + body) + setId + type + body;
}

// Shift-and-add product modulo x^16 + x^12 + x^3 + x + 1.
std::uint16_t times(std::uint16_t a, std::uint16_t b)
{
    // Same shift-and-add product as in the GF(2^16) test, written again so the expected bytes
    // depend on nothing in the engine.
    std::uint32_t p = 0;
    for (int i = 0; i < 16; ++i)
        if (b & (1u << i))
            p ^= std::uint32_t(a) << i;
    for (int i = 31; i >= 16; --i)
        if (p & (1u << i))
            p ^= 0x1100Bu << (i - 16);
    return std::uint16_t(p);
}

std::uint16_t word(const std::string& s, std::size_t at)
{
    // Reads a little-endian 16-bit word; at + 1 must lie inside s.
    return std::uint16_t(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

} // namespace

TEST(Par2Bytes, ATinySetIsWrittenAsTheFormatFixesIt)
{
    TempFolder dir;
    const std::string content = "abcdef";
    writeFile(dir / "a.bin", content);
    Par2Job job;
    job.inputs = {Par2Input{"a.bin", dir / "a.bin"}};
    job.sliceSize = 4;
    job.recoverySlices = 2;
    job.folder = job.shownFolder = dir.str();
    job.base = "a";
    job.flush = Flush::Deferred;
    const Par2Created created = createPar2(job);
    // Two recovery slices give one index and two volumes holding one slice each.
    ASSERT_EQ(created.names, (std::vector<std::string>{"a.par2", "a.vol0+1.par2", "a.vol1+1.par2"}));

    const std::string slice0 = "abcd";
    const std::string slice1 = std::string("ef\0\0", 4);
    // The file is shorter than 16 KiB, so the hash of its first 16 KiB equals md5(content); the
    // file id hashes that, the 8-byte length and the name.
    const std::string fileId = md5(md5(content) + le(6, 8) + "a.bin");
    // The main body is the slice size (8 bytes), the count of recoverable files (4 bytes) and
    // their ids.
    const std::string mainBody = le(4, 8) + le(1, 4) + fileId;
    const std::string setId = md5(mainBody);
    const std::string main = packet(setId, std::string("PAR 2.0\0Main\0\0\0\0", 16), mainBody);
    const std::string description =
        packet(setId, std::string("PAR 2.0\0FileDesc", 16),
               fileId + md5(content) + md5(content) + le(6, 8) + "a.bin" + std::string(3, '\0'));
    const std::string checksums = packet(setId, std::string("PAR 2.0\0IFSC\0\0\0\0", 16),
                                         fileId + md5(slice0) + crc(slice0) + md5(slice1) + crc(slice1));
    const std::string creator = packet(setId, std::string("PAR 2.0\0Creator\0", 16), std::string("Kestrix\0", 8));
    // The index must hold exactly these packets in this order and nothing else.
    const std::string critical = main + description + checksums + creator;
    EXPECT_EQ(readFile(dir / "a.par2"), critical);

    // Exponent 0: every constant to the 0th is 1, the plain XOR. Exponent
    // 1: the first two input constants, 2 and 4.
    std::string recovery0, recovery1;
    // A 4-byte slice is two 16-bit words, at offsets 0 and 2.
    for (std::size_t at = 0; at < 4; at += 2) {
        recovery0 += le(word(slice0, at) ^ word(slice1, at), 2);
        // Each recovery word sums, over the input slices, the constant raised to the exponent
        // times the input word, with XOR as the sum.
        recovery1 += le(times(2, word(slice0, at)) ^ times(4, word(slice1, at)), 2);
    }
    const std::string type = std::string("PAR 2.0\0RecvSlic", 16);
    // The recovery body starts with its exponent as 4 bytes, and each volume repeats the critical
    // packets after its recovery packet.
    EXPECT_EQ(readFile(dir / "a.vol0+1.par2"), packet(setId, type, le(0, 4) + recovery0) + critical);
    EXPECT_EQ(readFile(dir / "a.vol1+1.par2"), packet(setId, type, le(1, 4) + recovery1) + critical);
}

TEST(Par2Bytes, RecoverySliceHeadsSideBySideAreThoseMadeOneByOne)
{
    par2::Md5 setId{};
    // Any fixed bytes serve as the set id, since both paths are given the same one.
    for (std::size_t i = 0; i < setId.size(); ++i)
        setId[i] = std::uint8_t(i * 13 + 5);
    for (std::size_t sliceSize : {4, 100, 4100}) {
        for (std::uint32_t count : {1u, 8u, 11u}) {
            std::vector<std::vector<std::uint8_t>> slices(count, std::vector<std::uint8_t>(sliceSize));
            std::vector<std::uint32_t> exponents;
            std::vector<const std::uint8_t*> data;
            for (std::uint32_t k = 0; k < count; ++k) {
                for (std::size_t i = 0; i < sliceSize; ++i)
                    slices[k][i] = std::uint8_t(i * 7 + k * 31);
                // Exponents 1, 4, 7 and so on, so each slice gets a different one.
                exponents.push_back(k * 3 + 1);
                data.push_back(slices[k].data());
            }
            const std::vector<par2::Bytes> heads = par2::recoverySliceHeads(setId, exponents, data, sliceSize);
            ASSERT_EQ(heads.size(), count);
            // The batch call must return one head per slice, in the order given, each equal to the
            // single-slice call.
            for (std::uint32_t k = 0; k < count; ++k)
                ASSERT_EQ(heads[k], par2::recoverySliceHead(setId, exponents[k], data[k], sliceSize))
                    << count << " slices of " << sliceSize << ", slice " << k;
        }
    }
}
