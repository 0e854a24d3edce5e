// SPDX-License-Identifier: GPL-3.0-or-later
#include "ForeignNaming.h"

#include "MessageText.h"
#include "NameHeader.h"

#include <algorithm>

namespace kestrix {

namespace {

// Counter texts of at most this many characters, so every value fits in 64
// bits: 26^13, 10^18 and 16^15 are below 2^63.
int maxLength(CounterChars chars)
{
    switch (chars) {
    case CounterChars::Letters: return 13;
    case CounterChars::Digits: return 18;
    case CounterChars::Hex: return 15;
    }
    return 0;
}

std::int64_t radix(CounterChars chars)
{
    switch (chars) {
    case CounterChars::Letters: return 26;
    case CounterChars::Digits: return 10;
    case CounterChars::Hex: return 16;
    }
    return 1;
}

char charOf(std::int64_t digit, CounterChars chars)
{
    // Letters map 0 to 25 onto a to z; Digits and Hex share one mapping, in which 10 to 15 become
    // a to f.
    if (chars == CounterChars::Letters)
        return char('a' + digit);
    return digit < 10 ? char('0' + digit) : char('a' + digit - 10);
}

std::int64_t digitOf(char c, CounterChars chars)
{
    if (chars == CounterChars::Letters)
        return c - 'a';
    // The inverse of charOf; the character must already have passed isCounterChar.
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

char zeroChar(CounterChars chars)
{
    return charOf(0, chars);
}

// 'z', '9' or 'f': a leading run of this character marks a widened level.
char lastChar(CounterChars chars)
{
    return charOf(radix(chars) - 1, chars);
}

bool allInAlphabet(std::string_view text, CounterChars chars)
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return isCounterChar(c, chars); });
}

// Plain repeated multiplication; callers stay within maxLength, so the result fits in 64 bits.
std::int64_t power(std::int64_t base, int exponent)
{
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

// The text is all in the alphabet and at most maxLength long.
std::int64_t valueOfText(std::string_view text, CounterChars chars)
{
    // Most significant character first: "ab" in letters is 0 * 26 + 1 = 1.
    std::int64_t value = 0;
    for (char c : text)
        value = value * radix(chars) + digitOf(c, chars);
    return value;
}

// Exactly `length` characters; the value is below radix^length.
std::string textOf(std::int64_t value, int length, CounterChars chars)
{
    // Filled from the right, so unused places keep the zero character: textOf(1, 2, Letters) is
    // "ab".
    std::string text(std::size_t(length), zeroChar(chars));
    for (int i = length - 1; i >= 0 && value > 0; --i) {
        text[std::size_t(i)] = charOf(value % radix(chars), chars);
        value /= radix(chars);
    }
    return text;
}

// Suffixes on widening level `level` (`level` last characters taken into
// the prefix): the first of width + level characters is any but the last.
std::int64_t levelCount(int width, int level, CounterChars chars)
{
    // With letters and width 2: level 0 holds 25 * 26 = 650 names (aa to yz), and level 1 holds 25
    // * 26^2 = 16900 names (zaaa to yzzz).
    return (radix(chars) - 1) * power(radix(chars), width + level - 1);
}

} // namespace

bool isCounterChar(char c, CounterChars chars)
{
    switch (chars) {
    case CounterChars::Letters: return c >= 'a' && c <= 'z';
    case CounterChars::Digits: return c >= '0' && c <= '9';
    case CounterChars::Hex: return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }
    return false;
}

std::optional<std::int64_t> ForeignNaming::valueOf(std::string_view name) const
{
    // The counter between prefix and suffix must hold at least one character.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const int length = int(middle.size());
    if (length > maxLength(chars) || !allInAlphabet(middle, chars))
        return std::nullopt;
    // With width 3: "001" and "1000" are read, while "01" (too short) and "0999" (padding past the
    // width) are not.
    if (form == SetForm::NumberedVolumes) {
        // Past the padding the digits are plain: no leading zero.
        if (length < width || (length > width && middle.front() == '0'))
            return std::nullopt;
        return valueOfText(middle, chars);
    }
    if (!widening)
        return length == width ? std::optional(valueOfText(middle, chars)) : std::nullopt;
    // level counts the leading last characters. A name on level L has L such characters, then
    // width + L more, which is width + 2L in all. For "zaaa" at width 2, level is 1 and the length
    // is 4.
    const int level =
        int(std::find_if(middle.begin(), middle.end(), [&](char c) { return c != lastChar(chars); }) - middle.begin());
    // A counter made only of last characters, such as "zz", names no piece.
    if (level == length || length != width + 2 * level)
        return std::nullopt;
    std::int64_t value = 0;
    for (int below = 0; below < level; ++below)
        value += levelCount(width, below, chars);
    // Every name on a lower level comes first: "zaaa" is 650 + 0 = 650, right after "yz" at 649.
    return value + valueOfText(middle.substr(std::size_t(level)), chars);
}

std::string ForeignNaming::nameOf(std::int64_t value) const
{
    if (value < 0)
        return {};
    // Written in decimal and padded with zeros to the width: value 7 at width 3 gives "007", and
    // 1000 stays "1000".
    if (form == SetForm::NumberedVolumes) {
        std::string counter = std::to_string(value);
        if (int(counter.size()) < width)
            counter.insert(0, std::size_t(width) - counter.size(), '0');
        return prefix + counter;
    }
    if (!widening) {
        // A fixed width has no name for radix^width or more: at width 2, letters stop at 675
        // ("zz").
        if (width > maxLength(chars) || value >= power(radix(chars), width))
            return {};
        return prefix + textOf(value, width, chars) + suffix;
    }
    // Subtracts each level's count until the value fits: 650 passes level 0 with 0 left and
    // becomes "z" + "aaa". A level wider than maxLength gives no name.
    int level = 0;
    for (;; ++level) {
        if (width + 2 * level > maxLength(chars))
            return {};
        const std::int64_t count = levelCount(width, level, chars);
        if (value < count)
            break;
        value -= count;
    }
    return prefix + std::string(std::size_t(level), lastChar(chars)) + textOf(value, width + level, chars) + suffix;
}

bool ForeignNaming::looksLikePiece(std::string_view name) const
{
    // The same shape as in valueOf, but without the length cap, the padding rule or the level
    // check: at width 2, "abcd" passes, though it is no valid widened name.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!allInAlphabet(middle, chars))
        return false;
    const int length = int(middle.size());
    if (form == SetForm::NumberedVolumes)
        return true;
    if (!widening)
        return length == width;
    return length >= width && (length - width) % 2 == 0;
}

std::int64_t ForeignNaming::counterOf(std::string_view name) const
{
    const std::optional<std::int64_t> value = valueOf(name);
    // Values below start give 0. With start 0, "x.000" is place 1; with start 1, that name is no
    // piece.
    return value && *value >= start ? *value - start + 1 : 0;
}

std::string ForeignNaming::kindText() const
{
    // The name as messages show it: split's prefix may hold any byte.
    if (form == SetForm::NumberedVolumes)
        return "Numbered volumes (." + shownName(firstName().substr(prefix.size())) + ")";
    return "split pieces (" + shownName(firstName()) + ")";
}

std::string ForeignNaming::proposedName() const
{
    // One trailing separator goes: the prefix "movie.mkv." proposes "movie.mkv", and "part_"
    // proposes "part".
    std::string name = prefix;
    if (form == SetForm::NumberedVolumes) {
        if (!name.empty() && name.back() == '.')
            name.pop_back();
    } else {
        if (!name.empty() && (name.back() == '.' || name.back() == '-' || name.back() == '_'))
            name.pop_back();
        if (name == "x")
            return {};
    }
    // A name that isSafeFileName rejects, or an empty one, proposes nothing.
    return isSafeFileName(name) ? name : std::string();
}

} // namespace kestrix
