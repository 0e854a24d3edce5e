// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A check file (CheckFiles.h) as the check of one set: which of its lines
// name which pieces, which names the joined file, and what a join or a
// Verify makes of it. Every format goes through here, ours and other
// tools'; only the words differ, ours saying "checksum file" and "since the
// chop". The set's naming comes in as the piece counter a name stands for
// (our pattern's, another tool's), so any source of per-file digests (the
// recovery data's file list, say) is one more CheckFile of entries made
// into a SetCheck the same way, and then covered, verified and reported
// as these are.
#include "CheckFiles.h"
#include "DigestPipeline.h"
#include "FileFaults.h"
#include "PieceListing.h"
#include "Progress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrix {

struct SetCheck {
    struct PieceLine {
        std::int64_t counter = 0;
        std::size_t entry = 0; // index into file.entries
    };
    CheckFile file;
    std::vector<PieceLine> pieces; // the lines naming pieces of the set, by counter
    std::optional<std::size_t> whole; // the line of the joined file

    // Our own set's checksum file, rather than another tool's check file.
    bool ours() const { return file.type.format == CheckFormat::SetSums; }
    DigestKind kind() const { return file.type.algorithm; }
    const CheckEntry& entryOf(const PieceLine& line) const { return file.entries[line.entry]; }
    const CheckEntry* wholeEntry() const { return whole ? &file.entries[*whole] : nullptr; }
    // Every piece's line by its name.
    std::unordered_map<std::string_view, const CheckEntry*> pieceIndex() const;
    // "checksum file" or "check file", as messages name it.
    std::string noun() const;
};

// The place in its set of the piece a name stands for, 1 for the first; 0
// for a name that is no piece (pieceCounterOf, ForeignNaming::counterOf).
using PieceCounter = std::function<std::int64_t(std::string_view)>;
// Our set rule's.
PieceCounter pieceCounterFor(const SetPattern& pattern);

// The file as the check of the set whose pieces `counterOf` tells: nothing
// when it names no piece (ours) or neither a piece nor the joined file
// (another tool's). The joined file's line is the one of `joinedName`
// naming no piece; in ours, also the only line naming no piece; in a .crc
// file `namedForSet` (NAME.crc beside NAME.001), its one line.
std::optional<SetCheck> matchSetCheck(CheckFile file, const PieceCounter& counterOf, std::string_view joinedName,
                                      bool namedForSet = false);
// The check as the join into `joinedName` uses it: the joined file's line
// looked up under that name when the check knew none.
SetCheck withJoinedName(const SetCheck& check, std::string_view joinedName);

// A file that may be the set's check, in the order they are tried.
struct CheckCandidate {
    std::string path;
    CheckFileType type;
    bool namedForSet = false; // its name is the set's (NAME.sfv beside NAME.001)
};
// What lies beside the pieces: the first candidate that is a readable
// file and the set's check, one with a line for each piece before one with
// the joined file's only (which can tell no damaged piece). When none is,
// `ignored` says why the first one named for the set (or the only one) was
// not used, in a sentence for the page (for ours, also when the older name
// serves); `unusable`, that it was our own
// set's file and could not be read as one (not a file, unreadable, no
// usable line) rather than a list of other files. A file that cannot be
// used never blocks a join.
struct CheckSearch {
    std::optional<SetCheck> check;
    std::string ignored;
    bool unusable = false;
};
CheckSearch searchSetCheck(const std::vector<CheckCandidate>& candidates, const PieceCounter& counterOf,
                           std::string_view joinedName);
// Our set's checksum file: its own name first, then the older one.
CheckSearch searchOwnCheck(const SetPattern& pattern);

// Which numbered pieces the listing and the check disagree on.
struct CheckCoverage {
    std::vector<std::string> missing; // named in the file, not listed (by counter)
    std::vector<std::string> extra; // listed numbered pieces the file does not name (listing order);
                                    // none when it names no piece at all
    bool complete() const { return missing.empty() && extra.empty(); }
};
CheckCoverage coverageOf(const SetCheck& check, const std::vector<ListedEntry>& rows);

// The refusal's text for a listing that is not the set the check names:
// pieces it names that are not listed, listed pieces it does not name (but
// where some of its lines could not be used: a piece may be on one). Empty
// when it is the set.
std::string listingUnlikeCheck(const SetCheck& check, const std::vector<ListedEntry>& rows);

// The digests a pipeline takes for the check: each piece's where the file
// names pieces, the joined file's where it names that (and the bytes are
// joined: a Verify of our own sets checks the pieces alone).
Digests digestsFor(const SetCheck& check, bool joining);

// The Refusal's text when a digest of `read` (a pipeline's finish(), a
// digest for each of `names` in order) differs from the check, naming each
// piece that does, or the joined file `outputPath` when only it does;
// nothing when all match. The observer may cancel (Cancelled).
std::optional<std::string> checkMismatch(const SetCheck& check, const std::vector<std::string>& names,
                                         const StreamDigests& read, const std::string& outputPath,
                                         OperationObserver* observer = nullptr);

// Verify: the listed pieces against the check, joining nothing. The pieces
// the file names are hashed one by one; where another tool's file gives the
// joined file's digest, the listed pieces are hashed in order as one. The
// digests are a pipeline's, so reading the next block overlaps hashing the
// last. A piece that cannot be read throws FileError; the observer sees
// progress over the listed sizes and may cancel (Cancelled; nothing is
// written either way).
struct SetVerification {
    std::vector<std::string> matching; // by counter
    std::vector<std::string> damaged; // present, but other bytes than listed
    std::vector<std::string> missing; // named in the file, not beside the others
    std::vector<std::string> extra; // numbered like pieces, but not in the file
    bool wholeChecked = false;
    bool wholeMatches = false;
    // The outcome for a plain message box, lines separated by "\r".
    std::string report;

    bool allMatch() const
    {
        return damaged.empty() && missing.empty() && extra.empty() && (!wholeChecked || wholeMatches);
    }
};
SetVerification verifySet(const PieceListing& listing, const SetCheck& check, OperationObserver* observer = nullptr,
                          FileFaults* faults = nullptr);
// The report verifySet gives.
std::string verificationReport(const SetVerification& verification, const SetCheck& check);

// What the page says of a found check: "SHA-256 of every piece and of the
// joined file", "MD5 of every piece", "CRC32 of movie.mkv".
std::string describeCheck(const SetCheck& check);

} // namespace kestrix
