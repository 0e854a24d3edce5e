// SPDX-License-Identifier: GPL-3.0-or-later
// Names in the command line's messages, quoted as coreutils quotes them, so
// that a name with a newline or a byte that is no UTF-8 shows what to type
// to name it again; checked against ls's own quoting of the same names.
#include "Messages.h"

#include "RunTool.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace kestrix::cli;
using namespace kestrix::testing;

namespace {

struct QuoteCase {
    const char* name;
    const char* shown;
};

const QuoteCase kCases[] = {
    {"abc", "'abc'"},
    {"a b", "'a b'"},
    {"a$b", "'a$b'"},
    {"\xc3\xa9t\xc3\xa9", "'\xc3\xa9t\xc3\xa9'"}, // UTF-8 shown as it is
    {"a'b", "\"a'b\""},
    {"a\"'b", "'a\"'\\''b'"},
    {"a\nb", "'a'$'\\n''b'"},
    {"\n", "''$'\\n'"},
    {"a\x01", "'a'$'\\001'"},
    {"\xff", "''$'\\377'"},
    {"a\xc3", "'a'$'\\303'"}, // a sequence cut short
    {"\xed\xa0\x80", "''$'\\355\\240\\200'"}, // a UTF-16 surrogate is no UTF-8
};

} // namespace

TEST(ShellQuoted, QuotesAsCoreutils)
{
    for (const QuoteCase& c : kCases)
        EXPECT_EQ(shellQuoted(c.name), c.shown) << c.shown;
    EXPECT_EQ(shellQuoted(""), "''");
}

TEST(ShellQuoted, MatchesLsOnTheSameNames)
{
    TempFolder folder;
    std::set<std::string> expected;
    for (const QuoteCase& c : kCases) {
        std::ofstream(folder / c.name).put('x');
        expected.insert(shellQuoted(c.name));
    }
    const std::string listing = folder / "listing";
    ASSERT_EQ(runTool({"env", "LC_ALL=C.UTF-8", "ls", "-1", "--quoting-style=shell-escape-always", folder.str()},
                      std::string(), listing),
              0);
    std::ifstream in(listing);
    std::set<std::string> shown;
    for (std::string line; std::getline(in, line);)
        if (line != "'listing'")
            shown.insert(line);
    EXPECT_EQ(shown, expected);
}
