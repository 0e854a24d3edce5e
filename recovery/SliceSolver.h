// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The linear algebra of a repair. Recovery slice e holds
//   R_e = sum over input slices i of c_i^e * D_i   (in GF(2^16), word by word),
// c_i the input slice constant of slice i. With the slices M missing and m
// recovery slices e_1 ... e_m at hand, what the present slices give is
// taken off each R (its syndrome S_k = R_ek + sum over present i of
// c_i^ek * D_i), which leaves m equations in the m missing slices:
//   S_k = sum over j in M of c_j^ek * D_j.
// Their matrix is inverted here by Gaussian elimination, in place (m x m
// words are all it takes); the repair then finds
//   D_j = sum over k of X[j][k] * S_k.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrix {

struct SliceSolution {
    std::vector<std::size_t> rows; // indices into the exponents given, one per missing slice, in order
    std::vector<std::uint16_t> inverse; // m x m, row j for missing slice j: X[j][k] at j * m + k
};

// The bytes solving for `missing` slices holds at its peak (the matrix,
// which becomes the inverse), for the repair's memory cap.
std::uint64_t solverBytes(std::size_t missing);

// Nothing when the exponents give fewer than `missing.size()` independent
// equations. `missing` holds slice numbers in the set; `exponents` those of
// the usable recovery slices. `step`, when given, is called on this thread
// after each row step of the elimination (m of them, more in the rare case
// that the first rows are dependent); whatever it throws (a cancel) stops
// the solve and is passed on.
std::optional<SliceSolution> solveForSlices(const std::vector<std::int64_t>& missing,
                                            const std::vector<std::uint32_t>& exponents,
                                            const std::function<void()>& step = {});

// c_i^e for input slice `slice`: the factor slice i carries in recovery slice e.
std::uint16_t sliceFactor(std::int64_t slice, std::uint32_t exponent);

} // namespace kestrix
