// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"
#include "NameHeader.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrix;
using kestrix::testing::patternBytes;
using kestrix::testing::TempFolder;
using kestrix::testing::writeFile;

// makeNameHeader appends three "$" bytes to the name, so the header is always the name's byte
// count plus three: "x.bin" gives 5 + 3 = 8, and "a.tar.gz" gives 8 + 3 = 11.
TEST(makeNameHeader, NameThenThreeDollars)
{
    EXPECT_EQ(makeNameHeader("x.bin"), "x.bin$$$");
    EXPECT_EQ(makeNameHeader("x.bin").size(), 8u);
    EXPECT_EQ(makeNameHeader("a.tar.gz"), "a.tar.gz$$$");
    EXPECT_EQ(makeNameHeader("a.tar.gz").size(), 11u);
    // One byte per byte of the name: UTF-8 names keep their bytes.
    EXPECT_EQ(makeNameHeader("r\xc3\xa9sum\xc3\xa9.doc").size(), 15u);
}

// The header ends at the third "$" byte anywhere in the data, not at a run of three. Its length
// runs up to and including that byte, and the name is the bytes before it minus the last three.
// For example, "a$b.txt$$$" has its dollars at 1, 7 and 8, so the length is 9 and the name is
// "a$b.tx".
TEST(scanNameHeader, StopsAtTheThirdDollar)
{
    struct Case {
        std::string bytes;
        bool found;
        // Header length including the three dollars. It is only checked when found is true.
        std::int64_t length;
        const char* name;
    };
    const Case cases[] = {
        {"x.bin$$$", true, 8, "x.bin"},
        {"x.bin$$$" + patternBytes(50), true, 8, "x.bin"},
        {"x.bin$$$$$$more", true, 8, "x.bin"}, // data may hold "$" too
        {"$$$", true, 3, ""},
        // A "$" in the name counts like any other: the name reads back cut short.
        {"a$b.txt$$$", true, 9, "a$b.tx"},
        {"$ $ $", true, 5, "$ "},
        {"ab$$", false, 0, ""},
        {"no dollar at all", false, 0, ""},
        {"", false, 0, ""},
        {std::string("a\0b$$$", 6), true, 6, "a\0b"},
    };
    // The case with the embedded NUL is built with an explicit size of 6, so the NUL and the bytes
    // after it stay in the input.
    for (const Case& c : cases) {
        // Only the first 20 bytes go into the trace, which keeps the case with 50 pattern bytes
        // readable.
        SCOPED_TRACE(c.bytes.substr(0, 20));
        const NameHeader header = scanNameHeader(c.bytes);
        EXPECT_EQ(header.found, c.found);
        // When no header is found, only the flag is checked. Length and name are left untested.
        if (c.found) {
            EXPECT_EQ(header.length, c.length);
            // The expected name is built with an explicit byte count, so "a\0b" is compared whole
            // and not cut at its NUL.
            EXPECT_EQ(header.name, std::string(c.name, std::size_t(c.length - 3)));
        }
    }
}

// The third "$" must fall within the first kNameHeaderLimit bytes. A header of exactly the limit
// is found, and one byte more is not, even with data behind it.
TEST(scanNameHeader, LooksNoFurtherThanTheLimit)
{
    const std::string atLimit = std::string(kNameHeaderLimit - 3, 'a') + "$$$";
    const NameHeader longest = scanNameHeader(atLimit + "data");
    EXPECT_TRUE(longest.found);
    EXPECT_EQ(longest.length, std::int64_t(kNameHeaderLimit));
    EXPECT_EQ(longest.name, std::string(kNameHeaderLimit - 3, 'a'));

    const std::string pastLimit = std::string(kNameHeaderLimit - 2, 'a') + "$$$";
    EXPECT_FALSE(scanNameHeader(pastLimit).found);
    EXPECT_FALSE(scanNameHeader(std::string(kNameHeaderLimit - 2, 'a') + "$$" + "$").found);
    // A long input with no "$" at all returns not found instead of being scanned without end.
    EXPECT_FALSE(scanNameHeader(std::string(100000, 'x')).found);
}

// readNameHeader gives the same result from a file as scanNameHeader gives from bytes:
// "data.bin$$$" reads back with length 8 + 3 = 11.
TEST(readNameHeader, ReadsBackWhatAChopWrites)
{
    TempFolder tmp;
    const std::string path = tmp / "data-001.ch2";
    writeFile(path, makeNameHeader("data.bin") + patternBytes(4000));
    const NameHeader header = readNameHeader(path);
    EXPECT_TRUE(header.found);
    EXPECT_EQ(header.length, 11);
    EXPECT_EQ(header.name, "data.bin");
}

TEST(readNameHeader, HeaderAloneInAFile)
{
    TempFolder tmp;
    writeFile(tmp / "x-001.ch2", "x.bin$$$");
    const NameHeader header = readNameHeader(tmp / "x-001.ch2");
    EXPECT_TRUE(header.found);
    EXPECT_EQ(header.length, 8);
    EXPECT_EQ(header.name, "x.bin");
}

// A non-empty file with fewer than three dollars, or with its dollars only past the limit, is not
// an error. It just reports found as false.
TEST(readNameHeader, FileWithoutThreeDollarsIsSimple)
{
    TempFolder tmp;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"short, no dollar", "abc"},
        {"two dollars", "ab$c$d"},
        {"long, no dollar", std::string(200000, 'x')},
        {"dollars only past the limit", std::string(5000, 'x') + "$$$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same path, so the folder never holds more than one piece.
        writeFile(tmp / "data-001.ch2", c.bytes);
        EXPECT_FALSE(readNameHeader(tmp / "data-001.ch2").found);
    }
}

// An empty file fails, unlike a short file without a header. The FileError carries this exact
// message and the file's path.
TEST(readNameHeader, EmptyFileFailsWithReadBeyondEnd)
{
    TempFolder tmp;
    const std::string path = tmp / "data-001.ch2";
    writeFile(path, "");
    try {
        (void)readNameHeader(path);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Read beyond end of file");
        EXPECT_EQ(e.path(), path);
    }
}

// A missing file fails with its own message, and the error keeps the path that was asked for.
TEST(readNameHeader, MissingFileFailsWithFileNotFound)
{
    TempFolder tmp;
    const std::string path = tmp / "gone-001.ch2";
    try {
        (void)readNameHeader(path);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "File not found");
        EXPECT_EQ(e.path(), path);
    }
}

// A "$" in the name would end the header early, as "a$b.txt" read back as "a$b.tx" above, so such
// names are refused for imbedding.
TEST(canImbedName, RefusesDollar)
{
    EXPECT_TRUE(canImbedName("data.bin"));
    EXPECT_TRUE(canImbedName("r\xc3\xa9sum\xc3\xa9.doc"));
    EXPECT_FALSE(canImbedName("a$b.txt"));
    EXPECT_FALSE(canImbedName("$"));
    EXPECT_FALSE(canImbedName("price$"));
}

// Refused: empty, dot and dot-dot, either separator, NUL, C0 controls and DEL, C1 controls U+0080
// to U+009F, invisible and direction-changing marks, the byte order mark, soft hyphen, leading or
// trailing whitespace, and 256 bytes.
TEST(isSafeFileName, RefusesNamesThatAreNoPlainName)
{
    const std::string refused[] = {
        "",
        ".",
        "..",
        "/",
        "a/b",
        "../x",
        "a\\b",
        std::string("a\0b", 3),
        "\x01",
        "a\x1f",
        "a\tb",
        "a\nb",
        "a\rb",
        "\x7f",
        "x\x7f.txt",
        "\xc2\x80", // U+0080
        "x\xc2\x85y", // U+0085, next line
        "x\xc2\x9f.txt", // U+009F
        "invoice\xe2\x80\xaetxt.exe", // U+202E, right-to-left override
        "a\xe2\x80\x8b"
        "b", // U+200B, zero-width space
        "a\xe2\x81\xa6"
        "b\xe2\x81\xa9", // U+2066 ... U+2069, an isolate
        "\xef\xbb\xbfname", // U+FEFF
        "soft\xc2\xadhyphen", // U+00AD
        " leading.txt",
        "trailing.txt ",
        "\ttab",
        std::string(256, 'n'),
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(::testing::PrintToString(name));
        EXPECT_FALSE(isSafeFileName(name));
    }
}

// Just inside each refused range is accepted: 255 bytes, a leading dot, "...", U+00A0 and U+2010.
// "a$b" is safe here, though canImbedName refuses it.
TEST(isSafeFileName, AcceptsOrdinaryNames)
{
    const std::string accepted[] = {
        "data.bin",
        "r\xc3\xa9sum\xc3\xa9.doc", // résumé.doc
        "a b.txt",
        ".hidden",
        "...",
        "a$b",
        "\xc2\xa0x", // U+00A0, just past the controls
        "\xe2\x82\xac", // €
        std::string(255, 'n'),
        "\xe2\x80\x90"
        "dash", // U+2010, just past the zero-width marks
        "\xf0\x9f\x98\x80.png",
    };
    for (const std::string& name : accepted) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isSafeFileName(name));
    }
}

// The valid list holds the edges next to the surrogate gap and the top code point. The invalid
// list covers cut-short sequences, bad continuation bytes, overlong forms, surrogates and values
// past U+10FFFF. An empty string counts as valid.
TEST(isValidUtf8, TellsUtf8FromOtherBytes)
{
    const std::string valid[] = {
        "",
        "abc",
        "\xc3\xa9",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
        "\xed\x9f\xbf", // U+D7FF
        "\xee\x80\x80", // U+E000
        "\xef\xbf\xbf", // U+FFFF
        "\xf4\x8f\xbf\xbf", // U+10FFFF
    };
    for (const std::string& bytes : valid) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_TRUE(isValidUtf8(bytes));
    }
    const std::string invalid[] = {
        "\xe9", // é in Windows-1252
        "r\xe9sum\xe9.doc",
        "\x80",
        "\x9f",
        "\xff",
        "\xc3", // cut short
        "a\xc3",
        "\xe2\x82",
        "\xf0\x9f\x98",
        "\xc3\x28", // not a continuation
        "\xc0\xaf", // overlong
        "\xc1\xbf",
        "\xe0\x80\xaf",
        "\xf0\x80\x80\xaf",
        "\xed\xa0\x80", // surrogate
        "\xed\xbf\xbf",
        "\xf4\x90\x80\x80", // past U+10FFFF
        "\xf5\x80\x80\x80",
    };
    for (const std::string& bytes : invalid) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_FALSE(isValidUtf8(bytes));
    }
}

// A name that is already valid UTF-8 is kept as it is. Otherwise every byte of it is decoded as
// Windows-1252. In "\xc3\xa9\xe9" the last byte makes the whole name invalid, so C3 becomes "Ã"
// (C3 83), A9 becomes "©" (C2 A9) and E9 becomes "é".
TEST(headerNameToUtf8, KeepsUtf8AndDecodesWindows1252)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"data.bin", "data.bin"},
        {"r\xc3\xa9sum\xc3\xa9.doc", "r\xc3\xa9sum\xc3\xa9.doc"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"r\xe9sum\xe9.doc", "r\xc3\xa9sum\xc3\xa9.doc"}, // é
        {"\x80", "\xe2\x82\xac"}, // €
        {"\x9f", "\xc5\xb8"}, // Ÿ
        {"\x8a", "\xc5\xa0"}, // Š
        {"\x93q\x94", "\xe2\x80\x9cq\xe2\x80\x9d"}, // “q”
        {"\xa0\xff", "\xc2\xa0\xc3\xbf"},
        {"\x81", "\xc2\x81"}, // unassigned: the C1 control
        // One byte that is no UTF-8 makes the whole name Windows-1252.
        {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const std::string text = headerNameToUtf8(c.bytes);
        EXPECT_EQ(text, c.text);
        // Whichever path is taken, every case comes out as valid UTF-8.
        EXPECT_TRUE(isValidUtf8(text));
    }
}

// The bytes Windows-1252 leaves unassigned, such as 0x81 and 0x9D, decode to C1 controls, so
// isSafeFileName refuses the result. Plain Windows-1252 letters still give a safe name.
TEST(headerNameToUtf8, UnassignedBytesAreNotSafeNames)
{
    EXPECT_FALSE(isSafeFileName(headerNameToUtf8("a\x81.txt")));
    EXPECT_FALSE(isSafeFileName(headerNameToUtf8("a\x9d.txt")));
    EXPECT_TRUE(isSafeFileName(headerNameToUtf8("r\xe9sum\xe9.doc")));
}
