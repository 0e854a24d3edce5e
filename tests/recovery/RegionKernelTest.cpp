// SPDX-License-Identifier: GPL-3.0-or-later
// Every region kernel this processor runs against word-by-word products:
// random regions, lengths around the vector widths (odd ones too), pointers
// off alignment, and factors from every class (0, 1, powers of two, input
// slice constants and their powers, random ones).
#include "Gf16.h"
#include "RegionKernel.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kestrix;

namespace {

// Builds the factor list that every kernel test runs through: ten fixed words (zero, one, small
// values, high-bit and all-ones words), input slice constants at five indices, three powers of the
// constant for index 5, and 20 random words, which makes 38 factors.
std::vector<std::uint16_t> factorClasses()
{
    std::vector<std::uint16_t> factors = {0, 1, 2, 3, 0x8000, 0x8001, 0xffff, 0x100b, 0x00ff, 0xff00};
    for (std::size_t i : {0, 1, 7, 100, 32767})
        factors.push_back(gf16::inputConstant(i));
    for (std::uint32_t e : {2u, 99u, 65534u})
        factors.push_back(gf16::power(gf16::inputConstant(5), e));
    // The fixed seed gives the same random factors on every run, so a failing factor can be
    // reproduced.
    std::mt19937 random(11);
    for (int i = 0; i < 20; ++i)
        factors.push_back(std::uint16_t(random()));
    return factors;
}

// The expected result, word by word through gf16::multiply.
void referenceAccumulate(std::vector<std::uint8_t>& dst, std::size_t at, const std::vector<std::uint8_t>& src,
                         std::size_t from, std::size_t bytes, std::uint16_t factor)
{
    // Words are little-endian: byte i is the low half and byte i+1 the high half. With an odd
    // length the last word is built from its low byte alone and only the low byte of its product
    // is XORed back; for bytes=3 the words start at 0 and 2, and the second comes from src[from+2]
    // only.
    for (std::size_t i = 0; i < bytes; i += 2) {
        const std::uint16_t word = std::uint16_t(src[from + i] | (i + 1 < bytes ? src[from + i + 1] << 8 : 0));
        const std::uint16_t product = gf16::multiply(word, factor);
        // XOR is the field's addition, so dst ends as its old value plus the product rather than
        // being overwritten.
        dst[at + i] ^= std::uint8_t(product);
        if (i + 1 < bytes)
            dst[at + i + 1] ^= std::uint8_t(product >> 8);
    }
}

} // namespace

// Checks that the list is never empty, that it starts with the portable kernel, and that the
// kernel in use is the list's last entry.
TEST(RegionKernel, PortableIsAlwaysThereAndTheChosenIsTheLast)
{
    const auto& kernels = availableRegionKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_STREQ(kernels.front().name, "portable");
    EXPECT_STREQ(regionKernel().name, kernels.back().name);
}

TEST(RegionKernel, EveryKernelMatchesWordProducts)
{
    // Includes 0, where nothing may change, and 65538, one word past 64 KiB.
    const std::size_t lengths[] = {0,  1,  2,  3,  15,  16,  17,  30,  31,  32,   33,   34,   63,   64,
                                   65, 66, 95, 96, 127, 128, 129, 130, 191, 1000, 1001, 4096, 65538};
    std::mt19937 random(3);
    auto randomBytes = [&](std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        return bytes;
    };
    for (const RegionKernel& kernel : availableRegionKernels()) {
        SCOPED_TRACE(kernel.name);
        for (std::uint16_t factor : factorClasses()) {
            for (std::size_t bytes : lengths) {
                for (std::size_t offset : {0, 1, 5}) {
                    // The eight spare bytes past the region let the whole-vector comparison catch
                    // a write past `bytes`.
                    const std::vector<std::uint8_t> src = randomBytes(bytes + offset + 8);
                    std::vector<std::uint8_t> dst = randomBytes(bytes + offset + 8);
                    std::vector<std::uint8_t> expected = dst;
                    referenceAccumulate(expected, offset, src, offset, bytes, factor);
                    // A second untouched copy of dst, so the prepared path starts from the same
                    // bytes and is held to the same expected result.
                    std::vector<std::uint8_t> prepared = dst;
                    kernel.multiplyAccumulate(dst.data() + offset, src.data() + offset, bytes, factor);
                    // The bytes around the region are left alone too.
                    ASSERT_EQ(dst, expected) << "factor " << factor << ", " << bytes << " bytes, offset " << offset;
                    // This variant takes the tables built by splitTablesFor instead of the raw
                    // factor.
                    kernel.multiplyAccumulatePrepared(prepared.data() + offset, src.data() + offset, bytes,
                                                      splitTablesFor(factor));
                    ASSERT_EQ(prepared, expected) << "prepared, factor " << factor << ", " << bytes << " bytes";
                }
            }
        }
    }
}

TEST(RegionKernel, AccumulatingTwiceCancels)
{
    // XOR is the field's addition: adding the same product twice leaves dst.
    std::vector<std::uint8_t> src(777), dst(777);
    // Varying, non-zero source bytes, so that a non-zero factor must change dst on the first pass.
    for (std::size_t i = 0; i < src.size(); ++i) {
        src[i] = std::uint8_t(i * 31 + 7);
        dst[i] = std::uint8_t(i * 17 + 1);
    }
    const std::vector<std::uint8_t> before = dst;
    for (const RegionKernel& kernel : availableRegionKernels()) {
        kernel.multiplyAccumulate(dst.data(), src.data(), src.size(), 0xbeef);
        EXPECT_NE(dst, before) << kernel.name;
        kernel.multiplyAccumulate(dst.data(), src.data(), src.size(), 0xbeef);
        EXPECT_EQ(dst, before) << kernel.name;
    }
}

TEST(RegionKernel, PackedInputsIntoPackedOutputMatchWordProducts)
{
    if (!splitKernelAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    // Several inputs, each packed once, accumulated into one packed output
    // with factors from every class, then unpacked: the sum of the word
    // products, on output that held bytes before.
    std::mt19937 random(5);
    auto randomBytes = [&](std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        return bytes;
    };
    const std::vector<std::uint16_t> factors = factorClasses();
    // Every size here is a multiple of 64 bytes.
    for (std::size_t bytes : {64, 128, 192, 8192}) {
        for (std::size_t inputs : {1, 3}) {
            // f steps by `inputs`, so each run of three takes consecutive factors. The modulo
            // wraps the last group: with 38 factors, f=36 uses factors 36, 37 and 0.
            for (std::size_t f = 0; f < factors.size(); f += inputs) {
                const std::vector<std::uint8_t> dst = randomBytes(bytes);
                std::vector<std::uint8_t> expected = dst;
                std::vector<std::uint8_t> packed(bytes);
                // dst is packed once, every input is accumulated into that packed form, and it is
                // unpacked only at the end, so the packed layout must be closed under
                // accumulation.
                packAvx2(packed.data(), dst.data(), bytes);
                for (std::size_t n = 0; n < inputs; ++n) {
                    const std::uint16_t factor = factors[(f + n) % factors.size()];
                    const std::vector<std::uint8_t> src = randomBytes(bytes);
                    referenceAccumulate(expected, 0, src, 0, bytes, factor);
                    std::vector<std::uint8_t> packedSrc(bytes);
                    packAvx2(packedSrc.data(), src.data(), bytes);
                    multiplyAccumulatePackedAvx2(packed.data(), packedSrc.data(), bytes, splitTablesFor(factor));
                }
                // Unpacks in place; the result is then compared byte for byte with the
                // word-by-word sum.
                unpackAvx2(packed.data(), bytes);
                ASSERT_EQ(packed, expected) << bytes << " bytes, " << inputs << " inputs from factor " << factors[f];
            }
        }
    }
}
