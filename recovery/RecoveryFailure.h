// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking or rebuilding from recovery data failed. what() says what failed
// in the program's words.
#include <stdexcept>

namespace kestrix {

class RecoveryFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrix
