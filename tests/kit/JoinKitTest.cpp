// SPDX-License-Identifier: GPL-3.0-or-later
// The kit's texts: the names it refuses, the Windows script line by line
// (cmd itself is not run here), the README's commands, the line ends.
#include "KitFixture.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrix::testing {
namespace {

// Splits only on CRLF, so a bare LF stays inside its line. A final CRLF yields no empty last line:
// "a\r\nb" gives {"a","b"}, and "a\r\n" gives {"a"}.
std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Accepts only printable ASCII (0x20 to 0x7e) plus the chosen line ending. With crlfEnds, every LF
// must follow a CR and every CR must precede an LF; without it, any CR fails.
bool plainAscii(const std::string& text, bool crlfEnds)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            // With CRLF ends, an LF lacking its CR fails; with LF ends, an LF preceded by a CR
            // fails.
            if (crlfEnds != (i > 0 && text[i - 1] == '\r'))
                return false;
        } else if (c == '\r') {
            // A CR at the very end, or one not followed by LF, fails even in CRLF mode.
            if (!crlfEnds || i + 1 == text.size() || text[i + 1] != '\n')
                return false;
        } else if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    // Empty text, or text whose last line has no line end, fails.
    return !text.empty() && text.back() == '\n';
}

// Builds texts only and writes no files. It makes a 7-byte file in three pieces of 3, 3 and 1
// bytes, and each digest is one repeated hex digit, so every check line can be told apart by its
// digit.
KitSet tinySet(PieceKind kind, const std::string& base = "data", const std::string& name = "data.bin")
{
    KitSet set;
    set.base = base;
    set.kind = kind;
    set.joinedName = name;
    set.joinedSize = 7;
    set.joinedSha256 = std::string(64, 'a');
    // For NameImbedded the header counts as the name plus 3 bytes, so "data.bin" gives 11.
    set.headerLength = kind == PieceKind::NameImbedded ? std::int64_t(name.size()) + 3 : 0;
    const std::string hex[] = {std::string(64, '1'), std::string(64, '2'), std::string(64, '3')};
    for (int i = 0; i < 3; ++i)
        set.pieces.push_back(
            KitPiece{pieceNameOf(base, i + 1, kind), i < 2 ? 3 + set.headerLength * (i == 0) : 1, hex[i]});
    return set;
}

TEST(KitNames, RefusesNamesNoScriptQuotesSafely)
{
    struct Case {
        std::string base;
        std::string joined;
        // The text the refusal must contain; an empty text means the names must pass.
        const char* why; // empty when the kit can be written
    };
    const Case cases[] = {
        {"data", "data.bin", ""},
        {"-a b 'c' $d `e` &f (g) ;h", "x y 'z' $(w) & (v).bin", ""},
        {"line\nbreak", "x", "a line break"},
        {"x", "carriage\rreturn", "a line break"},
        {"tab\there", "x", "a control character"},
        {"esc\x1b[2J", "x", "a control character"},
        {"caf\xc3\xa9", "x", "beyond plain ASCII"},
        {"x", "r\xc3\xa9sum\xc3\xa9.pdf", "beyond plain ASCII"},
        {"100%", "x", "\"%\", which Windows' cmd reads as its own syntax"},
        {"x", "hey!", "\"!\""},
        {"a^b", "x", "\"^\""},
        {"say \"hi\"", "x", "\"\"\""},
        {"a:b", "x", "Windows file names cannot hold"},
        {"x", "a?b", "Windows file names cannot hold"},
        {"x", "a\\b", "Windows file names cannot hold"},
        {"x", "name.", "a dot or blank at its end"},
        {"x", "", "needs the name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " / " + c.joined);
        try {
            requireKitNames(c.base, PieceKind::Simple, c.joined);
            // When no refusal comes, the case must expect none.
            EXPECT_STREQ(c.why, "");
        } catch (const Refusal& refusal) {
            // The refusal must name the case's reason, and a case expecting success must not be
            // refused at all.
            EXPECT_NE(std::string(refusal.what()).find(c.why), std::string::npos) << refusal.what();
            EXPECT_NE(std::string(c.why), "") << refusal.what();
            // When a joined name is given, the refusal also says that the chop can go on without a
            // kit; the case with an empty name skips this check.
            if (!c.joined.empty()) {
                EXPECT_NE(std::string(refusal.what()).find("without a join kit"), std::string::npos);
            }
        }
    }
}

TEST(KitNames, AreTheBasesOwn)
{
    EXPECT_EQ(kitFileNames("my data"),
              (std::vector<std::string>{"my data.join.sh", "my data.join.cmd", "my data.README.txt"}));
}

// The lines the Windows script must hold, in this order; Wine's cmd is not
// run in the tests.
TEST(CmdScript, HoldsTheChecksAndTheJoinInOrder)
{
    // The & and parentheses in these names would be syntax to cmd if they were not quoted.
    const KitSet simple = tinySet(PieceKind::Simple, "a&b (1)", "a&b (1).iso");
    const std::string text = cmdJoinScript(simple);
    ASSERT_TRUE(plainAscii(text, true));
    const std::vector<std::string> lines = crlfLines(text);
    // Each piece appears as a quoted path relative to the script's folder.
    const std::string one = "\".\\a&b (1)-001.ch1\"", two = "\".\\a&b (1)-002.ch1\"", three = "\".\\a&b (1)-003.ch1\"";
    const std::vector<std::string> expected = {
        "@echo off",
        "setlocal EnableExtensions DisableDelayedExpansion",
        "cd /d \"%~dp0\" || exit /b 1",
        "set \"NAME=a&b (1).iso\"",
        "set \"TOTAL=7\"",
        "set \"WHOLE=" + std::string(64, 'a') + "\"",
        "if exist \"%OUT%\" goto :exists",
        "call :checksize " + one + " 3",
        "call :checksize " + two + " 3",
        "call :checksize " + three + " 1",
        "if defined FAILED goto :incomplete",
        "where certutil >nul 2>nul && set \"HASHER=certutil\"",
        "call :checkdigest " + one + " " + std::string(64, '1'),
        "call :checkdigest " + three + " " + std::string(64, '3'),
        "if defined FAILED goto :damaged",
        "if exist \"%PART%\" goto :cannotcreate",
        "copy /b " + one + " \"%PART%\" >nul || goto :joinfailed",
        "copy /b \"%PART%\"+" + two + " \"%PART%\" >nul || goto :joinfailed",
        "copy /b \"%PART%\"+" + three + " \"%PART%\" >nul || goto :joinfailed",
        "if not \"%GOT%\"==\"%TOTAL%\" goto :wrongsize",
        "if /i not \"%HASH%\"==\"%WHOLE%\" goto :wrongdigest",
        "ren \"%PART%\" \"%OUT%\" >nul 2>nul || goto :cannotname",
        "exit /b 0",
    };
    // An ordered search: each expected line must occur after the previous match, and other lines
    // may sit between them.
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const auto found = std::find(lines.begin() + std::ptrdiff_t(at), lines.end(), line);
        ASSERT_NE(found, lines.end()) << "missing or out of order: " << line;
        at = std::size_t(found - lines.begin()) + 1;
    }
    // Every failure after the part file exists removes it.
    for (const char* label : {":joinfailed", ":wrongsize", ":wrongdigest", ":cannotname"}) {
        // Each failure label must be followed directly by the line that deletes the part file.
        const auto found = std::find(lines.begin(), lines.end(), label);
        ASSERT_NE(found, lines.end()) << label;
        EXPECT_EQ(*(found + 1), "del /f /q \"%PART%\" >nul 2>nul") << label;
    }
    // A name stands only inside double quotes: the & ( ) in it are text.
    for (const std::string& line : lines) {
        std::size_t from = 0;
        while ((from = line.find("a&b", from)) != std::string::npos) {
            // An odd count of double quotes before the match means it falls inside an open quoted
            // string, where & ( ) are plain text.
            const std::size_t quotesBefore = std::count(line.begin(), line.begin() + std::ptrdiff_t(from), '"');
            EXPECT_EQ(quotesBefore % 2, 1u) << line;
            // A remark line would also hold the name unquoted, so a match may not sit on a line
            // starting with "rem".
            EXPECT_NE(line.rfind("rem", 0), 0u) << line;
            from += 3;
        }
    }
}

TEST(CmdScript, NameImbeddedSetCopiesTheFirstPieceFromAfterItsHeader)
{
    // From tinySet, "data.bin" gives an 11-byte header, which is why the expected PowerShell line
    // sets Position to 11.
    const KitSet set = tinySet(PieceKind::NameImbedded);
    const std::vector<std::string> lines = crlfLines(cmdJoinScript(set));
    const std::vector<std::string> expected = {
        "where powershell >nul 2>nul || goto :nopowershell",
        "set \"KESTRIX_FROM=%~dp0data-001.ch2\"",
        "set \"KESTRIX_TO=%~dp0%PART%\"",
        "powershell -NoProfile -NonInteractive -Command \"trap { exit 1 }; "
        "$i = [IO.File]::OpenRead($env:KESTRIX_FROM); $o = [IO.File]::Open($env:KESTRIX_TO, 'CreateNew'); "
        "$i.Position = 11; $i.CopyTo($o); $o.Close(); $i.Close(); exit 0\" || goto :joinfailed",
        "copy /b \"%PART%\"+\".\\data-002.ch2\" \"%PART%\" >nul || goto :joinfailed",
    };
    auto at = lines.begin();
    for (const std::string& line : expected) {
        // Each search starts at the previous match; as the expected lines all differ, they must
        // appear in this order.
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line;
    }
    // The first piece is copied only by PowerShell, past its header, so no copy /b line may start
    // from it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("copy /b \".\\data-001", 0) == 0; }),
              0);
}

TEST(ShellScript, IsPlainAsciiWithUnixLineEnds)
{
    for (const PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        const std::string text = shellJoinScript(tinySet(kind));
        // The shell script uses LF ends and begins with a shebang, while the README is checked for
        // CRLF ends.
        EXPECT_TRUE(plainAscii(text, false));
        EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
        EXPECT_TRUE(plainAscii(kitReadme(tinySet(kind)), true));
    }
}

// The README's command by hand, run as a recipient would type it, joins the
// set: the patterns keep counter order past 999 pieces, and a name-imbedded
// set loses its header.
TEST(KitReadme, CommandByHandJoinsTheSet)
{
    struct Case {
        PieceKind kind;
        std::size_t bytes;
        std::size_t maxSize;
    };
    // 1002 bytes at 1 byte per piece go past 999 pieces; the NameImbedded case checks that the
    // header is dropped.
    for (const Case& c : {Case{PieceKind::Simple, 1002, 1}, Case{PieceKind::NameImbedded, 12000, 12}}) {
        TempFolder folder;
        const std::string bytes = patternBytes(c.bytes, 3);
        // A leading "-" and a quote in the base, and a space in the output name, test how the
        // README's command quotes them.
        const KitSet set = writeSet(folder.str(), "-it's", c.kind, "-out put", bytes, c.maxSize);
        const std::string readme = kitReadme(set);
        const std::size_t at = readme.find("    cat ");
        ASSERT_NE(at, std::string::npos) << readme;
        // Takes the command after its four-space indent, up to the CRLF that ends its line.
        const std::string line = readme.substr(at + 4, readme.find("\r\n", at) - at - 4);
        // dash runs the line with only /usr/bin and /bin on the PATH, in the set's folder, as a
        // recipient would.
        const int status =
            runWithPath({"/usr/bin/dash", "-c", line}, folder.str(), "/usr/bin:/bin", folder / "log").status;
        ASSERT_EQ(status, 0) << line;
        EXPECT_EQ(readFile(folder / "-out put"), bytes) << line;
        // The README lists the last piece by name, size and SHA-256.
        EXPECT_NE(readme.find(set.pieces.back().name + "  " + std::to_string(set.pieces.back().size) +
                              " bytes, SHA-256 " + set.pieces.back().sha256),
                  std::string::npos);
    }
}

TEST(KitReadme, SaysHowToCheckWithTheChecksumFileWhenThereIsOne)
{
    KitSet set = tinySet(PieceKind::Simple);
    // With no checksum file the README must not mention sha256sum -c.
    EXPECT_EQ(kitReadme(set).find("sha256sum -c"), std::string::npos);
    set.checksumFile = "data.ch1.sha256";
    const std::string readme = kitReadme(set);
    EXPECT_NE(readme.find("sha256sum -c ./data.ch1.sha256"), std::string::npos) << readme;
    EXPECT_NE(readme.find("each line that names a piece\r\nmust say OK"), std::string::npos) << readme;
    EXPECT_NE(readme.find("sh ./data.join.sh\r\n"), std::string::npos);
    EXPECT_NE(readme.find("kestrix join ./data-001.ch1\r\n"), std::string::npos);
}

TEST(KitSize, BoundHoldsTheTextsOfAnySetOfThePlan)
{
    struct Case {
        PieceKind kind;
        std::size_t bytes;
        std::size_t maxSize;
    };
    for (const Case& c :
         {Case{PieceKind::Simple, 1, 9}, Case{PieceKind::Simple, 10, 9}, Case{PieceKind::NameImbedded, 2500, 9},
          Case{PieceKind::Simple, 1200, 1}, Case{PieceKind::NameImbedded, 12000, 9}}) {
        TempFolder folder;
        const KitSet set = writeSet(folder.str(), "b", c.kind, "n.bin", patternBytes(c.bytes), c.maxSize);
        const std::int64_t written =
            std::int64_t(shellJoinScript(set).size() + cmdJoinScript(set).size() + kitReadme(set).size());
        // The bound is computed from counts and sizes alone, before any piece exists, and must
        // cover all three texts.
        const std::int64_t bound = kitSizeBound("b", c.kind, std::int64_t(set.pieces.size()), std::int64_t(c.maxSize),
                                                set.headerLength, "n.bin", set.joinedSize, "");
        EXPECT_GE(bound, written) << set.pieces.size() << " pieces";
        // Near enough to count as the room the kit needs.
        EXPECT_LE(bound, written + written / 10 + 256) << set.pieces.size() << " pieces";
    }
}

} // namespace
} // namespace kestrix::testing
