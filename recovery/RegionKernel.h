// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Multiply-accumulate over a region of GF(2^16) words: dst[i] ^= factor *
// src[i], the one operation the Reed-Solomon encoder and solver spend
// their time in. Words are little-endian 16-bit, as PAR2 stores slices; an
// odd trailing byte counts as the low byte of a word whose high byte is 0
// (the zero padding of a short last slice).
//
// Several kernels do the same work: a portable one (two 256-entry product
// tables) that the others are tested against, and split-table kernels that
// look the four nibbles of each word up with byte shuffles (SSSE3, AVX2).
// The fastest the processor runs is chosen once, at first use.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrix {

struct SplitTables;

using RegionFunction = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, std::uint16_t factor);
// The same with the factor's tables made beforehand (splitTablesFor), for
// callers that use one factor on many regions.
using PreparedRegionFunction = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes,
                                        const SplitTables& factor);

struct RegionKernel {
    const char* name; // "portable", "ssse3", "avx2"
    RegionFunction multiplyAccumulate;
    PreparedRegionFunction multiplyAccumulatePrepared;
};

// The kernels this processor can run, the portable one first, the fastest last.
const std::vector<RegionKernel>& availableRegionKernels();
// The fastest of them.
const RegionKernel& regionKernel();

// dst[i] ^= factor * src[i] with the chosen kernel. dst and src may not overlap.
inline void multiplyAccumulate(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, std::uint16_t factor)
{
    regionKernel().multiplyAccumulate(dst, src, bytes, factor);
}

// The portable kernel, also the tail of the others.
void multiplyAccumulatePortable(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, std::uint16_t factor);

// ---- for the kernels' sources ---------------------------------------------

// The split tables of a factor: for each nibble position k (0 ... 3) of a
// word x, the low and high byte of factor * (n << 4k) for n in 0 ... 15.
// factor * x is the XOR of the four entries its nibbles pick.
struct SplitTables {
    alignas(16) std::uint8_t low[4][16];
    alignas(16) std::uint8_t high[4][16];
};
SplitTables splitTablesFor(std::uint16_t factor);

// Word by word through the split tables: the portable prepared kernel, and
// the others' tail.
void multiplyAccumulateTables(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, const SplitTables& factor);
void multiplyAccumulateSsse3(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, const SplitTables& factor);
void multiplyAccumulateAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, const SplitTables& factor);

// ---- one input, many factors (AVX2) ---------------------------------------
// An encoder multiplies each input region by many factors. Packed once
// (each 64 bytes as the 32 low bytes of its words, then the 32 high ones,
// in the order the AVX2 pack leaves them), an input needs no packing per
// factor; and the output, kept packed until the last input is in, no
// unpacking either: four fewer shuffles of the twenty a product takes.
// `bytes` is a multiple of 64.

// Whether the processor runs the functions below.
bool splitKernelAvailable();
// src packed into `packed` (bytes).
void packAvx2(std::uint8_t* packed, const std::uint8_t* src, std::size_t bytes);
// packed ^= factor * packedSrc.
void multiplyAccumulatePackedAvx2(std::uint8_t* packed, const std::uint8_t* packedSrc, std::size_t bytes,
                                  const SplitTables& factor);
// Packed output back to words, in place.
void unpackAvx2(std::uint8_t* packed, std::size_t bytes);

} // namespace kestrix
