// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecognisedSet.h"

#include "Files.h"
#include "MessageText.h"
#include "NameHeader.h"
#include "ForeignChecks.h"
#include "ForeignSets.h"
#include "PathParts.h"
#include "RecoverySet.h"

#include <algorithm>

namespace kestrix {

namespace {

void takeCheck(RecognisedSet& set, CheckSearch search)
{
    set.checkIgnored = std::move(search.ignored);
    set.checkUnusable = search.unusable;
    set.check = std::move(search.check);
}

// The pieces the recovery data beside the set covers, for a set with no
// check file: its file list names every piece, a lost last one included.
void takeRecoveryList(RecognisedSet& set)
{
    if (set.check || set.listing.entries.empty())
        return;
    const std::optional<RecoverySet> recovery = findRecoverySetOf(set.listing);
    if (!recovery)
        return;
    for (const Par2Target& target : recovery->targets) {
        const bool piece =
            set.naming ? set.naming->counterOf(target.name) > 0 : pieceCounterOf(target.name, set.listing.pattern) > 0;
        if (piece)
            set.recoveryPieces.push_back(target.name);
    }
    if (!set.recoveryPieces.empty())
        set.recoveryFile = recovery->files.empty() ? recovery->base + ".par2" : recovery->files.front();
}

// A simple set keeps no name, but its checksum file's line for the chopped
// file does; proposed when it is a plain file name.
std::string nameFromChecksums(const RecognisedSet& set)
{
    const CheckEntry* whole = set.check && set.check->ours() ? set.check->wholeEntry() : nullptr;
    // A hidden name would put the joined file out of sight.
    if (!whole || !isSafeFileName(whole->name) || whole->name.front() == '.')
        return {};
    return whole->name;
}

} // namespace

RecognisedSet recogniseSet(const std::string& selectedPath)
{
    RecognisedSet set;
    set.selectedPath = selectedPath;
    PieceListing own = listPieceSet(selectedPath);
    const std::string name = fileNamePart(selectedPath);
    // Our rule's own pieces (BASE-001.ch1, its counter a PadNum3 text) with
    // others beside them; log-01.csv fits the rule's pattern but is none.
    const bool ownFindsMore = own.entries.size() > 1 &&
                              std::any_of(own.entries.begin(), own.entries.end(),
                                          [&](const ListedEntry& e) { return e.name == name && e.isNumberedPiece(); });
    if (!ownFindsMore) {
        const std::vector<std::string> names = folderEntryNames(set.outputFolder());
        if (std::optional<ArchiveVolume> volume = archiveVolumeOf(name, names)) {
            set.kindText = archiveKindText(*volume);
            set.archive = std::move(volume);
            set.listing.pattern = own.pattern;
            return set;
        }
        if (std::optional<ForeignSet> foreign = recogniseForeignSet(selectedPath, names)) {
            set.kindText = foreign->naming.kindText();
            set.proposedName = foreign->naming.proposedName();
            set.naming = std::move(foreign->naming);
            set.listing = std::move(foreign->listing);
            takeCheck(set, searchSetCheck(set));
            takeRecoveryList(set);
            return set;
        }
    }
    // A name without "-" is listed as a set of itself; but a file of no
    // set's naming (report.pdf, IMG_2041.jpg) is nothing to join.
    const bool anyPiece =
        !own.pattern.prefixName.empty() &&
        std::any_of(own.entries.begin(), own.entries.end(), [](const ListedEntry& e) { return e.isNumberedPiece(); });
    if (!anyPiece && entryTypeOf(selectedPath) == EntryType::RegularFile) {
        if (!own.pattern.prefixName.empty())
            throw Refusal(quotedName(selectedPath) + " is no piece of a set: no file named like " +
                          quotedName(own.pattern.searchPattern) + " lies beside it.");
        throw Refusal(quotedName(selectedPath) +
                      " is no piece of a set: its name is none a piece has "
                      "(NAME-001.ch1, NAME.001, split's xaa), nor one of a set beside it.\r\rSelect a piece of "
                      "the set.");
    }
    set.listing = std::move(own);
    takeCheck(set, searchSetCheck(set));
    takeRecoveryList(set);
    try {
        set.kind = recogniseKind(set.listing, selectedPath);
        set.kindText =
            std::string(set.kind.kind == PieceKind::NameImbedded ? kNameImbeddedFilesText : kSimpleFilesText);
        set.proposedName = set.kind.proposedName;
        if (set.kind.kind == PieceKind::Simple)
            set.proposedName = nameFromChecksums(set);
    } catch (const FileError& error) {
        set.kindError = error;
    }
    return set;
}

SetForm RecognisedSet::form() const
{
    if (archive)
        return SetForm::ArchiveVolume;
    return naming ? naming->form : SetForm::Own;
}

std::string RecognisedSet::outputFolder() const
{
    return folderPart(selectedPath);
}

CheckSearch searchSetCheck(const RecognisedSet& set, const std::string& outputName)
{
    if (set.naming)
        return searchForeignCheck(set.listing.pattern.folder, *set.naming,
                                  set.proposedName.empty() ? outputName : set.proposedName);
    if (set.form() == SetForm::Own)
        return searchOwnCheck(set.listing.pattern);
    return {};
}

JoinRequest joinRequestFor(const RecognisedSet& set, const SetKind& kind, const std::string& outputFolder,
                           const std::string& outputName)
{
    if (set.archive)
        throw Refusal(archiveVolumeMessage(*set.archive, fileNamePart(set.selectedPath)));
    if (!set.naming) {
        JoinRequest request = joinRequestFor(set.listing, kind, outputFolder, outputName);
        request.check = set.check;
        request.findChecksums = false;
        request.recoveryPieces = set.recoveryPieces;
        request.recoveryFile = set.recoveryFile;
        if (set.checkUnusable)
            request.unusableCheckFile = set.checkIgnored;
        return request;
    }
    // Other tools' sets are plain splits: no header, whatever `kind` says.
    JoinRequest request = joinRequestFor(set.listing, SetKind{}, outputFolder, outputName);
    request.pieceName = [naming = *set.naming](std::int64_t counter) { return naming.pieceName(counter); };
    request.shortPieceEndsSet = false;
    request.findChecksums = false;
    request.recoveryPieces = set.recoveryPieces;
    request.recoveryFile = set.recoveryFile;
    // Volumes and split's digits may count from 0 or from 1; letters
    // always start at "aa".
    if (set.naming->start == 1 && set.naming->chars != CounterChars::Letters)
        request.pieceBeforeFirst = set.naming->nameOf(0);
    if (set.check)
        request.check = set.proposedName.empty() ? withJoinedName(*set.check, outputName) : *set.check;
    else if (set.proposedName.empty() && !outputName.empty())
        // Only the output's name can tell a list of the joined file's
        // digest (sha256sum data.bin, then split data.bin) as the set's.
        request.check = searchSetCheck(set, outputName).check;
    return request;
}

} // namespace kestrix
