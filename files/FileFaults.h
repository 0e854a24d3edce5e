// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Faults a test stages where a machine gives them rarely or never on demand:
// a read that fails midway, a disk that reports less room than it has. A
// test hands its own in with the request, as it would hand in a failing
// device; the program hands in none, and the file layer then asks nothing.
#include <cstdint>
#include <optional>
#include <string>

namespace kestrix {

class FileFaults {
public:
    virtual ~FileFaults() = default;
    // The errno this read of `path` fails with; 0 lets it go on. Asked
    // before every read, block reads and in-kernel copy steps alike.
    virtual int readError(const std::string& path);
    // The free bytes `folder` reports in place of the file system's count
    // (in blocks of one byte, with no limit on names); nothing keeps the
    // file system's own answer.
    virtual std::optional<std::int64_t> freeBytes(const std::string& folder);
    // The block size that count is in, when freeBytes gives one: 1 unless
    // a test needs whole blocks.
    virtual std::int64_t fakeBlockSize(const std::string& folder);
    // The largest file `folder`'s file system holds, in place of what its
    // kind allows (a FAT stick's 4 GiB less one byte); nothing keeps that.
    virtual std::optional<std::int64_t> largestFile(const std::string& folder);
    // The errno the rename of a published file to `to` fails with; 0 lets
    // it go on. Asked before each rename, when the folder shows what a kill
    // at that moment would leave.
    virtual int renameError(const std::string& to);
    // Whether this digest update fails, as a broken crypto library's would.
    // Asked from the digest pipeline's worker threads, so it must be safe to
    // call from several at once.
    virtual bool digestFails();
    // Called just before a piece of a join is opened, when a test may swap
    // the entry the check saw for another.
    virtual void opening(const std::string& path);
    // Called once a flush of `path` (a file's data, or a folder's entries)
    // has returned: what a test reads to see that "Complete" waited for it.
    virtual void flushed(const std::string& path);
};

} // namespace kestrix
