// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksums PAR2 keeps of each input slice, MD5 and CRC32, taken over
// bytes fed in parts: what the check compares every slice with, and the
// repair every slice it rebuilds. MD5 is the writer's stream (OpenSSL's),
// CRC32 libdeflate's (Digest.h); a whole file's MD5 alone is that stream by itself.
#include "Par2PacketWriter.h"
#include "Par2Packets.h"

#include <cstddef>

namespace kestrix {

class SliceDigest {
public:
    SliceDigest(); // throws when the library offers no MD5
    void update(const void* data, std::size_t size);
    // Whether the bytes fed since the start, or since the last call, are
    // the slice `check` describes; starts afresh.
    bool matches(const Par2SliceCheck& check);

private:
    par2::Md5Stream md5_;
    unsigned long crc_;
};

} // namespace kestrix
