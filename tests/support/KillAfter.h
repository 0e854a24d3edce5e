// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An observer that kills its own process, as a crash or a power cut would,
// once the operation has moved `afterBytes` bytes: for the tests of what a
// killed run leaves and what the next run makes of it (run it in a child).
#include "Progress.h"

#include <csignal>
#include <cstdint>
#include <string>

namespace kestrix::testing {

struct KillAfter : OperationObserver {
    std::int64_t afterBytes;
    explicit KillAfter(std::int64_t bytes) : afterBytes(bytes) {}
    void progress(std::int64_t done, std::int64_t, const std::string&) override
    {
        if (done >= afterBytes)
            ::raise(SIGKILL);
    }
};

} // namespace kestrix::testing
