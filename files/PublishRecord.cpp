// SPDX-License-Identifier: GPL-3.0-or-later
#include "PublishRecord.h"

#include "Files.h"
#include "PathParts.h"
#include "Staging.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

namespace {

// The record's bytes: a first line naming the format, then fields each
// ended by a NUL (a real name holds anything but "/" and NUL): "s" and the
// set's first real name; "f", the real name, device, inode, size and change
// time of each file; "p" and the real name of each name that may be parked.
constexpr std::string_view kHeader = "kestrix publish 1\n";
// Records larger than this are no record of ours (a set holds at most a
// few hundred thousand files).
constexpr off_t kLargestRecord = off_t(256) << 20;

std::string encode(const PublishRecord& record)
{
    std::string out(kHeader);
    const auto field = [&](const std::string& text) {
        out += text;
        out += '\0';
    };
    field("s");
    field(record.first);
    for (const PublishedFile& file : record.files) {
        field("f");
        field(file.realName);
        field(std::to_string(file.id.device));
        field(std::to_string(file.id.inode));
        field(std::to_string(file.size));
        field(std::to_string(file.changedNs));
    }
    for (const std::string& name : record.parked) {
        field("p");
        field(name);
    }
    return out;
}

// A name read from the record becomes a path only when it is one plain
// entry of the folder.
bool plainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool number(const std::string& text, std::int64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        parsed = parsed * 10 + std::uint64_t(c - '0');
    }
    value = std::int64_t(parsed);
    return true;
}

std::optional<PublishRecord> decode(const std::string& bytes, const std::string& tag)
{
    if (bytes.compare(0, kHeader.size(), kHeader) != 0)
        return std::nullopt;
    std::vector<std::string> fields;
    std::size_t at = kHeader.size();
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            return std::nullopt;
        fields.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    PublishRecord record;
    record.tag = tag;
    for (std::size_t i = 0; i < fields.size();) {
        if (fields[i] == "f" && i + 6 <= fields.size()) {
            PublishedFile file;
            file.realName = fields[i + 1];
            std::int64_t device = 0;
            std::int64_t inode = 0;
            if (!plainName(file.realName) || !number(fields[i + 2], device) || !number(fields[i + 3], inode) ||
                !number(fields[i + 4], file.size) || !number(fields[i + 5], file.changedNs))
                return std::nullopt;
            file.id = FileIdentity{std::uint64_t(device), std::uint64_t(inode)};
            record.files.push_back(std::move(file));
            i += 6;
        } else if (fields[i] == "s" && i + 2 <= fields.size()) {
            if (!plainName(fields[i + 1]))
                return std::nullopt;
            record.first = fields[i + 1];
            i += 2;
        } else if (fields[i] == "p" && i + 2 <= fields.size()) {
            if (!plainName(fields[i + 1]))
                return std::nullopt;
            record.parked.push_back(fields[i + 1]);
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    if (record.first.empty())
        return std::nullopt;
    return record;
}

std::int64_t changedNsOf(const struct stat& st)
{
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool isFile(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sameFile(const struct stat& st, const PublishedFile& file)
{
    return std::uint64_t(st.st_dev) == file.id.device && std::uint64_t(st.st_ino) == file.id.inode &&
           std::int64_t(st.st_size) == file.size && changedNsOf(st) == file.changedNs;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool inPlace(const std::string& folder, const PublishedFile& file)
{
    struct stat st {};
    return isFile(joinPath(folder, file.realName), st) && sameFile(st, file);
}

// Moves without replacing anything: what is found at `to` stays.
bool moveAside(const std::string& from, const std::string& to) noexcept
{
    try {
        renameFile(from, to, false);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

} // namespace

PublishRecordFile::PublishRecordFile(const std::string& folder, const PublishRecord& record, bool flush,
                                     FileFaults* faults)
{
    path_ = joinPath(folder, publishRecordNameOf(record.first, record.tag));
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throwFileError(errno, path_);
    // Held while this run publishes: another run's clean-up passes it by.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    const std::string bytes = encode(record);
    if (const int error = writeFully(fd_, bytes.data(), bytes.size())) {
        remove();
        throwFileError(error, path_);
    }
    if (flush) {
        if (::fdatasync(fd_) != 0) {
            const int error = errno;
            remove();
            throwFileError(error, path_);
        }
        if (faults)
            faults->flushed(path_);
        flushFolder(folder, faults);
    }
}

PublishRecordFile::~PublishRecordFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PublishRecordFile::remove()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

bool allInPlace(const std::string& folder, const PublishRecord& record)
{
    for (const PublishedFile& file : record.files)
        if (!inPlace(folder, file))
            return false;
    return true;
}

bool rollBack(const std::string& folder, const PublishRecord& record) noexcept
{
    bool settled = true;
    // The new files leave their names first, the first file of the set
    // among the first to go, so that no earlier file stands beside a new
    // one under a first file.
    for (auto it = record.files.rbegin(); it != record.files.rend(); ++it) {
        if (!inPlace(folder, *it))
            continue;
        const std::string real = joinPath(folder, it->realName);
        const std::string staged = joinPath(folder, stagingNameOf(it->realName, record.tag));
        if (sameEntryFile(staged, real)) {
            // Its move by a hard link was killed before the staged name
            // went: the new file leaves the real name, and is staged still.
            if (::unlink(real.c_str()) != 0)
                settled = false;
        } else if (exists(staged)) {
            // Swapped: the earlier file is under the staged name.
            bool swapped = false;
            try {
                swapped = exchangeFiles(staged, real);
            } catch (const FileError&) {
                settled = false;
                continue;
            }
            // Where the file system swaps nothing, the earlier file steps
            // aside first and comes back with the parked ones.
            if (!swapped && !(moveAside(staged, joinPath(folder, parkedNameOf(it->realName, record.tag))) &&
                              moveAside(real, staged)))
                settled = false;
        } else if (!moveAside(real, staged)) {
            settled = false;
        }
    }
    // Then the parked earlier files come back, the first file last.
    std::vector<std::string> parked;
    parked.push_back(record.first);
    parked.insert(parked.end(), record.parked.begin(), record.parked.end());
    for (const PublishedFile& file : record.files)
        parked.push_back(file.realName);
    for (auto it = parked.rbegin(); it != parked.rend(); ++it) {
        const std::string from = joinPath(folder, parkedNameOf(*it, record.tag));
        if (exists(from) && !moveAside(from, joinPath(folder, *it)))
            settled = false;
    }
    return settled;
}

bool rollForward(const std::string& folder, const PublishRecord& record) noexcept
{
    bool settled = true;
    const auto removeIf = [&](const std::string& path, const PublishedFile* unlessThis) {
        struct stat st {};
        if (!isFile(path, st) || (unlessThis && sameFile(st, *unlessThis)))
            return;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            settled = false;
    };
    for (const PublishedFile& file : record.files) {
        removeIf(joinPath(folder, stagingNameOf(file.realName, record.tag)), &file);
        removeIf(joinPath(folder, parkedNameOf(file.realName, record.tag)), nullptr);
    }
    for (const std::string& name : record.parked)
        removeIf(joinPath(folder, parkedNameOf(name, record.tag)), nullptr);
    return settled;
}

bool settlePublication(const std::string& folder, const std::string& recordName) noexcept
{
    const std::optional<RunName> name = parseRunName(recordName);
    if (!name || name->kind != RunName::Kind::Record)
        return false;
    const std::string path = joinPath(folder, recordName);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    bool settled = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_size <= kLargestRecord && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        std::string bytes(std::size_t(opened.st_size), '\0');
        std::size_t got = 0;
        try {
            got = readFullyAt(fd, bytes.data(), bytes.size(), 0, path);
        } catch (const FileError&) {
            // Unreadable: no record, so nothing of its run is settled.
        }
        const std::optional<PublishRecord> record = got == bytes.size() ? decode(bytes, name->entry.tag) : std::nullopt;
        if (record) {
            try {
                settled = allInPlace(folder, *record) ? rollForward(folder, *record) : rollBack(folder, *record);
                if (settled) {
                    // The settled state on the disk before the record goes.
                    flushFolder(folder);
                    settled = ::unlink(path.c_str()) == 0;
                }
            } catch (const std::exception&) {
                settled = false;
            }
        }
    }
    ::close(fd);
    return settled;
}

} // namespace kestrix
