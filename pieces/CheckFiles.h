#pragma once
// The check files other tools write beside the pieces they made, read so a
// join can verify against them:
//
//   NAME.sfv    "name CRC32" per line, 8 hex digits last; ";" starts a comment
//   NAME.crc    "filename=NAME", "size=BYTES", "crc32=8 HEX DIGITS": the whole file
//   NAME.md5, .sha1, .sha256, .sha512, and MD5SUMS ... SHA512SUMS:
//               the coreutils line "<hex digest><space><space or *><name>", a
//               leading "\" for an escaped name, or the BSD line
//               "MD5 (name) = <hex digest>"; "#" starts a comment
//
// Their digests are Digest.h's.
#include "Digest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

enum class CheckFormat {
    Sfv,      // name and CRC32 per line
    CrcFile,  // filename=, size=, crc32= lines for the whole file
    Sums,     // coreutils or BSD digest lines
};

struct CheckFileType {
    CheckFormat format = CheckFormat::Sums;
    DigestKind algorithm = DigestKind::Md5;
    bool operator==(const CheckFileType&) const = default;
};

// The type a file's name gives it (extension or *SUMS name, without regard
// to letter case); nothing for a name no check file has.
std::optional<CheckFileType> checkFileTypeOf(std::string_view fileName);
// The name without its check-file extension ("movie.mkv" of
// "movie.mkv.sfv"); empty for a *SUMS name or no check file's name.
std::string checkFileStem(std::string_view fileName);

struct CheckEntry {
    std::string name;       // as the file names it, unescaped, "./" removed
    std::string hexDigest;  // lowercase
    std::int64_t size = -1; // bytes, where the format gives them (.crc); -1 otherwise
    bool operator==(const CheckEntry&) const = default;
};

struct CheckFile {
    std::string path;
    CheckFileType type;
    std::vector<CheckEntry> entries; // in the file's order, names unique

    const CheckEntry* find(std::string_view name) const;
};

struct CheckParse {
    std::vector<CheckEntry> entries;
    std::size_t badLine = 0; // 1-based number of the first unusable line; 0 when none
    std::string problem;     // what is wrong with it, or with the whole text, for a message

    bool ok() const { return problem.empty(); }
};

// Stops at the first unusable line: a malformed one, a digest of another
// length, a bad escape, an empty name, a name listed twice. A text with no
// entry at all is unusable too ("it holds no check lines").
CheckParse parseCheckText(std::string_view text, CheckFileType type);

// A check file is read whole; this is far beyond what the lines of any
// set take (about 100 bytes a piece), and keeps a device or a huge file
// under such a name from filling memory.
inline constexpr std::size_t kChecksumFileLimit = 16u << 20;

// The file's bytes. Throws FileError when it cannot be read, and Refusal
// when it holds more than kChecksumFileLimit bytes.
std::string readCheckText(const std::string& path);

// Reads and parses the file (at most kChecksumFileLimit bytes). Throws
// FileError when it cannot be read, and Refusal saying why it is no check
// file ("its line 3 is not an SFV line") otherwise.
CheckFile readCheckFile(const std::string& path, CheckFileType type);

} // namespace kestrix
