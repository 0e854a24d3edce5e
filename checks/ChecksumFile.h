// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum file of a piece set, BASE.sha256 beside the pieces, in the
// line format of the common sha256sum tool so that tool can check a set too:
//
//   <64 lowercase hex digits><space><space><name>\n
//
// one line per piece (its whole bytes, a name header included), then one for
// the chopped file under its name part (wholeFileChecksumLine). A name holding "\", a line feed or a
// carriage return is written escaped ("\\", "\n", "\r") and its line starts
// with one "\". Reading also takes "*" in place of the second space (binary
// mode), uppercase hex, CRLF line ends, "#" comment lines, empty lines, BSD
// lines ("SHA256 (name) = digest") and names written "./name": the lines of
// CheckFiles.h's coreutils format.
#include "CheckFiles.h"
#include "PieceListing.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

inline constexpr std::string_view kChecksumExtension = ".sha256";

struct ChecksumEntry {
    std::string name;      // as the file names it, unescaped
    std::string hexDigest; // 64 lowercase hex digits
    bool operator==(const ChecksumEntry&) const = default;
};

struct ChecksumFile {
    std::string path;                   // where it was read from
    std::vector<ChecksumEntry> entries; // in the file's order, names unique
    // Lines that could not be used, and names given two digests (as in
    // CheckFile): a piece they may name cannot be verified.
    std::string unusable;
    std::vector<std::string> contradicted;

    const ChecksumEntry* find(std::string_view name) const;
    bool whole() const { return unusable.empty() && contradicted.empty(); }
};

// One line as sha256sum writes it, "\n" included.
std::string checksumLine(const ChecksumEntry& entry);
std::string formatChecksums(const std::vector<ChecksumEntry>& entries);

// The chopped file's line as a chop writes it: a comment to sha256sum -c,
// which checks the pieces beside it and would fail on a file that is not
// there, holding the BSD-style line "SHA256 (NAME) = DIGEST" (with its
// leading "\" when NAME is escaped), "\n" included:
//
//   # SHA256 (data.bin) = <64 lowercase hex digits>
//
// Reading takes it as the line of NAME; sets written before took the
// plain line "<digest>  data.bin", which is read as well.
std::string wholeFileChecksumLine(const ChecksumEntry& entry);
// A chop's checksum file: a line per piece, then the chopped file's.
std::string formatSetChecksums(const std::vector<ChecksumEntry>& pieces, const ChecksumEntry& whole);

struct ChecksumParse {
    std::vector<ChecksumEntry> entries;
    std::size_t badLine = 0; // 1-based number of the first unusable line; 0 when none
    std::string problem;     // what is wrong with that line, for a message
    std::string unusable;    // the sentence for ChecksumFile::unusable
    std::vector<std::string> contradicted;

    bool ok() const { return badLine == 0; }
};

// Takes every usable line, as parseCheckText does: a malformed line, a
// digest that is not SHA-256, a bad escape or an empty name is passed
// over and counted; a name given two digests is in neither's entries.
ChecksumParse parseChecksums(std::string_view text);

// Throws FileError when the file cannot be read, and Refusal saying what is
// wrong ("its line 3 is not a SHA-256 checksum line") when none of its
// lines is usable. Lines past kChecksumFileLimit bytes are not read, and
// said in `unusable`.
ChecksumFile readChecksumFile(const std::string& path);

// Creates (or replaces) the file. On a failure the file is removed again, so
// no half-written list stays behind, and the FileError is thrown.
void writeChecksumFile(const std::string& path, const std::vector<ChecksumEntry>& entries);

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

// Whether the file names at least one numbered piece of the set. A file of
// that name that names none (a list the user keeps for other files) is not
// the set's.
bool describesSet(const ChecksumFile& file, const SetPattern& pattern);

// What lies beside the pieces: the set's checksum file (its own name first,
// then the older one) when one is readable and describes the set; and when a
// file of such a name is not used, why, in a sentence for the page. A file
// that cannot be used never blocks a join.
struct ChecksumSearch {
    std::optional<ChecksumFile> file;
    std::string ignored;
    // The ignored file is the set's own but unusable (not a file,
    // unreadable, no usable line), not a list of other files.
    bool unusable = false;
};
ChecksumSearch searchChecksumFile(const SetPattern& pattern);
// The file of searchChecksumFile, if any.
std::optional<ChecksumFile> findChecksumFile(const PieceListing& listing);

struct NumberedChecksum {
    std::int64_t counter = 0;
    const ChecksumEntry* entry = nullptr;
};

// The entries that name numbered pieces of the set, by counter.
std::vector<NumberedChecksum> pieceChecksums(const ChecksumFile& file, const SetPattern& pattern);

// The entry for the joined file: the one entry that names no piece of the
// set, or when there are several, the one named `joinedName`. Null when none
// can be told.
const ChecksumEntry* wholeFileChecksum(const ChecksumFile& file, const SetPattern& pattern,
                                       std::string_view joinedName);

} // namespace kestrix
