// SPDX-License-Identifier: GPL-3.0-or-later
#include "SliceDigest.h"

#include <zlib.h>

namespace kestrix {

SliceDigest::SliceDigest() : crc_(crc32(0L, Z_NULL, 0))
{
}

void SliceDigest::update(const void* data, std::size_t size)
{
    md5_.update(data, size);
    crc_ = crc32_z(crc_, static_cast<const Bytef*>(data), size);
}

bool SliceDigest::matches(const Par2SliceCheck& check)
{
    const bool same = md5_.final() == check.md5 && std::uint32_t(crc_) == check.crc32;
    md5_ = par2::Md5Stream();
    crc_ = crc32(0L, Z_NULL, 0);
    return same;
}

} // namespace kestrix
