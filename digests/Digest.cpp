// SPDX-License-Identifier: GPL-3.0-or-later
#include "Digest.h"

#include "Errors.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <openssl/evp.h>
#include <stdexcept>
#include <libdeflate.h>

namespace kestrix {

namespace {

// CRC32 has no EVP digest, so it maps to null. CRC32 is computed through libdeflate instead.
const EVP_MD* evpOf(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Md5: return EVP_md5();
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha512: return EVP_sha512();
    case DigestKind::Crc32: break;
    }
    return nullptr;
}

// Adds the digest's name and the failing step to the message.
[[noreturn]] void digestFailed(DigestKind kind, const char* step)
{
    // The libraries fail here only on a broken installation or no memory.
    throw std::runtime_error(std::string(digestName(kind)) + " digest failed in the crypto library (" + step + ")");
}

} // namespace

std::string_view digestName(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Crc32: return "CRC32";
    case DigestKind::Md5: return "MD5";
    case DigestKind::Sha1: return "SHA-1";
    case DigestKind::Sha256: return "SHA-256";
    case DigestKind::Sha512: return "SHA-512";
    }
    // This is reached only for a value outside the enumeration.
    return {};
}

std::size_t hexLength(DigestKind kind)
{
    // Each byte becomes two hex digits: 4, 16, 20, 32 and 64 bytes respectively.
    switch (kind) {
    case DigestKind::Crc32: return 8;
    case DigestKind::Md5: return 32;
    case DigestKind::Sha1: return 40;
    case DigestKind::Sha256: return 64;
    case DigestKind::Sha512: return 128;
    }
    return 0;
}

Digest::Digest(DigestKind kind) : kind_(kind)
{
    // A null context marks a CRC32 digest in every other method.
    if (kind_ != DigestKind::Crc32) {
        context_ = EVP_MD_CTX_new();
        if (!context_)
            throw OutOfMemoryError();
    }
    // If a failed init throws, the context is freed before rethrowing, because the destructor does
    // not run when the constructor throws.
    try {
        reset();
    } catch (...) {
        EVP_MD_CTX_free(context_);
        throw;
    }
}

Digest::~Digest()
{
    EVP_MD_CTX_free(context_);
}

void Digest::reset()
{
    if (!context_) {
        // A CRC starts from 0, which is what crc32Update expects at the start.
        crc_ = 0;
        return;
    }
    if (EVP_DigestInit_ex(context_, evpOf(kind_), nullptr) != 1)
        digestFailed(kind_, "init");
}

void Digest::update(const void* data, std::size_t count)
{
    // Returns before touching data, which may be null when count is zero.
    if (count == 0)
        return;
    if (!context_) {
        // crc_ is held as unsigned long and narrowed to 32 bits for each update.
        crc_ = crc32Update(std::uint32_t(crc_), data, count);
        return;
    }
    if (EVP_DigestUpdate(context_, data, count) != 1)
        digestFailed(kind_, "update");
}

std::vector<unsigned char> Digest::finishBytes()
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!context_) {
        // The CRC is emitted most significant byte first, so 0x1A2B3C4D gives the bytes 1A 2B 3C
        // 4D.
        const auto crc = std::uint32_t(crc_);
        for (int shift = 24; shift >= 0; shift -= 8)
            digest[length++] = static_cast<unsigned char>(crc >> shift);
    } else if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1) {
        digestFailed(kind_, "final");
    }
    // Resetting after finishing lets the same object hash the next input.
    reset();
    return {digest.begin(), digest.begin() + length};
}

std::string Digest::finishHex()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : finishBytes()) {
        // The high nibble comes first, so 0xA5 gives "a5".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t bytes)
{
    return libdeflate_crc32(crc, data, bytes);
}

std::string digestHex(DigestKind kind, std::string_view bytes)
{
    Digest digest(kind);
    digest.update(bytes);
    return digest.finishHex();
}

// Lets other files, such as the MD5 lanes, throw the same error that Digest throws.
void throwDigestFailure(DigestKind kind, const char* step)
{
    digestFailed(kind, step);
}

} // namespace kestrix
