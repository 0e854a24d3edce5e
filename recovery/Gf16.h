// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Arithmetic in GF(2^16) as PAR2 2.0 uses it: elements are 16-bit words,
// addition is XOR, and multiplication is modulo the generator polynomial
// x^16 + x^12 + x^3 + x + 1 (0x1100B), for which 2 is a primitive element.
// Scalar operations go through log/exp tables built once.
#include <cstddef>
#include <cstdint>

namespace kestrix::gf16 {

inline constexpr std::uint32_t kGenerator = 0x1100B;
// The multiplicative group's order: 2^n repeats with this period.
inline constexpr std::uint32_t kOrder = 65535;
// The count of input slices PAR2 can give a constant to.
inline constexpr std::size_t kMostInputSlices = 32768;

std::uint16_t multiply(std::uint16_t a, std::uint16_t b);
// Throws std::domain_error when b is 0.
std::uint16_t divide(std::uint16_t a, std::uint16_t b);
// Throws std::domain_error for 0.
std::uint16_t inverse(std::uint16_t a);
// a^n; 0^0 is 1, as the recovery slice with exponent 0 is the plain XOR.
std::uint16_t power(std::uint16_t a, std::uint32_t n);
// 2^n.
std::uint16_t exp(std::uint32_t n);
// n with 2^n = a, in 0 ... 65534; throws std::domain_error for 0.
std::uint16_t log(std::uint16_t a);

// The constant of the input slice numbered `index` (0-based) in a set:
// 2^n for the index-th n with n % 3, n % 5, n % 17 and n % 257 all
// nonzero, so that every constant has the full order 65535 and any set of
// rows of the encoding matrix can be solved. Throws std::out_of_range past
// kMostInputSlices.
std::uint16_t inputConstant(std::size_t index);
// Its exponent n (inputConstant(i) == exp(inputExponent(i))).
std::uint32_t inputExponent(std::size_t index);

} // namespace kestrix::gf16
