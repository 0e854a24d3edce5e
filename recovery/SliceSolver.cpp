// SPDX-License-Identifier: GPL-3.0-or-later
#include "SliceSolver.h"

#include "Gf16.h"
#include "RegionKernel.h"
#include "WorkerPool.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrix {

namespace {

// Rows of GF(2^16) words, stored as the kernel takes them (little-endian,
// which is how the machine holds a uint16_t here).
static_assert(std::endian::native == std::endian::little, "the region kernel reads words little-endian");

void scaleRow(std::uint16_t* row, std::size_t words, std::uint16_t factor, std::vector<std::uint16_t>& scratch)
{
    scratch.assign(words, 0);
    multiplyAccumulate(reinterpret_cast<std::uint8_t*>(scratch.data()), reinterpret_cast<const std::uint8_t*>(row),
                       words * 2, factor);
    std::memcpy(row, scratch.data(), words * 2);
}

// Below this many equations the rows are reduced on the calling thread:
// handing each pivot's rows to the workers costs more than they take.
constexpr std::size_t kSpreadFrom = 64;

// Gauss-Jordan in place: `a` (m x m, row r the equation of exponent
// rows[r]) becomes its inverse, or false when it is singular. Each pivot
// column, once cleared, takes the inverse's column in its place, so no
// identity beside it is needed; a row swap is a swap of the equations'
// order, kept in `rows`, so the inverse needs no column swaps after. The
// rows of each pivot step are reduced in parallel, each worker a band of
// them: the work grows as m^3, the steps only as m.
bool invertInPlace(std::vector<std::uint16_t>& a, std::size_t m, std::vector<std::size_t>& rows,
                   const std::function<void()>& step)
{
    std::vector<std::uint16_t> scratch;
    const auto row = [&](std::size_t r) { return a.data() + r * m; };
    std::optional<WorkerPool> pool;
    if (m >= kSpreadFrom)
        pool.emplace();
    const std::size_t bands = pool ? std::min<std::size_t>(pool->threads(), m / 16) : 1;
    std::vector<std::uint16_t> factors(m);
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t pivot = c;
        while (pivot < m && row(pivot)[c] == 0)
            ++pivot;
        if (pivot == m)
            return false;
        if (pivot != c) {
            std::swap_ranges(row(pivot), row(pivot) + m, row(c));
            std::swap(rows[pivot], rows[c]);
        }
        // The pivot row over its pivot: column c then holds 1 / pivot, the
        // inverse's entry, in the identity's 1 stead.
        const std::uint16_t inverse = gf16::inverse(row(c)[c]);
        row(c)[c] = 1;
        scaleRow(row(c), m, inverse, scratch);
        // Every other row loses its column c times the pivot row; its
        // column c starts from the identity's 0, so it ends as the factor
        // times 1 / pivot, the inverse's entry again.
        for (std::size_t r = 0; r < m; ++r) {
            factors[r] = r == c ? 0 : row(r)[c];
            if (factors[r] != 0)
                row(r)[c] = 0;
        }
        const auto reduce = [&](std::size_t band) {
            const std::uint8_t* pivotRow = reinterpret_cast<const std::uint8_t*>(row(c));
            for (std::size_t r = m * band / bands; r < m * (band + 1) / bands; ++r)
                if (factors[r] != 0)
                    multiplyAccumulate(reinterpret_cast<std::uint8_t*>(row(r)), pivotRow, m * 2, factors[r]);
        };
        if (pool)
            pool->run(bands, reduce);
        else
            reduce(0);
        if (step)
            step();
    }
    return true;
}

std::vector<std::uint16_t> equationRow(const std::vector<std::int64_t>& missing, std::uint32_t exponent)
{
    std::vector<std::uint16_t> row(missing.size());
    for (std::size_t j = 0; j < missing.size(); ++j)
        row[j] = sliceFactor(missing[j], exponent);
    return row;
}

// The first exponents, in order, that give independent equations: each new
// row is reduced against the rows kept so far (an echelon form of them).
std::vector<std::size_t> independentRows(const std::vector<std::int64_t>& missing,
                                         const std::vector<std::uint32_t>& exponents, const std::function<void()>& step)
{
    const std::size_t m = missing.size();
    std::vector<std::vector<std::uint16_t>> basis; // normalised, pivot first nonzero
    std::vector<std::size_t> pivots;
    std::vector<std::size_t> kept;
    for (std::size_t e = 0; e < exponents.size() && kept.size() < m; ++e) {
        std::vector<std::uint16_t> row = equationRow(missing, exponents[e]);
        for (std::size_t b = 0; b < basis.size(); ++b)
            if (row[pivots[b]] != 0)
                multiplyAccumulate(reinterpret_cast<std::uint8_t*>(row.data()),
                                   reinterpret_cast<const std::uint8_t*>(basis[b].data()), m * 2, row[pivots[b]]);
        const auto lead = std::find_if(row.begin(), row.end(), [](std::uint16_t w) { return w != 0; });
        if (step)
            step();
        if (lead == row.end())
            continue;
        std::vector<std::uint16_t> scratch;
        scaleRow(row.data(), m, gf16::inverse(*lead), scratch);
        pivots.push_back(std::size_t(lead - row.begin()));
        basis.push_back(std::move(row));
        kept.push_back(e);
    }
    return kept;
}

} // namespace

std::uint16_t sliceFactor(std::int64_t slice, std::uint32_t exponent)
{
    return gf16::exp(std::uint32_t((std::uint64_t(gf16::inputExponent(std::size_t(slice))) * exponent) % gf16::kOrder));
}

std::uint64_t solverBytes(std::size_t missing)
{
    return std::uint64_t(missing) * missing * sizeof(std::uint16_t);
}

std::optional<SliceSolution> solveForSlices(const std::vector<std::int64_t>& missing,
                                            const std::vector<std::uint32_t>& exponents,
                                            const std::function<void()>& step)
{
    const std::size_t m = missing.size();
    if (exponents.size() < m)
        return std::nullopt;
    SliceSolution solution;
    for (std::size_t k = 0; k < m; ++k)
        solution.rows.push_back(k);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<std::uint16_t> a(m * m);
        for (std::size_t r = 0; r < m; ++r) {
            const std::vector<std::uint16_t> row = equationRow(missing, exponents[solution.rows[r]]);
            std::copy(row.begin(), row.end(), a.begin() + std::ptrdiff_t(r * m));
        }
        if (invertInPlace(a, m, solution.rows, step)) {
            solution.inverse = std::move(a);
            return solution;
        }
        a = {};
        // The first m are dependent (the format's matrix allows that, if
        // rarely): take the first independent ones among all.
        solution.rows = independentRows(missing, exponents, step);
        if (solution.rows.size() < m)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kestrix
