#include "JoinStream.h"

#include "Digest.h"
#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"
#include "VerifyPieces.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace kestrix {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

void writeAll(int output, const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t put = ::write(output, data, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throwFileError(errno, "standard output");
        data += put;
        count -= std::size_t(put);
    }
}

// The digest each row to read must have, from the set's checksum file or
// the other tool's check file; "" for a row neither names.
struct Expected {
    std::optional<DigestKind> kind;
    std::vector<std::string> byRow;
};

Expected expectedDigests(const JoinRequest& request, const JoinPlan& plan)
{
    Expected expected;
    if (plan.checksums)
        expected.kind = DigestKind::Sha256;
    else if (request.foreignCheck)
        expected.kind = request.foreignCheck->file.type.algorithm;
    else
        return expected;
    for (std::size_t row = 0; row < plan.rowsToRead; ++row) {
        const ListedEntry& entry = request.rows[row];
        std::string digest;
        if (plan.checksums) {
            if (const ChecksumEntry* found = plan.checksums->find(entry.name))
                digest = found->hexDigest;
        } else {
            for (const ForeignCheck::PieceLine& line : request.foreignCheck->pieces)
                if (line.counter == entry.counter)
                    digest = request.foreignCheck->entryOf(line).hexDigest;
        }
        expected.byRow.push_back(digest);
    }
    return expected;
}

} // namespace

JoinResult joinToDescriptor(const JoinRequest& request, const JoinPlan& plan, int output,
                            OperationObserver* observer)
{
    const Expected expected = expectedDigests(request, plan);
    std::vector<char> buffer(kBufferSize);
    const auto cancelled = [&] { return observer && observer->cancelRequested(); };

    // First every piece against its digest: a stream cannot be taken back.
    if (expected.kind) {
        std::vector<std::string> differing;
        for (std::size_t row = 0; row < plan.rowsToRead; ++row) {
            const ListedEntry& entry = request.rows[row];
            Digest digest(*expected.kind);
            InputFile piece(JoinPath(request.pattern.folder, entry.name));
            for (std::size_t got; (got = piece.read(buffer.data(), buffer.size())) > 0;) {
                if (cancelled())
                    throw Cancelled();
                digest.update(buffer.data(), got);
            }
            if (expected.byRow[row].empty() || digest.finishHex() != expected.byRow[row])
                differing.push_back(entry.name);
        }
        if (!differing.empty()) {
            std::string names;
            for (const std::string& name : differing)
                names += (names.empty() ? "" : ", ") + quotedName(name);
            throw Refusal("These pieces do not match the set's check file, so nothing was written: " + names +
                          ".");
        }
    }

    JoinResult result;
    result.outputPath = "-";
    for (std::size_t row = 0; row < plan.rowsToRead; ++row) {
        const ListedEntry& entry = request.rows[row];
        InputFile piece(JoinPath(request.pattern.folder, entry.name));
        std::optional<Digest> digest;
        if (expected.kind)
            digest.emplace(*expected.kind);
        std::int64_t read = 0;
        for (std::size_t got; (got = piece.read(buffer.data(), buffer.size())) > 0;) {
            if (cancelled())
                throw Cancelled();
            if (digest)
                digest->update(buffer.data(), got);
            // The first piece's name header is no part of the joined bytes.
            const std::int64_t skip =
                row == 0 ? std::max<std::int64_t>(0, std::min<std::int64_t>(request.headerLength - read,
                                                                              std::int64_t(got)))
                         : 0;
            writeAll(output, buffer.data() + skip, got - std::size_t(skip));
            read += std::int64_t(got);
            result.bytesWritten += std::int64_t(got) - skip;
            if (observer)
                observer->progress(result.bytesWritten, plan.expectedSize, entry.name);
        }
        if (read != entry.size)
            throwReadBeyondEnd(JoinPath(request.pattern.folder, entry.name));
        if (digest && digest->finishHex() != expected.byRow[row])
            throw Refusal("The piece " + quotedName(entry.name) +
                          " changed while it was joined; what was written is not the original file.");
        result.rowsRead = row + 1;
        result.lastPieceRead = entry.name;
    }
    result.rowsLeftUnread = plan.rowsLeftUnread;
    result.checksumsVerified = expected.kind.has_value();
    return result;
}

} // namespace kestrix
