// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Staging faults for the core tests: faults handed to an operation in its
// request (a failing read, a fake free-space count); a folder nobody may
// write into, even root; a small disk that fills up; shell commands. Code
// run in a child process comes from ChildProcess.h.
#include "ChildProcess.h"
#include "FileFaults.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrix::testing {

// Reports `bytes` free in every folder to the operation it is handed to.
class FakeFreeSpace : public FileFaults {
public:
    // Counted in bytes, or in blocks of `blockSize` (the file system's
    // bookkeeping, as the names, then counts too).
    explicit FakeFreeSpace(std::int64_t bytes, std::int64_t blockSize = 1) : bytes_(bytes), blockSize_(blockSize) {}
    std::optional<std::int64_t> freeBytes(const std::string&) override { return bytes_; }
    std::int64_t fakeBlockSize(const std::string&) override { return blockSize_; }

private:
    std::int64_t bytes_;
    std::int64_t blockSize_;
};

// The `failingRead`-th read of `path` (1-based, counting every block read
// and in-kernel copy step of that path) fails with `error`; others pass.
class FailingRead : public FileFaults {
public:
    FailingRead(std::string path, int failingRead, int error = EIO) :
        path_(std::move(path)), failingRead_(failingRead), error_(error)
    {
    }
    int readError(const std::string& read) override { return read == path_ && ++seen_ == failingRead_ ? error_ : 0; }

    int readsSeen() const { return seen_; }

private:
    std::string path_;
    int failingRead_;
    int error_;
    int seen_ = 0;
};

// Exit status of a shell command, -1 when it did not exit normally.
inline int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

// Quotes a path for the shell.
inline std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A folder in which no new entry can be made, by the immutable attribute
// (which stops root too) or, for other users, by its permission bits.
// Declare it after the TempFolder holding it: the attribute must be gone
// before that folder is removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path))
    {
        if (::geteuid() == 0) {
            immutable_ = shell("chattr +i " + shellQuoted(path_) + " 2>/dev/null") == 0;
            if (!immutable_)
                reason_ = "chattr +i is not available here, and as root permission bits do not stop writes";
        } else {
            immutable_ = false;
            readOnly_ = shell("chmod a-w " + shellQuoted(path_)) == 0;
            if (!readOnly_)
                reason_ = "chmod failed";
        }
    }
    ~ReadOnlyFolder()
    {
        if (immutable_)
            shell("chattr -i " + shellQuoted(path_));
        if (readOnly_)
            shell("chmod u+w " + shellQuoted(path_));
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool active() const { return immutable_ || readOnly_; }
    const std::string& whyNot() const { return reason_; }

private:
    std::string path_;
    bool immutable_ = false;
    bool readOnly_ = false;
    std::string reason_;
};

// A small file system of its own at `path` (a tmpfs of `size`, such as
// "12k"), for a disk that really fills up. Needs root; inactive otherwise,
// with the reason. Declare it after the TempFolder holding the folder.
class SmallDisk {
public:
    SmallDisk(std::string path, const std::string& size) : path_(std::move(path))
    {
        if (::geteuid() != 0) {
            reason_ = "mounting a small file system needs root";
            return;
        }
        mounted_ = shell("mount -t tmpfs -o size=" + size + " tmpfs " + shellQuoted(path_) + " 2>/dev/null") == 0;
        if (!mounted_)
            reason_ = "this machine refuses to mount a tmpfs";
    }
    ~SmallDisk()
    {
        if (mounted_)
            shell("umount " + shellQuoted(path_));
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool active() const { return mounted_; }
    const std::string& whyNot() const { return reason_; }

private:
    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace kestrix::testing
