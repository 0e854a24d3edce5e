// kestrix list PIECE: what the join page shows once a piece is named.
#include "ChecksumFile.h"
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
#include "SetKind.h"
#include "SizePresets.h"

#include <algorithm>
#include <string>

namespace kestrix::cli {

namespace {

std::string padded(std::string text, std::size_t width, bool right)
{
    if (text.size() < width)
        text.insert(right ? 0 : text.size(), width - text.size(), ' ');
    return text;
}

void listPieces(const PieceListing& listing)
{
    std::size_t nameWidth = 0;
    std::size_t sizeWidth = 0;
    for (const ListedEntry& entry : listing.entries) {
        nameWidth = std::max(nameWidth, printable(entry.name).size());
        sizeWidth = std::max(sizeWidth, AddCommas(entry.size).size());
    }
    for (const ListedEntry& entry : listing.entries) {
        std::string line = "  " + padded(printable(entry.name), nameWidth, false) + "  ";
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
    std::string name = ".kestrix-list-check";
    while (entryTypeOf(JoinPath(folder, name)) != EntryType::Missing)
        name += "~";
    return name;
}

// Where `kestrix join PIECE` would write the joined file, without -o.
std::string outputLine(const PieceListing& listing, const SetKind& kind, const std::string& piece,
                       const ChecksumSearch& search)
{
    if (!kind.proposedName.empty()) {
        const std::string output = JoinPath(FolderPart(piece), kind.proposedName);
        return quotedName(output) + (entryTypeOf(output) == EntryType::Missing
                                         ? ""
                                         : ", which exists: a join replaces it only with -f");
    }
    if (kind.unsafeHeaderName)
        return "none usable: the name kept in the first piece is no plain file name; join needs -o OUTPUT";
    std::string text = "none kept in a simple set; join needs -o OUTPUT";
    const ChecksumEntry* whole = search.file ? wholeFileChecksum(*search.file, listing.pattern, "") : nullptr;
    if (whole && IsSafeFileName(whole->name))
        text += " (the checksum file names the chopped file " + quotedName(whole->name) + ")";
    return text;
}

// What a join would read, or why it would refuse the set.
std::string joinLine(const PieceListing& listing, const SetKind& kind, const std::string& piece,
                     const ChecksumSearch& search)
{
    const std::string folder = FolderPart(piece);
    JoinRequest request = joinRequestFor(listing, kind, folder,
                                         kind.proposedName.empty() ? absentName(folder) : kind.proposedName);
    request.replaceExisting = true;
    JoinPlan plan;
    try {
        plan = checkJoin(request);
    } catch (const Refusal& refusal) {
        return "refused. " + std::string(refusal.what());
    } catch (const std::exception& error) {
        return "refused. " + errorText(error);
    }
    std::string text = (plan.rowsToRead == 1 ? std::string("1 piece") : std::to_string(plan.rowsToRead) + " pieces") +
                       ", " + bytesText(plan.expectedSize);
    if (search.file)
        text += ", verified against " + quotedName(NamePart(search.file->path));
    const std::string last = plan.rowsToRead > 0 ? listing.entries[plan.rowsToRead - 1].name : std::string();
    if (plan.rowsLeftUnread == 1)
        text += "; 1 listed file after " + last + " would not be joined";
    else if (plan.rowsLeftUnread > 1)
        text += "; " + std::to_string(plan.rowsLeftUnread) + " listed files after " + last + " would not be joined";
    return text;
}

} // namespace

int listCommand(const QStringList& arguments)
{
    Command command("list", "PIECE",
                    "Show the set PIECE belongs to as the join page lists it: its kind, its pieces\n"
                    "in order with their sizes, its checksum file, and what a join would make of it.");
    if (!command.read(arguments))
        return 0;

    const std::string piece = pathFrom(command.single("PIECE"));
    const PieceListing listing = requireSet(piece);
    const SetKind kind = recogniseKind(listing, piece);
    const ChecksumSearch search = searchChecksumFile(listing.pattern);

    printLine("Set:        " + printable(listing.pattern.searchPattern));
    printLine(std::string("Kind:       ") +
              (kind.kind == PieceKind::NameImbedded ? "Name-imbedded Files" : "Simple Files"));
    const std::size_t count = listing.entries.size();
    printLine("Listed:     " + (count == 1 ? std::string("1 file") : std::to_string(count) + " files"));
    listPieces(listing);
    if (search.file)
        printLine("Checksums:  " + printable(NamePart(search.file->path)));
    else if (!search.ignored.empty())
        printLine("Checksums:  ignored. " + oneLine(search.ignored));
    else
        printLine("Checksums:  none");
    printLine("Output:     " + oneLine(outputLine(listing, kind, piece, search)));
    printLine("Join:       " + oneLine(joinLine(listing, kind, piece, search)));
    return 0;
}

} // namespace kestrix::cli
