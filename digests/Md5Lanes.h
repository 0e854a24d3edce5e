// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MD5 of several messages side by side: with AVX2, eight independent
// messages go through the eight 32-bit lanes of one set of vector
// registers, about five times the bytes a second of one message at a time
// (an MD5 is one chain of dependent steps, so a single message cannot use
// the width). Recovery data needs the MD5 of every slice and of every file,
// many independent messages at once. The crypto library has no multi-buffer
// MD5 and no packaged library offers one, hence our own; without AVX2 the
// whole messages go through the crypto library and the chains through the
// scalar rounds below, which the tests check against the crypto library.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrix {

using Md5Digest = std::array<std::uint8_t, 16>;
struct Md5Part;

// One MD5 in progress that can be fed side by side with others.
class Md5Chain {
public:
    Md5Chain() { reset(); }
    void update(const void* data, std::size_t bytes);
    // The digest of everything fed; the chain starts afresh.
    Md5Digest final();
    void reset();

private:
    friend void md5UpdateSideBySide(std::span<Md5Part> parts);
    std::uint32_t state_[4];
    std::uint64_t length_ = 0; // bytes fed
    std::uint8_t partial_[64];
    std::size_t partialBytes_ = 0;
};

struct Md5Part {
    Md5Chain* chain = nullptr; // each chain at most once in a call
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
};

// Feeds each part's bytes to its chain, as many chains at once as there
// are lanes.
void md5UpdateSideBySide(std::span<Md5Part> parts);

// The digests of whole messages, out[i] of messages[i].
void md5SideBySide(std::span<const std::span<const std::uint8_t>> messages, Md5Digest* out);

// "avx2" or "scalar": what md5UpdateSideBySide runs on this processor.
const char* md5LanesKind();
// For the tests: whether the lanes are used (false: every chain alone).
void useMd5Lanes(bool use);

// ---- for the kernels' sources ---------------------------------------------

// The 64 rounds on `blocks` 64-byte blocks of one chain.
void md5BlocksScalar(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks);
// The same for eight chains, each with its own state and bytes.
void md5BlocksAvx2(std::uint32_t* const states[8], const std::uint8_t* const data[8], std::size_t blocks);

} // namespace kestrix
