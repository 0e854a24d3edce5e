#include "StalePieces.h"

#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "PieceListing.h"

#include <algorithm>

namespace kestrix {

std::vector<std::string> stalePiecesAfter(const std::string& folder, const std::string& base, PieceKind kind,
                                          std::int64_t lastCounter)
{
    SetPattern pieces;
    pieces.folder = folder;
    pieces.prefixName = base + "-";
    pieces.extension = PieceExtension(kind);
    std::vector<std::pair<std::int64_t, std::string>> stale;
    for (const std::string& entry : folderEntryNames(folder)) {
        const std::int64_t counter = PieceCounterOf(entry, pieces);
        // Exactly the chop's spelling: DATA-004.CH1 is another file on a
        // case-sensitive disk, and not the chop's to remove.
        if (counter <= lastCounter || entry != PieceName(base, counter, kind))
            continue;
        if (const std::optional<FolderEntry> found = describeEntry(folder, entry); found && !found->isFolder)
            stale.emplace_back(counter, entry);
    }
    std::sort(stale.begin(), stale.end());
    std::vector<std::string> names;
    names.reserve(stale.size());
    for (auto& [counter, name] : stale)
        names.push_back(std::move(name));
    return names;
}

void removePieces(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            throw Refusal(quotedName(name) + " is not the name of a piece; nothing was deleted.");
    for (const std::string& name : names)
        removeFile(JoinPath(folder, name));
}

} // namespace kestrix
