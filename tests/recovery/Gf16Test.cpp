// SPDX-License-Identifier: GPL-3.0-or-later
// GF(2^16) arithmetic against a bitwise carry-less product, and the input
// slice constants' properties the solver relies on.
#include "Gf16.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

using namespace kestrix;

namespace {

// Shift-and-add multiplication modulo 0x1100B, independent of the tables.
std::uint16_t slowMultiply(std::uint16_t a, std::uint16_t b)
{
    // Each set bit of b adds a copy of a shifted by that bit, combined with XOR because there are
    // no carries; with both operands under 2^16 the product stays below 2^31, so 32 bits hold it.
    std::uint32_t product = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (b & (1u << bit))
            product ^= std::uint32_t(a) << bit;
    }
    // Reducing from the top bit down matters: XOR with 0x1100B shifted by bit-16 clears the
    // current bit and only flips lower ones, so bits already cleared stay clear. Example: 2 *
    // 0x8000 gives 0x10000; bit 16 is set, XOR with 0x1100B leaves 0x100B.
    for (int bit = 31; bit >= 16; --bit) {
        if (product & (1u << bit))
            product ^= 0x1100Bu << (bit - 16);
    }
    // After the reduction bits 16 to 31 are all zero, so narrowing to 16 bits loses nothing.
    return static_cast<std::uint16_t>(product);
}

} // namespace

TEST(Gf16, MultiplyMatchesTheBitwiseProduct)
{
    // The fixed seed makes the 20000 random pairs the same on every run, so a failure can be
    // replayed.
    std::mt19937 random(7);
    // Hand-picked pairs cover zero, the identity, and operands whose product passes bit 15 and
    // must be reduced.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs = {{0, 0},      {0, 1},           {1, 0xffff},
                                                                  {2, 0x8000}, {0x8000, 0x8000}, {0xffff, 0xffff},
                                                                  {0x100b, 2}};
    for (int i = 0; i < 20000; ++i)
        pairs.emplace_back(std::uint16_t(random()), std::uint16_t(random()));
    for (auto [a, b] : pairs) {
        ASSERT_EQ(gf16::multiply(a, b), slowMultiply(a, b)) << a << " * " << b;
        // Multiplication must also be commutative for every pair.
        ASSERT_EQ(gf16::multiply(a, b), gf16::multiply(b, a));
    }
    // 2 * 0x8000 wraps around the generator.
    EXPECT_EQ(gf16::multiply(2, 0x8000), 0x100b);
}

TEST(Gf16, TwoGeneratesTheWholeGroup)
{
    std::set<std::uint16_t> seen;
    // For n below kOrder every power of 2 must be nonzero and log must give n back; kOrder
    // distinct results then mean 2 reaches every nonzero element.
    for (std::uint32_t n = 0; n < gf16::kOrder; ++n) {
        const std::uint16_t x = gf16::exp(n);
        ASSERT_NE(x, 0);
        ASSERT_EQ(gf16::log(x), n);
        seen.insert(x);
    }
    EXPECT_EQ(seen.size(), gf16::kOrder);
    EXPECT_EQ(gf16::exp(gf16::kOrder), 1);
}

TEST(Gf16, DivideAndInverseUndoMultiply)
{
    // Every nonzero element of the field is tried; zero has no inverse.
    for (std::uint32_t a = 1; a < 65536; ++a) {
        const auto x = std::uint16_t(a);
        ASSERT_EQ(gf16::multiply(x, gf16::inverse(x)), 1) << a;
        // The divisor b is a scrambled value forced odd by the OR, so it is never zero. Example: a
        // = 1 gives 40503 + 17 = 0x9E48, then 0x9E49.
        const std::uint16_t b = std::uint16_t(a * 40503u + 17u) | 1u;
        ASSERT_EQ(gf16::divide(gf16::multiply(x, b), b), x);
    }
    // Zero divided by anything nonzero is zero, while a zero divisor, the inverse of zero and the
    // log of zero all throw domain_error.
    EXPECT_EQ(gf16::divide(0, 5), 0);
    EXPECT_THROW(gf16::divide(3, 0), std::domain_error);
    EXPECT_THROW(gf16::inverse(0), std::domain_error);
    EXPECT_THROW(gf16::log(0), std::domain_error);
}

TEST(Gf16, PowerIsRepeatedMultiplication)
{
    for (std::uint16_t a : {0, 1, 2, 3, 0x1234, 0xffff}) {
        // Starts from a^0 = 1, including for a = 0.
        std::uint16_t expected = 1;
        for (std::uint32_t n = 0; n < 300; ++n) {
            ASSERT_EQ(gf16::power(a, n), expected) << a << "^" << n;
            // Each next power comes from the table-free product, so power is checked apart from
            // multiply.
            expected = slowMultiply(expected, a);
        }
        // Zero is skipped because any positive power of zero is zero.
        if (a != 0) {
            EXPECT_EQ(gf16::power(a, gf16::kOrder), 1);
        }
    }
    EXPECT_EQ(gf16::power(0, 0), 1);
    // Exponents reduce modulo kOrder: 0xffffffff is 65535 * 65537, so the remainder is 0 and both
    // sides must equal 1.
    EXPECT_EQ(gf16::power(0x4321, 0xffffffffu), gf16::power(0x4321, 0xffffffffu % gf16::kOrder));
}

TEST(Gf16, InputConstantsSkipMultiplesOfTheOrdersFactors)
{
    // The first exponents: 1 2 4 7 8 11 13 14 16 19 (3, 5, 6, 9, 10, 12, 15, 17, 18 skipped).
    const std::uint32_t firstExponents[] = {1, 2, 4, 7, 8, 11, 13, 14, 16, 19};
    // The constant for slice i is 2 raised to the i-th exponent that is not a multiple of 3, 5, 17
    // or 257.
    for (std::size_t i = 0; i < std::size(firstExponents); ++i) {
        EXPECT_EQ(gf16::inputExponent(i), firstExponents[i]);
        EXPECT_EQ(gf16::inputConstant(i), gf16::exp(firstExponents[i]));
    }
    EXPECT_EQ(gf16::inputConstant(0), 2);
    // 2^7 = 128 stays below 2^16, so no reduction; 2^16 reduces to 0x100B as in slowMultiply.
    EXPECT_EQ(gf16::inputConstant(3), 128);
    EXPECT_EQ(gf16::inputConstant(8), 0x100b); // 2^16

    // Every constant is distinct and has the full order 65535 = 3*5*17*257,
    // which the solvability of any choice of rows rests on.
    std::set<std::uint16_t> seen;
    for (std::size_t i = 0; i < gf16::kMostInputSlices; ++i) {
        const std::uint16_t c = gf16::inputConstant(i);
        // insert reports false for an element already in the set, so a repeated constant fails
        // here.
        ASSERT_TRUE(seen.insert(c).second) << i;
        // An element has the full order kOrder exactly when raising it to kOrder divided by each
        // prime factor does not give 1.
        for (std::uint32_t factor : {3u, 5u, 17u, 257u})
            ASSERT_NE(gf16::power(c, gf16::kOrder / factor), 1) << i;
    }
    // kMostInputSlices is one past the last valid index.
    EXPECT_THROW(gf16::inputConstant(gf16::kMostInputSlices), std::out_of_range);
}
