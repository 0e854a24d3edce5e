// SPDX-License-Identifier: GPL-3.0-or-later
#include "SetCheck.h"

#include "Errors.h"
#include "FileDigests.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "ProgressMeter.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kestrix {

namespace {

// How messages speak of the file: ours was written by the chop, another
// tool's by whatever made the pieces.
struct CheckWords {
    // "checksum file" or "check file", the name every message gives the list.
    std::string_view noun;
    std::string_view strayOrigin; // of listed pieces the file does not name, in a refusal
    std::string_view strayQuestion; // the same, in a report
    std::string_view damagedSince; // in a join's refusal
    std::string_view damagedHeading; // in a report
};

// Words for a list a chop wrote (check.ours()); kTheirWords are for a list another tool made.
constexpr CheckWords kOurWords{"checksum file", "an older, longer set", "(left from an older set?)",
                               "they have been damaged or changed since the chop",
                               "Damaged or changed since the chop:"};
constexpr CheckWords kTheirWords{"check file", "another set", "(left from another set?)",
                                 "they are damaged, or were changed after it was made",
                                 "Damaged, or changed after the check file was made:"};

const CheckWords& wordsOf(const SetCheck& check)
{
    return check.ours() ? kOurWords : kTheirWords;
}

std::string listName(const SetCheck& check)
{
    // Only the name part of the path is quoted, not its folder.
    return quotedName(fileNamePart(check.file.path));
}

std::string algorithmOf(const SetCheck& check)
{
    return std::string(digestName(check.kind()));
}

// The line of `joinedName` among those naming no piece; in ours, failing
// that, the only one.
std::optional<std::size_t> wholeLine(const SetCheck& check, std::string_view joinedName)
{
    // Flags, by index into file.entries, which entries are piece lines; the unflagged ones may be
    // the joined file's.
    std::vector<bool> piece(check.file.entries.size());
    for (const SetCheck::PieceLine& line : check.pieces)
        piece[line.entry] = true;
    std::optional<std::size_t> only;
    std::size_t others = 0;
    for (std::size_t i = 0; i < check.file.entries.size(); ++i) {
        if (piece[i])
            continue;
        // An entry named joinedName wins at once, whatever other non-piece entries come before it;
        // an empty joinedName never matches.
        if (!joinedName.empty() && check.file.entries[i].name == joinedName)
            return i;
        ++others;
        only = i;
    }
    // Without such a name only a list of ours falls back to its single non-piece line. For ours
    // with piece lines at 0 and 1 and "data.bin" at 2, an empty joinedName gives 2; another tool's
    // list gives nothing.
    return check.ours() && others == 1 ? only : std::nullopt;
}

} // namespace

std::unordered_map<std::string_view, const CheckEntry*> SetCheck::pieceIndex() const
{
    std::unordered_map<std::string_view, const CheckEntry*> index;
    index.reserve(pieces.size());
    for (const PieceLine& line : pieces)
        index.emplace(entryOf(line).name, &entryOf(line));
    return index;
}

std::string SetCheck::noun() const
{
    return std::string(wordsOf(*this).noun);
}

PieceCounter pieceCounterFor(const SetPattern& pattern)
{
    // The pattern is copied into the lambda, so the counter stays valid after the caller's pattern
    // is gone.
    return [pattern](std::string_view name) { return pieceCounterOf(name, pattern); };
}

std::optional<SetCheck> matchSetCheck(CheckFile file, const PieceCounter& counterOf, std::string_view joinedName,
                                      bool namedForSet)
{
    SetCheck check;
    check.file = std::move(file);
    // Each entry with a positive counter becomes a piece line holding its counter and its index
    // into file.entries.
    for (std::size_t i = 0; i < check.file.entries.size(); ++i)
        if (const std::int64_t counter = counterOf(check.file.entries[i].name); counter > 0)
            check.pieces.push_back(SetCheck::PieceLine{counter, i});
    // stable_sort keeps the file's order among lines with the same counter.
    std::stable_sort(check.pieces.begin(), check.pieces.end(),
                     [](const SetCheck::PieceLine& a, const SetCheck::PieceLine& b) { return a.counter < b.counter; });
    // A file of ours that lists none of the set's pieces is a list the user
    // keeps for other files.
    if (check.ours() && check.pieces.empty())
        return std::nullopt;
    // Found after the piece lines because wholeLine passes over every entry that is one.
    check.whole = wholeLine(check, joinedName);
    // A .crc file describes one file, the one its pieces join into, under
    // whatever name it was split from.
    if (check.file.type.format == CheckFormat::CrcFile && check.pieces.empty() && !check.whole && namedForSet)
        check.whole = 0;
    // A list giving neither a piece line nor a whole-file line says nothing of this set.
    if (check.pieces.empty() && !check.whole)
        return std::nullopt;
    return check;
}

SetCheck withJoinedName(const SetCheck& check, std::string_view joinedName)
{
    // The copy keeps a whole-file line already found; only a check without one looks again, under
    // the new name.
    SetCheck named = check;
    if (!named.whole)
        named.whole = wholeLine(named, joinedName);
    return named;
}

CheckSearch searchSetCheck(const std::vector<CheckCandidate>& candidates, const PieceCounter& counterOf,
                           std::string_view joinedName)
{
    CheckSearch search;
    for (const CheckCandidate& candidate : candidates) {
        // Only the set-sums format counts as ours, for the wording and for the unusable flag
        // below.
        const bool ours = candidate.type.format == CheckFormat::SetSums;
        const std::string& path = candidate.path;
        std::string why;
        try {
            if (!isPlainRegularFile(path)) {
                why = "it is " + entryTypeText(entryTypeOf(path)) + ", not a file";
            } else if (std::optional<SetCheck> check = matchSetCheck(readCheckFile(path, candidate.type), counterOf,
                                                                     joinedName, candidate.namedForSet)) {
                // A file with a line for each piece can name a damaged one;
                // one for the whole file only is kept in case none has.
                if (!check->pieces.empty()) {
                    search.check = std::move(check);
                    // Ours still says why its own name's file was passed over
                    // for the older one.
                    if (!ours)
                        search.ignored.clear();
                    search.unusable = false;
                    return search;
                }
                // The first whole-only match is held while later candidates are tried for one with
                // piece lines; if none has any, the held one is returned at the end.
                if (!search.check)
                    search.check = std::move(check);
                continue;
            } else if (ours) {
                why = "it lists none of the set's pieces";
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
        if (search.ignored.empty() && (candidate.namedForSet || candidates.size() == 1)) {
            // Only the first passed-over file's reason is kept, worded by whether it is ours.
            search.ignored = "The " + std::string(ours ? kOurWords.noun : kTheirWords.noun) + " " +
                             quotedName(fileNamePart(path)) + " was ignored: " + why + ".";
            // Only a list of ours that cannot be used sets the flag; one that names other files,
            // or any list of another tool, does not.
            search.unusable = ours && why != "it lists none of the set's pieces";
        }
    }
    if (search.check) {
        // A held whole-only match means a usable list was found, so earlier complaints are
        // dropped.
        search.ignored.clear();
        search.unusable = false;
    }
    return search;
}

CheckSearch searchOwnCheck(const SetPattern& pattern)
{
    std::vector<CheckCandidate> candidates;
    // The own name comes first, the legacy one second, each only when something is there; both
    // count as named for the set.
    for (const std::string& path : {checksumPathFor(pattern), legacyChecksumPathFor(pattern)})
        if (!path.empty() && entryTypeOf(path) != EntryType::Missing)
            candidates.push_back(CheckCandidate{path, kSetChecksumType, true});
    // No joined name is given: a list of ours can still fall back to its single non-piece line.
    return searchSetCheck(candidates, pieceCounterFor(pattern), std::string_view());
}

CheckCoverage coverageOf(const SetCheck& check, const std::vector<ListedEntry>& rows)
{
    CheckCoverage coverage;
    std::unordered_set<std::string_view> listed;
    // Views point into rows and the check's entries, used only while this call runs.
    for (const ListedEntry& row : rows)
        if (row.isNumberedPiece())
            listed.insert(row.name);
    std::unordered_set<std::string_view> named;
    for (const SetCheck::PieceLine& line : check.pieces) {
        const std::string& name = check.entryOf(line).name;
        named.insert(name);
        if (!listed.count(name))
            coverage.missing.push_back(name);
    }
    // A list with no piece lines cannot tell which numbered files belong, so extra stays empty.
    // With lines for 001, 002 and 003 beside files 001, 002 and 004, missing is 003 and extra is
    // 004.
    if (!check.pieces.empty())
        for (const ListedEntry& row : rows)
            if (row.isNumberedPiece() && !named.count(row.name))
                coverage.extra.push_back(row.name);
    return coverage;
}

std::string listingUnlikeCheck(const SetCheck& check, const std::vector<ListedEntry>& rows)
{
    CheckCoverage coverage = coverageOf(check, rows);
    // A listed piece the file does not name may be on a line it could not
    // use: not verified, rather than foreign.
    if (!check.file.whole())
        coverage.extra.clear();
    if (coverage.complete())
        return {};
    const CheckWords& words = wordsOf(check);
    const std::string list = listName(check);
    std::string text;
    // Missing pieces are told first, then the strays, each as a paragraph ended by "\r\r".
    if (!coverage.missing.empty())
        text += "The " + std::string(words.noun) + " " + list +
                " lists pieces that are not beside the others:" + namesOnLines(coverage.missing) + "\r\r";
    if (!coverage.extra.empty())
        text += "These files are numbered like pieces of the set, but the " + std::string(words.noun) + " " + list +
                " does not list them; they may be left from " + std::string(words.strayOrigin) + ":" +
                namesOnLines(coverage.extra) + "\r\r";
    text +=
        "Nothing was joined. Put the listed pieces beside the others and move any other file "
        "out of the folder, then retry.";
    return text;
}

Digests digestsFor(const SetCheck& check, bool joining)
{
    // A join of ours takes both always: a journal of it says so.
    if (check.ours())
        return joining ? Digests::PiecesAndWhole : Digests::PiecesOnly;
    // For another tool's list: one with no piece lines hashes only the joined stream; one with
    // piece lines adds the whole only when a whole-file line was found.
    const bool whole = check.whole.has_value();
    if (check.pieces.empty())
        return Digests::WholeOnly;
    return whole ? Digests::PiecesAndWhole : Digests::PiecesOnly;
}

std::optional<std::string> checkMismatch(const SetCheck& check, const std::vector<std::string>& names,
                                         const StreamDigests& read, const std::string& outputPath,
                                         OperationObserver* observer)
{
    std::unordered_map<std::string_view, std::string_view> readDigests;
    // read.pieces[i] is paired with names[i], so both must be in join order; entries past the
    // shorter of the two are dropped.
    for (std::size_t i = 0; i < read.pieces.size() && i < names.size(); ++i)
        readDigests.emplace(names[i], read.pieces[i]);
    std::vector<std::string> damaged;
    std::size_t compared = 0;
    for (const SetCheck::PieceLine& line : check.pieces) {
        // A set of many small pieces takes a moment here, after the data is written.
        if (observer && ++compared % 4096 == 0 && observer->cancelRequested())
            throw Cancelled();
        const CheckEntry& entry = check.entryOf(line);
        const auto digest = readDigests.find(entry.name);
        // A named piece with no digest read counts as damaged, as does one whose digest string
        // differs.
        if (digest == readDigests.end() || digest->second != entry.hexDigest)
            damaged.push_back(entry.name);
    }
    const CheckWords& words = wordsOf(check);
    const std::string list = listName(check);
    // Damaged pieces are reported before the whole file, so a whole mismatch is only told once
    // every piece matched.
    if (!damaged.empty())
        return "These pieces do not match the " + std::string(words.noun) + " " + list + "; " +
               std::string(words.damagedSince) + ":" + namesOnLines(damaged) + "\r\rNo joined file " +
               quotedName(outputPath) + " was made, since it would not be identical to the original file.";
    const CheckEntry* whole = check.wholeEntry();
    // No whole-file line, or a matching digest, means no complaint.
    if (!whole || read.whole == whole->hexDigest)
        return std::nullopt;
    const std::string start = "The joined file " + quotedName(outputPath) + " does not match the " +
                              (check.ours() ? std::string("checksum") : algorithmOf(check)) + " of " +
                              quotedName(whole->name) + " in " + list;
    if (check.ours())
        return start +
               ", although every piece does. It was not kept.\r\r"
               "The checksum file may have been changed since the chop.";
    // With no piece lines, the whole digest is the only check, so the message cannot say which
    // piece differs.
    if (check.pieces.empty())
        return start +
               ": a piece is damaged or changed, and the check file has no line for each "
               "piece to tell which. It was not kept.";
    return start +
           ", although every piece does. It was not kept.\r\r"
           "The check file may have been changed after it was made.";
}

SetVerification verifySet(const PieceListing& listing, const SetCheck& check, OperationObserver* observer,
                          FileFaults* faults)
{
    SetVerification verification;
    const CheckCoverage coverage = coverageOf(check, listing.entries);
    verification.missing = coverage.missing;
    verification.extra = coverage.extra;

    // Not joining: a list of ours gives PiecesOnly, another tool's gives WholeOnly or
    // PiecesAndWhole depending on its lines.
    const Digests digests = digestsFor(check, false);
    // When the joined stream is hashed, every listed numbered piece goes in, in the listing's
    // order, since all of them make up the joined file.
    const bool hashAll = digests != Digests::PiecesOnly;
    const auto named = check.pieceIndex();
    // The rows to hash: the named pieces, or every listed one where the
    // joined file is checked, in the listing's order.
    std::vector<const ListedEntry*> rows;
    std::int64_t total = 0;
    for (const ListedEntry& row : listing.entries) {
        if (!row.isNumberedPiece() || !(hashAll || named.count(row.name)))
            continue;
        rows.push_back(&row);
        total += row.size;
    }
    // Ours by counter, as the file names them.
    if (!hashAll)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ListedEntry* a, const ListedEntry* b) { return a->counter < b->counter; });

    DigestPipeline pipeline(check.kind(), digests);
    ProgressMeter meter(observer, total);
    std::vector<FileToDigest> files;
    for (const ListedEntry* row : rows)
        files.push_back({joinPath(listing.pattern.folder, row->name), row->name});
    digestFiles(files, pipeline, meter, faults);
    const StreamDigests read = pipeline.finish();
    // read.pieces[i] belongs to rows[i] because digestFiles hashes the files in that order; a row
    // the file does not name, which happens only when hashAll, is hashed but put in neither list.
    for (std::size_t i = 0; i < read.pieces.size() && i < rows.size(); ++i)
        if (const auto entry = named.find(rows[i]->name); entry != named.end())
            (read.pieces[i] == entry->second->hexDigest ? verification.matching : verification.damaged)
                .push_back(rows[i]->name);
    // The whole is only judged when its digest was taken, never for PiecesOnly.
    if (const CheckEntry* whole = check.wholeEntry(); whole && digests != Digests::PiecesOnly) {
        verification.wholeChecked = true;
        verification.wholeMatches = read.whole == whole->hexDigest;
    }
    verification.report = verificationReport(verification, check);
    return verification;
}

std::string verificationReport(const SetVerification& verification, const SetCheck& check)
{
    const CheckWords& words = wordsOf(check);
    const std::string noun(words.noun);
    const std::string list = listName(check);
    const CheckEntry* whole = check.wholeEntry();
    const std::string wholeText =
        whole ? "the " + algorithmOf(check) + " of " + quotedName(whole->name) : std::string();
    const std::size_t matching = verification.matching.size();
    if (verification.allMatch()) {
        // A list with no piece lines can only speak of the joined file.
        if (check.pieces.empty())
            return "The pieces, joined in order, match " + wholeText + " in the check file " + list + ".";
        std::string text =
            (matching == 1 ? std::string("The piece matches") : "All " + std::to_string(matching) + " pieces match") +
            " the " + noun + " " + list;
        if (verification.wholeChecked)
            text += ", and joined in order they match " + wholeText;
        return text + ".";
    }
    if (check.pieces.empty())
        return "Joined in order, the pieces do not match " + wholeText + " in the check file " + list +
               ": a piece is damaged or changed, and the file has no line for each piece to tell which.";
    // The heading line comes first, then one paragraph each for damaged, missing, stray and
    // whole-file findings, in that order.
    std::string text = "The pieces do not all match the " + noun + " " + list + ".";
    if (!verification.damaged.empty())
        text += "\r\r" + std::string(words.damagedHeading) + namesOnLines(verification.damaged);
    if (!verification.missing.empty())
        text += "\r\rMissing:" + namesOnLines(verification.missing);
    if (!verification.extra.empty())
        text +=
            "\r\rNot in the " + noun + " " + std::string(words.strayQuestion) + ":" + namesOnLines(verification.extra);
    if (verification.wholeChecked && !verification.wholeMatches)
        text += "\r\rJoined in order, the pieces do not match " + wholeText + ".";
    if (matching > 0)
        text += "\r\r" + std::to_string(matching) + (matching == 1 ? " other piece matches." : " other pieces match.");
    return text;
}

std::string describeCheck(const SetCheck& check)
{
    // A list of ours is always described the same way, whichever lines it was found to hold.
    if (check.ours())
        return "SHA-256 of every piece and of the joined file";
    // For another tool's list the text names what it has lines for: "every piece", the joined
    // file's name, or both joined by " and of ".
    std::string text = algorithmOf(check) + " of ";
    if (!check.pieces.empty())
        text += "every piece";
    if (const CheckEntry* whole = check.wholeEntry())
        text += (check.pieces.empty() ? "" : " and of ") + quotedName(whole->name);
    return text;
}

} // namespace kestrix
