// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a publication of several files is doing, kept on the disk while it
// runs: which staged files take which real names, and which earlier files
// step aside for them. An earlier file is never deleted while the new one
// may still not be in place; it is swapped to the staged name
// (RENAME_EXCHANGE) or parked under a name of the run's own. When a run
// stops midway, a failure undoes the steps at once and a kill leaves the
// record for the next run's clean-up, which puts the earlier files back
// (or, when every new file had its name, removes them).
//
// The record is ".FIRST.kestrix-move-TAG" beside the set (FIRST the first
// file's real name); the parked earlier files are ".NAME.kestrix-prev-TAG".
#include "Files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// A staged file that takes a real name, as it was written.
struct PublishedFile {
    std::string realName;
    FileIdentity id;
    std::int64_t size = 0;
    std::int64_t changedNs = 0;
};

struct PublishRecord {
    std::string tag;
    // The real name of the set's first file, which names the record.
    std::string first;
    // In the order they take their names.
    std::vector<PublishedFile> files;
    // Real names whose earlier files may be parked, in the order they are.
    std::vector<std::string> parked;
};

// Writes `record` for the files of `folder` under its own name, exclusively,
// and keeps it open (and locked against another run's clean-up) until
// close(). With `flush`, it is on the disk before the first step.
class PublishRecordFile {
public:
    PublishRecordFile(const std::string& folder, const PublishRecord& record, bool flush, FileFaults* faults);
    ~PublishRecordFile();
    PublishRecordFile(const PublishRecordFile&) = delete;
    PublishRecordFile& operator=(const PublishRecordFile&) = delete;
    // Deletes the record: the publication is settled.
    void remove();

private:
    std::string path_;
    int fd_ = -1;
};

// Whether every file of `record` is under its real name.
bool allInPlace(const std::string& folder, const PublishRecord& record);
// Puts the earlier files back under their real names and the new ones
// back under their staged names. True when nothing is left to do.
bool rollBack(const std::string& folder, const PublishRecord& record) noexcept;
// Removes the earlier files the new ones replaced. True when all went.
bool rollForward(const std::string& folder, const PublishRecord& record) noexcept;

// Settles the publication recorded in `recordName` of `folder`, which an
// earlier run left: forward when every new file had its name, else back.
// False when the record is held by a live run, unreadable, or could not be
// settled: then nothing of its tag may be removed.
bool settlePublication(const std::string& folder, const std::string& recordName) noexcept;

} // namespace kestrix
