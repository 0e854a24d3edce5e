// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts that tell the user how an operation failed or what a cancel
// removed, lines separated by "\r" as the message boxes expect. The window's
// boxes and the command line's messages say the same.
#include <stdexcept>
#include <string>

namespace kestrix {

class Cancelled;

// The error's message with a full stop (withFullStop); for a FileError a
// second line with the failing path and what the system said.
std::string errorText(const std::exception& error);

// What a cancel removed again, at most ten paths listed, and what it could
// not remove.
std::string cancelledReport(const Cancelled& cancelled);

} // namespace kestrix
