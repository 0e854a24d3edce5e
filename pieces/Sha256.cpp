#include "Sha256.h"

#include "Errors.h"

#include <algorithm>
#include <openssl/evp.h>
#include <stdexcept>

namespace kestrix {

namespace {

// Small enough to stay in a core's cache between the two digests' reads.
constexpr std::size_t kCacheSlice = 64 * 1024;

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
    if (count != 0 && EVP_DigestUpdate(context_, data, count) != 1)
        digestFailed("update");
}

std::string Sha256::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1)
        digestFailed("final");
    reset();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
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

void updateBoth(Sha256& first, Sha256& second, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::byte*>(data);
    for (std::size_t done = 0; done < count;) {
        const std::size_t slice = std::min(kCacheSlice, count - done);
        first.update(bytes + done, slice);
        second.update(bytes + done, slice);
        done += slice;
    }
}

} // namespace kestrix
