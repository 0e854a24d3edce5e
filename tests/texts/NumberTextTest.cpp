// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace kestrix;

// The string_view overload puts a comma before each group of three characters, counted from the
// right, whatever the characters are: "1234" becomes "1,234".
TEST(AddCommas, GroupsEveryThirdCharacterFromTheRight)
{
    struct Case {
        const char* text;
        const char* grouped;
    };
    const Case cases[] = {
        {"", ""},
        {"1", "1"},
        {"12", "12"},
        {"123", "123"},
        {"1234", "1,234"},
        {"12345", "12,345"},
        {"123456", "123,456"},
        {"1400000", "1,400,000"},
        {"1234567890", "1,234,567,890"},
        {"abcd", "a,bcd"}, // characters, whatever they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddCommas(std::string_view(c.text)), c.grouped);
    }
}

// In the integer overload the minus sign stands outside the grouping: -1234 becomes "-1,234", not
// "-,1,234". The int64 minimum still shows its full magnitude.
TEST(AddCommas, GroupsTheDigitsOfASize)
{
    struct Case {
        std::int64_t value;
        const char* grouped;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1400000, "1,400,000"},
        {2147483647, "2,147,483,647"},
        {4294967296, "4,294,967,296"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        // The sign is no digit: it never gets a comma after it.
        {-100, "-100"},
        {-1234, "-1,234"},
        {-123456, "-123,456"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AddCommas(c.value), c.grouped);
    }
}

// Only ',' is removed. Spaces and letters stay, so "1 400" stays as it is and can still be refused
// by strToInt later.
TEST(RemoveCommas, DeletesEveryComma)
{
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"1,400,000", "1400000"}, {",,,", ""}, {"", ""}, {",1,,2,", "12"}, {"abc", "abc"}, {"1 400", "1 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoveCommas(c.text), c.plain);
    }
}

// For plain digit strings, RemoveCommas gives back exactly what went into AddCommas.
TEST(RemoveCommas, UndoesAddCommas)
{
    for (const char* digits : {"1", "1234", "1400000", "9223372036854775807"}) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(RemoveCommas(AddCommas(std::string_view(digits))), digits);
    }
}

// Counters are padded with zeros to three digits; longer ones are left as they are, so 1000 gives
// "1000".
TEST(PadNum3, AtLeastThreeDigits)
{
    struct Case {
        std::int64_t counter;
        const char* text;
    };
    const Case cases[] = {
        {1, "001"},
        {7, "007"},
        {9, "009"},
        {10, "010"},
        {12, "012"},
        {42, "042"},
        {99, "099"},
        {100, "100"},
        {999, "999"},
        {1000, "1000"},
        {1001, "1001"},
        {12345, "12345"},
        {4294967296, "4294967296"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(PadNum3(c.counter), c.text);
    }
}

// Accepted input is leading spaces, at most one sign, then decimal digits within int32. Any number
// of leading zeros is fine: the 27-character row still gives 12.
TEST(strToInt, ConvertsSignedDecimalTexts)
{
    struct Case {
        std::string text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"+7", 7},
        {"-5", -5},
        {"-0", 0},
        {"007", 7},
        {"000000000000000000000000012", 12}, // leading zeros never overflow
        {" 12", 12},
        {"   -12", -12},
        {" +3", 3},
        {"1400000", 1400000},
        {RemoveCommas("1,400,000"), 1400000},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(strToInt(c.text), c.value);
    }
}

// Refused input includes trailing spaces, tabs, a sign alone or doubled, a space after the sign,
// hex, exponents, commas and values one past either int32 limit. The message quotes the original
// text as given.
TEST(strToInt, RefusesAnythingElseNamingTheText)
{
    const std::string texts[] = {
        "",
        RemoveCommas(",,,"),
        " ",
        "12.5",
        "12 ",
        "2147483648",
        "-2147483649",
        "4294967296",
        "99999999999999999999999",
        "-",
        "+",
        " +",
        "+-1",
        "--1",
        "- 1",
        "abc",
        "12a",
        "0x1F",
        "1e3",
        "\t12",
        "1,400",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE("'" + text + "'");
        try {
            (void)strToInt(text);
            // ADD_FAILURE, not FAIL, lets the loop go on and check the remaining texts.
            ADD_FAILURE() << "converted";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.what(), "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(strToInt, RefusesAnEmbeddedNul)
{
    // An explicit length of 3 keeps the NUL inside the view. The second literal is split so that
    // "\0" followed by "2" is not read as the octal escape "\02".
    EXPECT_THROW((void)strToInt(std::string_view("12\0", 3)), ConvertError);
    EXPECT_THROW((void)strToInt64(std::string_view("1\0"
                                                   "2",
                                                   3)),
                 ConvertError);
}

// strToInt64 accepts the values just past the int32 limits and both int64 limits.
TEST(strToInt64, CoversTheWholeRange)
{
    struct Case {
        const char* text;
        std::int64_t value;
    };
    const Case cases[] = {
        {"2147483648", 2147483648},
        {"-2147483649", -2147483649},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {" +42", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strToInt64(c.text), c.value);
    }
}

// These run one past each int64 limit and repeat malformed forms, all with the same quoted
// message.
TEST(strToInt64, RefusesOutOfRangeAndMalformedTexts)
{
    for (const char* text :
         {"9223372036854775808", "-9223372036854775809", "18446744073709551616", "", "-", "12 ", "1.0"}) {
        SCOPED_TRACE(text);
        try {
            (void)strToInt64(text);
            ADD_FAILURE() << "converted";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}
