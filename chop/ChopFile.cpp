#include "ChopFile.h"

#include "Errors.h"
#include "Files.h"
#include "NameHeader.h"
#include "NumberText.h"
#include "PathParts.h"
#include "PieceListing.h"

namespace kestrix {

namespace {

// The quoted name, as messages show names.
std::string quoted(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

// A piece this chop would write that is the source itself (same name in the
// same folder, or a link to it): creating it would empty the source.
void refuseOverwritingSource(const ChopRequest& request, std::int64_t pieceCount)
{
    const std::optional<FileIdentity> source = identityOf(request.sourcePath);
    if (!source || pieceCount <= 0)
        return;
    SetPattern pieces;
    pieces.prefixName = request.base + "-";
    pieces.extension = PieceExtension(request.kind);
    for (const std::string& entry : folderEntryNames(request.destinationFolder)) {
        const std::int64_t counter = PieceCounterOf(entry, pieces);
        if (counter == 0 || counter > pieceCount)
            continue;
        const std::string name = PieceName(request.base, counter, request.kind);
        if (identityOf(JoinPath(request.destinationFolder, name)) == source)
            throw Refusal("The file to chop would be overwritten by its own piece " + quoted(name) +
                          ".\r\rChoose another base file name or destination folder.");
    }
}

} // namespace

std::string headerFor(const std::string& sourcePath)
{
    return MakeNameHeader(NamePart(sourcePath));
}

void checkChop(const ChopRequest& request)
{
    if (request.maxSize <= 0)
        throw Refusal("Max File Size to Create must be at least 1 byte; " +
                      AddCommas(request.maxSize) + " cannot make any files.\r\r"
                      "Please enter a positive size and retry.");
    if (request.base.find('/') != std::string::npos || request.base.find('\0') != std::string::npos)
        throw Refusal("Base File Name for New Files must be a plain name, without \"/\": " +
                      quoted(request.base) + ".");
    if (request.kind == PieceKind::NameImbedded) {
        const std::string name = NamePart(request.sourcePath);
        if (!CanImbedName(name))
            throw Refusal("The name " + quoted(name) +
                          " contains \"$\", which Name-imbedded Files cannot store.\r\r"
                          "Choose \"Simple Files\" to chop this file.");
        const std::int64_t h = std::int64_t(MakeNameHeader(name).size());
        if (request.maxSize <= h)
            throw Refusal("Max File Size to Create is too small for Name-imbedded Files: the first "
                          "file holds the " + std::to_string(h) + "-byte name " +
                          quoted(MakeNameHeader(name)) + " and at least one byte of the file.\r\r"
                          "Use at least " + AddCommas(h + 1) + " bytes, or choose \"Simple Files\".");
    }
    const std::int64_t h = request.kind == PieceKind::NameImbedded
                               ? std::int64_t(headerFor(request.sourcePath).size())
                               : 0;
    refuseOverwritingSource(request,
                            PiecesNeeded(fileSize(request.sourcePath), request.maxSize, request.kind, h));
}

ChopResult chopFile(const ChopRequest& request, ChopObserver* observer)
{
    checkChop(request);
    ByteMover mover(request.mode);
    InputFile source(request.sourcePath);

    const bool imbedded = request.kind == PieceKind::NameImbedded;
    const std::string header = imbedded ? headerFor(request.sourcePath) : std::string();
    const auto h = std::int64_t(header.size());

    std::int64_t total = source.size();
    std::int64_t done = 0;
    std::string current;
    auto pollCancel = [&] {
        if (observer && observer->cancelRequested())
            throw Cancelled();
    };
    mover.onStep = [&](std::int64_t moved) {
        done += moved;
        if (observer) {
            observer->progress(done, total, current);
            pollCancel();
        }
    };

    ChopResult result;
    std::vector<std::string> created;
    std::int64_t replaced = 0;
    try {
        // Pieces follow the source as it is now, not the count shown earlier:
        // every byte it holds gets a place.
        for (std::int64_t counter = 1;; ++counter) {
            total = std::max(total, source.size());
            if (source.position() >= total)
                break;
            pollCancel();
            const std::int64_t capacity = PieceDataCapacity(counter, request.maxSize, request.kind, h);
            current = PieceName(request.base, counter, request.kind);
            const std::string path = JoinPath(request.destinationFolder, current);
            if (identityOf(path))
                ++replaced;
            OutputFile piece(path);
            created.push_back(path);
            if (imbedded && counter == 1)
                piece.write(header.data(), header.size());
            const std::int64_t moved = mover.move(source, piece, capacity);
            piece.close();

            WrittenPiece written{current, piece.written()};
            result.pieces.push_back(written);
            if (observer) {
                observer->pieceWritten(counter, written);
                observer->progress(done, total, current);
            }
            if (moved < capacity)
                break;
        }
    } catch (Cancelled& cancelled) {
        for (const std::string& path : created)
            removeFile(path);
        cancelled.removed = created;
        cancelled.replacedEarlier = replaced;
        throw;
    }
    source.close();
    return result;
}

} // namespace kestrix
