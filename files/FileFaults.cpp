// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileFaults.h"

namespace kestrix {

// A test overrides the fault it stages; the others let the file layer be.
int FileFaults::readError(const std::string&)
{
    return 0;
}

std::optional<std::int64_t> FileFaults::freeBytes(const std::string&)
{
    return std::nullopt;
}

std::int64_t FileFaults::fakeBlockSize(const std::string&)
{
    return 1;
}

std::optional<std::int64_t> FileFaults::largestFile(const std::string&)
{
    return std::nullopt;
}

int FileFaults::renameError(const std::string&)
{
    return 0;
}

bool FileFaults::digestFails()
{
    return false;
}

void FileFaults::opening(const std::string&)
{
}

void FileFaults::flushed(const std::string&)
{
}

} // namespace kestrix
