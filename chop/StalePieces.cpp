// SPDX-License-Identifier: GPL-3.0-or-later
#include "StalePieces.h"

#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "PieceListing.h"
#include "Staging.h"

#include <algorithm>

namespace kestrix {

// Keeps only the folder's entries named exactly as a chop names a piece of this base and kind,
// with their counters, sorted by counter. An entry whose counter is 0 or less, or for which
// describeEntry gives nothing, is left out.
std::vector<ExistingPiece> existingPieces(const std::string& folder, const std::string& base, PieceKind kind)
{
    const SetPattern pieces = setPatternOf(folder, base, pieceExtensionOf(kind));
    std::vector<ExistingPiece> found;
    for (const std::string& entry : folderEntryNames(folder)) {
        const std::int64_t counter = pieceCounterOf(entry, pieces);
        // The pattern alone may read a counter from a name the chop would never write, such as
        // another case or spelling. So an entry counts only when pieceNameOf gives back that same
        // name for the counter read from it.
        if (counter <= 0 || entry != pieceNameOf(base, counter, kind))
            continue;
        const std::optional<FolderEntry> described = describeEntry(folder, entry);
        // isFolder is kept so a caller can tell that an entry of a piece's name is not a file.
        if (described)
            found.push_back(ExistingPiece{counter, entry, described->isFolder});
    }
    std::sort(found.begin(), found.end(),
              [](const ExistingPiece& a, const ExistingPiece& b) { return a.counter < b.counter; });
    return found;
}

namespace {

// The staging names of the set: those whose shown real name `belongs`
// accepts, and shortened ones that stand for the checksum file or a piece.
std::function<bool(const StagingEntry&)> stagingOfSet(const std::string& folder, const std::string& base,
                                                      PieceKind kind, const std::string& checksumName,
                                                      std::int64_t reach,
                                                      const std::function<bool(const std::string&)>& belongs)
{
    // A shortened staging name shows no counter, so the counters tried reach one further for each
    // staging entry in the folder, of any set. For example, a reach of 5 with 3 staging files
    // there tries pieces 1 to 8.
    for (const std::string& name : folderEntryNames(folder))
        if (parseStagingName(name))
            ++reach;
    // Captures by value, so the returned test keeps its own copy of the names, of reach and of
    // belongs after this call returns.
    return [=](const StagingEntry& entry) {
        // An entry that is not shortened shows its whole real name, so belongs alone decides
        // whether it is of the set.
        if (!entry.shortened)
            return belongs(entry.shown);
        if (entry.standsFor(checksumName))
            return true;
        // Each counter's piece name is built and tried in turn, so the cost grows with reach.
        for (std::int64_t counter = 1; counter <= reach; ++counter)
            if (entry.standsFor(pieceNameOf(base, counter, kind)))
                return true;
        return false;
    };
}

} // namespace

void removeStaleStagingOfSet(const std::string& folder, const std::string& base, PieceKind kind,
                             const std::string& checksumName, std::int64_t reach,
                             const std::function<bool(const std::string&)>& belongs,
                             const std::vector<std::string>& keep)
{
    // An empty folder is the current one. A folder path that names no existing folder has nothing
    // to clean, so the call ends quietly.
    if (!folder.empty() && !namesExistingFolder(folder))
        return;
    // keep is passed through unchanged, so the staging files named in it stay, whatever the test
    // says of them.
    removeStaleStaging(folder, stagingOfSet(folder, base, kind, checksumName, reach, belongs), keep);
}

void settleStalePublicationsOfSet(const std::string& folder, const std::string& base, PieceKind kind,
                                  const std::string& checksumName, std::int64_t reach,
                                  const std::function<bool(const std::string&)>& belongs)
{
    if (!folder.empty() && !namesExistingFolder(folder))
        return;
    // Uses the same test as removeStaleStagingOfSet, so both act on one set of names.
    settleStalePublications(folder, stagingOfSet(folder, base, kind, checksumName, reach, belongs));
}

} // namespace kestrix
