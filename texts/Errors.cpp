// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"

#include "PathParts.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestrix {

// The text goes into the message exactly as given, so an empty text shows as "''".
ConvertError::ConvertError(std::string_view text) :
    std::runtime_error("'" + std::string(text) + "' is not a valid integer value")
{
}

OutOfMemoryError::OutOfMemoryError() : std::runtime_error("Out of memory")
{
}

Cancelled::Cancelled() : std::runtime_error("Cancelled")
{
}

// The message becomes what(); osError and path are kept beside it for the second line of the box.
FileError::FileError(std::string message, int osError, std::string path) :
    std::runtime_error(std::move(message)), osError_(osError), path_(std::move(path))
{
}

std::string FileError::systemText() const
{
    // 0 stands for no system error, so the result is empty rather than strerror(0).
    return osError_ == 0 ? std::string() : std::string(std::strerror(osError_));
}

std::string fileErrorMessage(int osError, bool folderMissing)
{
    switch (osError) {
    // Only ENOENT is split, by whether a folder on the path is missing.
    case ENOENT: return folderMissing ? "Invalid filename" : "File not found";
    case ENOTDIR: return "Invalid filename";
    case EMFILE:
    case ENFILE: return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return "File access denied";
    // Any number not listed above keeps its raw value: ENOSPC as 28 gives "I/O error 28".
    default: return "I/O error " + std::to_string(osError);
    }
}

FileError fileErrorFromErrno(int osError, const std::string& path)
{
    bool folderMissing = false;
    // Only ENOENT needs the file system; every other errno is worded from the number alone.
    if (osError == ENOENT) {
        std::string folder = folderPart(path);
        // A name with no folder part is never checked, so it counts as a missing file.
        if (!folder.empty()) {
            struct stat st {};
            // A failed stat, or a path that exists but is not a directory, both mean the folder is
            // missing.
            folderMissing = ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
        }
    }
    return FileError(fileErrorMessage(osError, folderMissing), osError, path);
}

void throwFileError(int osError, const std::string& path)
{
    throw fileErrorFromErrno(osError, path);
}

void throwReadBeyondEnd(const std::string& path)
{
    throw FileError("Read beyond end of file", 0, path);
}

std::string withFullStop(std::string_view message)
{
    std::string text(message);
    // The unsigned cast makes bytes from 0x80 compare above '.'; as plain char they could come out
    // negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

} // namespace kestrix
