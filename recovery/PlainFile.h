// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A piece opened for reading only when it is a plain file under its own
// name: a link there is never followed (it could lead anywhere, a root-only
// file included), and a device, pipe or folder is no piece.
#include "Files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrix {

class PlainFile {
public:
    // Nothing when there is no plain file at `path`; FileError when one is
    // there and cannot be read.
    static std::optional<PlainFile> open(const std::string& path);
    ~PlainFile();
    PlainFile(PlainFile&& other) noexcept;
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;
    PlainFile& operator=(PlainFile&&) = delete;

    // Reads until `count` bytes or the end of the file; returns the bytes read.
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) const;
    std::int64_t size() const { return size_; }
    FileIdentity identity() const { return identity_; }
    const std::string& path() const { return path_; }

private:
    PlainFile(int fd, std::string path, std::int64_t size, FileIdentity identity);
    int fd_ = -1;
    std::string path_;
    std::int64_t size_ = 0;
    FileIdentity identity_;
};

} // namespace kestrix
