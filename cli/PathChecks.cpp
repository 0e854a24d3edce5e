// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathChecks.h"

#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"

#include <cerrno>
#include <sys/stat.h>

namespace kestrix::cli {

namespace {

// Links followed, as opening the path does.
struct stat statusOf(const std::string& path)
{
    // stat follows links, so a link to a folder is treated as a folder. On failure the errno and
    // path go to throwFileError, which throws.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throwFileError(errno, path);
    return status;
}

} // namespace

void requireFile(const std::string& path, const char* role)
{
    if (S_ISDIR(statusOf(path).st_mode))
        throw Refusal(quotedName(path) + " is a folder, not a " + role + ".");
}

void requireFolder(const std::string& path)
{
    if (!S_ISDIR(statusOf(path).st_mode))
        throw Refusal(quotedName(path) + " is " + entryTypeText(entryTypeOf(path)) + ", not a folder.");
}

// The checks run in order: the path must be a file that is not a folder, an archive's own volume
// is refused, and a listing with no entries is refused. Only after all three is the set returned.
RecognisedSet requireSet(const std::string& piece)
{
    requireFile(piece, "piece");
    RecognisedSet set = recogniseSet(piece);
    if (set.archive)
        throw Refusal(archiveVolumeMessage(*set.archive, fileNamePart(piece)));
    if (set.listing.entries.empty())
        throw Refusal(quotedName(piece) + " is no piece of a set: no file named like " +
                      quotedName(set.listing.pattern.searchPattern) + " lies beside it.");
    return set;
}

std::string folderOf(const std::string& path)
{
    // The trailing separator is dropped from the folder part, and a path with no folder part gives
    // "", the current folder.
    return folderWithoutTrailingSeparator(folderPart(path));
}

} // namespace kestrix::cli
