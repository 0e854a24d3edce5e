// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the processor offers the hand-vectorised kernels (the MD5 lanes, the
// GF(2^16) split tables); each keeps a portable path for the rest.

namespace kestrix {

inline bool cpuHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace kestrix
