// SPDX-License-Identifier: GPL-3.0-or-later
// Split-table kernels with byte shuffles (SSSE3 pshufb, AVX2 vpshufb).
// A block of words is split into a vector of low bytes and one of high
// bytes (pack after mask and shift), each byte into its two nibbles; the
// product's low and high bytes are the XOR of four 16-entry table lookups
// each, and unpacking interleaves them back. With AVX2 the pack and the
// unpack both work within 128-bit lanes, so their lane orders cancel.
// Compiled with per-function targets; only called where the processor
// has the instructions (see RegionKernel.cpp).
#include "RegionKernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace kestrix {
namespace {

// These helpers are compiled for AVX2 and forced inline into the AVX2 functions, which are the
// only ones that call them.
#define KESTRIX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// A 16-entry table in both 128-bit lanes, as vpshufb looks up per lane.
KESTRIX_AVX2_INLINE __m256i table(const std::uint8_t* entries)
{
    // The aligned load relies on each SplitTables row being 16 bytes in a 16-byte-aligned array.
    // The broadcast copies the row into both lanes because vpshufb indexes only within its own
    // lane.
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(entries)));
}

// The eight nibble tables of one factor, in registers for a whole region.
struct Avx2Tables {
    __m256i low[4];
    __m256i high[4];
};

KESTRIX_AVX2_INLINE Avx2Tables tablesOf(const SplitTables& t)
{
    return {{table(t.low[0]), table(t.low[1]), table(t.low[2]), table(t.low[3])},
            {table(t.high[0]), table(t.high[1]), table(t.high[2]), table(t.high[3])}};
}

// The products of 32 words given as their low bytes and their high bytes:
// their low and high bytes, four lookups each.
KESTRIX_AVX2_INLINE void products(const Avx2Tables& t, __m256i lo, __m256i hi, __m256i& productLow,
                                  __m256i& productHigh)
{
    const __m256i nibbleMask = _mm256_set1_epi8(0x0f);
    const __m256i n0 = _mm256_and_si256(lo, nibbleMask);
    // The 16-bit shift pulls the neighbouring byte's low bits into each byte's top, and the mask
    // keeps the nibble alone. That also keeps bit 7 clear, which matters because a shuffle zeroes
    // any byte whose index has bit 7 set.
    const __m256i n1 = _mm256_and_si256(_mm256_srli_epi16(lo, 4), nibbleMask);
    const __m256i n2 = _mm256_and_si256(hi, nibbleMask);
    const __m256i n3 = _mm256_and_si256(_mm256_srli_epi16(hi, 4), nibbleMask);
    // n0 ... n3 are the word's nibbles from lowest to highest, matching table positions 0 ... 3.
    // Their four lookups XOR to the product's low byte here and to its high byte below.
    productLow =
        _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(t.low[0], n0), _mm256_shuffle_epi8(t.low[1], n1)),
                         _mm256_xor_si256(_mm256_shuffle_epi8(t.low[2], n2), _mm256_shuffle_epi8(t.low[3], n3)));
    productHigh =
        _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(t.high[0], n0), _mm256_shuffle_epi8(t.high[1], n1)),
                         _mm256_xor_si256(_mm256_shuffle_epi8(t.high[2], n2), _mm256_shuffle_epi8(t.high[3], n3)));
}

} // namespace

__attribute__((target("ssse3"))) void multiplyAccumulateSsse3(std::uint8_t* dst, const std::uint8_t* src,
                                                              std::size_t bytes, const SplitTables& t)
{
    // These are aligned loads, as in table(), relying on the 16-byte alignment of the SplitTables
    // rows.
    const __m128i low0 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low[0]));
    const __m128i low1 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low[1]));
    const __m128i low2 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low[2]));
    const __m128i low3 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low[3]));
    const __m128i high0 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high[0]));
    const __m128i high1 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high[1]));
    const __m128i high2 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high[2]));
    const __m128i high3 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high[3]));
    const __m128i byteMask = _mm_set1_epi16(0x00ff);
    const __m128i nibbleMask = _mm_set1_epi8(0x0f);

    std::size_t i = 0;
    // Each pass takes 32 bytes, that is 16 words, as two 16-byte vectors.
    for (; i + 32 <= bytes; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        // Masking leaves each word's low byte within 0 ... 255, so the saturating pack keeps it
        // exactly. lo holds the low bytes of the 16 words in order, and hi below holds their high
        // bytes.
        const __m128i lo = _mm_packus_epi16(_mm_and_si128(a, byteMask), _mm_and_si128(b, byteMask));
        const __m128i hi = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i n0 = _mm_and_si128(lo, nibbleMask);
        const __m128i n1 = _mm_and_si128(_mm_srli_epi16(lo, 4), nibbleMask);
        const __m128i n2 = _mm_and_si128(hi, nibbleMask);
        const __m128i n3 = _mm_and_si128(_mm_srli_epi16(hi, 4), nibbleMask);
        const __m128i rlo = _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(low0, n0), _mm_shuffle_epi8(low1, n1)),
                                          _mm_xor_si128(_mm_shuffle_epi8(low2, n2), _mm_shuffle_epi8(low3, n3)));
        const __m128i rhi = _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(high0, n0), _mm_shuffle_epi8(high1, n1)),
                                          _mm_xor_si128(_mm_shuffle_epi8(high2, n2), _mm_shuffle_epi8(high3, n3)));
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        // unpacklo interleaves the product low and high bytes of words 0 ... 7 back into
        // little-endian words, and unpackhi does the same for words 8 ... 15.
        _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(rlo, rhi)));
        _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(rlo, rhi)));
    }
    // Fewer than 32 bytes remain, an odd last byte included, and the table kernel handles them.
    multiplyAccumulateTables(dst + i, src + i, bytes - i, t);
}

__attribute__((target("avx2"))) void multiplyAccumulateAvx2(std::uint8_t* dst, const std::uint8_t* src,
                                                            std::size_t bytes, const SplitTables& t)
{
    const Avx2Tables tables = tablesOf(t);
    const __m256i byteMask = _mm256_set1_epi16(0x00ff);
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        // AVX2 packs within each 128-bit lane. lo therefore holds the low bytes of a's words 0 ...
        // 7, then b's words 16 ... 23, then a's words 8 ... 15, then b's words 24 ... 31.
        const __m256i lo = _mm256_packus_epi16(_mm256_and_si256(a, byteMask), _mm256_and_si256(b, byteMask));
        const __m256i hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        __m256i rlo, rhi;
        products(tables, lo, hi, rlo, rhi);
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        // Unpacking also works within each lane, so lane 0 restores words 0 ... 7 and lane 1
        // restores words 8 ... 15. unpacklo thus gives back a whole, and unpackhi gives back b,
        // the two lane orders cancelling.
        _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(rlo, rhi)));
        _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(rlo, rhi)));
    }
    // The tail under 64 bytes goes to the SSSE3 kernel. That kernel takes one more 32-byte block
    // if it fits and leaves the rest to the tables.
    multiplyAccumulateSsse3(dst + i, src + i, bytes - i, t);
}

__attribute__((target("avx2"))) void packAvx2(std::uint8_t* packed, const std::uint8_t* src, std::size_t bytes)
{
    const __m256i byteMask = _mm256_set1_epi16(0x00ff);
    // The loop reads 64 bytes per pass and has no tail, so bytes must be a multiple of 64.
    for (std::size_t i = 0; i < bytes; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        __m256i* out = reinterpret_cast<__m256i*>(packed + i);
        // Each 64-byte block becomes its 32 low bytes, then its 32 high bytes, in the same lane
        // order the pack in multiplyAccumulateAvx2 produces.
        _mm256_storeu_si256(out, _mm256_packus_epi16(_mm256_and_si256(a, byteMask), _mm256_and_si256(b, byteMask)));
        _mm256_storeu_si256(out + 1, _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)));
    }
}

__attribute__((target("avx2"))) void multiplyAccumulatePackedAvx2(std::uint8_t* packed, const std::uint8_t* src,
                                                                  std::size_t bytes, const SplitTables& t)
{
    const Avx2Tables tables = tablesOf(t);
    for (std::size_t i = 0; i < bytes; i += 64) {
        // The input is already split into low and high bytes, so the lookups start at once with no
        // pack.
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        __m256i rlo, rhi;
        products(tables, lo, hi, rlo, rhi);
        __m256i* out = reinterpret_cast<__m256i*>(packed + i);
        // Lookups work byte position by byte position, so products come out in the input's packed
        // order. XOR, the field's addition, can therefore accumulate in that order across factors.
        _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), rlo));
        _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), rhi));
    }
}

__attribute__((target("avx2"))) void unpackAvx2(std::uint8_t* packed, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 64) {
        __m256i* at = reinterpret_cast<__m256i*>(packed + i);
        const __m256i rlo = _mm256_loadu_si256(at), rhi = _mm256_loadu_si256(at + 1);
        // Reverses packAvx2: the per-lane unpack restores each block's words to their original
        // order, as in multiplyAccumulateAvx2.
        _mm256_storeu_si256(at, _mm256_unpacklo_epi8(rlo, rhi));
        _mm256_storeu_si256(at + 1, _mm256_unpackhi_epi8(rlo, rhi));
    }
}

} // namespace kestrix

#else

namespace kestrix {

// Never called: splitKernelAvailable() says no.
void packAvx2(std::uint8_t*, const std::uint8_t*, std::size_t)
{
}
void multiplyAccumulatePackedAvx2(std::uint8_t*, const std::uint8_t*, std::size_t, const SplitTables&)
{
}
void unpackAvx2(std::uint8_t*, std::size_t)
{
}

} // namespace kestrix
#endif
