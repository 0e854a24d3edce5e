/*
 * Checks that AddCommas puts a comma before every three digits, counted from the right.
 */
#include "Errors.h"
#include "NumberText.h"

#include <gtest/gtest.h>

using namespace kestrix;

TEST(AddCommas, GroupsFromTheRight)
{
    EXPECT_EQ(AddCommas("1400000"), "1,400,000");
}
