// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"
#include "FailureText.h"
#include "MessageText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace kestrix;

// quotedName wraps the name in double quotes. It writes \n, \r and \t as letter escapes, and other
// bytes below 0x20 and 0x7F as lowercase \xNN. Bytes from 0x80 pass unchanged. The NUL row is
// built with an explicit length of 5 so that the string keeps its NUL.
TEST(quotedName, WritesControlCharactersAsEscapesAndLeavesTheRest)
{
    struct Case {
        std::string name;
        const char* shown;
    };
    const Case cases[] = {
        {"data-001.ch1", "\"data-001.ch1\""},
        {"two words.bin", "\"two words.bin\""},
        {"line\nbreak.bin", "\"line\\nbreak.bin\""},
        {"cr\rtab\t.bin", "\"cr\\rtab\\t.bin\""},
        {"\x1b[31mred", "\"\\x1b[31mred\""},
        {"del\x7f", "\"del\\x7f\""},
        {std::string("nul\0x", 5), "\"nul\\x00x\""},
        {"\x01\x1f", "\"\\x01\\x1f\""},
        // UTF-8 and bytes past 0x7f are no control characters here.
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"\xff", "\"\xff\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(quotedName(c.name), c.shown);
    }
    // Every quoted name, the first one included, comes after a "\r".
    EXPECT_EQ(namesOnLines({"a\nb", "c"}), "\r\"a\\nb\"\r\"c\"");
}

TEST(errorText, ShowsAPathWithANewlineOnItsOwnLineStill)
{
    const FileError error("Kestrix could not open the piece.", ENOENT, "/tmp/in\nside/data-001.ch1");
    const std::string text = errorText(error);
    // errorText shows the path escaped but without quotes, after "\r" and before ": " and the
    // system text.
    EXPECT_NE(text.find("\r/tmp/in\\nside/data-001.ch1: "), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST(cancelledReport, ShowsEachRemovedNameOnOneLine)
{
    Cancelled cancelled;
    cancelled.removed = {"a\nb-001.ch1", "a\nb-002.ch1"};
    const std::string text = cancelledReport(cancelled);
    // Each removed name is escaped so that it stays on its own "\r" line, with no raw newline left
    // in the report.
    EXPECT_NE(text.find("\ra\\nb-001.ch1\ra\\nb-002.ch1"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}
