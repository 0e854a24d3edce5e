// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecognisedSet.h"

#include "Files.h"
#include "MessageText.h"
#include "NameHeader.h"
#include "ForeignSets.h"
#include "PathParts.h"
#include "RecoverySet.h"

#include <algorithm>

namespace kestrix {

namespace {

void takeCheck(RecognisedSet& set, SetCheckSearch search)
{
    set.checkIgnored = std::move(search.ignored);
    set.checkUnusable = search.unusable;
    if (search.checksums) {
        set.checkFilePath = search.checksums->path;
        set.checkDescription = "SHA-256 of every piece and of the joined file";
    } else if (search.foreign) {
        set.checkFilePath = search.foreign->file.path;
        set.checkDescription = describeCheck(*search.foreign);
    }
    set.checksums = std::move(search.checksums);
    set.foreignCheck = std::move(search.foreign);
}

// The pieces the recovery data beside the set covers, for a set with no
// check file: its file list names every piece, a lost last one included.
void takeRecoveryList(RecognisedSet& set)
{
    if (set.checksums || set.foreignCheck || set.listing.entries.empty())
        return;
    const std::optional<RecoverySet> recovery = findRecoverySetOf(set.listing);
    if (!recovery)
        return;
    for (const Par2Target& target : recovery->targets) {
        const bool piece = set.naming ? set.naming->counterOf(target.name) > 0
                                      : pieceCounterOf(target.name, set.listing.pattern) > 0;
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
    if (!set.checksums)
        return {};
    const ChecksumEntry* whole = wholeFileChecksum(*set.checksums, set.listing.pattern, std::string_view());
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
    set.outputFolder = folderPart(selectedPath);
    PieceListing own = listPieceSet(selectedPath);
    const std::string name = fileNamePart(selectedPath);
    // Our rule's own pieces (BASE-001.ch1, its counter a PadNum3 text) with
    // others beside them; log-01.csv fits the rule's pattern but is none.
    const bool ownFindsMore =
        own.entries.size() > 1 && std::any_of(own.entries.begin(), own.entries.end(), [&](const ListedEntry& e) {
            return e.name == name && e.isNumberedPiece();
        });
    if (!ownFindsMore) {
        const std::vector<std::string> names = folderEntryNames(set.outputFolder);
        if (std::optional<ArchiveVolume> volume = archiveVolumeOf(name, names)) {
            set.form = SetForm::ArchiveVolume;
            set.kindText = archiveKindText(*volume);
            set.archive = std::move(volume);
            set.listing.pattern = own.pattern;
            return set;
        }
        if (std::optional<ForeignSet> foreign = recogniseForeignSet(selectedPath, names)) {
            set.form = foreign->naming.form == ForeignForm::NumberedVolumes ? SetForm::NumberedVolumes
                                                                            : SetForm::SplitPieces;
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
    const bool anyPiece = !own.pattern.prefixName.empty() &&
                          std::any_of(own.entries.begin(), own.entries.end(),
                                      [](const ListedEntry& e) { return e.isNumberedPiece(); });
    if (!anyPiece && entryTypeOf(selectedPath) == EntryType::RegularFile) {
        if (!own.pattern.prefixName.empty())
            throw Refusal(quotedName(selectedPath) + " is no piece of a set: no file named like " +
                          quotedName(own.pattern.searchPattern) + " lies beside it.");
        throw Refusal(quotedName(selectedPath) + " is no piece of a set: its name is none a piece has "
                      "(NAME-001.ch1, NAME.001, split's xaa), nor one of a set beside it.\r\rSelect a piece of "
                      "the set.");
    }
    set.listing = std::move(own);
    takeCheck(set, searchSetCheck(set));
    takeRecoveryList(set);
    try {
        set.kind = recogniseKind(set.listing, selectedPath);
        set.kindText = std::string(set.kind.kind == PieceKind::NameImbedded ? kNameImbeddedFilesText : kSimpleFilesText);
        set.proposedName = set.kind.proposedName;
        if (set.kind.kind == PieceKind::Simple)
            set.proposedName = nameFromChecksums(set);
    } catch (const FileError& error) {
        set.kindError = error;
    }
    return set;
}

SetCheckSearch searchSetCheck(const RecognisedSet& set, const std::string& outputName)
{
    SetCheckSearch search;
    if (set.form == SetForm::Own) {
        ChecksumSearch ours = searchChecksumFile(set.listing.pattern);
        search.checksums = std::move(ours.file);
        search.ignored = std::move(ours.ignored);
        search.unusable = ours.unusable;
    } else if (set.naming) {
        ForeignCheckSearch theirs = searchForeignCheck(set.listing.pattern.folder, *set.naming,
                                                       set.proposedName.empty() ? outputName : set.proposedName);
        search.foreign = std::move(theirs.check);
        search.ignored = std::move(theirs.ignored);
    }
    return search;
}

JoinRequest joinRequestFor(const RecognisedSet& set, const SetKind& kind, const std::string& outputFolder,
                           const std::string& outputName)
{
    if (set.archive)
        throw Refusal(archiveVolumeMessage(*set.archive, fileNamePart(set.selectedPath)));
    if (!set.naming) {
        JoinRequest request = joinRequestFor(set.listing, kind, outputFolder, outputName);
        request.checksums = set.checksums;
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
    if (set.foreignCheck)
        request.foreignCheck = set.proposedName.empty()
                                   ? checkForJoinedName(*set.foreignCheck, *set.naming, outputName)
                                   : *set.foreignCheck;
    else if (set.proposedName.empty() && !outputName.empty())
        // Only the output's name can tell a list of the joined file's
        // digest (sha256sum data.bin, then split data.bin) as the set's.
        request.foreignCheck = searchSetCheck(set, outputName).foreign;
    return request;
}

} // namespace kestrix
