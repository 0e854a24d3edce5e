// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberText.h"

#include "Errors.h"

#include <limits>

namespace kestrix {

std::string AddCommas(std::string_view text)
{
    std::string out(text);
    if (out.size() < 4)
        return out;
    // Inserting from the right keeps the positions still to come valid. "1234567" starts at 4 to
    // give "1234,567", then at 1 to give "1,234,567". The next step would be 0, which ends the
    // loop, so pos never wraps below zero.
    for (std::size_t pos = out.size() - 3; pos > 0; pos = pos >= 3 ? pos - 3 : 0)
        out.insert(pos, 1, ',');
    return out;
}

std::string AddCommas(std::int64_t value)
{
    // Only the digits are grouped: "-100" must not become "-,100".
    const std::string digits = std::to_string(value);
    if (value < 0)
        return "-" + AddCommas(std::string_view(digits).substr(1));
    return AddCommas(std::string_view(digits));
}

std::string RemoveCommas(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ',')
            out += c;
    return out;
}

std::string PadNum3(std::int64_t counter)
{
    std::string digits = std::to_string(counter);
    if (counter < 100)
        digits.insert(0, 1, '0');
    if (counter < 10)
        digits.insert(0, 1, '0');
    return digits;
}

namespace {

// Accumulates as a negative number so the most negative value fits.
std::int64_t convert(std::string_view text, std::int64_t min, std::int64_t max)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // An empty text, blanks only, or a lone sign has no digits and throws.
    if (i == text.size())
        throw ConvertError(text);

    std::int64_t value = 0; // always <= 0 while accumulating
    // The most negative value allowed. For int32 a "-" text may reach -2147483648; without a sign
    // it may reach only -2147483647.
    const std::int64_t limit = negative ? min : -max;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            throw ConvertError(text);
        const int digit = c - '0';
        // This is checked before multiplying, so value * 10 cannot overflow. For int32
        // "-2147483649", value is -214748364 and the digit is 9. (min + 9) / 10 truncates to
        // -214748363, so the text throws. With the digit 8, the value reaches exactly min.
        if (value < (limit + digit) / 10)
            throw ConvertError(text);
        value = value * 10 - digit;
        if (value < limit)
            throw ConvertError(text);
    }
    // Negating cannot overflow: without a "-" the limit kept value at or above -max.
    return negative ? value : -value;
}

} // namespace

std::int32_t strToInt(std::string_view text)
{
    // The cast loses nothing, because convert already held the value to the int32 range.
    return static_cast<std::int32_t>(
        convert(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t strToInt64(std::string_view text)
{
    return convert(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

} // namespace kestrix
