// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace kestrix;
using kestrix::testing::TempFolder;
using kestrix::testing::writeFile;

// Each errno maps to exactly one fixed text, and only ENOENT also depends on folderMissing.
// Numbers without their own text fall through to "I/O error N" with the raw number, so the last
// four rows hold only where the platform numbers ENOSPC, EIO, EFBIG and EDQUOT as 28, 5, 27 and
// 122.
TEST(FileErrorMessage, OneTextPerSystemError)
{
    struct Case {
        int osError;
        bool folderMissing;
        const char* message;
    };
    const Case cases[] = {
        {ENOENT, false, "File not found"},
        {ENOENT, true, "Invalid filename"},
        {ENOTDIR, false, "Invalid filename"},
        {EMFILE, false, "Too many open files"},
        {ENFILE, false, "Too many open files"},
        {EACCES, false, "File access denied"},
        {EPERM, false, "File access denied"},
        {EROFS, false, "File access denied"},
        {EISDIR, false, "File access denied"},
        {ENOSPC, false, "I/O error 28"},
        {EIO, false, "I/O error 5"},
        {EFBIG, false, "I/O error 27"},
        {EDQUOT, false, "I/O error 122"},
    };
    for (const Case& c : cases) {
        // Tags any failure with the errno of its row, so a failing case can be told apart inside
        // the loop.
        SCOPED_TRACE(c.osError);
        EXPECT_EQ(fileErrorMessage(c.osError, c.folderMissing), c.message);
    }
}

// fileErrorFromErrno runs stat on the folder part of the path. A folder that does not exist, or
// one that is a regular file, turns ENOENT into "Invalid filename". A relative name has an empty
// folder part, so it is never checked and stays "File not found".
TEST(FileErrorFromErrno, TellsAMissingFileFromAMissingFolder)
{
    TempFolder tmp;
    // A regular file, so that "afile/missing.bin" has a file where a folder should be: stat
    // succeeds there but S_ISDIR fails.
    writeFile(tmp / "afile", "x");
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {tmp / "missing.bin", "File not found"},
        {tmp / "nofolder/missing.bin", "Invalid filename"},
        {tmp / "no/such/folder/missing.bin", "Invalid filename"},
        {tmp / "afile/missing.bin", "Invalid filename"}, // a file where a folder should be
        {"missing-relative.bin", "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // ENOENT is handed in without any real call having failed; the function takes the given
        // errno as it is.
        const FileError e = fileErrorFromErrno(ENOENT, c.path);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.path(), c.path);
        EXPECT_EQ(e.osError(), ENOENT);
        // The system text comes from the same errno as the message, for the second line of the
        // error box.
        EXPECT_EQ(e.systemText(), std::strerror(ENOENT));
    }
}

// Only ENOENT makes the function look at the disk, so a folder that does not exist changes nothing
// for ENOSPC.
TEST(FileErrorFromErrno, OtherErrorsNeedNoLookAtTheDisk)
{
    const FileError e = fileErrorFromErrno(ENOSPC, "/nowhere/x.ch1");
    EXPECT_STREQ(e.what(), "I/O error 28");
    EXPECT_EQ(e.path(), "/nowhere/x.ch1");
    EXPECT_EQ(e.systemText(), std::strerror(ENOSPC));
}

// throwFileError builds its exception through fileErrorFromErrno. For EACCES that means no disk
// lookup, so the path need not exist.
TEST(FileError, ThrownAsFileErrorWithItsPath)
{
    try {
        throwFileError(EACCES, "/in/data-001.ch1");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
        EXPECT_EQ(e.path(), "/in/data-001.ch1");
        EXPECT_EQ(e.osError(), EACCES);
    }
}

// An osError of 0 gives an empty systemText, so errorText adds no ": reason" after the path.
TEST(FileError, ReadBeyondEndHasNoSystemText)
{
    try {
        throwReadBeyondEnd("/in/data-001.ch2");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Read beyond end of file");
        EXPECT_EQ(e.path(), "/in/data-001.ch2");
        EXPECT_EQ(e.osError(), 0);
        EXPECT_EQ(e.systemText(), "");
    }
}

// The last byte is compared as unsigned against '.' (0x2E), and only a greater one gets a dot. So
// '/' (0x2F) gets one, while ',' (0x2C) and '-' (0x2D) do not. UTF-8 "é" ends in 0xA9 and gets one
// too.
TEST(WithFullStop, AppendsOnlyAfterACharacterThatSortsAfterTheDot)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"File not found", "File not found."},
        {"I/O error 28", "I/O error 28."},
        {"Out of memory", "Out of memory."},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"", ""},
        {"Done.", "Done."},
        {"Stop!", "Stop!"}, // '!' 0x21
        {"(x)", "(x)"}, // ')' 0x29
        {"a ", "a "}, // ' ' 0x20
        {"a,", "a,"}, // ',' 0x2C
        {"a-", "a-"}, // '-' 0x2D
        {"'12.5'", "'12.5'"}, // '\'' 0x27
        {"a/", "a/."}, // '/' 0x2F
        {"Z", "Z."},
        {"caf\xc3\xa9", "caf\xc3\xa9."}, // bytes past 0x7F sort after '.'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(withFullStop(c.message), c.shown);
    }
}

// ConvertError quotes its text even when that text is empty. A fresh Cancelled has empty lists and
// keptEarlier at zero.
TEST(Errors, OwnMessages)
{
    EXPECT_STREQ(ConvertError("12.5").what(), "'12.5' is not a valid integer value");
    EXPECT_STREQ(ConvertError("").what(), "'' is not a valid integer value");
    EXPECT_STREQ(OutOfMemoryError().what(), "Out of memory");
    EXPECT_STREQ(Refusal("Please select a file").what(), "Please select a file");

    const Cancelled cancelled;
    EXPECT_STREQ(cancelled.what(), "Cancelled");
    EXPECT_TRUE(cancelled.removed.empty());
    EXPECT_EQ(cancelled.keptEarlier, 0);
}
