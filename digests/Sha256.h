// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256, the digest of our own checksum files (Digest.h).
#include "Digest.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix {

// Lowercase hex digits of a SHA-256 digest: 64 characters.
inline constexpr std::size_t kSha256HexLength = 64;

class Sha256 : public Digest {
public:
    Sha256() : Digest(DigestKind::Sha256) {}
};

inline std::string sha256Hex(std::string_view bytes)
{
    return digestHex(DigestKind::Sha256, bytes);
}

} // namespace kestrix
