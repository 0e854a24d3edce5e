// SPDX-License-Identifier: GPL-3.0-or-later
#include "ForeignChecks.h"

#include "Files.h"
#include "PathParts.h"

#include <algorithm>
#include <vector>

namespace kestrix {

namespace {

// More check files than this in one folder are not read: a folder of
// downloads may hold hundreds, and the set's own is named for it.
constexpr std::size_t kMostCheckFilesRead = 64;

// The names a check file of the set is given: NAME.sfv and NAME.md5 beside
// NAME.001, also without NAME's last extension (movie.sfv), or after the
// first piece or the prefix (xaa.sfv, x.md5).
std::vector<std::string> namesForSet(const ForeignNaming& naming, std::string_view joinedName)
{
    std::vector<std::string> names;
    const auto add = [&](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    add(std::string(joinedName));
    if (const std::size_t dot = joinedName.rfind('.'); dot != std::string_view::npos && dot > 0)
        add(std::string(joinedName.substr(0, dot)));
    add(naming.firstName());
    add(naming.prefix);
    std::string prefix = naming.prefix;
    if (!prefix.empty() && (prefix.back() == '.' || prefix.back() == '-' || prefix.back() == '_'))
        prefix.pop_back();
    add(prefix);
    return names;
}

bool namedForSet(std::string_view checkFileName, const std::vector<std::string>& setNames)
{
    const std::string stem = checkFileStem(checkFileName);
    return std::find(setNames.begin(), setNames.end(), stem) != setNames.end();
}

} // namespace

PieceCounter pieceCounterFor(const ForeignNaming& naming)
{
    return [naming](std::string_view name) { return naming.counterOf(name); };
}

CheckSearch searchForeignCheck(const std::string& folder, const ForeignNaming& naming, std::string_view joinedName)
{
    const std::vector<std::string> setNames = namesForSet(naming, joinedName);
    std::vector<CheckCandidate> candidates;
    for (std::string& name : folderEntryNames(folder))
        if (const std::optional<CheckFileType> type = checkFileTypeOf(name)) {
            const bool forSet = namedForSet(name, setNames);
            candidates.push_back(CheckCandidate{joinPath(folder, name), *type, forSet});
        }
    std::sort(candidates.begin(), candidates.end(), [](const CheckCandidate& a, const CheckCandidate& b) {
        return a.namedForSet != b.namedForSet ? a.namedForSet : a.path < b.path;
    });
    if (candidates.size() > kMostCheckFilesRead)
        candidates.resize(kMostCheckFilesRead);
    return searchSetCheck(candidates, pieceCounterFor(naming), joinedName);
}

} // namespace kestrix
