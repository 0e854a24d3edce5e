// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunLock.h"

#include "Errors.h"
#include "MessageText.h"
#include "PathParts.h"
#include "Staging.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

namespace {

int openLockFile(const std::string& path)
{
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | kFlags, 0644);
    } while (fd < 0 && errno == EINTR);
    // Another user's lock in a shared folder locks as well read only.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

RunLock::RunLock(const std::string& folder, const std::string& key, const std::string& what,
                 const std::string& shownPath) :
    RunLock(folder, LockFileName{stagingNameOf(key, "lock")}, what, shownPath)
{
}

RunLock::RunLock(const std::string& folder, const LockFileName& file, const std::string& what,
                 const std::string& shownPath) :
    path_(joinPath(folder, file.name))
{
    // Each turn either locks the file that has the name, or finds the name
    // deleted or taken over since the open and tries again.
    // Anything but a plain file under the lock's name (a folder, a pipe, a
    // socket, a device) is refused as a link is: taken for a folder that
    // cannot hold the lock, it would let a second run in unlocked, and a
    // device is never to be opened.
    const auto refuseNotAFile = [&](const char* thing) {
        throw Refusal(quotedName(path_) + " is " + thing + " where Kestrix keeps the lock of " + what +
                      ".\r\rDelete it, and retry.");
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat before {};
        const bool exists = ::lstat(path_.c_str(), &before) == 0;
        if (exists && !S_ISREG(before.st_mode))
            refuseNotAFile(S_ISLNK(before.st_mode)   ? "a symbolic link"
                           : S_ISDIR(before.st_mode) ? "a folder"
                                                     : "no plain file");
        const int fd = openLockFile(path_);
        if (fd < 0) {
            // A lock file this user may not open (another user's, mode
            // 0600, in a shared folder) may be held right now: going on
            // unlocked would let two runs write the same names.
            if (exists && (errno == EACCES || errno == EPERM))
                refuseNotAFile("a file you may not open");
            if (errno == ELOOP)
                refuseNotAFile("a symbolic link");
            if (errno == EISDIR)
                refuseNotAFile("a folder");
            if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == EIO)
                throwFileError(errno, shownPath);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw Refusal("Another run of Kestrix is writing " + what + " in " +
                              quotedName(folder.empty() ? std::string(".") : folder) +
                              " right now.\r\rWait until it is done, and retry.");
            return; // a file system without flock: nothing to hold
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameFile(opened, named)) {
            if (!S_ISREG(named.st_mode)) {
                ::close(fd);
                refuseNotAFile("no plain file");
            }
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

RunLock::~RunLock()
{
    if (fd_ < 0)
        return;
    // Deleted while still held: a run waiting on the old file sees its name
    // gone and makes a new one.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameFile(opened, named))
        ::unlink(path_.c_str());
    ::close(fd_);
}

} // namespace kestrix
