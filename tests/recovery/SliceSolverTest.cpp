// SPDX-License-Identifier: GPL-3.0-or-later
// The elimination that solves for lost slices: its inverse undoes the
// equations whatever rows it had to swap or skip, and it reports (and can
// be stopped at) each row step.
#include "Errors.h"
#include "Gf16.h"
#include "SliceSolver.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kestrix;

namespace {

// The input slice whose constant has exponent `n`.
std::int64_t sliceOfExponent(std::uint32_t n)
{
    for (std::size_t i = 0; i < gf16::kMostInputSlices; ++i)
        if (gf16::inputExponent(i) == n)
            return std::int64_t(i);
    throw std::logic_error("no input slice has that exponent");
}

std::vector<std::uint32_t> firstExponents(std::uint32_t count)
{
    std::vector<std::uint32_t> exponents(count);
    std::iota(exponents.begin(), exponents.end(), 0u);
    return exponents;
}

std::vector<std::int64_t> everyThird(std::int64_t count)
{
    std::vector<std::int64_t> slices;
    for (std::int64_t i = 0; i < count; ++i)
        slices.push_back(5 + 3 * i);
    return slices;
}

// X times the equations' matrix, in the rows the solution chose: the
// identity when X is their inverse.
void expectInverse(const SliceSolution& solution, const std::vector<std::int64_t>& missing,
                   const std::vector<std::uint32_t>& exponents)
{
    const std::size_t m = missing.size();
    ASSERT_EQ(solution.rows.size(), m);
    ASSERT_EQ(solution.inverse.size(), m * m);
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t l = 0; l < m; ++l) {
            std::uint16_t sum = 0;
            for (std::size_t k = 0; k < m; ++k)
                sum ^= gf16::multiply(solution.inverse[j * m + k],
                                      sliceFactor(missing[l], exponents.at(solution.rows[k])));
            ASSERT_EQ(sum, j == l ? 1 : 0) << "row " << j << ", column " << l;
        }
}

} // namespace

TEST(SliceSolver, ItsInverseUndoesTheEquationsWhateverRowsItSwapsOrSkips)
{
    // Slices whose constants' exponents differ by 255 (3 * 5 * 17) with
    // recovery exponents 257 apart: their first two equations have a zero
    // minor, so the second pivot is 0 and a row must be swapped in.
    const std::int64_t a = sliceOfExponent(1);
    const std::int64_t b = sliceOfExponent(256);
    ASSERT_EQ(gf16::multiply(sliceFactor(a, 1), sliceFactor(b, 258)),
              gf16::multiply(sliceFactor(b, 1), sliceFactor(a, 258)));
    struct Case {
        const char* what;
        std::vector<std::int64_t> missing;
        std::vector<std::uint32_t> exponents;
        bool solvable;
        std::size_t leastSteps; // row steps reported
    };
    const Case cases[] = {
        {"a few slices, as many equations", {3, 17, 40, 41, 99}, firstExponents(5), true, 5},
        {"a zero pivot on the way", {a, b, 7}, {1, 258, 2}, true, 3},
        {"enough rows to spread over the workers", everyThird(70), firstExponents(75), true, 70},
        {"the first rows dependent", {10, 20}, {4, 4, 9}, true, 2},
        {"too few independent rows", {10, 20}, {4, 4}, false, 0},
        {"fewer equations than slices", {10, 20, 30}, {0, 1}, false, 0},
        {"nothing lost", {}, {0, 1}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t steps = 0;
        const std::optional<SliceSolution> solution = solveForSlices(c.missing, c.exponents, [&] { ++steps; });
        ASSERT_EQ(solution.has_value(), c.solvable);
        if (solution)
            expectInverse(*solution, c.missing, c.exponents);
        EXPECT_GE(steps, c.leastSteps);
    }
}

TEST(SliceSolver, EachRowStepIsReportedOnceAndAThrowThereStopsTheSolve)
{
    const std::vector<std::int64_t> missing = everyThird(80);
    const std::vector<std::uint32_t> exponents = firstExponents(80);
    std::size_t steps = 0;
    ASSERT_TRUE(solveForSlices(missing, exponents, [&] { ++steps; }));
    EXPECT_EQ(steps, missing.size());

    for (const std::size_t stopAt : {std::size_t(1), std::size_t(40), std::size_t(80)}) {
        SCOPED_TRACE(stopAt);
        steps = 0;
        EXPECT_THROW(solveForSlices(missing, exponents,
                                    [&] {
                                        if (++steps == stopAt)
                                            throw Cancelled();
                                    }),
                     Cancelled);
        EXPECT_EQ(steps, stopAt) << "no step after the throw";
    }
}

TEST(SliceSolver, ItsMemoryIsTheMatrixAlone)
{
    EXPECT_EQ(solverBytes(0), 0u);
    EXPECT_EQ(solverBytes(25), 25u * 25u * 2u);
    EXPECT_EQ(solverBytes(16000), 512000000u);
}
