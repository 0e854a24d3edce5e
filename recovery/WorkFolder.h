// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A hidden folder of the program's own where par2 works, so that nothing it
// writes has a real name until the program gives it one. Removed with
// everything in it when done; one left by a killed run is emptied and
// taken over by the next.
#include <string>

namespace kestrix {

class WorkFolder {
public:
    // `path` itself, created afresh (mode 0700).
    explicit WorkFolder(std::string path);
    // A new folder in the system's temporary folder ($TMPDIR or /tmp).
    static WorkFolder temporary();
    // Removes the folder and what is in it; errors are left unsaid here,
    // since the folder is hidden and the next run takes it over.
    ~WorkFolder();
    WorkFolder(WorkFolder&& other) noexcept;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    WorkFolder& operator=(WorkFolder&&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const;

    // Makes `name` a link to `target`; false when the file system takes no
    // links (FAT and exFAT: EPERM), FileError on any other failure.
    bool link(const std::string& name, const std::string& target);

private:
    struct Adopt {};
    WorkFolder(std::string path, Adopt);
    std::string path_;
    bool temporary_ = false;
};

// Removes the files and links in `path` and then the folder: a work folder
// left behind. A folder found inside is not the program's: FileError.
void removeWorkFolder(const std::string& path);

} // namespace kestrix
