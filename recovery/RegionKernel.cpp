// SPDX-License-Identifier: GPL-3.0-or-later
// The portable kernel and the choice among the kernels.
#include "RegionKernel.h"

#include "CpuFeatures.h"

namespace kestrix {
namespace {

// factor * 2^j for j = 0 ... 15: the products of the word's single bits.
void bitProducts(std::uint16_t factor, std::uint16_t (&out)[16])
{
    std::uint32_t x = factor;
    for (int j = 0; j < 16; ++j) {
        out[j] = static_cast<std::uint16_t>(x);
        x <<= 1;
        // A shift that carries into bit 16 has left the 16-bit field, so XOR with 0x1100B clears
        // that bit and folds in the reduction. out[j+1] is then out[j] times 2 in the field.
        if (x & 0x10000)
            x ^= 0x1100B;
    }
}

template <PreparedRegionFunction prepared>
void unprepared(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, std::uint16_t factor)
{
    // A zero factor or an empty region adds nothing, so no tables are built for it.
    if (factor != 0 && bytes != 0)
        prepared(dst, src, bytes, splitTablesFor(factor));
}

std::vector<RegionKernel> detectKernels()
{
    // The portable kernel is always present and pushed first, and each later push is faster. So
    // back() is the fastest kernel and the list is never empty.
    std::vector<RegionKernel> kernels{{"portable", &multiplyAccumulatePortable, &multiplyAccumulateTables}};
#if defined(__x86_64__) || defined(__i386__)
    // Fills in the CPU model data that __builtin_cpu_supports reads. This is needed if the call
    // runs before the runtime has done so, such as during static initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        kernels.push_back({"ssse3", &unprepared<multiplyAccumulateSsse3>, &multiplyAccumulateSsse3});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &unprepared<multiplyAccumulateAvx2>, &multiplyAccumulateAvx2});
#endif
    return kernels;
}

} // namespace

SplitTables splitTablesFor(std::uint16_t factor)
{
    std::uint16_t bits[16];
    bitProducts(factor, bits);
    SplitTables t{};
    for (int k = 0; k < 4; ++k) {
        std::uint16_t products[16];
        products[0] = 0;
        // Each entry adds one bit's product to an entry made before it.
        for (int b = 0; b < 4; ++b) {
            // Entry step + n is entry n with bit b added. For example, n = 5 (binary 0101) gives
            // bits[4k] ^ bits[4k+2].
            const int step = 1 << b;
            for (int n = 0; n < step; ++n)
                products[step + n] = products[n] ^ bits[4 * k + b];
        }
        for (int n = 0; n < 16; ++n) {
            t.low[k][n] = static_cast<std::uint8_t>(products[n]);
            t.high[k][n] = static_cast<std::uint8_t>(products[n] >> 8);
        }
    }
    return t;
}

void multiplyAccumulateTables(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, const SplitTables& t)
{
    for (std::size_t i = 0; i < bytes; i += 2) {
        const std::uint8_t lo = src[i];
        // An odd last byte is the low byte of a word whose high byte is 0. Its product's high byte
        // has no place in dst and is dropped.
        const std::uint8_t hi = i + 1 < bytes ? src[i + 1] : 0;
        dst[i] ^= t.low[0][lo & 15] ^ t.low[1][lo >> 4] ^ t.low[2][hi & 15] ^ t.low[3][hi >> 4];
        if (i + 1 < bytes)
            dst[i + 1] ^= t.high[0][lo & 15] ^ t.high[1][lo >> 4] ^ t.high[2][hi & 15] ^ t.high[3][hi >> 4];
    }
}

void multiplyAccumulatePortable(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, std::uint16_t factor)
{
    if (factor == 0 || bytes == 0)
        return;
    // Products of the low byte and of the high byte of a word.
    std::uint16_t bits[16];
    bitProducts(factor, bits);
    std::uint16_t low[256];
    std::uint16_t high[256];
    low[0] = high[0] = 0;
    // Built by the same doubling as splitTablesFor, over a byte: low from bits 0 ... 7 of the
    // word, high from bits 8 ... 15. A word's product is then low[its low byte] ^ high[its high
    // byte].
    for (int bit = 0; bit < 8; ++bit) {
        const int step = 1 << bit;
        for (int n = 0; n < step; ++n) {
            low[step + n] = low[n] ^ bits[bit];
            high[step + n] = high[n] ^ bits[bit + 8];
        }
    }
    const std::size_t words = bytes / 2;
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint16_t product = low[src[2 * i]] ^ high[src[2 * i + 1]];
        dst[2 * i] ^= static_cast<std::uint8_t>(product);
        dst[2 * i + 1] ^= static_cast<std::uint8_t>(product >> 8);
    }
    // The odd byte's high byte is 0 and high[0] is 0, so only the low byte of its low byte's
    // product is added.
    if (bytes % 2)
        dst[bytes - 1] ^= static_cast<std::uint8_t>(low[src[bytes - 1]]);
}

bool splitKernelAvailable()
{
    return cpuHasAvx2();
}

const std::vector<RegionKernel>& availableRegionKernels()
{
    // A function-local static: detection runs once, at first use, and the language makes that
    // initialisation thread-safe.
    static const std::vector<RegionKernel> kernels = detectKernels();
    return kernels;
}

const RegionKernel& regionKernel()
{
    return availableRegionKernels().back();
}

} // namespace kestrix
