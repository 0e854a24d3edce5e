// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time the window measures runs by, handed in so tests can set it
// instead of waiting.
#include <chrono>
#include <functional>

namespace kestrix {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline Clock steadyClock()
{
    return [] { return std::chrono::steady_clock::now(); };
}

} // namespace kestrix
