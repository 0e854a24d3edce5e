// SPDX-License-Identifier: GPL-3.0-or-later
// GF(2^16) tables, built on first use. The exp table is twice the group's
// order long so that exp[log a + log b] needs no reduction.
#include "Gf16.h"

#include <stdexcept>
#include <vector>

namespace kestrix::gf16 {
namespace {

// The exp table has 2 * 65535 entries, so an index of log a + log b, at most 131068, needs no
// reduction.
struct Tables {
    std::vector<std::uint16_t> exp; // 2 * kOrder entries
    std::vector<std::uint16_t> log; // 65536 entries; log[0] unused
    std::vector<std::uint32_t> inputExponents;

    Tables() : exp(2 * kOrder), log(65536, 0)
    {
        // Each step multiplies x by 2 with a shift, and a carry into bit 16 is reduced by XOR with
        // the generator. For example, 2^15 = 0x8000 becomes 0x10000 ^ 0x1100B = 0x100B.
        std::uint32_t x = 1;
        for (std::uint32_t n = 0; n < kOrder; ++n) {
            exp[n] = static_cast<std::uint16_t>(x);
            exp[n + kOrder] = static_cast<std::uint16_t>(x);
            // log[0] is never written, so callers must treat 0 apart.
            log[x] = static_cast<std::uint16_t>(n);
            x <<= 1;
            if (x & 0x10000)
                x ^= kGenerator;
        }
        inputExponents.reserve(kMostInputSlices);
        // 65535 = 3 * 5 * 17 * 257, so skipping multiples of these factors keeps only n coprime to
        // the order. The list starts 1, 2, 4, 7, 8, 11.
        for (std::uint32_t n = 1; inputExponents.size() < kMostInputSlices; ++n) {
            if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0)
                inputExponents.push_back(n);
        }
    }
};

const Tables& tables()
{
    // A function-local static is built on the first call, and its initialisation is thread-safe.
    static const Tables built;
    return built;
}

} // namespace

std::uint16_t multiply(std::uint16_t a, std::uint16_t b)
{
    if (a == 0 || b == 0)
        return 0;
    const Tables& t = tables();
    return t.exp[std::uint32_t(t.log[a]) + t.log[b]];
}

std::uint16_t divide(std::uint16_t a, std::uint16_t b)
{
    if (b == 0)
        throw std::domain_error("division by zero in GF(2^16)");
    if (a == 0)
        return 0;
    const Tables& t = tables();
    // Adding kOrder keeps the index positive: log a - log b + 65535 lies in 1 ... 131069.
    return t.exp[std::uint32_t(t.log[a]) + kOrder - t.log[b]];
}

std::uint16_t inverse(std::uint16_t a)
{
    return divide(1, a);
}

std::uint16_t power(std::uint16_t a, std::uint32_t n)
{
    if (n == 0)
        return 1;
    if (a == 0)
        return 0;
    const Tables& t = tables();
    // The 64-bit product avoids overflow, since log a can be 65534 and n up to 2^32 - 1.
    return t.exp[static_cast<std::uint32_t>((std::uint64_t(t.log[a]) * n) % kOrder)];
}

std::uint16_t exp(std::uint32_t n)
{
    // n is reduced first because the table covers only two periods.
    return tables().exp[n % kOrder];
}

std::uint16_t log(std::uint16_t a)
{
    if (a == 0)
        throw std::domain_error("the logarithm of 0 in GF(2^16)");
    return tables().log[a];
}

std::uint32_t inputExponent(std::size_t index)
{
    if (index >= kMostInputSlices)
        throw std::out_of_range("PAR2 numbers at most 32768 input slices");
    return tables().inputExponents[index];
}

std::uint16_t inputConstant(std::size_t index)
{
    return exp(inputExponent(index));
}

} // namespace kestrix::gf16
