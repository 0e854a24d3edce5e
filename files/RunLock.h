// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run at a time on one set or one output. Two runs writing the same
// names would each publish over the other and report success, so a run
// holds this lock from its start to its end, and a second run on the same
// names is refused (in the window and on the command line alike) while the
// first goes on.
//
// The lock is flock(2) on a hidden file in the folder written to, named as
// a staging file of `key` with the tag "lock" (".data.ch1.kestrix-part-lock";
// a join's output has a name of its own, CompanionNames.h):
// no join lists it, and a run killed while holding it leaves it to the next
// run on the same names, which takes it over. The holder deletes it as it
// lets go; a run that locked a file deleted meanwhile sees that and locks
// the new one.
#include <string>

namespace kestrix {

// The lock file's own name, where it is not the set lock of a key
// (CompanionNames.h makes the names).
struct LockFileName {
    std::string name;
};

class RunLock {
public:
    // Throws Refusal when another live run holds the lock of `key` in
    // `folder`; `what` names the names for that message ("the pieces of
    // \"data\""). A folder that cannot hold the lock file (missing, read
    // only) leaves the run unlocked: writing its own files there fails
    // with the error the user needs. A lock file there that this user may
    // not open is refused, as it may be held. Other failures (no descriptor left)
    // throw FileError naming `shownPath`, the file the run is to write.
    RunLock(const std::string& folder, const std::string& key, const std::string& what, const std::string& shownPath);
    // The same under the lock file name `file`.
    RunLock(const std::string& folder, const LockFileName& file, const std::string& what, const std::string& shownPath);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace kestrix
