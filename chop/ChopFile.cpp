#include "ChopFile.h"

#include "ChecksumFile.h"
#include "DigestPipeline.h"
#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "NameHeader.h"
#include "NumberText.h"
#include "PathParts.h"
#include "PieceListing.h"

#include <optional>

namespace kestrix {

namespace {

SetPattern piecesOf(const ChopRequest& request)
{
    SetPattern pieces;
    pieces.folder = request.destinationFolder;
    pieces.prefixName = request.base + "-";
    pieces.extension = PieceExtension(request.kind);
    return pieces;
}

// The entries of the destination this chop will replace: its pieces'
// exact names, for counters up to `pieceCount`.
std::vector<std::string> piecesAlreadyThere(const ChopRequest& request, std::int64_t pieceCount)
{
    std::vector<std::string> found;
    if (pieceCount <= 0)
        return found;
    const SetPattern pieces = piecesOf(request);
    for (const std::string& entry : folderEntryNames(request.destinationFolder)) {
        const std::int64_t counter = PieceCounterOf(entry, pieces);
        if (counter > 0 && counter <= pieceCount && entry == PieceName(request.base, counter, request.kind))
            found.push_back(entry);
    }
    return found;
}

// A piece this chop would write that is the source itself (same name in the
// same folder, or a link to it): creating it would empty the source.
void refuseOverwritingSource(const ChopRequest& request, const std::vector<std::string>& replaced)
{
    const std::optional<FileIdentity> source = identityOf(request.sourcePath);
    if (!source)
        return;
    for (const std::string& name : replaced) {
        if (identityOf(JoinPath(request.destinationFolder, name)) == source)
            throw Refusal("The file to chop would be overwritten by its own piece " + quotedName(name) +
                          ".\r\rChoose another base file name or destination folder.");
    }
}

// One checksum file cannot list the source and a piece under one name, and
// must not be written over the source.
void refuseUnlistableSource(const ChopRequest& request)
{
    const std::string sourceName = NamePart(request.sourcePath);
    if (PieceCounterOf(sourceName, piecesOf(request)) > 0)
        throw Refusal("The file to chop is named " + quotedName(sourceName) +
                      " like one of its own pieces, so one checksum file cannot list both.\r\r"
                      "Choose another base file name, or chop without checksums.");
    const std::string checksumPath = checksumPathOf(request);
    if (const std::optional<FileIdentity> source = identityOf(request.sourcePath);
        source && identityOf(checksumPath) == source)
        throw Refusal("The file to chop would be overwritten by the checksum file " +
                      quotedName(NamePart(checksumPath)) +
                      ".\r\rChoose another base file name or destination folder.");
}

// Replacing a file truncates it first, so its bytes count as free.
void refuseWithoutSpace(const ChopRequest& request, std::int64_t sourceSize, std::int64_t h,
                        std::int64_t pieceCount, std::vector<std::string> replacedNames)
{
    if (pieceCount <= 0)
        return;
    std::int64_t needed = sourceSize + h;
    if (request.writeChecksums) {
        needed += checksumFileSize(request.base, request.kind, pieceCount, NamePart(request.sourcePath));
        replacedNames.push_back(NamePart(checksumPathOf(request)));
    }
    std::int64_t replaced = 0;
    for (const std::string& name : replacedNames) {
        if (const std::optional<FolderEntry> found = describeEntry(request.destinationFolder, name);
            found && !found->isFolder)
            replaced += found->size;
    }
    const std::int64_t free = freeSpace(request.destinationFolder);
    if (needed <= free + replaced)
        return;
    throw Refusal("There is not enough free space for the pieces in " +
                  quotedName(request.destinationFolder) + ": they need " + AddCommas(needed) +
                  " bytes, and " + AddCommas(free + replaced) + " bytes are free" +
                  (replaced > 0 ? " (counting the files of the same names they replace)" : "") +
                  ".\r\rFree some space or choose another destination folder, and retry.");
}

// A BASE.sha256 in the destination that lists pieces this chop is about to
// replace; anything else of that name is left alone.
std::optional<std::string> staleChecksumFile(const ChopRequest& request)
{
    const std::string path = checksumPathOf(request);
    if (!namesExistingFile(path) || identityOf(path) == identityOf(request.sourcePath))
        return std::nullopt;
    ChecksumFile file;
    try {
        file = ReadChecksumFile(path);
    } catch (const Refusal&) {
        // Not a checksum list at all: then it is not this set's, and not ours to remove.
        return std::nullopt;
    }
    if (!describesSet(file, piecesOf(request)))
        return std::nullopt;
    return path;
}

} // namespace

std::string checksumPathOf(const ChopRequest& request)
{
    return JoinPath(request.destinationFolder, request.base + std::string(kChecksumExtension));
}

std::int64_t checksumFileSize(const std::string& base, PieceKind kind, std::int64_t pieceCount,
                              const std::string& sourceName)
{
    const std::string zeros(kSha256HexLength, '0');
    const auto lineOf = [&](const std::string& name) {
        return std::int64_t(ChecksumLine(ChecksumEntry{name, zeros}).size());
    };
    std::int64_t total = lineOf(sourceName);
    if (pieceCount <= 0)
        return total;
    // Counters up to 999 take three digits; each further digit adds a byte
    // to every line from 1000, 10000, ... on.
    total += pieceCount * lineOf(PieceName(base, 1, kind));
    for (std::int64_t from = 1000; from <= pieceCount && from > 0; from *= 10)
        total += pieceCount - from + 1;
    return total;
}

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
                      quotedName(request.base) + ".");
    std::int64_t h = 0;
    if (request.kind == PieceKind::NameImbedded) {
        const std::string name = NamePart(request.sourcePath);
        if (!CanImbedName(name))
            throw Refusal("The name " + quotedName(name) +
                          " contains \"$\", which Name-imbedded Files cannot store.\r\r"
                          "Choose \"Simple Files\" to chop this file.");
        const std::string header = MakeNameHeader(name);
        h = std::int64_t(header.size());
        if (request.maxSize <= h)
            throw Refusal("Max File Size to Create is too small for Name-imbedded Files: the first "
                          "file holds the " + std::to_string(h) + "-byte name " + quotedName(header) +
                          " and at least one byte of the file.\r\r"
                          "Use at least " + AddCommas(h + 1) + " bytes, or choose \"Simple Files\".");
    }
    const std::int64_t sourceSize = fileSize(request.sourcePath);
    const std::int64_t pieceCount = PiecesNeeded(sourceSize, request.maxSize, request.kind, h);
    const std::vector<std::string> replaced = piecesAlreadyThere(request, pieceCount);
    refuseOverwritingSource(request, replaced);
    if (request.writeChecksums)
        refuseUnlistableSource(request);
    refuseWithoutSpace(request, sourceSize, h, pieceCount, replaced);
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

    // Each byte goes to two digests: its piece's and the whole source's.
    std::optional<DigestPipeline> digests;
    if (request.writeChecksums)
        mover.digests = &digests.emplace();

    ChopResult result;
    if (total > 0) {
        if (const std::optional<std::string> stale = staleChecksumFile(request)) {
            removeFile(*stale);
            result.removedChecksumFile = *stale;
        }
    }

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
            if (imbedded && counter == 1) {
                piece.write(header.data(), header.size());
                if (digests)
                    digests->addToPiece(header.data(), header.size());
            }
            const std::int64_t moved = mover.move(source, piece, capacity);
            piece.close();
            if (digests)
                digests->endPiece();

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
        removeAfterCancel(created, cancelled);
        cancelled.replacedEarlier = replaced;
        throw;
    }
    source.close();
    if (request.writeChecksums && !result.pieces.empty()) {
        const StreamDigests sums = digests->finish();
        std::vector<ChecksumEntry> checksums;
        for (std::size_t i = 0; i < result.pieces.size(); ++i)
            checksums.push_back(ChecksumEntry{result.pieces[i].name, sums.pieces[i]});
        checksums.push_back(ChecksumEntry{NamePart(request.sourcePath), sums.whole});
        const std::string path = checksumPathOf(request);
        WriteChecksumFile(path, checksums);
        result.checksumFile = path;
    }
    return result;
}

} // namespace kestrix
