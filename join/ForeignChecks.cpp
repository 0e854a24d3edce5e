// SPDX-License-Identifier: GPL-3.0-or-later
#include "ForeignChecks.h"

#include "Errors.h"
#include "FileDigests.h"
#include "Files.h"
#include "MessageText.h"
#include "NumberText.h"
#include "PathParts.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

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

std::string listName(const ForeignCheck& check)
{
    return quotedName(fileNamePart(check.file.path));
}

std::string algorithmOf(const ForeignCheck& check)
{
    return std::string(digestName(check.file.type.algorithm));
}

} // namespace

std::optional<ForeignCheck> matchCheckFile(CheckFile file, const ForeignNaming& naming, std::string_view joinedName)
{
    ForeignCheck check;
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
        const CheckEntry& entry = file.entries[i];
        if (const std::int64_t counter = naming.counterOf(entry.name); counter > 0)
            check.pieces.push_back(ForeignCheck::PieceLine{counter, i});
        else if (!joinedName.empty() && entry.name == joinedName)
            check.whole = i;
    }
    // A .crc file describes one file, the one its pieces join into, under
    // whatever name it was split from.
    if (file.type.format == CheckFormat::CrcFile && check.pieces.empty() && !check.whole &&
        namedForSet(fileNamePart(file.path), namesForSet(naming, joinedName)))
        check.whole = 0;
    if (check.pieces.empty() && !check.whole)
        return std::nullopt;
    std::sort(check.pieces.begin(), check.pieces.end(),
              [](const ForeignCheck::PieceLine& a, const ForeignCheck::PieceLine& b) { return a.counter < b.counter; });
    check.file = std::move(file);
    return check;
}

ForeignCheck checkForJoinedName(const ForeignCheck& check, const ForeignNaming& naming, std::string_view joinedName)
{
    if (check.whole || joinedName.empty())
        return check;
    std::optional<ForeignCheck> named = matchCheckFile(check.file, naming, joinedName);
    return named ? std::move(*named) : check;
}

ForeignCheckSearch searchForeignCheck(const std::string& folder, const ForeignNaming& naming,
                                      std::string_view joinedName)
{
    const std::vector<std::string> setNames = namesForSet(naming, joinedName);
    struct Candidate {
        std::string name;
        CheckFileType type;
        bool forSet = false;
    };
    std::vector<Candidate> candidates;
    for (std::string& name : folderEntryNames(folder))
        if (const std::optional<CheckFileType> type = checkFileTypeOf(name)) {
            const bool forSet = namedForSet(name, setNames);
            candidates.push_back(Candidate{std::move(name), *type, forSet});
        }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.forSet != b.forSet ? a.forSet : a.name < b.name;
    });
    if (candidates.size() > kMostCheckFilesRead)
        candidates.resize(kMostCheckFilesRead);

    ForeignCheckSearch search;
    for (const Candidate& candidate : candidates) {
        const std::string path = joinPath(folder, candidate.name);
        std::string why;
        try {
            if (!isPlainRegularFile(path)) {
                why = "it is " + entryTypeText(entryTypeOf(path)) + ", not a file";
            } else if (std::optional<ForeignCheck> check =
                           matchCheckFile(readCheckFile(path, candidate.type), naming, joinedName)) {
                // A file with a line for each piece can name a damaged one;
                // one for the whole file only is kept in case none has.
                if (!check->pieces.empty()) {
                    search.check = std::move(check);
                    search.ignored.clear();
                    return search;
                }
                if (!search.check)
                    search.check = std::move(check);
                continue;
            } else {
                why = "it names none of the set's pieces";
                if (!joinedName.empty())
                    why += ", nor " + quotedName(joinedName);
            }
        } catch (const Refusal& refusal) {
            why = refusal.what();
        } catch (const FileError& error) {
            why = "it cannot be read: " + std::string(error.what()) +
                  (error.systemText().empty() ? "" : " (" + error.systemText() + ")");
        }
        // Another set's list in a folder of many says nothing of this one.
        if (search.ignored.empty() && (candidate.forSet || candidates.size() == 1))
            search.ignored = "The check file " + quotedName(candidate.name) + " was ignored: " + why + ".";
    }
    if (search.check)
        search.ignored.clear();
    return search;
}

void requireListingFitsCheck(const ForeignCheck& check, const std::vector<ListedEntry>& rows, std::int64_t joinedSize)
{
    std::unordered_set<std::string> listed;
    for (const ListedEntry& row : rows)
        if (row.isNumberedPiece())
            listed.insert(row.name);
    std::unordered_set<std::string> named;
    std::vector<std::string> missing;
    for (const ForeignCheck::PieceLine& line : check.pieces) {
        const std::string& name = check.entryOf(line).name;
        named.insert(name);
        if (!listed.count(name))
            missing.push_back(name);
    }
    std::vector<std::string> extra;
    // With lines it could not use, a piece it does not name may be on one
    // of them: not verified, rather than foreign.
    if (!check.pieces.empty() && check.file.whole())
        for (const ListedEntry& row : rows)
            if (row.isNumberedPiece() && !named.count(row.name))
                extra.push_back(row.name);
    const std::string list = listName(check);
    if (!missing.empty() || !extra.empty()) {
        std::string text;
        if (!missing.empty())
            text += "The check file " + list + " lists pieces that are not beside the others:" + namesOnLines(missing) +
                    "\r\r";
        if (!extra.empty())
            text += "These files are numbered like pieces of the set, but the check file " + list +
                    " does not list them; they may be left from another set:" + namesOnLines(extra) + "\r\r";
        text += "Nothing was joined. Put the listed pieces beside the others and move any other file out of the "
                "folder, then retry.";
        throw Refusal(text);
    }
    const CheckEntry* whole = check.wholeEntry();
    if (whole && whole->size >= 0 && whole->size != joinedSize)
        throw Refusal("The listed pieces hold " + AddCommas(joinedSize) + " bytes, but the check file " + list +
                      " gives " + quotedName(whole->name) + " " + AddCommas(whole->size) +
                      " bytes: a piece is missing, cut short or left from another set.\r\rNothing was joined.");
}

Digests ForeignCheckRun::digests() const
{
    if (check_.pieces.empty())
        return Digests::WholeOnly;
    return check_.whole ? Digests::PiecesAndWhole : Digests::PiecesOnly;
}

std::optional<std::string> ForeignCheckRun::mismatch(const StreamDigests& read, const std::string& outputPath) const
{
    std::unordered_map<std::string_view, std::string_view> readDigests;
    for (std::size_t i = 0; i < read.pieces.size() && i < names_.size(); ++i)
        readDigests.emplace(names_[i], read.pieces[i]);
    std::vector<std::string> damaged;
    for (const ForeignCheck::PieceLine& line : check_.pieces) {
        const CheckEntry& entry = check_.entryOf(line);
        const auto digest = readDigests.find(entry.name);
        if (digest == readDigests.end() || digest->second != entry.hexDigest)
            damaged.push_back(entry.name);
    }
    const std::string list = listName(check_);
    if (!damaged.empty())
        return "These pieces do not match the check file " + list +
               "; they are damaged, or were changed after it was made:" + namesOnLines(damaged) +
               "\r\rNo joined file " + quotedName(outputPath) +
               " was made, since it would not be identical to the original file.";
    const CheckEntry* whole = check_.wholeEntry();
    if (whole && read.whole != whole->hexDigest)
        return "The joined file " + quotedName(outputPath) + " does not match the " + algorithmOf(check_) + " of " +
               quotedName(whole->name) + " in " + list +
               (check_.pieces.empty() ? ": a piece is damaged or changed, and the check file has no line for each "
                                        "piece to tell which. It was not kept."
                                      : ", although every piece does. It was not kept.\r\r"
                                        "The check file may have been changed after it was made.");
    return std::nullopt;
}

ForeignVerification verifyForeignSet(const PieceListing& listing, const ForeignCheck& check, OperationObserver* observer)
{
    ForeignVerification verification;
    std::unordered_map<std::string, const CheckEntry*> named;
    for (const ForeignCheck::PieceLine& line : check.pieces)
        named.emplace(check.entryOf(line).name, &check.entryOf(line));
    std::unordered_set<std::string> listed;
    std::vector<const ListedEntry*> rows;
    std::int64_t total = 0;
    for (const ListedEntry& row : listing.entries) {
        if (!row.isNumberedPiece())
            continue;
        listed.insert(row.name);
        const bool isNamed = named.count(row.name) > 0;
        if (!isNamed && !check.pieces.empty())
            verification.extra.push_back(row.name);
        if (isNamed || check.whole) {
            rows.push_back(&row);
            total += row.size;
        }
    }
    for (const ForeignCheck::PieceLine& line : check.pieces)
        if (!listed.count(check.entryOf(line).name))
            verification.missing.push_back(check.entryOf(line).name);

    const ForeignCheckRun run(check);
    DigestPipeline digests(run.kind(), run.digests());
    ProgressMeter meter(observer, total);
    std::vector<FileToDigest> files;
    for (const ListedEntry* row : rows)
        files.push_back({joinPath(listing.pattern.folder, row->name), row->name});
    digestFiles(files, digests, meter);
    const StreamDigests read = digests.finish();
    for (std::size_t i = 0; i < read.pieces.size(); ++i)
        if (const auto entry = named.find(rows[i]->name); entry != named.end())
            (read.pieces[i] == entry->second->hexDigest ? verification.matching : verification.damaged)
                .push_back(rows[i]->name);
    if (const CheckEntry* whole = check.wholeEntry()) {
        verification.wholeChecked = true;
        verification.wholeMatches = read.whole == whole->hexDigest;
    }
    return verification;
}

std::string foreignVerificationReport(const ForeignVerification& verification, const ForeignCheck& check)
{
    const std::string list = listName(check);
    const CheckEntry* whole = check.wholeEntry();
    const std::string wholeText = whole ? "the " + algorithmOf(check) + " of " + quotedName(whole->name) : std::string();
    const std::size_t matching = verification.matching.size();
    if (verification.allMatch()) {
        if (check.pieces.empty())
            return "The pieces, joined in order, match " + wholeText + " in the check file " + list + ".";
        std::string text = (matching == 1 ? std::string("The piece matches") : "All " + std::to_string(matching) + " pieces match") +
                           " the check file " + list;
        if (verification.wholeChecked)
            text += ", and joined in order they match " + wholeText;
        return text + ".";
    }
    if (check.pieces.empty())
        return "Joined in order, the pieces do not match " + wholeText + " in the check file " + list +
               ": a piece is damaged or changed, and the file has no line for each piece to tell which.";
    std::string text = "The pieces do not all match the check file " + list + ".";
    if (!verification.damaged.empty())
        text += "\r\rDamaged, or changed after the check file was made:" + namesOnLines(verification.damaged);
    if (!verification.missing.empty())
        text += "\r\rMissing:" + namesOnLines(verification.missing);
    if (!verification.extra.empty())
        text += "\r\rNot in the check file (left from another set?):" + namesOnLines(verification.extra);
    if (verification.wholeChecked && !verification.wholeMatches)
        text += "\r\rJoined in order, the pieces do not match " + wholeText + ".";
    if (matching > 0)
        text += "\r\r" + std::to_string(matching) + (matching == 1 ? " other piece matches." : " other pieces match.");
    return text;
}

std::string describeCheck(const ForeignCheck& check)
{
    std::string text = algorithmOf(check) + " of ";
    if (!check.pieces.empty())
        text += "every piece";
    if (const CheckEntry* whole = check.wholeEntry())
        text += (check.pieces.empty() ? "" : " and of ") + quotedName(whole->name);
    return text;
}

} // namespace kestrix
