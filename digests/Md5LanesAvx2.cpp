// SPDX-License-Identifier: GPL-3.0-or-later
// Eight MD5 chains in the eight 32-bit lanes of AVX2 registers. Each
// block's sixteen words come from eight lanes' bytes by an 8x8 transpose
// of 32-bit words (two per block); AVX2 has no rotation, so a rotation is
// two shifts and an OR. Compiled with per-function targets; only called
// where the processor has AVX2 (see Md5Lanes.cpp).
#include "Md5Lanes.h"

#include "Md5Rounds.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define KESTRIX_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace kestrix {
namespace {

template <int i>
KESTRIX_AVX2 void laneStep(__m256i& a, __m256i b, __m256i c, __m256i d, const __m256i* m)
{
    // Each lane is one chain of dependent steps, so the steps are written
    // for the fewest operations after b, the value the step before made:
    // what does not need b is computed beside it.
    __m256i f;
    if constexpr (i < 16)
        f = _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
    else if constexpr (i < 32)
        f = _mm256_or_si256(_mm256_and_si256(b, d), _mm256_andnot_si256(d, c));
    else if constexpr (i < 48)
        f = _mm256_xor_si256(b, _mm256_xor_si256(c, d));
    else
        f = _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
    const __m256i added = _mm256_add_epi32(m[md5::wordOf(i)], _mm256_set1_epi32(int(md5::kSine[i])));
    const __m256i t = _mm256_add_epi32(f, _mm256_add_epi32(a, added));
    constexpr int s = md5::kShift[i / 16][i % 4];
    a = _mm256_add_epi32(b, _mm256_or_si256(_mm256_slli_epi32(t, s), _mm256_srli_epi32(t, 32 - s)));
}

template <int i>
KESTRIX_AVX2 void laneFour(__m256i& a, __m256i& b, __m256i& c, __m256i& d, const __m256i* m)
{
    laneStep<i>(a, b, c, d, m);
    laneStep<i + 1>(d, a, b, c, m);
    laneStep<i + 2>(c, d, a, b, m);
    laneStep<i + 3>(b, c, d, a, m);
}

// Rows r[0..7] of eight words each become the columns: out[w] holds word
// w of every row, row l in lane l.
KESTRIX_AVX2 void transpose(const __m256i* r, __m256i* out)
{
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

} // namespace

__attribute__((target("avx2"))) void md5BlocksAvx2(std::uint32_t* const states[8], const std::uint8_t* const data[8],
                                                   std::size_t blocks)
{
    __m256i a = _mm256_setr_epi32(int(states[0][0]), int(states[1][0]), int(states[2][0]), int(states[3][0]),
                                  int(states[4][0]), int(states[5][0]), int(states[6][0]), int(states[7][0]));
    __m256i b = _mm256_setr_epi32(int(states[0][1]), int(states[1][1]), int(states[2][1]), int(states[3][1]),
                                  int(states[4][1]), int(states[5][1]), int(states[6][1]), int(states[7][1]));
    __m256i c = _mm256_setr_epi32(int(states[0][2]), int(states[1][2]), int(states[2][2]), int(states[3][2]),
                                  int(states[4][2]), int(states[5][2]), int(states[6][2]), int(states[7][2]));
    __m256i d = _mm256_setr_epi32(int(states[0][3]), int(states[1][3]), int(states[2][3]), int(states[3][3]),
                                  int(states[4][3]), int(states[5][3]), int(states[6][3]), int(states[7][3]));
    for (std::size_t at = 0; at < 64 * blocks; at += 64) {
        __m256i rows[8];
        __m256i m[16];
        for (int half = 0; half < 2; ++half) {
            for (int l = 0; l < 8; ++l)
                rows[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data[l] + at + 32 * half));
            transpose(rows, m + 8 * half);
        }
        const __m256i a0 = a, b0 = b, c0 = c, d0 = d;
        laneFour<0>(a, b, c, d, m);
        laneFour<4>(a, b, c, d, m);
        laneFour<8>(a, b, c, d, m);
        laneFour<12>(a, b, c, d, m);
        laneFour<16>(a, b, c, d, m);
        laneFour<20>(a, b, c, d, m);
        laneFour<24>(a, b, c, d, m);
        laneFour<28>(a, b, c, d, m);
        laneFour<32>(a, b, c, d, m);
        laneFour<36>(a, b, c, d, m);
        laneFour<40>(a, b, c, d, m);
        laneFour<44>(a, b, c, d, m);
        laneFour<48>(a, b, c, d, m);
        laneFour<52>(a, b, c, d, m);
        laneFour<56>(a, b, c, d, m);
        laneFour<60>(a, b, c, d, m);
        a = _mm256_add_epi32(a, a0);
        b = _mm256_add_epi32(b, b0);
        c = _mm256_add_epi32(c, c0);
        d = _mm256_add_epi32(d, d0);
    }
    alignas(32) std::uint32_t out[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[0]), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[1]), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[2]), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[3]), d);
    for (int l = 0; l < 8; ++l)
        for (int w = 0; w < 4; ++w)
            states[l][w] = out[w][l];
}

} // namespace kestrix

#else

namespace kestrix {

void md5BlocksAvx2(std::uint32_t* const states[8], const std::uint8_t* const data[8], std::size_t blocks)
{
    for (int l = 0; l < 8; ++l)
        md5BlocksScalar(states[l], data[l], blocks);
}

} // namespace kestrix
#endif
