// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkFolder.h"

#include "Errors.h"
#include "Files.h"
#include "PathParts.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

void removeWorkFolder(const std::string& path)
{
    struct stat st {};
    // lstat, unlike stat, does not follow a link at `path`, so a link standing where the folder
    // should be is reported as not a folder instead of being emptied through. A missing folder is
    // not an error: there is nothing to remove.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throwFileError(errno, path);
    }
    if (!S_ISDIR(st.st_mode))
        throwFileError(ENOTDIR, path);
    for (const std::string& name : folderEntryNames(path)) {
        const std::string entry = joinPath(path, name);
        // An entry that vanished between the listing and this lstat is passed over.
        if (::lstat(entry.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            throwFileError(EISDIR, entry);
        // ENOENT is tolerated because the entry may already be gone.
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT)
            throwFileError(errno, entry);
    }
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
        throwFileError(errno, path);
}

WorkFolder::WorkFolder(std::string path) : path_(std::move(path))
{
    // A folder left by a killed run is emptied and removed first, so the mkdir does not fail with
    // EEXIST; if that folder holds a subfolder, the removal throws and no WorkFolder is made.
    removeWorkFolder(path_);
    if (::mkdir(path_.c_str(), 0700) != 0)
        throwFileError(errno, path_);
}

WorkFolder::WorkFolder(std::string path, Adopt) : path_(std::move(path)), temporary_(true) {}

WorkFolder WorkFolder::temporary()
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp fills in the six X's in place, so `pattern` must be writable and afterwards holds
    // the name of the folder it created.
    std::string pattern = joinPath(tmp && *tmp ? tmp : "/tmp", "kestrix-recovery-XXXXXX");
    if (!::mkdtemp(pattern.data()))
        throwFileError(errno, pattern);
    // The Adopt constructor takes the folder mkdtemp just made as it is, without removing and
    // recreating it.
    return WorkFolder(pattern, Adopt{});
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)), temporary_(other.temporary_)
{
    // With its path cleared, the moved-from object's destructor returns at once, so the folder is
    // removed only once.
    other.path_.clear();
}

WorkFolder::~WorkFolder()
{
    if (path_.empty())
        return;
    try {
        removeWorkFolder(path_);
    } catch (const FileError&) {
    }
}

std::string WorkFolder::operator/(const std::string& name) const
{
    return joinPath(path_, name);
}

bool WorkFolder::link(const std::string& name, const std::string& target)
{
    const std::string path = joinPath(path_, name);
    if (::symlink(target.c_str(), path.c_str()) == 0)
        return true;
    // These errno values are taken to mean a file system that has no links, not a failure.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)
        return false;
    throwFileError(errno, path);
}

} // namespace kestrix
