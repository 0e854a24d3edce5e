// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainFile.h"

#include "Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

std::optional<PlainFile> PlainFile::open(const std::string& path)
{
    int fd;
    // Retried when a signal interrupts the open.
    do {
        // Without blocking: a pipe put in a piece's place cannot hang the open.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: a link; ENOENT: nothing there.
        if (errno == ELOOP || errno == ENOENT || errno == ENOTDIR || errno == ENXIO)
            return std::nullopt;
        throwFileError(errno, path);
    }
    struct stat st {};
    // fstat on the descriptor, not the path, so the type and size checked belong to the very file
    // opened.
    if (::fstat(fd, &st) != 0) {
        // errno is kept before close(), which may change it.
        const int error = errno;
        ::close(fd);
        throwFileError(error, path);
    }
    // Anything but a regular file is closed and answered with nothing.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return PlainFile(fd, path, std::int64_t(st.st_size),
                     FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)});
}

PlainFile::PlainFile(int fd, std::string path, std::int64_t size, FileIdentity identity) :
    fd_(fd), path_(std::move(path)), size_(size), identity_(identity)
{
}

PlainFile::PlainFile(PlainFile&& other) noexcept :
    fd_(other.fd_), path_(std::move(other.path_)), size_(other.size_), identity_(other.identity_)
{
    // The moved-from object keeps -1, so its destructor does not close the descriptor this one now
    // owns.
    other.fd_ = -1;
}

PlainFile::~PlainFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t PlainFile::readAt(void* buffer, std::size_t count, std::int64_t offset) const
{
    return readFullyAt(fd_, buffer, count, offset, path_);
}

} // namespace kestrix
