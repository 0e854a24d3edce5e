// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of the largest-piece field read as a size: what the command line
// takes (units, lower case, 64-bit; SizeText.h), commas anywhere between the
// digits, and a blank between the number and its unit ("25 MB"). While the
// user types, a text that can still become a size ("25 ", "25 Mi", "1,")
// is pending rather than wrong.
#include <QString>

#include <cstdint>

namespace kestrix {

struct FieldSize {
    enum class State { Bytes, Pending } state = State::Pending;
    std::int64_t bytes = 0;
};

// The size the field's text says, or Pending. A text that can become no size
// throws the conversion error ("'abc' is not a valid integer value"); one
// larger than any piece can be throws a Refusal saying so.
FieldSize readSizeField(const QString& text);

} // namespace kestrix
