// Piece sizes as typed on the command line: plain numbers as the size field
// takes them, and numbers with split's units.
#include "Errors.h"
#include "SizeText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

using namespace kestrix;

namespace {

struct Accepted {
    const char* text;
    std::int64_t bytes;
};

class SizeTextAccepts : public ::testing::TestWithParam<Accepted> {};

struct Rejected {
    const char* text;
    const char* message;
    bool conversion; // ConvertError, else Refusal
};

class SizeTextRejects : public ::testing::TestWithParam<Rejected> {};

void PrintTo(const Accepted& c, std::ostream* os) { *os << '"' << c.text << '"'; }
void PrintTo(const Rejected& c, std::ostream* os) { *os << '"' << c.text << '"'; }

} // namespace

TEST_P(SizeTextAccepts, GivesTheBytes)
{
    EXPECT_EQ(parseSizeText(GetParam().text), GetParam().bytes) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SizeTextAccepts,
    ::testing::Values(Accepted{"1400000", 1'400'000}, Accepted{"1,400,000", 1'400'000},
                      // Commas anywhere, as RemoveCommas takes them out.
                      Accepted{"14,00,000", 1'400'000}, Accepted{"1", 1}, Accepted{"2147483647", 2'147'483'647},
                      Accepted{"2,147,483,647", 2'147'483'647},
                      // The chop's own check refuses these, with its message.
                      Accepted{"0", 0}, Accepted{"-5", -5}, Accepted{" 42", 42}, Accepted{"+42", 42},
                      Accepted{"1K", 1024}, Accepted{"1KiB", 1024}, Accepted{"1KB", 1000}, Accepted{"1,000K", 1'024'000},
                      Accepted{"100M", 104'857'600}, Accepted{"100MiB", 104'857'600}, Accepted{"100MB", 100'000'000},
                      Accepted{"1G", 1'073'741'824}, Accepted{"1GiB", 1'073'741'824}, Accepted{"2GB", 2'000'000'000},
                      Accepted{"0K", 0}, Accepted{"2097151K", 2'147'482'624}, Accepted{"2047M", 2'146'435'072},
                      Accepted{"007M", 7'340'032}));

TEST_P(SizeTextRejects, SaysWhy)
{
    const Rejected r = GetParam();
    try {
        parseSizeText(r.text);
        ADD_FAILURE() << r.text << " was taken";
    } catch (const ConvertError& error) {
        EXPECT_TRUE(r.conversion) << r.text;
        EXPECT_STREQ(error.what(), r.message);
    } catch (const Refusal& refusal) {
        EXPECT_FALSE(r.conversion) << r.text;
        EXPECT_STREQ(refusal.what(), r.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SizeTextRejects,
    ::testing::Values(
        Rejected{"", "'' is not a valid integer value", true},
        Rejected{"abc", "'abc' is not a valid integer value", true},
        Rejected{"1.5M", "'1.5M' is not a valid integer value", true},
        Rejected{"10X", "'10X' is not a valid integer value", true},
        Rejected{"M", "'M' is not a valid integer value", true},
        Rejected{"-1K", "'-1K' is not a valid integer value", true},
        Rejected{"+1K", "'+1K' is not a valid integer value", true},
        Rejected{"1 M", "'1 M' is not a valid integer value", true},
        // Units are written as split writes them.
        Rejected{"1k", "'1k' is not a valid integer value", true},
        Rejected{"1m", "'1m' is not a valid integer value", true},
        Rejected{"1Kb", "'1Kb' is not a valid integer value", true},
        Rejected{"1T", "'1T' is not a valid integer value", true},
        Rejected{"1MM", "'1MM' is not a valid integer value", true},
        // A plain number beyond 32 bits fails as the size field's does.
        Rejected{"2147483648", "'2147483648' is not a valid integer value", true},
        Rejected{"2G", "Max File Size to Create \"2G\" is more than a piece can hold, 2,147,483,647 bytes.", false},
        Rejected{"2GiB", "Max File Size to Create \"2GiB\" is more than a piece can hold, 2,147,483,647 bytes.", false},
        Rejected{"2097152K", "Max File Size to Create \"2097152K\" is more than a piece can hold, 2,147,483,647 bytes.",
                 false},
        Rejected{"3GB", "Max File Size to Create \"3GB\" is more than a piece can hold, 2,147,483,647 bytes.", false},
        Rejected{"99999999999999999999G",
                 "'99999999999999999999G' is not a valid integer value", true},
        Rejected{"9999999999999G",
                 "Max File Size to Create \"9999999999999G\" is more than a piece can hold, 2,147,483,647 bytes.",
                 false},
        // (2^34 + 1) GiB wraps in 64 bits to exactly 1 GiB, a size a piece
        // could hold: only the check before the multiplication refuses it.
        Rejected{"17179869185G",
                 "Max File Size to Create \"17179869185G\" is more than a piece can hold, 2,147,483,647 bytes.",
                 false}));
