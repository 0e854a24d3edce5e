// SPDX-License-Identifier: GPL-3.0-or-later
#include "SetKind.h"

#include "MessageText.h"
#include "NameHeader.h"
#include "PathParts.h"

namespace kestrix {

// The first listed entry is taken as the set's first piece. A folder at the front, or an empty
// listing, falls back to the piece the user selected.
std::string kindSourceOf(const PieceListing& listing, const std::string& selectedPath)
{
    if (listing.entries.empty() || listing.entries.front().isFolder)
        return selectedPath;
    return joinPath(listing.pattern.folder, listing.entries.front().name);
}

SetKind recogniseKind(const PieceListing& listing, const std::string& selectedPath)
{
    SetKind result;
    // The extension is checked before any file is read, so a set with another extension stays
    // Simple and its first piece is never opened.
    if (!isNameImbeddedExtension(extensionPart(selectedPath)))
        return result;
    const NameHeader header = readNameHeader(kindSourceOf(listing, selectedPath));
    // With no header, the defaults stand: Simple kind, header length 0 and no proposed name.
    if (!header.found)
        return result;
    result.kind = PieceKind::NameImbedded;
    // The header length is kept even when the name is rejected below, so a join still skips the
    // header bytes.
    result.headerLength = header.length;
    std::string name = headerNameToUtf8(header.name);
    // A hidden name (".bashrc") would put the joined file out of sight, or
    // over a shell's start-up file in a home folder: propose it visible.
    if (name.starts_with('.') && isSafeFileName(name)) {
        result.hiddenHeaderName = name;
        // Erases from the start up to the first character that is not a dot: ".bashrc" becomes
        // "bashrc" and "..x" becomes "x".
        name.erase(0, name.find_first_not_of('.'));
    }
    if (isSafeFileName(name)) {
        result.proposedName = name;
    } else {
        result.unsafeHeaderName = true;
        // A rejected name also clears the hidden name, so hiddenNameNote stays empty and nothing
        // is proposed.
        result.hiddenHeaderName.clear();
    }
    return result;
}

std::string hiddenNameNote(const SetKind& kind)
{
    // recogniseKind sets hiddenHeaderName only in the branch that also sets proposedName.
    if (kind.hiddenHeaderName.empty())
        return {};
    return "The first piece names the joined file " + quotedName(kind.hiddenHeaderName) + ", a hidden name; " +
           quotedName(kind.proposedName) + " is proposed instead.";
}

JoinRequest joinRequestFor(const PieceListing& listing, const SetKind& kind, const std::string& outputFolder,
                           const std::string& outputName)
{
    JoinRequest request;
    request.pattern = listing.pattern;
    request.rows = listing.entries;
    // The first entry's size stands for every piece's chunk size, and an empty listing gives 0.
    request.chunkSize = listing.entries.empty() ? 0 : listing.entries.front().size;
    request.kind = kind.kind;
    request.headerLength = kind.headerLength;
    request.outputFolder = outputFolder;
    request.outputName = outputName;
    return request;
}

} // namespace kestrix
