// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Another tool's check file (CheckFiles.h) as the check of a set that tool
// made: which of its lines name the set's pieces and which the joined file,
// the search for it beside the pieces, and the digests a join or a Verify
// takes on their one pass over the bytes.
#include "CheckFiles.h"
#include "DigestPipeline.h"
#include "ForeignNaming.h"
#include "PieceListing.h"
#include "Progress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct ForeignCheck {
    struct PieceLine {
        std::int64_t counter = 0;
        std::size_t entry = 0; // index into file.entries
    };
    CheckFile file;
    std::vector<PieceLine> pieces;   // the lines naming pieces of the set, by counter
    std::optional<std::size_t> whole; // the line of the joined file

    const CheckEntry& entryOf(const PieceLine& line) const { return file.entries[line.entry]; }
    const CheckEntry* wholeEntry() const { return whole ? &file.entries[*whole] : nullptr; }
};

// The file as the set's check: nothing when it names neither a piece of the
// set nor the joined file. The joined file's line is the .crc file's one
// line, or the line naming `joinedName`.
std::optional<ForeignCheck> matchCheckFile(CheckFile file, const ForeignNaming& naming, std::string_view joinedName);

// The set's check file in `folder`: of the check files there (by name,
// CheckFiles.h), those named for the set first (NAME.sfv, NAME.md5 beside
// NAME.001; PREFIX.sfv beside PREFIXaa), then the others by name; the first
// readable one that names pieces of the set, or else the first that names
// the joined file. When none does, `ignored`
// says why the first one named for the set, or the folder's only check
// file, was not used, in a sentence for the page. A file that cannot be
// used never blocks a join.
struct ForeignCheckSearch {
    std::optional<ForeignCheck> check;
    std::string ignored;
};
ForeignCheckSearch searchForeignCheck(const std::string& folder, const ForeignNaming& naming,
                                      std::string_view joinedName);

// Refuses, by throwing Refusal and before anything is written, a listing
// that is not the set the check file describes: pieces it names that are
// not listed, listed pieces it does not name (when it names pieces at all),
// or a joined size other than the one it gives.
void requireListingFitsCheck(const ForeignCheck& check, const std::vector<ListedEntry>& rows,
                             std::int64_t joinedSize);

// The check of one join: which digests its pipeline takes (each piece's,
// where the file names pieces, and the joined file's, where it names that),
// and their comparison with the file once the bytes have passed.
class ForeignCheckRun {
public:
    explicit ForeignCheckRun(const ForeignCheck& check) : check_(check) {}

    DigestKind kind() const { return check_.file.type.algorithm; }
    Digests digests() const;
    // The piece whose bytes were the pipeline's since its last endPiece().
    void endPiece(const std::string& name) { names_.push_back(name); }
    // The Refusal's text when a digest of `read` (the pipeline's finish())
    // differs, naming each piece that does (or the joined file when only it
    // does); nothing when all match.
    std::optional<std::string> mismatch(const StreamDigests& read, const std::string& outputPath) const;

private:
    const ForeignCheck& check_;
    std::vector<std::string> names_; // in the order of read.pieces
};

// The check as the join into `joinedName` uses it: the joined file's line
// looked up under that name when the listing knew none to propose.
ForeignCheck checkForJoinedName(const ForeignCheck& check, const ForeignNaming& naming, std::string_view joinedName);

// Verify: the listed pieces against the check file, joining nothing. The
// pieces the file names are hashed one by one; where it gives the joined
// file's digest, the listed pieces are hashed in order as one. The digests
// are a pipeline's, so reading the next block overlaps hashing the last. A piece that
// cannot be read throws FileError; the observer may cancel (Cancelled).
struct ForeignVerification {
    std::vector<std::string> matching; // by counter
    std::vector<std::string> damaged;
    std::vector<std::string> missing;  // named in the file, not beside the others
    std::vector<std::string> extra;    // listed pieces the file does not name
    bool wholeChecked = false;
    bool wholeMatches = false;

    bool allMatch() const { return damaged.empty() && missing.empty() && extra.empty() && (!wholeChecked || wholeMatches); }
};
ForeignVerification verifyForeignSet(const PieceListing& listing, const ForeignCheck& check,
                                     OperationObserver* observer = nullptr);

// The outcome for a plain message box, lines separated by "\r".
std::string foreignVerificationReport(const ForeignVerification& verification, const ForeignCheck& check);

// What the page says of a found check file: "MD5 of every piece", "CRC32 of
// movie.mkv".
std::string describeCheck(const ForeignCheck& check);

} // namespace kestrix
