// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file operations the program needs, on the operating system's own calls.
// Every failure throws FileError naming the file; reads that reach the end of
// a file return fewer bytes and are not an error.
#include "Errors.h"
#include "FileFaults.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// Identity of a file on its file system, to see two paths name one file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Reads `count` bytes of the open file `fd` from `offset`, or until its
// end; returns the bytes read. A failure throws FileError naming `path`.
// The one loop of positional reads, for descriptors held elsewhere too.
std::size_t readFullyAt(int fd, void* buffer, std::size_t count, std::int64_t offset, const std::string& path);

// Writes all `count` bytes to the open file `fd` at its position: 0, or the
// errno of the write that failed (ENOSPC for one that moved nothing), for
// the caller to word. The one loop of writes.
int writeFully(int fd, const void* buffer, std::size_t count);

// A file open for reading. Others may read and write it meanwhile (POSIX
// takes no locks on open).
class InputFile {
public:
    // `faults`, when given, stage a test's read errors on this file. With
    // Links::Refuse a symbolic link at `path` fails the open (ELOOP)
    // instead of being followed.
    enum class Links { Follow, Refuse };
    explicit InputFile(const std::string& path, FileFaults* faults = nullptr, Links links = Links::Follow);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads until `count` bytes or the end of the file; returns the bytes read.
    std::size_t read(void* buffer, std::size_t count);
    // The same from `offset`, leaving the file position alone.
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset);
    // Moves the read position on by `count` bytes (skipped, or taken by other means).
    void skip(std::int64_t count) { position_ += count; }
    // Where the next read starts. Reads are positional, so the descriptor's
    // own offset is never used.
    std::int64_t position() const { return position_; }
    std::int64_t size() const;
    void close();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The errno a test's staged fault gives the next read, 0 when none.
    int stagedReadError() const { return faults_ ? faults_->readError(path_) : 0; }
    FileIdentity identity() const;
    // The opened file is a regular file (not a device, pipe or socket),
    // whatever a link on the way pointed to.
    bool isRegularFile() const;

private:
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::string path_;
    FileFaults* faults_ = nullptr;
};

// Whether `count` bytes of `first` from `firstOffset` are those of `second`
// from `secondOffset` (both long enough). Fixed buffers; positions stay.
bool sameBytesAt(InputFile& first, std::int64_t firstOffset, InputFile& second, std::int64_t secondOffset,
                 std::int64_t count);

// How an output is opened.
enum class Creation {
    Replace, // create, or truncate a file of that name
    New, // create; a file of that name is an error (EEXIST)
    Existing, // write through what is there (a device, a pipe, a terminal, the file
              // behind a descriptor link), appending, without truncating or creating
};

// A descriptor the caller opened and keeps (standard output): written
// through, never closed by the OutputFile.
struct BorrowedDescriptor {
    int fd = -1;
};

// A file created for writing, replacing any file of that name unless told
// otherwise. Opened without blocking, so a pipe with no reader cannot hang
// the caller; a pipe or socket there is refused as "not a regular file".
class OutputFile {
public:
    // Failures name `shownPath` when given: the file as the user knows it.
    // `faults`, when given, hear of each flush.
    explicit OutputFile(const std::string& path, Creation creation = Creation::Replace,
                        const std::string& shownPath = std::string(), FileFaults* faults = nullptr);
    // Writes through `descriptor`, named `shownPath` in failures.
    OutputFile(BorrowedDescriptor descriptor, const std::string& shownPath);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all `count` bytes, however many calls that takes.
    void write(const void* buffer, std::size_t count);
    // Records `count` bytes put into the file by other means (in-kernel copy).
    void advance(std::int64_t count) { written_ += count; }
    std::int64_t written() const { return written_; }
    // Asks the kernel to start writing what is not yet on its way to the
    // disk, without waiting, so a later flush has little left to do.
    void startWriteBack();
    // Waits until the data written so far is on the disk (fdatasync).
    void flush();
    // Closes and reports a failure of the close itself (late write errors).
    void close();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    FileIdentity identity() const;

private:
    int fd_ = -1;
    std::int64_t written_ = 0;
    std::int64_t writeBackFrom_ = 0;
    std::string path_;
    std::string shownPath_;
    FileFaults* faults_ = nullptr;
    bool borrowed_ = false;
};

// One block of memory, page-aligned, owned for one operation.
class Buffer {
public:
    // Throws OutOfMemoryError when the memory cannot be obtained.
    explicit Buffer(std::size_t size);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::byte* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    std::int64_t size = 0; // 0 for a folder
};

std::int64_t fileSize(const std::string& path);
bool namesExistingFile(const std::string& path);
bool namesExistingFolder(const std::string& path);
// A regular file (links followed): not a folder, device, pipe or socket.
bool namesRegularFile(const std::string& path);
// What a result is written through rather than staged beside: a pipe, a
// socket, a terminal or a device, also through links, and a link into
// /proc (/dev/stdout, /dev/fd/1) whatever file is behind it, since the
// name is only a way to the caller's descriptor.
bool namesStream(const std::string& path);
// The entry itself (links not followed) is a regular file.
bool isPlainRegularFile(const std::string& path);
// What an existing entry is, for refusals; links not followed.
enum class EntryType { Missing, RegularFile, Folder, SymbolicLink, Device, Pipe, Socket };
EntryType entryTypeOf(const std::string& path);
// "a pipe", "a folder", ... for messages.
std::string entryTypeText(EntryType type);
// The entry's identity (links followed), or nothing when it does not exist.
std::optional<FileIdentity> identityOf(const std::string& path);
// All entries of a folder except "." and "..", in no particular order;
// `folder` empty means the current folder.
std::vector<std::string> folderEntryNames(const std::string& folder);
// Kind and size of one entry of a folder; nothing when the entry has gone
// since the folder was read.
std::optional<FolderEntry> describeEntry(const std::string& folder, const std::string& name);
std::string currentFolder();
// Deletes a file; a file that is already gone is not an error.
void removeFile(const std::string& path);
// Renames `from` to `to` in one step. With `replace` false an entry at `to`
// is never replaced: the rename fails with EEXIST instead, even when the
// entry appeared after the caller looked. Where the file system has no such
// rename, `to` is made a hard link and `from` then unlinked; a move a kill
// left between the two (`to` the very file at `from`) is finished.
void renameFile(const std::string& from, const std::string& to, bool replace, FileFaults* faults = nullptr);
// Whether `a` and `b` are two names of one plain file (hard links).
bool sameEntryFile(const std::string& a, const std::string& b);
// Swaps the entries `a` and `b` (both there) in one step: RENAME_EXCHANGE,
// Linux 3.15 and later. False, with nothing changed, where the file system
// has no such swap (EINVAL: some network and FUSE ones); other failures
// throw. `faults` are asked as for a rename to `b` (EINVAL from them: a
// file system without the swap).
bool exchangeFiles(const std::string& a, const std::string& b, FileFaults* faults = nullptr);
// Waits until the entries of `folder` (names made, renamed or removed) are
// on the disk.
void flushFolder(const std::string& folder, FileFaults* faults = nullptr);
// Waits until everything written to the file system holding `folder` is on
// the disk: one wait for a whole set of pieces instead of one per piece.
void flushFileSystemOf(const std::string& folder, FileFaults* faults = nullptr);

// Room on the file system of a folder. Files take whole blocks, and every
// new name takes an entry of its own.
struct DiskSpace {
    std::int64_t freeBytes = 0;
    std::int64_t blockSize = 4096;
    std::int64_t freeEntries = -1; // -1: the file system sets no limit
    // The largest file the file system holds; -1 where that is beyond any
    // piece (FAT: 4,294,967,295 bytes, as its sizes are 32 bits).
    std::int64_t largestFile = -1;
};
inline constexpr std::int64_t kFatLargestFile = 4'294'967'295;
DiskSpace diskSpace(const std::string& folder, FileFaults* faults = nullptr);
// Refuses (Refusal), before anything is written, pieces of up to `largest`
// bytes where the file system holds smaller files only: a FAT stick would
// take 4 GiB of a piece and then fail the write.
void requireFileFits(const std::string& folder, const DiskSpace& space, std::int64_t largest);
// How a refusal for want of room names what needs it.
struct RoomWording {
    const char* what; // "the pieces"
    const char* needs; // "they need"
    const char* elsewhere; // "another destination folder"
};
// Refuses (Refusal) when `needed` bytes on the disk do not fit what `space`
// says is free in `folder`; `note` (a sentence, or empty) follows the figures.
void requireRoom(const std::string& folder, const DiskSpace& space, std::int64_t needed, const RoomWording& wording,
                 const std::string& note);
// Bytes a file of `size` bytes takes on a file system of `blockSize` blocks.
std::int64_t bytesOnDisk(std::int64_t size, std::int64_t blockSize);
// Bytes the folder itself may grow by for `names` new names: a block for
// every 64 of them.
std::int64_t folderGrowth(std::int64_t names, std::int64_t blockSize);

} // namespace kestrix
