// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include "Errors.h"
#include "MessageText.h"
#include "NumberText.h"
#include "PathParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kestrix {

namespace {

// The kernel moves at most this much per read or write call.
constexpr std::size_t kMaxIo = 0x7ffff000;

// Retries open while a signal interrupts it, and adds O_CLOEXEC to every open so that no
// descriptor leaks into a program started later; any other failure throws with the errno and the
// path.
int openOrThrow(const std::string& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwFileError(errno, path);
    // Opening a folder for reading succeeds on POSIX; it is not a file.
    struct stat st {};
    // When fstat itself fails the descriptor is still returned; only a folder it does report is
    // closed and refused with EISDIR.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throwFileError(EISDIR, path);
    }
    return fd;
}

// Reads until count bytes arrive or the file ends, in calls of at most kMaxIo at *offset plus what
// is already done; pread leaves the descriptor's own position alone, so each caller keeps its own.
// Fewer than count come back only at the end: 10 bytes asked at offset 95 of a 100-byte file give
// 5.
std::size_t readFully(int fd, void* buffer, std::size_t count, const std::int64_t* offset, const std::string& path,
                      FileFaults* faults)
{
    auto* out = static_cast<std::byte*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // A staged error is asked for before every call and throws just as a real failure would
        // after it.
        if (const int staged = faults ? faults->readError(path) : 0)
            throwFileError(staged, path);
        const std::size_t want = std::min(count - done, kMaxIo);
        const ssize_t got = ::pread(fd, out + done, want, *offset + std::int64_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(errno, path);
        }
        // A zero-byte read is the end of the file, so the loop stops with what has arrived.
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

// The caller's descriptor is cleared before closing, so a throw leaves nothing for a destructor to
// close a second time.
void closeOrThrow(int& fd, const std::string& path)
{
    const int toClose = fd;
    fd = -1;
    // Linux releases the descriptor even when close reports EINTR: never retry.
    if (::close(toClose) != 0 && errno != EINTR)
        throwFileError(errno, path);
}

} // namespace

// Non-blocking, so that naming a pipe or a device cannot hang the caller in
// open; regular files read the same either way.
InputFile::InputFile(const std::string& path, FileFaults* faults, Links links) :
    fd_(openOrThrow(path, O_RDONLY | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0))),
    path_(path),
    faults_(faults)
{
}

// Closes without reporting errors; a caller that needs them calls close() first, which leaves fd_
// at -1 so nothing happens here.
InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Reads from position_ and moves it on by what arrived; a short count means the file ended.
std::size_t InputFile::read(void* buffer, std::size_t count)
{
    const std::size_t got = readFully(fd_, buffer, count, &position_, path_, faults_);
    position_ += std::int64_t(got);
    return got;
}

// Leaves position_ alone, so it can be mixed freely with read().
std::size_t InputFile::readAt(void* buffer, std::size_t count, std::int64_t offset)
{
    return readFully(fd_, buffer, count, &offset, path_, faults_);
}

// The same loop for a bare descriptor, with no staged faults.
std::size_t readFullyAt(int fd, void* buffer, std::size_t count, std::int64_t offset, const std::string& path)
{
    return readFully(fd, buffer, count, &offset, path, nullptr);
}

// Compares 1 MiB at a time with two buffers allocated per call; a read that ends early on either
// side counts as a difference, so a range past either end is never equal, while a count of 0 or
// less is.
bool sameBytesAt(InputFile& first, std::int64_t firstOffset, InputFile& second, std::int64_t secondOffset,
                 std::int64_t count)
{
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::vector<char> a(kBlock);
    std::vector<char> b(kBlock);
    for (std::int64_t done = 0; done < count;) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(count - done, std::int64_t(kBlock)));
        if (first.readAt(a.data(), want, firstOffset + done) != want ||
            second.readAt(b.data(), want, secondOffset + done) != want || std::memcmp(a.data(), b.data(), want) != 0)
            return false;
        done += std::int64_t(want);
    }
    return true;
}

// Asked of the open descriptor each time, so the answer follows the file as it grows or shrinks.
std::int64_t InputFile::size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throwFileError(errno, path_);
    return st.st_size;
}

// Device and inode number: equal values mean the same file, whatever names lead to it.
FileIdentity InputFile::identity() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throwFileError(errno, path_);
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// Asked of the descriptor, so the answer concerns what was actually opened, not what the path
// names now.
bool InputFile::isRegularFile() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throwFileError(errno, path_);
    return S_ISREG(st.st_mode);
}

// Throws when the close fails; afterwards fd_ is -1, so a second call and the destructor do
// nothing.
void InputFile::close()
{
    if (fd_ >= 0)
        closeOrThrow(fd_, path_);
}

namespace {

// Replace creates or truncates, New fails with EEXIST when the name is taken, and Existing neither
// creates nor truncates.
int creationFlags(Creation creation)
{
    switch (creation) {
    case Creation::Replace: return O_CREAT | O_TRUNC;
    case Creation::New: return O_CREAT | O_EXCL;
    case Creation::Existing:
        // Appending: a file behind a descriptor link (">> log") keeps what
        // it held; a device or pipe ignores the flag.
        return O_APPEND;
    }
    // Reached only with a value outside the enum; no extra flags then.
    return 0;
}

} // namespace

// Wraps a descriptor its owner keeps: neither the destructor nor close() ever closes it, and a
// negative one is refused with EBADF.
OutputFile::OutputFile(BorrowedDescriptor descriptor, const std::string& shownPath) :
    fd_(descriptor.fd), path_(shownPath), shownPath_(shownPath), borrowed_(true)
{
    if (fd_ < 0)
        throwFileError(EBADF, shownPath_);
}

// path_ is what gets opened and shownPath_ what messages name; an empty shownPath shows the path
// itself.
OutputFile::OutputFile(const std::string& path, Creation creation, const std::string& shownPath, FileFaults* faults) :
    path_(path), shownPath_(shownPath.empty() ? path : shownPath), faults_(faults)
{
    try {
        fd_ = openOrThrow(path, O_WRONLY | O_NONBLOCK | creationFlags(creation), 0666);
    } catch (const FileError& error) {
        // Thrown again under the shown path, with the same message and errno.
        throw FileError(error.what(), error.osError(), shownPath_);
    }
    // A failing fstat closes the new descriptor and sets fd_ to -1 before throwing, so the
    // destructor does not close it twice.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throwFileError(error, shownPath_);
    }
    // A pipe is written through only when that was asked for; created or
    // replaced, a file was meant.
    if ((S_ISFIFO(st.st_mode) && creation != Creation::Existing) || S_ISSOCK(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Refusal(quotedName(shownPath_) + " is " +
                      entryTypeText(S_ISFIFO(st.st_mode) ? EntryType::Pipe : EntryType::Socket) +
                      ", not a file: Kestrix writes only to files and devices.");
    }
    // Files never block; a device written blocking takes its own time.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

// A borrowed descriptor stays open for its owner.
OutputFile::~OutputFile()
{
    if (fd_ >= 0 && !borrowed_)
        ::close(fd_);
}

// Returns an errno rather than throwing, 0 once every byte is out; writes are split at kMaxIo and
// resumed after a short write or a signal.
int writeFully(int fd, const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const std::byte*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd, in + done, std::min(count - done, kMaxIo));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that moves nothing cannot finish the job: treat as disk full.
        if (put == 0)
            return ENOSPC;
        done += std::size_t(put);
    }
    return 0;
}

// written_ counts every byte written through this object and bounds the range that startWriteBack
// hints at.
void OutputFile::write(const void* buffer, std::size_t count)
{
    if (const int error = writeFully(fd_, buffer, count))
        throwFileError(error, shownPath_);
    written_ += std::int64_t(count);
}

// Asks the kernel to start writing the range from writeBackFrom_ to written_ without waiting:
// after 8 MiB and then 12 MiB written, the second call covers the last 4 MiB. Its result is
// ignored.
void OutputFile::startWriteBack()
{
    // Nothing new since the last hint: no call.
    if (written_ <= writeBackFrom_)
        return;
    // Only a hint: a file system without it (EINVAL, ESPIPE on a device)
    // writes back on its own and the flush still waits for it.
    ::sync_file_range(fd_, writeBackFrom_, written_ - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
    writeBackFrom_ = written_;
}

// fdatasync is retried on EINTR and returns once the data, and the metadata needed to read it
// back, are on the disk.
void OutputFile::flush()
{
    int result;
    do {
        result = ::fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    // A device or pipe that cannot be flushed (EINVAL, EROFS) keeps nothing to flush.
    if (result != 0 && errno != EINVAL && errno != EROFS)
        throwFileError(errno, shownPath_);
    // The hook hears of the flush only once it has returned without a thrown error.
    if (faults_)
        faults_->flushed(shownPath_);
}

FileIdentity OutputFile::identity() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throwFileError(errno, shownPath_);
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// A borrowed descriptor is only forgotten, never closed.
void OutputFile::close()
{
    if (borrowed_) {
        fd_ = -1;
        return;
    }
    if (fd_ >= 0)
        closeOrThrow(fd_, shownPath_);
}

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 5000
// bytes take 8192. When rounding wraps round, rounded is below size and nothing is allocated, so
// it throws like a failed allocation; a size of 0 allocates nothing and does not throw.
Buffer::Buffer(std::size_t size) : size_(size)
{
    constexpr std::size_t kAlign = 4096;
    const std::size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
    if (size != 0 && rounded >= size)
        data_ = static_cast<std::byte*>(std::aligned_alloc(kAlign, rounded));
    if (!data_ && size != 0)
        throw OutOfMemoryError();
}

Buffer::~Buffer()
{
    // free of a null pointer, from a size of 0, does nothing.
    std::free(data_);
}

namespace {

// stat follows links, so the answer concerns the entry a link points to.
bool statPath(const std::string& path, struct stat& st)
{
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

// Opens the file to learn its size, so a missing or unreadable file throws, and so does a folder,
// with EISDIR.
std::int64_t fileSize(const std::string& path)
{
    InputFile file(path);
    const std::int64_t size = file.size();
    file.close();
    return size;
}

// Anything but a folder counts, a device or pipe too; a dangling link counts as missing.
bool namesExistingFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool namesExistingFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && statPath(path, st) && S_ISDIR(st.st_mode);
}

bool namesRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && statPath(path, st) && S_ISREG(st.st_mode);
}

namespace {

// Whether `path`, followed link by link, passes through /proc: the magic
// links there (/proc/self/fd/1) name open descriptors, not files.
bool passesThroughProc(std::string path)
{
    // Follows at most 40 links, so a loop of links ends in false. Each round resolves the folder
    // part and tests it against /proc, then follows the entry if it is a link, taking a relative
    // target from the resolved folder: /dev/stdout leads to /proc/self/fd/1, whose folder resolves
    // under /proc.
    for (int hop = 0; hop < 40; ++hop) {
        const std::string folder = folderPart(path).empty() ? std::string(".") : folderPart(path);
        std::unique_ptr<char, void (*)(void*)> real(::realpath(folder.c_str(), nullptr), std::free);
        if (!real)
            return false;
        const std::string_view resolved(real.get());
        if (resolved == "/proc" || resolved.starts_with("/proc/"))
            return true;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return false;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0)
            return false;
        // readlink writes no closing null, so the string is cut to the length it returned.
        target.resize(std::size_t(length));
        path = target.starts_with('/') ? target : std::string(resolved) + "/" + target;
    }
    return false;
}

} // namespace

// True for anything that is neither a folder nor a regular file (devices, pipes, sockets), and for
// a path through /proc even when stat sees a regular file at its end.
bool namesStream(const std::string& path)
{
    struct stat st {};
    if (path.empty() || !statPath(path, st) || S_ISDIR(st.st_mode))
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    return passesThroughProc(path);
}

bool isPlainRegularFile(const std::string& path)
{
    // lstat-based, so a link to a file is not plain.
    return entryTypeOf(path) == EntryType::RegularFile;
}

// Uses lstat, so a link is reported as a link whatever it points to; character and block specials,
// matched by none of the tests, come out as Device.
EntryType entryTypeOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return EntryType::Missing;
    if (S_ISREG(st.st_mode))
        return EntryType::RegularFile;
    if (S_ISDIR(st.st_mode))
        return EntryType::Folder;
    if (S_ISLNK(st.st_mode))
        return EntryType::SymbolicLink;
    if (S_ISFIFO(st.st_mode))
        return EntryType::Pipe;
    if (S_ISSOCK(st.st_mode))
        return EntryType::Socket;
    return EntryType::Device;
}

// Worded to follow "is" in a message, as in OutputFile's refusal.
std::string entryTypeText(EntryType type)
{
    switch (type) {
    case EntryType::Missing: return "missing";
    case EntryType::RegularFile: return "a file";
    case EntryType::Folder: return "a folder";
    case EntryType::SymbolicLink: return "a symbolic link";
    case EntryType::Device: return "a device";
    case EntryType::Pipe: return "a pipe";
    case EntryType::Socket: return "a socket";
    }
    return "an unknown entry";
}

// Follows links, unlike entryTypeOf; nullopt for an empty path or for any stat failure.
std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || !statPath(path, st))
        return std::nullopt;
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// An empty folder name means the current folder; the names come in the file system's order,
// without . and ..
std::vector<std::string> folderEntryNames(const std::string& folder)
{
    const std::string where = folder.empty() ? std::string(".") : folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(where.c_str()), ::closedir);
    if (!dir)
        throwFileError(errno, where);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno set during the call
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throwFileError(errno, where);
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

// stat follows links, so a link to a folder is listed as a folder of size 0 and a link to a file
// with its target's size. An entry gone since it was listed gives nullopt; other errors throw.
std::optional<FolderEntry> describeEntry(const std::string& folder, const std::string& name)
{
    const std::string path = joinPath(folder, name);
    struct stat st {};
    if (!statPath(path, st)) {
        if (errno != ENOENT && errno != ELOOP)
            throwFileError(errno, path);
        // A dangling or looping link is listed like an empty file, as the
        // folder shows it; one such entry must not spoil the whole listing.
        if (::lstat(path.c_str(), &st) == 0)
            return FolderEntry{name, false, 0};
        return std::nullopt;
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    return FolderEntry{name, isFolder, isFolder ? 0 : std::int64_t(st.st_size)};
}

// Doubles the buffer for as long as getcwd answers ERANGE, then cuts the string at the closing
// null.
std::string currentFolder()
{
    std::string path(PATH_MAX, '\0');
    while (!::getcwd(path.data(), path.size())) {
        if (errno != ERANGE)
            throwFileError(errno, ".");
        path.resize(path.size() * 2);
    }
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

// A name already gone is no error, so a removal can be repeated.
void removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throwFileError(errno, path);
}

// With replace, rename overwrites the target in one step. Without it, RENAME_NOREPLACE refuses an
// existing target, unless the target is already the same file (a hard link left by an interrupted
// move); then only the source name is removed.
void renameFile(const std::string& from, const std::string& to, bool replace, FileFaults* faults)
{
    if (const int staged = faults ? faults->renameError(to) : 0)
        throwFileError(staged, to);
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throwFileError(errno, to);
        return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST && sameEntryFile(from, to)) {
        removeFile(from);
        return;
    }
    // Any error other than lack of support is thrown.
    if (errno != EINVAL && errno != ENOSYS) {
        throwFileError(errno, to);
    }
    // A file system without RENAME_NOREPLACE (some network and FUSE ones):
    // a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        // The link a killed move made: the move is all but done.
        if (error != EEXIST || !sameEntryFile(from, to))
            throwFileError(error, to);
    }
    // Both names now lead to the file; removing the source completes the move.
    removeFile(from);
}

// lstat on both, so links are compared as themselves; only a regular file matches, when device and
// inode agree.
bool sameEntryFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && S_ISREG(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Swaps the two names in one step. false means the file system cannot exchange (EINVAL or ENOSYS)
// and the caller must do without; a staged EINVAL acts out that case.
bool exchangeFiles(const std::string& a, const std::string& b, FileFaults* faults)
{
    if (const int staged = faults ? faults->renameError(b) : 0) {
        if (staged == EINVAL)
            return false;
        throwFileError(staged, b);
    }
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS)
        return false;
    throwFileError(errno, b);
}

namespace {

// Opened only to flush; O_DIRECTORY refuses anything but a folder with ENOTDIR.
int openFolder(const std::string& folder)
{
    const std::string where = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throwFileError(errno, where);
    return fd;
}

} // namespace

// Makes the folder's entries, such as a finished rename, lasting on the disk.
void flushFolder(const std::string& folder, FileFaults* faults)
{
    const int fd = openFolder(folder);
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // Saved before close, which can overwrite errno.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder (EINVAL): their entries are
    // written through.
    if (result != 0 && error != EINVAL)
        throwFileError(error, folder.empty() ? std::string(".") : folder);
    if (faults)
        faults->flushed(folder.empty() ? std::string(".") : folder);
}

// Unlike flushFolder, no error is let go; the hook is told under a name that starts with "file
// system of".
void flushFileSystemOf(const std::string& folder, FileFaults* faults)
{
    const int fd = openFolder(folder);
    // syncfs reports write-back errors only since Linux 5.8; before, the
    // flush of each file is the only sure word, so do both where it matters.
    const int result = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throwFileError(error, folder.empty() ? std::string(".") : folder);
    if (faults)
        faults->flushed("file system of " + (folder.empty() ? std::string(".") : folder));
}

// largestFile is set only from a test's fault or a FAT mount; otherwise it keeps the value
// DiskSpace starts with. A staged free count skips statvfs, so freeEntries keeps its starting
// value then too.
DiskSpace diskSpace(const std::string& folder, FileFaults* faults)
{
    DiskSpace space;
    const std::string where = folder.empty() ? std::string(".") : folder;
    if (const std::optional<std::int64_t> largest = faults ? faults->largestFile(folder) : std::nullopt) {
        space.largestFile = *largest;
    } else {
        // vfat and msdos mounts both report MSDOS_SUPER_MAGIC (linux/magic.h).
        constexpr long kMsdosSuperMagic = 0x4d44;
        struct statfs fs {};
        // A failing statfs leaves the limit as it was; only the free-space query below throws.
        if (::statfs(where.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kMsdosSuperMagic)
            space.largestFile = kFatLargestFile;
    }
    if (const std::optional<std::int64_t> staged = faults ? faults->freeBytes(folder) : std::nullopt) {
        space.freeBytes = *staged;
        // The block size is asked for only when a free count was staged, and is raised to at least
        // 1.
        space.blockSize = std::max<std::int64_t>(1, faults->fakeBlockSize(folder));
        return space;
    }
    struct statvfs vfs {};
    if (::statvfs(where.c_str(), &vfs) != 0)
        throwFileError(errno, where);
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize: 1,000 blocks of
    // 4,096 bytes make 4,096,000 free bytes.
    space.freeBytes = std::int64_t(vfs.f_bavail) * std::int64_t(vfs.f_frsize);
    space.blockSize = std::max<std::int64_t>(1, std::int64_t(vfs.f_frsize));
    // A file system that counts no entries reports 0 files in all.
    if (vfs.f_files > 0)
        space.freeEntries = std::int64_t(vfs.f_favail);
    return space;
}

void requireFileFits(const std::string& folder, const DiskSpace& space, std::int64_t largest)
{
    // A negative limit means none; with a limit of 1,000 bytes, pieces of 1,001 bytes are refused
    // and pieces of 1,000 pass.
    if (space.largestFile < 0 || largest <= space.largestFile)
        return;
    throw Refusal("The file system of " + quotedName(folder.empty() ? std::string(".") : folder) +
                  " holds files of at most " + AddCommas(space.largestFile) + " bytes; the pieces would be up to " +
                  AddCommas(largest) +
                  " bytes.\r\rChoose a smaller size for the pieces, or another destination "
                  "folder.");
}

void requireRoom(const std::string& folder, const DiskSpace& space, std::int64_t needed, const RoomWording& wording,
                 const std::string& note)
{
    // Only a plain comparison with the free count, equal counts passing; rounding to blocks and
    // folder growth are the caller's to add, as bytesOnDisk and folderGrowth give them.
    if (needed <= space.freeBytes)
        return;
    throw Refusal("There is not enough free space for " + std::string(wording.what) + " in " + quotedName(folder) +
                  ": " + wording.needs + " " + AddCommas(needed) + " bytes on the disk, and " +
                  AddCommas(space.freeBytes) + " bytes are free." + (note.empty() ? "" : " " + note) +
                  "\r\rFree some space or choose " + wording.elsewhere + ", and retry.");
}

// Rounds up to whole blocks, a negative size counting as 0 and a block size below 1 as 1: 5,000
// bytes in 4,096-byte blocks take 8,192, and 0 bytes take 0.
std::int64_t bytesOnDisk(std::int64_t size, std::int64_t blockSize)
{
    const std::int64_t block = std::max<std::int64_t>(1, blockSize);
    return (std::max<std::int64_t>(0, size) + block - 1) / block * block;
}

// Allows one block of folder growth per started 64 names: 65 names with 4,096-byte blocks give
// 8,192 bytes.
std::int64_t folderGrowth(std::int64_t names, std::int64_t blockSize)
{
    // A block size of 1 or less, the staged default, counts no growth.
    if (blockSize <= 1)
        return 0;
    return (std::max<std::int64_t>(0, names) + 63) / 64 * blockSize;
}

} // namespace kestrix
