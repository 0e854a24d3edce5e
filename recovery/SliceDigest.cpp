// SPDX-License-Identifier: GPL-3.0-or-later
#include "SliceDigest.h"

#include "Digest.h"

namespace kestrix {

SliceDigest::SliceDigest() : crc_(0)
{
}

void SliceDigest::update(const void* data, std::size_t size)
{
    md5_.update(data, size);
    crc_ = crc32Update(std::uint32_t(crc_), data, size);
}

bool SliceDigest::matches(const Par2SliceCheck& check)
{
    const bool same = md5_.final() == check.md5 && std::uint32_t(crc_) == check.crc32;
    // Zeroing the CRC lets the same digest check the next slice: a scan worker feeds one digest
    // each slice of its group in turn.
    crc_ = 0;
    return same;
}

} // namespace kestrix
