// SPDX-License-Identifier: GPL-3.0-or-later
// The PAR2 packet reader on one file's bytes. Whatever set it describes is
// one the format allows: a slice size that is a positive multiple of 4, at
// most 32768 slices numbered in the files' order, slice checksums for a
// file only when there is one for each of its slices, distinct plain-text
// names without NULs, and recovery slices that lie inside the bytes.
#include "FuzzCheck.h"
#include "Par2Packets.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

using namespace kestrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<Par2Description> set = parsePar2Bytes(bytes);
    if (!set)
        return 0;
    FUZZ_CHECK(set->setId.size() == 16);
    FUZZ_CHECK(set->blockSize > 0 && set->blockSize % 4 == 0);
    FUZZ_CHECK(set->sliceCount >= 0 && set->sliceCount <= kMostPar2Slices);
    std::int64_t next = 0;
    std::set<std::string> names;
    for (const Par2Target& target : set->targets) {
        FUZZ_CHECK(target.size >= 0);
        FUZZ_CHECK(target.firstSlice == next);
        next += slicesOf(target.size, set->blockSize);
        FUZZ_CHECK(target.slices.empty() ||
                   std::int64_t(target.slices.size()) == slicesOf(target.size, set->blockSize));
        FUZZ_CHECK(target.name.find('\0') == std::string::npos);
        FUZZ_CHECK(names.insert(target.name).second);
    }
    FUZZ_CHECK(next == set->sliceCount);
    std::set<std::uint32_t> exponents;
    for (const Par2RecoverySlice& slice : set->recoverySlices) {
        FUZZ_CHECK(slice.file == 0);
        FUZZ_CHECK(slice.exponent < 65535);
        FUZZ_CHECK(exponents.insert(slice.exponent).second);
        FUZZ_CHECK(slice.packetOffset >= 0 && slice.offset == slice.packetOffset + 68);
        FUZZ_CHECK(slice.packetOffset + slice.packetLength <= std::int64_t(size));
        FUZZ_CHECK(slice.offset + set->blockSize <= std::int64_t(size));
    }
    return 0;
}

std::string fuzzOutcome(std::string_view text)
{
    const std::optional<Par2Description> set = parsePar2Bytes(text);
    if (!set)
        return "no set";
    std::size_t checked = 0;
    for (const Par2Target& target : set->targets)
        checked += target.slices.empty() ? 0 : 1;
    return "set of " + std::to_string(set->targets.size()) + " files, " + std::to_string(set->sliceCount) +
           " slices of " + std::to_string(set->blockSize) + " bytes, " + std::to_string(checked) + " with checksums, " +
           std::to_string(set->recoverySlices.size()) + " recovery slices";
}
