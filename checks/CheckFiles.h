// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every check file a set may have: our own, written by a chop, and the ones
// other tools write beside the pieces they made, read so a join or a Verify
// can check against them. A further format is one more CheckFormat, its
// name in the tables of CheckFiles.cpp and its line reader there.
//
//   BASE.ch1.sha256 (ours): a line per piece as sha256sum writes it,
//               "<64 lowercase hex digits><space><space><name>", a name
//               holding "\", a line feed or a carriage return escaped
//               ("\\", "\n", "\r") after a leading "\"; then the chopped
//               file's line as a comment, "# SHA256 (NAME) = DIGEST", which
//               sha256sum -c passes over. Read as the Sums lines below; a
//               file without lines names nothing, and is no error.
//   NAME.sfv    "name CRC32" per line, 8 hex digits last; ";" starts a comment
//   NAME.crc    "filename=NAME", "size=BYTES", "crc32=8 HEX DIGITS": the whole file
//   NAME.md5, .sha1, .sha256, .sha512, and MD5SUMS ... SHA512SUMS:
//               the coreutils line "<hex digest><space><space or *><name>", a
//               leading "\" for an escaped name, or the BSD line
//               "MD5 (name) = <hex digest>"; "#" starts a comment
//
// Their digests are Digest.h's.
#include "Digest.h"
#include "PieceListing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

enum class CheckFormat {
    Sfv, // name and CRC32 per line
    CrcFile, // filename=, size=, crc32= lines for the whole file
    Sums, // coreutils or BSD digest lines
    SetSums, // our set's checksum file: SHA-256 Sums lines, the chopped file's commented
};

struct CheckFileType {
    CheckFormat format = CheckFormat::Sums;
    DigestKind algorithm = DigestKind::Md5;
    bool operator==(const CheckFileType&) const = default;
};

// Our set's checksum file.
inline constexpr CheckFileType kSetChecksumType{CheckFormat::SetSums, DigestKind::Sha256};

// The type a file's name gives it (extension or *SUMS name, without regard
// to letter case); nothing for a name no check file has.
std::optional<CheckFileType> checkFileTypeOf(std::string_view fileName);
// The extensions of other tools' check files for a message: ".sfv, .crc,
// .md5, .sha1, .sha256 or .sha512".
std::string checkFileExtensionsText();
// The name without its check-file extension ("movie.mkv" of
// "movie.mkv.sfv"); empty for a *SUMS name or no check file's name.
std::string checkFileStem(std::string_view fileName);

struct CheckEntry {
    std::string name; // as the file names it, unescaped, "./" removed
    std::string hexDigest; // lowercase
    std::int64_t size = -1; // bytes, where the format gives them (.crc); -1 otherwise
    bool operator==(const CheckEntry&) const = default;
};

struct CheckFile {
    std::string path;
    CheckFileType type;
    std::vector<CheckEntry> entries; // in the file's order, names unique
    // Lines that could not be used, said for a message ("its line 3 holds
    // a NUL byte in its file name"); empty when every line could. A piece
    // such a line may have named cannot be verified.
    std::string unusable;
    // Names given two different digests; neither is in `entries`.
    std::vector<std::string> contradicted;

    const CheckEntry* find(std::string_view name) const;
    bool whole() const { return unusable.empty() && contradicted.empty(); }
};

struct CheckParse {
    std::vector<CheckEntry> entries; // every usable line's, agreeing repeats once
    std::size_t badLine = 0; // 1-based number of the first unusable line; 0 when none
    std::string problem; // what is wrong with it, or with the whole text, for a message
    std::size_t unusableLines = 0; // how many lines could not be used
    std::vector<std::string> contradicted; // names given two different digests

    bool ok() const { return problem.empty(); }
};

// Takes every line that parses and goes past those that do not: a
// malformed one, a digest of another length, a bad escape, an empty name,
// a NUL. A name listed twice with one digest is listed once; with two, it
// is in `contradicted` and not in `entries`. A text with no entry at all is
// unusable ("it holds no check lines"), but for our own set's file.
CheckParse parseCheckText(std::string_view text, CheckFileType type);

// The sentence for CheckFile::unusable: "its line 3 holds a NUL byte in
// its file name, and 2 more lines cannot be used"; empty for a whole parse.
std::string unusableLinesText(const CheckParse& parsed);

// A check file is read whole; this is far beyond what the lines of any
// set take (about 100 bytes a piece), and keeps a device or a huge file
// under such a name from filling memory.
inline constexpr std::size_t kChecksumFileLimit = 16u << 20;

// The file's bytes, at most kChecksumFileLimit of them, ending after its
// last whole line within them; `cut` (when given) says whether there was
// more. Throws FileError when it cannot be read.
std::string readCheckText(const std::string& path, bool* cut = nullptr);

// Reads and parses the file (its lines within kChecksumFileLimit bytes).
// Throws FileError when it cannot be read, and Refusal saying why it is no
// check file ("its line 3 is not an SFV line") when no line is usable.
CheckFile readCheckFile(const std::string& path, CheckFileType type);

// Our checksum file's lines as a chop writes them, "\n" included: a piece's
// as sha256sum writes it, and the chopped file's, the comment "# SHA256
// (data.bin) = DIGEST" (with its leading "\" when the name is escaped). Sets
// written before took the plain line "<digest>  data.bin", read as well.
std::string checksumLine(const CheckEntry& entry);
std::string formatChecksums(const std::vector<CheckEntry>& entries);
std::string wholeFileChecksumLine(const CheckEntry& entry);
// A chop's checksum file: a line per piece, then the chopped file's.
std::string formatSetChecksums(const std::vector<CheckEntry>& pieces, const CheckEntry& whole);

// Our set's checksum file's name.
inline constexpr std::string_view kChecksumExtension = ".sha256";
// The checksum file of the pieces BASE-001.ch1 ...: "BASE.ch1.sha256", so the
// two kinds of set of one base each have their own.
std::string checksumNameFor(std::string_view base, std::string_view pieceExtension);
// The set's checksum file in the pieces' folder: the prefix name without its
// final "-", the pieces' extension, ".sha256" ("data-" and ".ch1" give
// data.ch1.sha256). Empty when the prefix leaves no base.
std::string checksumPathFor(const SetPattern& pattern);
// The name sets were checked under before each kind had its own,
// "data.sha256"; still read, never written.
std::string legacyChecksumPathFor(const SetPattern& pattern);

} // namespace kestrix
