#pragma once
// SHA-256 digests through the system's crypto library, fed block by block as
// bytes stream past, so a file is hashed on the same pass that copies it.
#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace kestrix {

// Lowercase hex digits of a SHA-256 digest: 64 characters.
inline constexpr std::size_t kSha256HexLength = 64;

class Sha256 {
public:
    // Throws OutOfMemoryError when the library cannot set up a digest.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t count);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything fed since the start or the last reset, in hex;
    // the hash starts afresh afterwards.
    std::string finishHex();
    void reset();

private:
    evp_md_ctx_st* context_ = nullptr;
};

// The hex digest of a few bytes held in memory.
std::string sha256Hex(std::string_view bytes);

// Test-only: asked before every update, from whichever thread updates; true
// makes that update fail as a failing crypto library would. Null in the
// program.
using DigestFault = bool (*)();
void setDigestFaultForTests(DigestFault fault);

} // namespace kestrix
