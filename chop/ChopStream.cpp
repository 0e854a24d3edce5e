// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChopStream.h"

#include "CheckFiles.h"
#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "NameHeader.h"
#include "NumberText.h"
#include "PathParts.h"
#include "PieceListing.h"
#include "RecoveryPlan.h"
#include "RunLock.h"
#include "Sha256.h"
#include "StalePieces.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kestrix {

namespace {

// What one read asks for; a pipe gives at most what its writer has put in.
constexpr std::size_t kBufferSize = 1 << 20;
// How long a read waits for bytes before the cancel is looked at again.
constexpr int kPollMilliseconds = 200;

SetPattern patternOf(const StreamChopRequest& request)
{
    return setPatternOf(request.destinationFolder, request.base, pieceExtensionOf(request.kind));
}

void refuseUnsound(const StreamChopRequest& request, const PieceLayout& layout)
{
    if (request.maxSize <= 0)
        throw Refusal("The piece size must be at least 1 byte; " + AddCommas(request.maxSize) +
                      " cannot make any files.");
    if (request.base.empty() || request.base.find('/') != std::string::npos ||
        request.base.find('\0') != std::string::npos || request.base == "." || request.base == "..")
        throw Refusal("The base name must be a plain name, without \"/\": " + quotedName(request.base) + ".");
    if (request.kind == PieceKind::NameImbedded) {
        if (!canImbedName(request.base))
            throw Refusal("The name " + quotedName(request.base) +
                          " contains \"$\", which a name-imbedded set cannot store.");
        if (request.maxSize <= layout.headerLength())
            throw Refusal("The piece size is too small for a name-imbedded set: the first piece holds the " +
                          std::to_string(layout.headerLength()) + "-byte name " + quotedName(layout.header) +
                          " and at least one byte of the data.");
    }
}

// Up to `count` bytes, fewer when the stream has fewer ready; 0 at its end.
std::size_t readSome(const StreamChopRequest& request, char* buffer, std::size_t count, OperationObserver* observer)
{
    for (;;) {
        if (observer && observer->cancelRequested())
            throw Cancelled();
        pollfd ready{request.input, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kPollMilliseconds);
        if (polled < 0 && errno != EINTR)
            throwFileError(errno, "standard input");
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(request.input, buffer, count);
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR && errno != EAGAIN)
            throwFileError(errno, "standard input");
    }
}

} // namespace

std::vector<std::string> streamSetFilesThere(const StreamChopRequest& request)
{
    const SetPattern pattern = patternOf(request);
    const std::string checksumName = fileNamePart(checksumPathFor(pattern));
    std::vector<std::string> found;
    if (!request.destinationFolder.empty() && !namesExistingFolder(request.destinationFolder))
        return found;
    for (const std::string& name : folderEntryNames(request.destinationFolder))
        if (pieceCounterOf(name, pattern) > 0 || name == checksumName)
            found.push_back(name);
    std::sort(found.begin(), found.end());
    return found;
}

StreamChopResult chopStream(const StreamChopRequest& request, OperationObserver* observer)
{
    StreamChopResult result;
    result.layout = pieceLayoutFor(request.kind, request.base);
    refuseUnsound(request, result.layout);
    // The stream's length is known only at its end; a piece of the size
    // asked for must fit the file system from the start.
    requireFileFits(request.destinationFolder, diskSpace(request.destinationFolder), request.maxSize);
    // The same lock as a chop of a file into these names: the pieces this
    // run has closed wait staged, unheld, until the input ends, and another
    // run's cleanup would take them for a killed run's.
    const RunLock lock(request.destinationFolder,
                       recoveryBaseOf(request.base, std::string(pieceExtensionOf(request.kind))),
                       "the pieces of " + quotedName(request.base),
                       joinPath(request.destinationFolder, pieceNameOf(request.base, 1, request.kind)));
    const SetPattern pattern = patternOf(request);
    const std::string checksumName = fileNamePart(checksumPathFor(pattern));
    const auto ofTheSet = [&](const std::string& shown) {
        return pieceCounterOf(shown, pattern) > 0 || shown == checksumName;
    };
    // What a killed chop left midway through its publication is settled
    // before the folder is read: the names this run replaces are the ones
    // there once the earlier set is whole again.
    settleStalePublicationsOfSet(request.destinationFolder, request.base, request.kind, checksumName,
                                 std::int64_t(streamSetFilesThere(request).size()) + 1, ofTheSet);
    const std::vector<std::string> existing = streamSetFilesThere(request);
    if (!existing.empty() && !request.replaceExisting)
        throw Refusal("The destination folder already holds " + quotedName(existing.front()) +
                      (existing.size() > 1 ? " and " + std::to_string(existing.size() - 1) + " more" : "") +
                      " of this set's names.");

    removeStaleStagingOfSet(request.destinationFolder, request.base, request.kind, checksumName,
                            std::int64_t(existing.size()) + 1, ofTheSet);
    Staging staged(request.destinationFolder, request.flush);
    std::optional<Sha256> whole;
    std::optional<Sha256> pieceSum;
    std::vector<CheckEntry> sums;
    if (request.writeChecksums) {
        whole.emplace();
        pieceSum.emplace();
    }

    std::vector<char> buffer(kBufferSize);
    std::size_t held = 0; // bytes in the buffer not yet written
    std::size_t offset = 0; // where they start
    bool ended = false;
    try {
        for (std::int64_t counter = 1; !ended; ++counter) {
            // A piece is opened only for bytes it will hold: the stream may
            // end on a piece's last byte.
            if (held == 0) {
                held = readSome(request, buffer.data(), buffer.size(), observer);
                offset = 0;
                if (held == 0)
                    break;
            }
            const std::string name = pieceNameOf(request.base, counter, request.kind);
            OutputFile& piece = staged.open(name);
            if (counter == 1 && !result.layout.header.empty()) {
                piece.write(result.layout.header.data(), result.layout.header.size());
                if (pieceSum)
                    pieceSum->update(result.layout.header);
            }
            std::int64_t room = pieceDataCapacity(counter, request.maxSize, request.kind, result.layout.headerLength());
            while (room > 0) {
                if (held == 0) {
                    held = readSome(request, buffer.data(), buffer.size(), observer);
                    offset = 0;
                    if (held == 0) {
                        ended = true;
                        break;
                    }
                }
                const std::size_t count = std::size_t(std::min<std::int64_t>(room, std::int64_t(held)));
                piece.write(buffer.data() + offset, count);
                if (pieceSum) {
                    pieceSum->update(buffer.data() + offset, count);
                    whole->update(buffer.data() + offset, count);
                }
                offset += count;
                held -= count;
                room -= std::int64_t(count);
                result.bytesRead += std::int64_t(count);
                if (observer)
                    observer->progress(result.bytesRead, result.bytesRead, name);
            }
            const WrittenPiece written{name, piece.written()};
            staged.close();
            if (pieceSum) {
                sums.push_back(CheckEntry{name, pieceSum->finishHex()});
                pieceSum->reset();
            }
            result.pieces.push_back(written);
            if (observer)
                observer->pieceWritten(counter, written);
        }
        // The end of the input may be a writer stopped by the same Ctrl+C:
        // a cancel seen now still publishes nothing.
        if (observer && observer->cancelRequested())
            throw Cancelled();
    } catch (Cancelled& cancelled) {
        staged.discard(cancelled);
        throw;
    }
    if (result.pieces.empty())
        throw Refusal("The input was empty, so no pieces were written.");

    // The checksum file is staged last and takes its name after the pieces,
    // so no list stands beside pieces it does not describe.
    Publication how;
    if (request.writeChecksums) {
        const std::string text = formatSetChecksums(sums, CheckEntry{request.base, whole->finishHex()});
        staged.open(checksumName).write(text.data(), text.size());
        staged.close();
        how.trailing = 1;
    }
    // Older pieces past the new last one would pass for part of the set.
    for (const std::string& name : existing)
        if (pieceCounterOf(name, pattern) > std::int64_t(result.pieces.size()))
            result.removedPieces.push_back(name);
    how.mayReplace = existing;
    how.removeWhileNoFirst = result.removedPieces;
    // An earlier list of this name no longer describes the pieces.
    if (!request.writeChecksums && std::find(existing.begin(), existing.end(), checksumName) != existing.end())
        how.removeFirst.push_back(checksumName);
    staged.publish(how);
    if (request.writeChecksums)
        result.checksumFile = checksumPathFor(pattern);
    return result;
}

} // namespace kestrix
