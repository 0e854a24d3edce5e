// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The failures the program reports. Their what() is the text shown to the
// user, exactly as the program words it; anything extra (the failing path,
// the system's own explanation) is carried beside it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A number text that is not a signed decimal integer of the expected range.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text);
};

// A buffer that cannot be obtained.
class OutOfMemoryError : public std::runtime_error {
public:
    OutOfMemoryError();
};

// A failed file operation. what() is one of the fixed file messages
// ("File not found", "I/O error 28", ...); path() and systemText() say which
// file and what the operating system said, for a second line in the box.
class FileError : public std::runtime_error {
public:
    FileError(std::string message, int osError, std::string path);

    int osError() const { return osError_; } // errno, or 0 when none applies
    const std::string& path() const { return path_; }
    std::string systemText() const; // strerror(osError), empty when 0

private:
    int osError_;
    std::string path_;
};

// One of the program's own checks failed: shown in a plain message box,
// never in the error box, and nothing has been written.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user stopped a running operation. The operation removes what it wrote
// and says so here.
class Cancelled : public std::runtime_error {
public:
    Cancelled();

    std::vector<std::string> removed; // real paths of the unfinished files removed again
    std::vector<std::string> notRemoved; // "path: reason" for each that could not be removed
    std::int64_t keptEarlier = 0; // of those, how many names hold an earlier file, kept as it was
};

// The message text for an operating-system error number.
//
//   errno                         message
//   ENOENT, parent folder exists  "File not found"        (system error 2)
//   ENOENT, a folder is missing   "Invalid filename"      (path not found, 3)
//   ENOTDIR                       "Invalid filename"      (a folder on the path is a file)
//   EMFILE, ENFILE                "Too many open files"   (4)
//   EACCES, EPERM, EROFS, EISDIR  "File access denied"    (5)
//   any other N                   "I/O error N"
std::string fileErrorMessage(int osError, bool folderMissing);

// Builds the FileError for an errno that a call on `path` returned; looks at
// the file system only to tell a missing file from a missing folder.
FileError fileErrorFromErrno(int osError, const std::string& path);
[[noreturn]] void throwFileError(int osError, const std::string& path);

// Reading a single byte at the end of a file.
[[noreturn]] void throwReadBeyondEnd(const std::string& path);

// The text of an error as the error box shows it: a full stop is appended
// when the text is not empty and its last character sorts after ".".
std::string withFullStop(std::string_view message);

} // namespace kestrix
