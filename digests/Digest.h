// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Digests fed block by block as bytes stream past, so a file is hashed on
// the same pass that copies it: CRC32 through libdeflate, the rest through the
// system's crypto library. Our own checksum files use SHA-256; the others
// are those of the check files other tools write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace kestrix {

enum class DigestKind { Crc32, Md5, Sha1, Sha256, Sha512 };

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512", for messages.
std::string_view digestName(DigestKind kind);
// Lowercase hex digits of one digest: 8, 32, 40, 64, 128.
std::size_t hexLength(DigestKind kind);

class Digest {
public:
    // Throws OutOfMemoryError when the crypto library cannot set up a digest.
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    DigestKind kind() const { return kind_; }
    void update(const void* data, std::size_t count);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything fed since the start or the last reset, as
    // lowercase hex (a CRC32 most significant byte first, as every tool
    // shows one); the digest starts afresh afterwards.
    std::string finishHex();
    // The same digest as bytes (a CRC32 most significant first).
    std::vector<unsigned char> finishBytes();
    void reset();

private:
    DigestKind kind_;
    unsigned long crc_ = 0;
    evp_md_ctx_st* context_ = nullptr;
};

// The CRC32 of zlib and PAR2 over `bytes` more bytes after those `crc`
// covers (0 at the start): libdeflate's, which folds with carry-less
// multiplies where the processor has them, about four times zlib 1.2's.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t bytes);

// The hex digest of a few bytes held in memory.
std::string digestHex(DigestKind kind, std::string_view bytes);

// What a digest that failed in its library throws (std::runtime_error).
[[noreturn]] void throwDigestFailure(DigestKind kind, const char* step);

} // namespace kestrix
