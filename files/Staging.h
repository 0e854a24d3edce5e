// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Results are written under a hidden name beside their real one and take the
// real name only when complete and on the disk: a failure, a cancel, a kill
// or a power cut never leaves a partial file under a real name, and an
// earlier file of that name stays as it was until the last moment.
#include "Errors.h"
#include "Files.h"
#include "PathParts.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// ".NAME.kestrix-part-TAG" beside NAME, TAG a run's own; older runs wrote
// ".NAME.kestrix-part", which is still recognised (and still names the
// recovery data's work folders).
inline constexpr std::string_view kStagingSuffix = ".kestrix-part";
std::string stagingNameOf(std::string_view realName);
// The staging name of `realName` for the run of `tag` (letters and digits).
std::string stagingNameOf(std::string_view realName, std::string_view tag);

// A staging name read back. A real name too long to stand in one whole is
// shortened (its start and a digest of it), so `shown` is the real name only
// when !shortened; standsFor answers for either.
struct StagingEntry {
    std::string shown;
    bool shortened = false;
    // The run's tag; empty in the names of older runs.
    std::string tag;
    bool standsFor(std::string_view realName) const;
};
std::optional<StagingEntry> parseStagingName(std::string_view name);
// The other names a run gives the files of a publication: an earlier file
// parked until the new one has its name (".NAME.kestrix-prev-TAG"), and the
// record of a publication of several files (".FIRST.kestrix-move-TAG"; see
// PublishRecord.h). As long as a staging name, so any name that has one
// has these too.
std::string parkedNameOf(std::string_view realName, std::string_view tag);
std::string publishRecordNameOf(std::string_view firstName, std::string_view tag);
struct RunName {
    enum class Kind { Staged, Parked, Record };
    Kind kind = Kind::Staged;
    StagingEntry entry;
};
std::optional<RunName> parseRunName(std::string_view name);
// The name part a staging name shows for its real name; empty when `name`
// is no staging name.
std::string realNameOfStaging(std::string_view name);

// Whether a result is on the disk before it is called complete. Deferred
// leaves that to the kernel: the bench's figures of the copy alone.
enum class Flush { ToDisk, Deferred };

// How staged files take their real names.
struct Publication {
    // Real names whose existing files may be replaced: those the user was
    // asked about. Any other name that exists by then fails the publish.
    std::vector<std::string> mayReplace;
    // Names in the folder deleted once the earlier first file is gone and
    // before any rename: what must not stand beside the new files.
    std::vector<std::string> removeFirst;
    // Names deleted just before the first file's rename, while the folder
    // holds no first file (one already gone is no error; folders stay).
    std::vector<std::string> removeWhileNoFirst;
    // How many of the files opened last take their names after the first
    // (a list describing the others).
    std::size_t trailing = 0;
};

// The files one operation writes into one folder, staged until published.
class Staging {
public:
    // `faults`, when given, stage a test's rename errors on publishing and
    // hear of each flush.
    Staging(std::string folder, Flush flush, FileFaults* faults = nullptr);
    // The same for files staged under `tag`: an interrupted run's, which
    // this one continues.
    Staging(std::string folder, Flush flush, std::string tag, FileFaults* faults);
    // Removes every staged file that was not published.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Creates the next file under a staging name of this run's own,
    // exclusively (nothing there is followed or reused), and keeps it open
    // for writing.
    OutputFile& open(const std::string& realName);
    // Takes over the file an earlier run of this tag staged for
    // `realName`, as if this run had written it: a plain file no live run
    // holds. Its size, or -1 when there is no such file (nothing is taken).
    std::int64_t adopt(const std::string& realName);
    // Takes the file adopted last out of the set again, and deletes it.
    void dropLast();
    // Adopts the file an earlier run of this tag staged for `realName` and
    // keeps it open for writing on after its first `keep` bytes, the rest
    // cut off: a join continued. Nullptr (nothing taken) when there is no
    // such file no live run holds, or it is shorter than `keep`.
    OutputFile* continueFile(const std::string& realName, std::int64_t keep);
    // Cuts the open file back to its first `keep` bytes, to be written on
    // from there.
    void cutOpenFile(std::int64_t keep);
    const std::string& tag() const { return tag_; }
    // Whether each file's data is on the disk as close() returns (with
    // Flush::ToDisk, while the set is small enough to wait file by file);
    // with Flush::Deferred nothing ever waits, and this is true too.
    bool closedFilesOnDisk() const;
    // Waits until the data of every closed file is on the disk.
    void flushClosed();
    // Closes the open file; with Flush::ToDisk its data is on the disk, or
    // on its way there, first.
    void close();

    // Gives every staged file its real name: the data on the disk first,
    // then the renames from the last file of the set to the first, then the
    // trailing files, then the folder's entries on the disk. When the first
    // real name may be replaced and exists, its file steps aside before the
    // renames start, so that until the first file's rename the set has no
    // first file: a kill in between leaves no mix of two sets that a join
    // would take for one.
    //
    // An earlier file under a real name (or in a removal list) is not
    // deleted until every new file has its name: it is swapped to the
    // staged name or parked, and a record of the steps (PublishRecord.h)
    // lets the next run's clean-up put it back after a kill. Only then are
    // the earlier files removed, and that too is on the disk before the
    // publish returns. One file with nothing to remove simply takes its
    // name, which is one step.
    //
    // Only the files this run wrote are renamed: a staged file that is no
    // longer the one created fails the publish. A real name that exists
    // and is not in `mayReplace` fails it too, with a Refusal naming it.
    // On any failure every step is undone: the earlier files are back
    // under their names, and nothing of the new set is published.
    void publish(const Publication& how);
    // The same with every real name replaceable (`replace`) or none.
    void publish(bool replace, const std::vector<std::string>& removeWhileNoFirst = {});

    // Removes the staged files; what went and what stayed is recorded in
    // `cancelled`, each under the real name it stood for.
    void discard(Cancelled& cancelled);

    const std::string& folder() const { return folder_; }
    // Real names of the staged files, in the order opened.
    const std::vector<std::string>& realNames() const { return realNames_; }
    // Where the staged file of realNames()[index] is now.
    std::string stagedPath(std::size_t index) const;
    // How many staged files have an existing file under their real name.
    std::int64_t replacingCount() const;

private:
    void checkStaged(std::size_t index) const;
    void place(std::size_t index, const Publication& how);
    void publishOne(const Publication& how);

    std::string folder_;
    Flush flush_;
    FileFaults* faults_;
    std::string tag_;
    std::vector<std::string> realNames_;
    std::vector<std::string> stagedNames_;
    // What each staged file was when this run last wrote it: its identity,
    // and its size and modification time, since a file made in place of a
    // deleted one may be given the same inode number.
    struct Written {
        FileIdentity id;
        std::int64_t size = 0;
        std::int64_t changedNs = 0;
    };
    std::vector<Written> stagedIds_;
    std::optional<OutputFile> open_;
    bool published_ = false;
};

// Settles the publications that killed runs left midway in `folder`, of the
// names `belongs` accepts: their earlier files back under their names, or
// gone when every new file had its name. Done before a run looks at what
// the folder holds, so that it sees one set, and asks about the files that
// will be there. The tags of those that could not be settled (held by a
// live run, unreadable, or stuck): nothing of those runs may be removed.
std::vector<std::string> settleStalePublications(const std::string& folder,
                                                 const std::function<bool(const StagingEntry&)>& belongs);

// Removes the staging files of `folder` that `belongs` accepts and no live
// run holds: what an earlier run that was killed left behind. A
// publication such a run left midway is settled first (its earlier files
// back, or gone when every new file had its name); while one cannot be,
// nothing of its run is removed. A run holds
// the files it is writing (flock), and the caller holds the RunLock of the
// names it cleans up, so no other live run is writing them.
// Names in `keep` are left: the staged files of a run being continued.
void removeStaleStaging(const std::string& folder, const std::function<bool(const StagingEntry&)>& belongs,
                        const std::vector<std::string>& keep = {});

} // namespace kestrix
