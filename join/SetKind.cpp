#include "SetKind.h"

#include "NameHeader.h"
#include "PathParts.h"

namespace kestrix {

std::string kindSourceOf(const PieceListing& listing, const std::string& selectedPath)
{
    if (listing.entries.empty() || listing.entries.front().isFolder)
        return selectedPath;
    return JoinPath(listing.pattern.folder, listing.entries.front().name);
}

SetKind recogniseKind(const PieceListing& listing, const std::string& selectedPath)
{
    SetKind result;
    if (!IsNameImbeddedExtension(ExtensionOf(selectedPath)))
        return result;
    const NameHeader header = ReadNameHeader(kindSourceOf(listing, selectedPath));
    if (!header.found)
        return result;
    result.kind = PieceKind::NameImbedded;
    result.headerLength = header.length;
    const std::string name = HeaderNameToUtf8(header.name);
    if (IsSafeFileName(name))
        result.proposedName = name;
    else
        result.unsafeHeaderName = true;
    return result;
}

JoinRequest joinRequestFor(const PieceListing& listing, const SetKind& kind,
                           const std::string& outputFolder, const std::string& outputName)
{
    JoinRequest request;
    request.pattern = listing.pattern;
    request.rows = listing.entries;
    request.chunkSize = listing.entries.empty() ? 0 : listing.entries.front().size;
    request.kind = kind.kind;
    request.headerLength = kind.headerLength;
    request.outputFolder = outputFolder;
    request.outputName = outputName;
    return request;
}

} // namespace kestrix
