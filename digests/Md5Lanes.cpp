// SPDX-License-Identifier: GPL-3.0-or-later
// The scalar rounds, the chains and the handing out of chains to lanes.
#include "Md5Lanes.h"

#include "CpuFeatures.h"

#include "Digest.h"
#include "Md5Rounds.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrix {
namespace {

std::uint32_t loadWord(const std::uint8_t* p)
{
    // Reads a little-endian word, as MD5 reads its message words, so the bytes 01 02 03 04 give
    // 0x04030201.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Steps 0–15, 16–31, 32–47 and 48–63 use MD5's four round functions. The first two are written
// with fewer operations, for example d^(b&(c^d)) equals (b&c)|(~b&d). The shift comes from the
// round (i/16) and the step's position within each group of four.
template <int i>
inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, const std::uint32_t* m)
{
    std::uint32_t f;
    if constexpr (i < 16)
        f = d ^ (b & (c ^ d));
    else if constexpr (i < 32)
        f = c ^ (d & (b ^ c));
    else if constexpr (i < 48)
        f = b ^ c ^ d;
    else
        f = c ^ (b | ~d);
    a = b + std::rotl(a + f + md5::kSine[i] + m[md5::wordOf(i)], md5::kShift[i / 16][i % 4]);
}

// Each call rotates the roles of the four registers, so the value a step produces becomes the b of
// the next step.
template <int i>
inline void fourSteps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, const std::uint32_t* m)
{
    step<i>(a, b, c, d, m);
    step<i + 1>(d, a, b, c, m);
    step<i + 2>(c, d, a, b, m);
    step<i + 3>(b, c, d, a, m);
}

bool avx2()
{
    // The static is initialised once, so the processor is queried only on the first call.
    static const bool has = cpuHasAvx2();
    return has;
}

// This is only a switch for the tests, so relaxed ordering is enough.
std::atomic<bool> lanesWanted{true};

bool lanesOn()
{
    return avx2() && lanesWanted.load(std::memory_order_relaxed);
}

// The state is updated in place, while data and blocks advance as blocks are consumed.
struct Lane {
    std::uint32_t* state;
    const std::uint8_t* data;
    std::size_t blocks;
};

// Eight lanes at a time while two or more chains have blocks; a chain
// that ends frees its lane for the next. A lane without a chain hashes
// another lane's bytes into a state nobody reads.
void runLanes(std::vector<Lane>& work)
{
    // Sorting by length, longest first, starts the longest chains first. Shorter chains then fill
    // lanes as they free up.
    std::sort(work.begin(), work.end(), [](const Lane& x, const Lane& y) { return x.blocks > y.blocks; });
    std::size_t next = 0;
    Lane lanes[8] = {};
    // A lane that runs out takes the next queued chain, or becomes empty with zero blocks.
    auto refill = [&](Lane& lane) { lane = next < work.size() ? work[next++] : Lane{nullptr, nullptr, 0}; };
    for (Lane& lane : lanes)
        refill(lane);
    // Idle lanes write into these scratch states, which are never read.
    std::uint32_t spare[8][4];
    for (;;) {
        int busy = 0;
        std::size_t most = 0;
        // Each pass runs only the fewest blocks any busy lane has, so no lane runs past its end.
        // For example, lanes with 10, 4 and 7 blocks run 4 blocks; the lane with 4 is refilled,
        // and the others keep 6 and 3.
        std::size_t fewest = SIZE_MAX;
        for (const Lane& lane : lanes) {
            if (lane.blocks) {
                ++busy;
                most = std::max(most, lane.blocks);
                fewest = std::min(fewest, lane.blocks);
            }
        }
        if (busy == 0)
            return;
        // Freed lanes are refilled immediately, so a single busy lane means the queue is empty.
        if (busy == 1) {
            // One chain alone is faster through the scalar rounds.
            for (Lane& lane : lanes)
                if (lane.blocks)
                    md5BlocksScalar(lane.state, lane.data, lane.blocks);
            return;
        }
        // Idle lanes read a busy lane's bytes. That lane has at least the fewest blocks left, so
        // these reads stay inside its buffer.
        const std::uint8_t* someData = nullptr;
        for (const Lane& lane : lanes)
            if (lane.blocks)
                someData = lane.data;
        std::uint32_t* states[8];
        const std::uint8_t* data[8];
        for (int l = 0; l < 8; ++l) {
            states[l] = lanes[l].blocks ? lanes[l].state : spare[l];
            data[l] = lanes[l].blocks ? lanes[l].data : someData;
        }
        md5BlocksAvx2(states, data, fewest);
        for (Lane& lane : lanes) {
            if (!lane.blocks)
                continue;
            // Each block is 64 bytes.
            lane.data += fewest * 64;
            lane.blocks -= fewest;
            if (!lane.blocks)
                refill(lane);
        }
    }
}

} // namespace

void md5BlocksScalar(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks)
{
    // The state is kept in locals and written back only once, after the last block.
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t m[16];
        for (int w = 0; w < 16; ++w)
            m[w] = loadWord(data + 4 * w);
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        // Expands to fourSteps<0>, <4>, … <60>: all 64 steps, unrolled at compile time.
        [&]<int... q>(std::integer_sequence<int, q...>)
        {
            (fourSteps<4 * q>(a, b, c, d, m), ...);
        }
        (std::make_integer_sequence<int, 16>{});
        // The block's result is added to the state it started from.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

void Md5Chain::reset()
{
    // The chain restarts from MD5's initial values with no bytes counted.
    std::memcpy(state_, md5::kStart, sizeof state_);
    length_ = 0;
    partialBytes_ = 0;
}

void Md5Chain::update(const void* data, std::size_t bytes)
{
    Md5Part part{this, static_cast<const std::uint8_t*>(data), bytes};
    // A single chain goes through the same buffering path as many chains.
    md5UpdateSideBySide({&part, 1});
}

Md5Digest Md5Chain::final()
{
    // A one bit, zeros up to 8 bytes before a block's end, the bit length.
    std::uint8_t tail[128] = {};
    std::memcpy(tail, partial_, partialBytes_);
    tail[partialBytes_] = 0x80;
    // Up to 55 buffered bytes leave room for 0x80 and the 8-byte length in one block. With 56 or
    // more bytes, the padding spills into a second block.
    const std::size_t blocks = partialBytes_ < 56 ? 1 : 2;
    // The bit length is stored little-endian in the last 8 bytes of the final block.
    const std::uint64_t bits = length_ * 8;
    for (int i = 0; i < 8; ++i)
        tail[64 * blocks - 8 + i] = std::uint8_t(bits >> (8 * i));
    md5BlocksScalar(state_, tail, blocks);
    Md5Digest digest;
    // The digest is the four state words, each written low byte first.
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            digest[4 * w + i] = std::uint8_t(state_[w] >> (8 * i));
    reset();
    return digest;
}

void md5UpdateSideBySide(std::span<Md5Part> parts)
{
    std::vector<Lane> work;
    work.reserve(parts.size());
    for (Md5Part& part : parts) {
        Md5Chain& chain = *part.chain;
        const std::uint8_t* from = part.data;
        std::size_t left = part.bytes;
        // No bytes may come with no pointer at all (an empty vector's).
        if (left == 0)
            continue;
        // The length counts every byte fed, including bytes that are only buffered.
        chain.length_ += left;
        // A partly filled block is completed first. For example, with 40 bytes buffered and 100
        // fed, 24 bytes complete the block, which is hashed by the scalar rounds; 1 whole block is
        // queued and 12 bytes are kept.
        if (chain.partialBytes_ > 0) {
            const std::size_t now = std::min(left, 64 - chain.partialBytes_);
            std::memcpy(chain.partial_ + chain.partialBytes_, from, now);
            chain.partialBytes_ += now;
            from += now;
            left -= now;
            // The new bytes did not fill the block, so all of them are buffered.
            if (chain.partialBytes_ < 64)
                continue;
            // The buffered block is hashed now, before the lanes run, because the chain's later
            // blocks must follow it in order.
            md5BlocksScalar(chain.state_, chain.partial_, 1);
            chain.partialBytes_ = 0;
        }
        const std::size_t blocks = left / 64;
        if (blocks)
            work.push_back(Lane{chain.state_, from, blocks});
        chain.partialBytes_ = left % 64;
        // The remaining bytes are kept for the next update or for final.
        if (chain.partialBytes_)
            std::memcpy(chain.partial_, from + 64 * blocks, chain.partialBytes_);
    }
    if (lanesOn()) {
        runLanes(work);
        return;
    }
    // Without lanes, each chain's whole blocks go through the scalar rounds.
    for (const Lane& lane : work)
        md5BlocksScalar(lane.state, lane.data, lane.blocks);
}

void md5SideBySide(std::span<const std::span<const std::uint8_t>> messages, Md5Digest* out)
{
    // Without lanes, each whole message is hashed by the crypto library in one call. out must hold
    // messages.size() digests.
    if (!lanesOn()) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            unsigned int length = 0;
            if (EVP_Digest(messages[i].data(), messages[i].size(), out[i].data(), &length, EVP_md5(), nullptr) != 1)
                throwDigestFailure(DigestKind::Md5, "digest");
        }
        return;
    }
    // With lanes, fresh chains take every message in a single side-by-side update and are then
    // finished one by one.
    std::vector<Md5Chain> chains(messages.size());
    std::vector<Md5Part> parts(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        parts[i] = Md5Part{&chains[i], messages[i].data(), messages[i].size()};
    md5UpdateSideBySide(parts);
    for (std::size_t i = 0; i < messages.size(); ++i)
        out[i] = chains[i].final();
}

const char* md5LanesKind()
{
    // Reports only what the processor supports. The useMd5Lanes switch does not affect the answer.
    return avx2() ? "avx2" : "scalar";
}

void useMd5Lanes(bool use)
{
    // lanesOn reads this flag on each call, so the choice takes effect from the next update.
    lanesWanted = use;
}

} // namespace kestrix
