#pragma once
// Results are written under a hidden name beside their real one and take the
// real name only when complete and on the disk: a failure, a cancel, a kill
// or a power cut never leaves a partial file under a real name, and an
// earlier file of that name stays as it was until the last moment.
#include "Errors.h"
#include "Files.h"
#include "PathParts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// ".NAME.kestrix-part" beside NAME.
inline constexpr std::string_view kStagingSuffix = ".kestrix-part";
std::string stagingNameOf(std::string_view realName);
// The real name a staging name stands for; empty when `name` is none.
std::string realNameOfStaging(std::string_view name);

// Whether a result is on the disk before it is called complete. Deferred
// leaves that to the kernel: the bench's figures of the copy alone.
enum class Flush { ToDisk, Deferred };

// The files one operation writes into one folder, staged until published.
class Staging {
public:
    // `faults`, when given, stage a test's rename errors on publishing.
    Staging(std::string folder, Flush flush, FileFaults* faults = nullptr);
    // Removes every staged file that was not published.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Creates the next file under its staging name (a stale one of an
    // earlier run is removed first) and keeps it open for writing.
    OutputFile& open(const std::string& realName);
    // Closes the open file; with Flush::ToDisk its data is on the disk, or
    // on its way there, first.
    void close();

    // Gives every staged file its real name: the data on the disk first,
    // then the renames from the last file to the first, then the folder's
    // entries on the disk. With `replace` an existing file of a real name is
    // replaced; without, an existing name fails with EEXIST and nothing more
    // is renamed. When the first real name exists it goes before the
    // renames start, so that until the last rename the set has no first
    // file: a kill in between leaves no mix of two sets that a join would
    // take for one.
    //
    // The files of `removeWhileNoFirst` (names in the folder; one already
    // gone is no error) are deleted just before the first file's rename,
    // while the folder holds no first file: older pieces past the new last
    // one never stand beside a first piece of the new set.
    void publish(bool replace, const std::vector<std::string>& removeWhileNoFirst = {});

    // Removes the staged files; what went and what stayed is recorded in
    // `cancelled`, each under the real name it stood for.
    void discard(Cancelled& cancelled);

    const std::string& folder() const { return folder_; }
    // Real names of the staged files, in the order opened.
    const std::vector<std::string>& realNames() const { return realNames_; }
    // How many staged files have an existing file under their real name.
    std::int64_t replacingCount() const;

private:
    std::string stagedPath(std::size_t index) const;

    std::string folder_;
    Flush flush_;
    FileFaults* faults_;
    std::vector<std::string> realNames_;
    std::optional<OutputFile> open_;
    bool published_ = false;
};

// Removes the staging files of `folder` whose real names `belongs` accepts:
// what an earlier run that was killed left behind.
template <class Belongs>
void removeStaleStaging(const std::string& folder, Belongs belongs)
{
    // A missing folder is reported by creating the file in it.
    if (!folder.empty() && !namesExistingFolder(folder))
        return;
    for (const std::string& name : folderEntryNames(folder)) {
        const std::string real = realNameOfStaging(name);
        if (!real.empty() && belongs(real) && isPlainRegularFile(JoinPath(folder, name)))
            removeFile(JoinPath(folder, name));
    }
}

} // namespace kestrix
