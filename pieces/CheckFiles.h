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
// Digests come from zlib (CRC32) and the system's crypto library (the rest).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace kestrix {

enum class CheckAlgorithm { Crc32, Md5, Sha1, Sha256, Sha512 };

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512", for messages.
std::string_view algorithmName(CheckAlgorithm algorithm);
// Lowercase hex digits of one digest: 8, 32, 40, 64, 128.
std::size_t hexLength(CheckAlgorithm algorithm);

// A digest fed block by block as the bytes stream past.
class CheckDigest {
public:
    // Throws OutOfMemoryError when the crypto library cannot set up a digest.
    explicit CheckDigest(CheckAlgorithm algorithm);
    ~CheckDigest();
    CheckDigest(const CheckDigest&) = delete;
    CheckDigest& operator=(const CheckDigest&) = delete;

    void update(const void* data, std::size_t count);
    // The digest of everything fed since the start or the last finish, as
    // lowercase hex; the digest starts afresh afterwards.
    std::string finishHex();

private:
    void restart();

    CheckAlgorithm algorithm_;
    unsigned long crc_ = 0;
    evp_md_ctx_st* context_ = nullptr;
};

std::string digestHex(CheckAlgorithm algorithm, std::string_view bytes);

enum class CheckFormat {
    Sfv,      // name and CRC32 per line
    CrcFile,  // filename=, size=, crc32= lines for the whole file
    Sums,     // coreutils or BSD digest lines
};

struct CheckFileType {
    CheckFormat format = CheckFormat::Sums;
    CheckAlgorithm algorithm = CheckAlgorithm::Md5;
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

// Reads and parses the file (at most kChecksumFileLimit bytes). Throws
// FileError when it cannot be read, and Refusal saying why it is no check
// file ("its line 3 is not an SFV line") otherwise.
CheckFile readCheckFile(const std::string& path, CheckFileType type);

} // namespace kestrix
