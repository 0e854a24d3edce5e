// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathParts.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrix;

namespace {

// One path with its expected folder, name, extension and name without extension.
struct SplitCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
    const char* withoutExtension;
};

// Checks all four splitting functions on one path under one flavour, so that each row tests them
// against each other.
void expectSplits(const SplitCase& c, PathFlavour flavour)
{
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folderPart(c.path, flavour), c.folder);
    EXPECT_EQ(fileNamePart(c.path, flavour), c.name);
    EXPECT_EQ(extensionPart(c.path, flavour), c.extension);
    EXPECT_EQ(nameWithoutExtension(c.path, flavour), c.withoutExtension);
}

// The folder tests do not use the second field and leave it "".
struct PairCase {
    const char* first;
    const char* second;
    const char* result;
};

} // namespace

// Under Windows the folder part runs up to the last '\\' or ':'. The extension starts at the last
// dot of the name part, so the dot in "my.dir" counts for nothing. A trailing dot gives the
// extension "." and the stem "archive".
TEST(PathParts, SplitsWindowsPaths)
{
    const SplitCase cases[] = {
        {"C:\\data\\report.doc", "C:\\data\\", "report.doc", ".doc", "report"},
        {"C:\\report.doc", "C:\\", "report.doc", ".doc", "report"},
        {"C:report.doc", "C:", "report.doc", ".doc", "report"},
        {"a.tar.gz", "", "a.tar.gz", ".gz", "a.tar"},
        {"C:\\my.dir\\file", "C:\\my.dir\\", "file", "", "file"},
        {"C:\\work\\report-001.ch1", "C:\\work\\", "report-001.ch1", ".ch1", "report-001"},
        {"\\\\server\\share\\x.txt", "\\\\server\\share\\", "x.txt", ".txt", "x"},
        {"C:\\data\\archive.", "C:\\data\\", "archive.", ".", "archive"},
        {"C:\\", "C:\\", "", "", ""},
        {"report", "", "report", "", "report"},
        {"", "", "", "", ""},
    };
    for (const SplitCase& c : cases)
        expectSplits(c, PathFlavour::Windows);
}

// Under Posix only '/' separates: the backslash and the colon belong to the name. That is why
// "x.d\\file" has the extension ".d\\file" and "C:report.doc" keeps "C:" in its stem.
TEST(PathParts, SplitsPosixPathsAtSlashOnly)
{
    const SplitCase cases[] = {
        {"/work/report-001.ch1", "/work/", "report-001.ch1", ".ch1", "report-001"},
        {"/report.doc", "/", "report.doc", ".doc", "report"},
        {"report.doc", "", "report.doc", ".doc", "report"},
        {"a.tar.gz", "", "a.tar.gz", ".gz", "a.tar"},
        {"/my.dir/file", "/my.dir/", "file", "", "file"},
        {"/in/a\\b.txt", "/in/", "a\\b.txt", ".txt", "a\\b"},
        {"/in/x.d\\file", "/in/", "x.d\\file", ".d\\file", "x"},
        {"C:report.doc", "", "C:report.doc", ".doc", "C:report"},
        {"/", "/", "", "", ""},
        {"/work/", "/work/", "", "", ""},
    };
    for (const SplitCase& c : cases)
        expectSplits(c, PathFlavour::Posix);
}

// Under Windows one trailing backslash is removed, even from the root, so "C:\\" becomes "C:".
TEST(PathParts, FolderWithoutTrailingSeparatorWindows)
{
    const PairCase cases[] = {
        {"C:\\data\\", "", "C:\\data"},
        {"C:\\", "", "C:"},
        {"C:", "", "C:"},
        {"C:\\data", "", "C:\\data"},
        {"\\\\server\\share\\", "", "\\\\server\\share"},
        {"", "", ""},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(folderWithoutTrailingSeparator(c.first, PathFlavour::Windows), c.result);
    }
}

// Under Posix a lone "/" is kept as the root. Only one separator is removed, so "/work//" becomes
// "/work/".
TEST(PathParts, FolderWithoutTrailingSeparatorPosixKeepsTheRoot)
{
    const PairCase cases[] = {
        {"/", "", "/"},         {"/work/", "", "/work"},
        {"/work", "", "/work"}, {"/work//", "", "/work/"}, // one separator only
        {"a\\", "", "a\\"},     {"", "", ""},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(folderWithoutTrailingSeparator(c.first, PathFlavour::Posix), c.result);
    }
}

// folderPart followed by folderWithoutTrailingSeparator gives the destination folder. A bare name
// gives "".
TEST(PathParts, DestinationFolderOfAPath)
{
    struct Case {
        const char* path;
        PathFlavour flavour;
        const char* destination;
    };
    const Case cases[] = {
        {"C:\\data\\report.doc", PathFlavour::Windows, "C:\\data"},
        {"C:\\report.doc", PathFlavour::Windows, "C:"},
        {"C:report.doc", PathFlavour::Windows, "C:"},
        {"/data/report.doc", PathFlavour::Posix, "/data"},
        {"/report.doc", PathFlavour::Posix, "/"},
        {"report.doc", PathFlavour::Posix, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderWithoutTrailingSeparator(folderPart(c.path, c.flavour), c.flavour), c.destination);
    }
}

// joinPath leaves out the separator only when the first part already ends with the flavour's own
// separator, and returns the second part alone when the first is empty. So "C:" still gets a '\\',
// and a Posix "a\\" gets a '/'.
TEST(PathParts, JoinPathAddsOneSeparator)
{
    const PairCase posix[] = {
        {"/work", "x.ch1", "/work/x.ch1"},
        {"/work/", "x.ch1", "/work/x.ch1"},
        {"/", "x.ch1", "/x.ch1"},
        {"", "x.ch1", "x.ch1"},
        {"a\\", "x", "a\\/x"},
    };
    for (const PairCase& c : posix) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_EQ(joinPath(c.first, c.second, PathFlavour::Posix), c.result);
    }
    const PairCase windows[] = {
        {"C:\\data", "x.ch1", "C:\\data\\x.ch1"},
        {"C:\\data\\", "x.ch1", "C:\\data\\x.ch1"},
        {"C:", "report.doc", "C:\\report.doc"},
        {"", "x.ch1", "x.ch1"},
    };
    for (const PairCase& c : windows) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_EQ(joinPath(c.first, c.second, PathFlavour::Windows), c.result);
    }
}

// ':' ends a folder part only under Windows. The native flavour of this build is Posix.
TEST(PathParts, SeparatorsOfEachFlavour)
{
    EXPECT_EQ(pathSeparator(PathFlavour::Posix), '/');
    EXPECT_EQ(pathSeparator(PathFlavour::Windows), '\\');
    EXPECT_TRUE(endsFolderPart('/', PathFlavour::Posix));
    EXPECT_FALSE(endsFolderPart('\\', PathFlavour::Posix));
    EXPECT_FALSE(endsFolderPart(':', PathFlavour::Posix));
    EXPECT_TRUE(endsFolderPart('\\', PathFlavour::Windows));
    EXPECT_TRUE(endsFolderPart(':', PathFlavour::Windows));
    EXPECT_EQ(kNativeFlavour, PathFlavour::Posix);
}
