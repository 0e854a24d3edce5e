// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: the conversions against a reference of the documented shape
// and range, and comma grouping against its inverse.
#include "Errors.h"
#include "FuzzCheck.h"
#include "NumberText.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using namespace kestrix;

namespace {

// Optional leading blanks, an optional sign, one or more digits, nothing
// else, and a value in [min, max].
std::optional<std::int64_t> reference(std::string_view text, std::int64_t min, std::int64_t max)
{
    // Only spaces count as blanks, and only before the sign; a trailing blank makes the text
    // invalid.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // An empty text, blanks alone, or a lone sign has no digits and is refused.
    if (i == text.size())
        return std::nullopt;
    // 128 bits let the digits be read past the int64 range before the range check runs.
    __int128 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Once the value passes 2^64, no int64 can result. Stopping here also keeps the value far
        // below the 128-bit limit however many digits remain.
        if (value > (__int128(1) << 64))
            return std::nullopt; // far out of range already
    }
    // Negating only after reading lets "-9223372036854775808" reach the int64 minimum, whose
    // magnitude does not fit a positive int64.
    if (negative)
        value = -value;
    if (value < min || value > max)
        return std::nullopt;
    return std::int64_t(value);
}

// Runs one converter on the text. It must return the reference's value when there is one, and
// throw ConvertError with the exact message when there is not. Any other exception is uncaught
// here and ends the run.
template <class Convert>
void checkConversion(std::string_view text, std::int64_t min, std::int64_t max, Convert convert)
{
    const std::optional<std::int64_t> expected = reference(text, min, max);
    try {
        const std::int64_t got = convert(text);
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(got == *expected);
    } catch (const ConvertError& error) {
        FUZZ_CHECK(!expected.has_value());
        // what() is a C string: a NUL in the text ends it there.
        const std::string message = "'" + std::string(text) + "' is not a valid integer value";
        FUZZ_CHECK(std::string_view(error.what()) == message.substr(0, message.find('\0')));
    }
}

void checkGrouping(std::string_view text)
{
    // AddCommas keeps every non-comma character in order. For n characters without commas it adds
    // (n - 1) / 3 commas once n is 4 or more, so "1234" gets one and "1234567" two, never at the
    // front.
    const std::string grouped = AddCommas(text);
    FUZZ_CHECK(RemoveCommas(grouped) == RemoveCommas(text));
    if (text.find(',') == std::string_view::npos) {
        FUZZ_CHECK(RemoveCommas(grouped) == text);
        const std::size_t commas = text.size() < 4 ? 0 : (text.size() - 1) / 3;
        FUZZ_CHECK(grouped.size() == text.size() + commas);
        FUZZ_CHECK(grouped.empty() || grouped.front() != ',');
    }
    FUZZ_CHECK(RemoveCommas(grouped).find(',') == std::string::npos);
}

// Groups a value and checks it against its plain digits. No comma may follow the minus sign,
// non-negative values group exactly as their digit text does, and positive values written by
// PadNum3 give at least three characters that read back as the value.
void checkValue(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    const std::string grouped = AddCommas(value);
    FUZZ_CHECK(RemoveCommas(grouped) == digits);
    FUZZ_CHECK(strToInt64(RemoveCommas(grouped)) == value);
    FUZZ_CHECK(grouped.find("-,") == std::string::npos);
    if (value >= 0)
        FUZZ_CHECK(grouped == AddCommas(std::string_view(digits)));
    if (value > 0) {
        const std::string counter = PadNum3(value);
        FUZZ_CHECK(counter.size() >= 3);
        FUZZ_CHECK(strToInt64(counter) == value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // strToInt's result is widened so one reference serves both the int32 and int64 ranges.
    checkConversion(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                    [](std::string_view t) { return std::int64_t(strToInt(t)); });
    checkConversion(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                    [](std::string_view t) { return strToInt64(t); });
    // The same text with its commas removed, read as int32.
    checkConversion(RemoveCommas(text), std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(),
                    [](std::string_view t) { return std::int64_t(strToInt(t)); });
    checkGrouping(text);

    // The first up to eight bytes, most significant first, are taken as an int64 that may be
    // negative. They are also shifted right 33 bits, which leaves a value from 0 to 2^31 - 1.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        bits = bits << 8 | data[i];
    checkValue(std::int64_t(bits));
    checkValue(std::int64_t(bits >> 33));
    return 0;
}

std::string fuzzOutcome(std::string_view text)
{
    // Each conversion is shown as its value, or as "refused" when it throws ConvertError.
    const auto converted = [&](auto convert, std::string_view t) {
        try {
            return std::to_string(convert(t));
        } catch (const ConvertError&) {
            return std::string("refused");
        }
    };
    return "int32 " + converted([](std::string_view t) { return strToInt(t); }, text) + ", int64 " +
           converted([](std::string_view t) { return strToInt64(t); }, text) + ", int32 without commas " +
           converted([](std::string_view t) { return strToInt(t); }, RemoveCommas(text));
}
