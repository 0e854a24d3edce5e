/*
 * Wraps one crypto-library SHA-256 context, which is created and initialised on construction and
 * freed on destruction. update feeds bytes into it. finishHex finalises the digest and
 * re-initialises the context, so one object can hash several inputs in turn. A test hook,
 * consulted before each update, can make updates fail as a broken library would. All library
 * failures throw runtime_error.
 */
#include "Sha256.h"

#include "Errors.h"

#include <atomic>
#include <openssl/evp.h>
#include <stdexcept>

namespace kestrix {

namespace {

// Atomic so that a test can set it from a thread other than the one updating.
std::atomic<DigestFault> digestFault{nullptr};

[[noreturn]] void digestFailed(const char* step)
{
    // The library fails here only on a broken installation or no memory.
    throw std::runtime_error(std::string("SHA-256 digest failed in the crypto library (") + step + ")");
}

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (!context_)
        throw OutOfMemoryError();
    // The context is freed here because a constructor that throws never reaches the destructor.
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        digestFailed("init");
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_);
}

void Sha256::update(const void* data, std::size_t count)
{
    if (const DigestFault fault = digestFault.load(std::memory_order_relaxed); fault && fault())
        digestFailed("update");
    // A zero-length update never reaches the library.
    if (count != 0 && EVP_DigestUpdate(context_, data, count) != 1)
        digestFailed("update");
}

std::string Sha256::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1)
        digestFailed("final");
    // Re-initialised right after finishing, so the next update starts a new digest.
    reset();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so a byte 0xA5 gives "a5".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

void Sha256::reset()
{
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
        digestFailed("init");
}

std::string sha256Hex(std::string_view bytes)
{
    Sha256 hash;
    hash.update(bytes);
    return hash.finishHex();
}

void setDigestFaultForTests(DigestFault fault)
{
    digestFault.store(fault, std::memory_order_relaxed);
}

} // namespace kestrix
