// SPDX-License-Identifier: GPL-3.0-or-later
// kestrix list PIECE: what the join page shows once a piece is named.
#include "CheckFiles.h"
#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "FailureText.h"
#include "Files.h"
#include "JoinPieces.h"
#include "MessageText.h"
#include "Messages.h"
#include "NameHeader.h"
#include "NumberText.h"
#include "PathChecks.h"
#include "PathParts.h"
#include "RecognisedSet.h"
#include "RecoveryCheck.h"
#include "RecoveryPlan.h"
#include "RecoverySet.h"
#include "SizePresets.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kestrix::cli {

namespace {

// Pads `text` with blanks up to `width`: at the front when `right` is set (so sizes line up on
// their right edge), else at the end. Text already as wide or wider comes back unchanged and is
// never cut.
std::string padded(std::string text, std::size_t width, bool right)
{
    if (text.size() < width)
        text.insert(right ? 0 : text.size(), width - text.size(), ' ');
    return text;
}

// Works in two passes over the same entries. The first finds the widest shown name and the widest
// comma-grouped size; the second prints each row padded to those widths. Example: sizes 1,024 and
// 10,240 give sizeWidth 6, so the first is printed as " 1,024".
void listPieces(const PieceListing& listing)
{
    std::size_t nameWidth = 0;
    std::size_t sizeWidth = 0;
    for (const ListedEntry& entry : listing.entries) {
        // The width is measured on the printable() text, the same text that is printed, so a
        // control character replaced by "?" still takes one column.
        nameWidth = std::max(nameWidth, printable(entry.name).size());
        sizeWidth = std::max(sizeWidth, AddCommas(entry.size).size());
    }
    for (const ListedEntry& entry : listing.entries) {
        std::string line = "  " + padded(printable(entry.name), nameWidth, false) + "  ";
        // A folder has no size, so its size column is filled with blanks and the row keeps its
        // alignment.
        if (entry.isFolder)
            line += padded("", sizeWidth, true) + "  a folder, not a piece";
        else
            line += padded(AddCommas(entry.size), sizeWidth, true) +
                    (entry.isNumberedPiece() ? "" : "  not a numbered piece of the set");
        printLine(line);
    }
}

// A name that names nothing in `folder`, for checking a join that has no
// name of its own yet: the checks only look at what exists.
std::string absentName(const std::string& folder)
{
    // Appends "~" until entryTypeOf reports Missing, so the name never matches an entry that
    // existed when it was checked. Example: if ".kestrix-list-check" exists,
    // ".kestrix-list-check~" is tried next.
    std::string name = ".kestrix-list-check";
    while (entryTypeOf(joinPath(folder, name)) != EntryType::Missing)
        name += "~";
    return name;
}

// Where `kestrix join PIECE` would write the joined file, without -o.
std::string outputLine(const RecognisedSet& set, const std::string& piece)
{
    // The set's proposed name comes first. Without one, the reason depends on the set: an unusable
    // name in the first piece's header, another tool's set, or a simple set. In each case join
    // needs -o.
    if (!set.proposedName.empty()) {
        const std::string output = joinPath(folderPart(piece), set.proposedName);
        return quotedName(output) +
               (entryTypeOf(output) == EntryType::Missing ? "" : ", which exists: a join replaces it only with -f");
    }
    if (set.kind.unsafeHeaderName)
        return "none usable: the name kept in the first piece is no plain file name; join needs -o OUTPUT";
    if (set.isForeign()) {
        std::string text = "none in the pieces' names; join needs -o OUTPUT";
        // The check file's whole-file entry is only mentioned as a hint, and only when
        // isSafeFileName accepts it; it never becomes the output path.
        const CheckEntry* whole = set.check ? set.check->wholeEntry() : nullptr;
        if (whole && isSafeFileName(whole->name))
            text += " (the check file names the joined file " + quotedName(whole->name) + ")";
        return text;
    }
    std::string text = "none kept in a simple set; join needs -o OUTPUT";
    const CheckEntry* whole = set.check ? set.check->wholeEntry() : nullptr;
    if (whole && isSafeFileName(whole->name))
        text += " (the checksum file names the chopped file " + quotedName(whole->name) + ")";
    return text;
}

// What a join would read, or why it would refuse the set.
std::string joinLine(const RecognisedSet& set, const std::string& piece)
{
    const std::string folder = folderPart(piece);
    JoinRequest request =
        joinRequestFor(set, set.kind, folder, set.proposedName.empty() ? absentName(folder) : set.proposedName);
    JoinPlan plan;
    // Both a Refusal and any other exception become the Join line's text instead of ending the
    // command, so the rest of the listing has already been printed.
    try {
        plan = checkJoin(request);
    } catch (const Refusal& refusal) {
        return "refused. " + std::string(refusal.what());
    } catch (const std::exception& error) {
        return "refused. " + errorText(error);
    }
    // rowsToRead counts entries from the start of the listing, and rowsLeftUnread counts those
    // after them. Example: 3 read and 2 left gives "3 pieces, <size>; 2 listed files after <third
    // entry's name> would not be joined".
    std::string text = (plan.rowsToRead == 1 ? std::string("1 piece") : std::to_string(plan.rowsToRead) + " pieces") +
                       ", " + bytesText(plan.expectedSize);
    if (!set.checkFilePath().empty())
        text += ", verified against " + quotedName(fileNamePart(set.checkFilePath()));
    // The check on rowsToRead keeps a plan that reads nothing from indexing before the first
    // entry.
    const std::string last = plan.rowsToRead > 0 ? set.listing.entries[plan.rowsToRead - 1].name : std::string();
    if (plan.rowsLeftUnread == 1)
        text += "; 1 listed file after " + last + " would not be joined";
    else if (plan.rowsLeftUnread > 1)
        text += "; " + std::to_string(plan.rowsLeftUnread) + " listed files after " + last + " would not be joined";
    return text;
}

// "'data.ch1.par2' and 2 volumes, can rebuild up to 2 of 10 pieces".
std::string recoveryLine(const RecoverySet& set)
{
    // The first file is the one named; every other file counts as a volume. With no files at all,
    // the set's base is shown with 0 volumes.
    const std::size_t volumes = set.files.empty() ? 0 : set.files.size() - 1;
    std::string text = shellQuoted(set.files.empty() ? set.base : set.files.front());
    if (volumes > 0)
        text += " and " + (volumes == 1 ? std::string("1 volume") : std::to_string(volumes) + " volumes");
    // Counted from the recovery slices the files hold, not from their
    // names: a volume's name is only what its maker meant it to hold.
    const RecoveryCapacity capacity = recoveryCapacity(set);
    // Only the two counts are filled in, because rebuildText formats the sentence from them alone.
    RecoveryPlan plan;
    plan.pieceCount = capacity.pieceCount;
    plan.piecesRebuilt = capacity.piecesRebuilt;
    text += ", " + rebuildText(plan);
    if (!set.notCovered.empty())
        text += "; " + std::to_string(set.notCovered.size()) + " listed pieces it does not cover";
    return text;
}

} // namespace

// The lines follow the join page's order: set, kind, listed files, checksums, recovery, output,
// join. When read() returns false, nothing is listed and the exit status is 0.
int listCommand(int argc, char** argv)
{
    Command command("list", "PIECE",
                    "Show the set PIECE belongs to as the join page lists it: its kind (ours, or\n"
                    "the form of another tool's set), its pieces in order with their sizes, its\n"
                    "checksum file, and what a join would make of it.");
    if (!command.read(argc, argv))
        return 0;

    const std::string piece = command.single("PIECE");
    const RecognisedSet set = requireSet(piece);
    // A set whose kind could not be read ends the command as a FileError, before anything is
    // printed.
    if (set.kindError)
        throw FileError(*set.kindError);
    const PieceListing& listing = set.listing;

    printLine("Set:        " + printable(listing.pattern.searchPattern));
    printLine("Kind:       " + printable(set.kindText));
    const std::size_t count = listing.entries.size();
    printLine("Listed:     " + (count == 1 ? std::string("1 file") : std::to_string(count) + " files"));
    listPieces(listing);
    if (!set.checkFilePath().empty())
        printLine("Checksums:  " + printable(fileNamePart(set.checkFilePath())) +
                  (set.isForeign() ? " (" + printable(set.checkDescription()) + ")" : std::string()));
    else if (!set.checkIgnored.empty())
        printLine("Checksums:  ignored. " + oneLine(set.checkIgnored));
    else
        printLine("Checksums:  none");
    if (const std::optional<RecoverySet> recovery = findRecoverySetOf(listing))
        printLine("Recovery:   " + recoveryLine(*recovery));
    else
        printLine("Recovery:   none");
    // Output and Join pass through oneLine, because refusal and error texts may hold line breaks.
    printLine("Output:     " + oneLine(outputLine(set, piece)));
    printLine("Join:       " + oneLine(joinLine(set, piece)));
    return 0;
}

} // namespace kestrix::cli
