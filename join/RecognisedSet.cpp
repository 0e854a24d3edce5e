#include "RecognisedSet.h"

#include "Files.h"
#include "ForeignSets.h"
#include "PathParts.h"

#include <algorithm>

namespace kestrix {

namespace {

void takeCheck(RecognisedSet& set, SetCheckSearch search)
{
    set.checkIgnored = std::move(search.ignored);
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

} // namespace

RecognisedSet recogniseSet(const std::string& selectedPath)
{
    RecognisedSet set;
    set.selectedPath = selectedPath;
    set.outputFolder = FolderPart(selectedPath);
    PieceListing own = ListPieceSet(selectedPath);
    const std::string name = NamePart(selectedPath);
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
            return set;
        }
    }
    set.listing = std::move(own);
    takeCheck(set, searchSetCheck(set));
    try {
        set.kind = recogniseKind(set.listing, selectedPath);
        set.kindText = std::string(set.kind.kind == PieceKind::NameImbedded ? kNameImbeddedFilesText : kSimpleFilesText);
        set.proposedName = set.kind.proposedName;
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
        throw Refusal(archiveVolumeMessage(*set.archive, NamePart(set.selectedPath)));
    if (!set.naming) {
        JoinRequest request = joinRequestFor(set.listing, kind, outputFolder, outputName);
        request.checksums = set.checksums;
        request.findChecksums = false;
        return request;
    }
    // Other tools' sets are plain splits: no header, whatever `kind` says.
    JoinRequest request = joinRequestFor(set.listing, SetKind{}, outputFolder, outputName);
    request.pieceName = [naming = *set.naming](std::int64_t counter) { return naming.pieceName(counter); };
    request.shortPieceEndsSet = false;
    request.findChecksums = false;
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
