// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a chop or a join has put on the disk so far, kept beside its staged
// files so that a run killed part way can be continued by the next one
// instead of started over.
//
// The journal is a hidden file in the folder written to, named as a staging
// file of the set's key with the tag "journal" (".data.ch1.kestrix-part-
// journal"), a join's of its output's name with the tag "joinjournal"
// (CompanionNames.h): no join lists it. It is text, one record a line, only ever
// appended to (a resumed run first cuts it back to the records it trusts):
//
//   PAYLOAD "|" CRC "\n"
//
// CRC is the CRC32 (zlib's) of PAYLOAD as 8 lowercase hex digits. PAYLOAD
// is words separated by one space, each "key=value"; names are hex-coded
// bytes so that no name can break a record. The first record describes the
// run:
//
//   kestrix-journal=1 op=chop tag=TAG dev=D ino=I size=S mtime=NS ctime=NS
//     max=M kind=simple|imbedded base=HEX dest=HEX digests=0|1
//
// (one line; TAG the run's staging tag, D I S NS NS the source's device,
// inode, size, and modification and status change times in nanoseconds: a
// file rewritten and given its old modification time back still shows a
// new status change time.) A join's first record says op=join, describes its
// first piece as the source (size: the joined size), max is the set's piece
// size, base and dest the joined file's name and folder, and it ends with
//
//   set=HEX
//
// a SHA-256 over every piece it reads as it was then (JoinResume.h). Each
// further record says that one more piece is complete and on the disk:
//
//   piece=N size=BYTES sha256=HEX|-
//
// pieces numbered from 1 without a gap. A join records the bytes the piece
// put into the joined file, and its digest in the kind of the check file the
// join verifies against (SHA-256 for our own; so 8 to 128 hex digits). A record whose CRC does not match,
// that lacks its line end (torn by a kill or a power cut) or that breaks the
// order ends the journal: it and everything after it are ignored.
#include "Files.h"
#include "PieceNaming.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct JournalRequest {
    std::string operation = "chop";
    std::string tag; // the staging tag of the run's files
    FileIdentity source;
    std::int64_t sourceSize = 0;
    std::int64_t sourceChangedNs = 0;
    std::int64_t sourceStatusNs = 0;
    std::int64_t maxSize = 0;
    PieceKind kind = PieceKind::Simple;
    std::string base;
    std::string destination;
    bool digests = false; // pieces are recorded with their SHA-256
    std::string set; // a join's: what its pieces were (hex); empty for a chop
    bool operator==(const JournalRequest&) const = default;
};

struct JournalPiece {
    std::int64_t index = 0; // 1 for the first piece
    std::int64_t size = 0;
    std::string sha256; // hex; empty when the run computes none
    bool operator==(const JournalPiece&) const = default;
};

// Whose journal: a set's pieces' (a chop's), or a join's output file's.
enum class JournalOf { Set, Output };

struct JournalContents {
    JournalRequest request;
    // The file it was read from, in its folder; empty when not read from one.
    std::string fileName;
    std::vector<JournalPiece> pieces;
    // Where each trusted record ends: [0] after the request, [i] after
    // pieces[i-1]. A resumed run cuts the file back to one of them.
    std::vector<std::int64_t> ends;
};

// One record, its CRC and line end included.
std::string makeRequestRecord(const JournalRequest& request);
std::string makePieceRecord(const JournalPiece& piece);
// The trusted records of a journal's text; nullopt when not even the first
// record is whole.
std::optional<JournalContents> parseJournal(std::string_view text);

// The most bytes a journal of `request` grows to with `pieces` records,
// each of a piece no larger than request.maxSize or request.sourceSize and
// with digests of at most `digestDigits` hex digits: the room it needs.
std::int64_t journalBytesBound(const JournalRequest& request, std::int64_t pieces, std::size_t digestDigits = 64);

// The journal's name for the set or output of `key` (the name its lock is
// made from).
std::string journalNameOf(std::string_view key, JournalOf of = JournalOf::Set);

// A journal of `folder`'s set or output `key` as found: nullopt when there
// is none, it is no plain file, a live run holds it, or it holds no whole
// first record.
std::optional<JournalContents> readJournal(const std::string& folder, const std::string& key,
                                           JournalOf of = JournalOf::Set);

// Deletes the journal, unless a live run holds it; gone already is no
// error. With `operation`, only a journal of that operation (one that
// cannot be read is deleted too).
void removeJournal(const std::string& folder, const std::string& key, JournalOf of = JournalOf::Set,
                   std::string_view operation = {});

// The journal a run writes. Held (flock) while the run lives, so that no
// other run takes it for a stale one; each record is on the disk before
// record() returns. Removed when the run ends in any way but a kill.
class RunJournal {
public:
    // Starts a new journal with `request` (an earlier one is replaced). A
    // folder that cannot hold it (read only, full) leaves the run without
    // one: writing its own files there fails with the error the user needs.
    // Other failures (no descriptor left) throw FileError naming
    // `shownPath`, the file the run is to write.
    RunJournal(const std::string& folder, const std::string& key, const JournalRequest& request, bool sync,
               const std::string& shownPath, JournalOf of = JournalOf::Set);
    // Continues the journal found in `folder` (under the name it was found
    // under), cut back to its first `keptPieces` piece records.
    RunJournal(const std::string& folder, const JournalContents& found, std::size_t keptPieces, bool sync);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    void record(const JournalPiece& piece);
    // Records the pieces of a batch with one write and one wait.
    void record(const std::vector<JournalPiece>& pieces);
    // Deletes the journal now (after a publish or a discard).
    void remove() noexcept;

private:
    void append(const std::string& text);

    std::string path_;
    int fd_ = -1;
    bool sync_ = true;
};

} // namespace kestrix
