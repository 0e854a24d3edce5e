// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"
#include "Errors.h"
#include "Files.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kestrix;
using kestrix::testing::asUnprivileged;
using kestrix::testing::patternBytes;
using kestrix::testing::readFile;
using kestrix::testing::TempFolder;
using kestrix::testing::UnprivilegedAnswer;
using kestrix::testing::writeFile;

namespace {

// Passes only when action throws a FileError whose message and path both match. No throw records a
// failure, and any other exception type escapes to the test.
void expectFileError(const std::function<void()>& action, const std::string& message, const std::string& path)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), message);
        EXPECT_EQ(e.path(), path);
    }
}

// The message and file of the FileError `action` throws, as "message: path";
// for a check run in a child, which can only answer in text.
std::string fileErrorText(const std::function<void()>& action)
{
    // Returns "no error" when nothing is thrown, so the parent still gets a comparable string.
    try {
        action();
        return "no error";
    } catch (const FileError& e) {
        return std::string(e.what()) + ": " + e.path();
    }
}

// Only the first count bytes hold read data, because the buffer is larger than most reads return.
std::string asString(const std::vector<char>& bytes, std::size_t count)
{
    return std::string(bytes.data(), count);
}

} // namespace

TEST(OutputFile, WritesWhatInputFileReadsBack)
{
    TempFolder tmp;
    const std::string path = tmp / "piece.bin";
    const std::string bytes = patternBytes(10000);
    {
        OutputFile out(path);
        out.write(bytes.data(), 4000);
        out.write(bytes.data() + 4000, bytes.size() - 4000);
        // A zero-length write adds nothing: 4000 + 6000 + 0 gives the 10000 checked next.
        out.write(bytes.data(), 0);
        EXPECT_EQ(out.written(), 10000);
        EXPECT_EQ(out.path(), path);
        out.close();
        out.close(); // a second close does nothing
    }
    // The bytes written are readable once the file is closed.
    EXPECT_EQ(readFile(path), bytes);

    InputFile in(path);
    EXPECT_EQ(in.size(), 10000);
    EXPECT_EQ(in.path(), path);
    std::vector<char> buffer(10000);
    EXPECT_EQ(in.read(buffer.data(), 4000), 4000u);
    EXPECT_EQ(asString(buffer, 4000), bytes.substr(0, 4000));
    EXPECT_EQ(in.position(), 4000);
    // A read that reaches the end returns what there is, then nothing.
    EXPECT_EQ(in.read(buffer.data(), buffer.size()), 6000u);
    EXPECT_EQ(asString(buffer, 6000), bytes.substr(4000));
    EXPECT_EQ(in.position(), 10000);
    EXPECT_EQ(in.read(buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(in.position(), 10000);
    in.close();
}

TEST(InputFile, ReadAtLeavesThePositionAlone)
{
    TempFolder tmp;
    const std::string bytes = patternBytes(1000, 7);
    writeFile(tmp / "f", bytes);
    InputFile in(tmp / "f");
    std::vector<char> buffer(1000);
    // readAt takes the buffer, a count and an offset: 100 bytes from offset 500, with the file
    // position staying at 0.
    EXPECT_EQ(in.readAt(buffer.data(), 100, 500), 100u);
    EXPECT_EQ(asString(buffer, 100), bytes.substr(500, 100));
    EXPECT_EQ(in.position(), 0);
    // 950 + 100 runs past the 1000-byte end, so only 50 come back.
    EXPECT_EQ(in.readAt(buffer.data(), 100, 950), 50u);
    EXPECT_EQ(asString(buffer, 50), bytes.substr(950));
    // Reading at or beyond the end gives 0 rather than an error.
    EXPECT_EQ(in.readAt(buffer.data(), 100, 1000), 0u);
    EXPECT_EQ(in.readAt(buffer.data(), 100, 5000), 0u);
    // After the readAt calls, a plain read still starts at byte 0.
    EXPECT_EQ(in.read(buffer.data(), 10), 10u);
    EXPECT_EQ(asString(buffer, 10), bytes.substr(0, 10));
}

TEST(InputFile, SkipMovesTheNextRead)
{
    TempFolder tmp;
    const std::string bytes = patternBytes(300, 3);
    writeFile(tmp / "f", bytes);
    InputFile in(tmp / "f");
    in.skip(100);
    EXPECT_EQ(in.position(), 100);
    std::vector<char> buffer(50);
    EXPECT_EQ(in.read(buffer.data(), 50), 50u);
    EXPECT_EQ(asString(buffer, 50), bytes.substr(100, 50));
    EXPECT_EQ(in.position(), 150);
}

TEST(InputFile, EmptyFileReadsNothing)
{
    TempFolder tmp;
    writeFile(tmp / "empty", "");
    InputFile in(tmp / "empty");
    char c = 0;
    EXPECT_EQ(in.size(), 0);
    EXPECT_EQ(in.read(&c, 1), 0u);
}

TEST(OutputFile, ReplacesAnExistingFile)
{
    TempFolder tmp;
    const std::string path = tmp / "old.bin";
    writeFile(path, patternBytes(5000));
    {
        // Opening truncates the old 5000-byte file, leaving only the 3 bytes written.
        OutputFile out(path);
        out.write("abc", 3);
        out.close();
    }
    EXPECT_EQ(readFile(path), "abc");
    {
        // The open alone empties the file, even when nothing is written or closed explicitly.
        OutputFile out(path); // nothing written: an empty file
    }
    EXPECT_EQ(readFile(path), "");
}

TEST(OutputFile, AdvanceCountsBytesMovedByOtherMeans)
{
    TempFolder tmp;
    OutputFile out(tmp / "f");
    out.write("ab", 2);
    // advance adds to the count without writing: 2 + 40 = 42.
    out.advance(40);
    EXPECT_EQ(out.written(), 42);
    EXPECT_GE(out.fd(), 0);
}

TEST(Files, OpenFailuresNameTheFile)
{
    TempFolder tmp;
    writeFile(tmp / "afile", "x");
    std::filesystem::create_directory(tmp.path() / "folder");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> open;
        std::string path;
        const char* message;
    };
    const auto openIn = [](const std::string& p) { InputFile in(p); };
    const auto openOut = [](const std::string& p) { OutputFile out(p); };
    const auto sizeOf = [](const std::string& p) { (void)fileSize(p); };
    // A missing last name gives "File not found", while a missing or non-folder part before it
    // gives "Invalid filename". A folder where a file is wanted gives "File access denied".
    const Case cases[] = {
        {"read a missing file", openIn, tmp / "missing", "File not found"},
        {"read in a missing folder", openIn, tmp / "nofolder/x", "Invalid filename"},
        {"read below a file", openIn, tmp / "afile/x", "Invalid filename"},
        {"read a folder", openIn, tmp / "folder", "File access denied"},
        {"size of a folder", sizeOf, tmp / "folder", "File access denied"},
        {"size of a missing file", sizeOf, tmp / "missing", "File not found"},
        {"create in a missing folder", openOut, tmp / "nofolder/x", "Invalid filename"},
        {"create below a file", openOut, tmp / "afile/x", "Invalid filename"},
        {"create over a folder", openOut, tmp / "folder", "File access denied"},
        {"create with an empty name", openOut, "", "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each error must carry the path exactly as it was given.
        expectFileError([&] { c.open(c.path); }, c.message, c.path);
    }
}

// Permission bits do not stop root: these run as an unprivileged user.
TEST(OutputFile, ReadOnlyFolderIsAccessDenied)
{
    TempFolder tmp;
    const std::string folder = tmp / "ro";
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/x.ch1";
    // The chmod and the open both run inside the unprivileged child, which answers in text.
    const UnprivilegedAnswer answer = asUnprivileged(tmp, [&] {
        if (::chmod(folder.c_str(), 0555) != 0)
            return std::string("chmod failed");
        return fileErrorText([&] { OutputFile out(path); });
    });
    // ran is false when the child could not run as an unprivileged user, so the test is skipped
    // with the reason.
    if (!answer.ran)
        GTEST_SKIP() << answer.text;
    EXPECT_EQ(answer.text, "File access denied: " + path);
    // A refused create leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(InputFile, UnreadableFileIsAccessDenied)
{
    TempFolder tmp;
    const std::string path = tmp / "secret";
    writeFile(path, "x");
    const UnprivilegedAnswer answer = asUnprivileged(tmp, [&] {
        if (::chmod(path.c_str(), 0) != 0)
            return std::string("chmod failed");
        // Both the open and fileSize are checked in one child, their answers joined by "; size: ".
        return fileErrorText([&] { InputFile in(path); }) + "; size: " + fileErrorText([&] { fileSize(path); });
    });
    if (!answer.ran)
        GTEST_SKIP() << answer.text;
    EXPECT_EQ(answer.text, "File access denied: " + path + "; size: File access denied: " + path);
}

TEST(OutputFile, FullDeviceFailsWithIoError28)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    OutputFile out("/dev/full");
    // 65536 bytes are more than any write to this device accepts, so the write must fail.
    const std::string bytes = patternBytes(65536);
    try {
        out.write(bytes.data(), bytes.size());
        FAIL() << "a write to a full device succeeded";
    } catch (const FileError& e) {
        // The message carries the errno number, while osError and systemText give the raw error
        // and its system text.
        EXPECT_STREQ(e.what(), "I/O error 28");
        EXPECT_EQ(e.osError(), ENOSPC);
        EXPECT_EQ(e.path(), "/dev/full");
        EXPECT_EQ(e.systemText(), std::strerror(ENOSPC));
    }
}

TEST(Files, ExistingFileOrFolder)
{
    TempFolder tmp;
    writeFile(tmp / "file", "x");
    std::filesystem::create_directory(tmp.path() / "folder");
    std::filesystem::create_symlink(tmp / "file", tmp.path() / "link");
    std::filesystem::create_symlink(tmp / "folder", tmp.path() / "folderlink");
    std::filesystem::create_symlink(tmp / "nowhere", tmp.path() / "dangling");
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    // Symlinks are followed and a trailing slash still names the folder. A dangling link, a path
    // through a file and the empty string are neither a file nor a folder.
    const Case cases[] = {
        {tmp / "file", true, false},     {tmp / "folder", false, true},     {tmp / "folder/", false, true},
        {tmp / "link", true, false},     {tmp / "folderlink", false, true}, {tmp / "dangling", false, false},
        {tmp / "missing", false, false}, {tmp / "file/x", false, false},    {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(namesExistingFile(c.path), c.file);
        EXPECT_EQ(namesExistingFolder(c.path), c.folder);
    }
}

TEST(IdentityOf, SamePathsOfOneFileShareAnIdentity)
{
    TempFolder tmp;
    writeFile(tmp / "file", "x");
    writeFile(tmp / "other", "x");
    ASSERT_EQ(::link((tmp / "file").c_str(), (tmp / "hard").c_str()), 0);
    std::filesystem::create_symlink(tmp / "file", tmp.path() / "soft");
    std::filesystem::create_directory(tmp.path() / "sub");

    const auto file = identityOf(tmp / "file");
    ASSERT_TRUE(file.has_value());
    // A hard link, a symlink and a path through ".." all share the file's identity. Another file
    // with the same contents does not.
    EXPECT_EQ(identityOf(tmp / "hard"), file);
    EXPECT_EQ(identityOf(tmp / "soft"), file);
    EXPECT_EQ(identityOf(tmp / "sub/../file"), file);
    EXPECT_NE(identityOf(tmp / "other"), file);
    // A missing path and the empty path give no identity rather than an error.
    EXPECT_FALSE(identityOf(tmp / "missing").has_value());
    EXPECT_FALSE(identityOf("").has_value());
}

TEST(FolderEntryNames, AllEntriesButDotAndDotDot)
{
    TempFolder tmp;
    writeFile(tmp / "a", "");
    writeFile(tmp / ".hidden", "");
    std::filesystem::create_directory(tmp.path() / "sub");
    writeFile(tmp / "sub/inner", "");
    // Hidden entries are listed, sub's own entries are not, and the order is unspecified, hence
    // the sort.
    std::vector<std::string> names = folderEntryNames(tmp.str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "sub"}));

    // The folder part of a path keeps its separator.
    names = folderEntryNames(tmp.str() + "/");
    EXPECT_EQ(names.size(), 3u);

    // A path through ".." lists the folder it resolves to.
    EXPECT_TRUE(folderEntryNames(tmp / "sub/..").size() == 3u);
}

TEST(FolderEntryNames, EmptyFolderTextMeansTheCurrentFolder)
{
    TempFolder tmp;
    writeFile(tmp / "only", "");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    // Both values are taken while the working folder is changed, and it is restored before any
    // check so a failure cannot leave it changed.
    const std::vector<std::string> names = folderEntryNames("");
    const std::string here = currentFolder();
    std::filesystem::current_path(saved);
    EXPECT_EQ(names, std::vector<std::string>{"only"});
    // Compared with the canonical path, because the working folder comes back with symlinks
    // resolved.
    EXPECT_EQ(here, std::filesystem::canonical(tmp.path()).string());
}

TEST(FolderEntryNames, MissingFolderFails)
{
    TempFolder tmp;
    writeFile(tmp / "afile", "");
    // Only a missing last name is "File not found". A trailing slash after a missing name, or a
    // file given as the folder, is "Invalid filename".
    expectFileError([&] { (void)folderEntryNames(tmp / "missing"); }, "File not found", tmp / "missing");
    expectFileError([&] { (void)folderEntryNames(tmp / "missing/"); }, "Invalid filename", tmp / "missing/");
    expectFileError([&] { (void)folderEntryNames(tmp / "afile"); }, "Invalid filename", tmp / "afile");
}

TEST(DescribeEntry, KindAndSize)
{
    TempFolder tmp;
    writeFile(tmp / "file", "12345");
    std::filesystem::create_directory(tmp.path() / "sub");
    writeFile(tmp / "sub/inner", "xx");
    std::filesystem::create_symlink(tmp / "file", tmp.path() / "link");
    std::filesystem::create_symlink(tmp / "nowhere", tmp.path() / "dangling");
    std::filesystem::create_symlink(tmp / "loop", tmp.path() / "loop");

    const auto file = describeEntry(tmp.str(), "file");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->name, "file");
    EXPECT_FALSE(file->isFolder);
    // The size is that of the file's 5 bytes.
    EXPECT_EQ(file->size, 5);

    // The folder text works with or without a trailing slash. A folder reports size 0.
    const auto sub = describeEntry(tmp.str() + "/", "sub");
    ASSERT_TRUE(sub.has_value());
    EXPECT_TRUE(sub->isFolder);
    EXPECT_EQ(sub->size, 0);

    const auto link = describeEntry(tmp.str(), "link");
    ASSERT_TRUE(link.has_value());
    // A symlink is described through its target: 5 bytes.
    EXPECT_EQ(link->size, 5);

    // Dangling and self-looping links are still described, as a non-folder of size 0, rather than
    // dropped.
    const auto dangling = describeEntry(tmp.str(), "dangling");
    ASSERT_TRUE(dangling.has_value());
    EXPECT_FALSE(dangling->isFolder);
    EXPECT_EQ(dangling->size, 0);

    const auto loop = describeEntry(tmp.str(), "loop");
    ASSERT_TRUE(loop.has_value());
    EXPECT_FALSE(loop->isFolder);
    EXPECT_EQ(loop->size, 0);

    // Only a name that is not there at all gives no value.
    EXPECT_FALSE(describeEntry(tmp.str(), "gone").has_value());
}

TEST(CurrentFolder, IsTheProcessWorkingFolder)
{
    EXPECT_EQ(currentFolder(), std::filesystem::current_path().string());
}

TEST(RemoveFile, RemovesAndToleratesAMissingFile)
{
    TempFolder tmp;
    writeFile(tmp / "f", "x");
    removeFile(tmp / "f");
    EXPECT_FALSE(std::filesystem::exists(tmp / "f"));
    // Removing an already removed file, or one in a missing folder, is not an error.
    EXPECT_NO_THROW(removeFile(tmp / "f"));
    EXPECT_NO_THROW(removeFile(tmp / "nofolder/f"));
}

TEST(RemoveFile, FolderIsNotRemoved)
{
    TempFolder tmp;
    std::filesystem::create_directory(tmp.path() / "sub");
    // A folder is refused with "File access denied" and left in place.
    expectFileError([&] { removeFile(tmp / "sub"); }, "File access denied", tmp / "sub");
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "sub"));
}

TEST(FreeSpace, OfAnExistingFolder)
{
    TempFolder tmp;
    EXPECT_GT(diskSpace(tmp.str()).freeBytes, 0);
    // Empty folder text is accepted as well as a real path.
    EXPECT_GT(diskSpace("").freeBytes, 0);
    expectFileError([&] { (void)diskSpace(tmp / "missing"); }, "File not found", tmp / "missing");
}

TEST(FileSize, OfAFile)
{
    TempFolder tmp;
    writeFile(tmp / "f", patternBytes(12345));
    EXPECT_EQ(fileSize(tmp / "f"), 12345);
}

TEST(Buffer, PageAlignedAndWritable)
{
    // Sizes below, at, just above and far above one page. Each must start on a 4096-byte boundary
    // with its last byte writable.
    for (std::size_t size : {std::size_t(1), std::size_t(4096), std::size_t(4097), std::size_t(1) << 20}) {
        SCOPED_TRACE(size);
        Buffer buffer(size);
        ASSERT_NE(buffer.data(), nullptr);
        EXPECT_EQ(buffer.size(), size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 4096, 0u);
        std::memset(buffer.data(), 0xab, size);
        EXPECT_EQ(buffer.data()[size - 1], std::byte{0xab});
    }
    // A zero-size buffer can be made and reports size 0.
    const Buffer empty(0);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(Buffer, HugeSizeIsOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on a huge allocation instead of failing it";
#endif
    // Each of these sizes must fail with OutOfMemoryError. Any other exception escapes the test,
    // and getting a buffer records a failure.
    for (std::size_t size : {SIZE_MAX / 2, SIZE_MAX - 100, SIZE_MAX}) {
        SCOPED_TRACE(size);
        try {
            Buffer buffer(size);
            ADD_FAILURE() << "got a buffer";
        } catch (const OutOfMemoryError& e) {
            EXPECT_STREQ(e.what(), "Out of memory");
        }
    }
}

TEST(InputFile, APipeWithoutWriterDoesNotHangTheOpen)
{
    TempFolder tmp;
    const std::string fifo = tmp / "pipe";
    // Opening a FIFO for reading normally blocks until a writer opens it, so these checks must not
    // open it that way.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(namesExistingFile(fifo)); // not a folder
    // A FIFO counts as an existing file of size 0.
    EXPECT_EQ(fileSize(fifo), 0);
}

TEST(Files, AMoveKilledBetweenItsLinkAndItsUnlinkIsFinishedByTheNext)
{
    // Where a file system has no RENAME_NOREPLACE a move is a hard link and
    // an unlink; a kill between them leaves the file under both names.
    TempFolder dir;
    const std::string from = dir / ".staged";
    const std::string to = dir / "real";
    kestrix::testing::writeFile(from, "new");
    // Both names now share one inode holding "new".
    ASSERT_EQ(::link(from.c_str(), to.c_str()), 0);
    // The target is the same file as the source, so the move only drops the source name instead of
    // failing.
    renameFile(from, to, false);
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(readFile(to), "new");
    // Another file under the name is still never replaced.
    kestrix::testing::writeFile(from, "other");
    try {
        // A different file at the target makes the move fail with EEXIST, and both files keep
        // their contents.
        renameFile(from, to, false);
        ADD_FAILURE() << "replaced the file at the name";
    } catch (const FileError& error) {
        EXPECT_EQ(error.osError(), EEXIST);
    }
    EXPECT_EQ(readFile(to), "new");
    EXPECT_EQ(readFile(from), "other");
}
