// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeText.h"

#include "SizePresets.h"

#include <algorithm>
#include <array>

namespace kestrix {

namespace {

using Outcome = SizeReading::Outcome;

// The letters split takes after the digits, with the power of the base
// each stands for; "b" alone stands for 512 and takes no "iB", "B" or "D".
struct Letter {
    char letter;
    int power;
};
constexpr std::array kLetters = {
    Letter{'K', 1}, Letter{'k', 1}, Letter{'M', 2}, Letter{'m', 2}, Letter{'G', 3},
    Letter{'T', 4}, Letter{'P', 5}, Letter{'E', 6}, Letter{'Z', 7}, Letter{'Y', 8},
};

// value * factor, or nothing when that is beyond kLargestPieceSize.
bool multiply(std::int64_t& value, std::int64_t factor)
{
    if (value != 0 && factor > kLargestPieceSize / value)
        return false;
    value *= factor;
    return true;
}

} // namespace

SizeReading readSizeText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // Digits, with commas anywhere between them as the size field takes them.
    std::int64_t value = 0;
    bool digits = false;
    bool tooLarge = false;
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == ',' && digits)); ++i) {
        if (text[i] == ',')
            continue;
        digits = true;
        const int digit = text[i] - '0';
        if (tooLarge || !multiply(value, 10) || value > kLargestPieceSize - digit)
            tooLarge = true;
        else
            value += digit;
    }
    // A unit alone is one of it ("M", "KB"), as split reads it, but not
    // after blanks or a sign.
    if (!digits && i == 0 && !text.empty())
        value = 1;
    else if (!digits || text[i - 1] == ',')
        return {};

    const std::string_view unit = text.substr(i);
    std::int64_t factor = 1;
    bool unitTooLarge = false;
    if (unit == "b") {
        factor = 512;
    } else if (!unit.empty()) {
        const auto found =
            std::find_if(kLetters.begin(), kLetters.end(), [&](const Letter& l) { return l.letter == unit.front(); });
        const std::string_view tail = unit.substr(1);
        if (found == kLetters.end())
            return {};
        std::int64_t base = 0;
        if (tail.empty() || tail == "iB")
            base = 1024;
        else if (tail == "B" || tail == "D")
            base = 1000;
        else
            return {};
        for (int p = 0; p < found->power; ++p)
            if (!multiply(factor, base))
                unitTooLarge = true;
    }
    // A unit with a sign is no size split takes; a plain negative number is
    // left to the chop's own check, which says why.
    if (negative && (!unit.empty() || tooLarge))
        return {};
    if (!tooLarge && value == 0)
        return {Outcome::Bytes, 0}; // "0Y" is no piece at all, which the chop's check says
    if (tooLarge || unitTooLarge || !multiply(value, factor))
        return {Outcome::TooLarge, 0};
    return {Outcome::Bytes, negative ? -value : value};
}

} // namespace kestrix
