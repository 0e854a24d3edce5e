// SPDX-License-Identifier: GPL-3.0-or-later
#include "JoinStream.h"

#include "Digest.h"
#include "Errors.h"
#include "Files.h"
#include "MessageText.h"
#include "PathParts.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace kestrix {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// The digest each row to read must have, from the set's checksum file or
// the other tool's check file; "" for a row neither names.
struct Expected {
    std::optional<DigestKind> kind;
    std::vector<std::string> byRow;
};

Expected expectedDigests(const JoinRequest& request, const JoinPlan& plan)
{
    Expected expected;
    if (!plan.check)
        return expected;
    expected.kind = plan.check->kind();
    const auto named = plan.check->pieceIndex();
    for (std::size_t row = 0; row < plan.rowsToRead; ++row) {
        const auto found = named.find(request.rows[row].name);
        expected.byRow.push_back(found != named.end() ? found->second->hexDigest : std::string());
    }
    return expected;
}

} // namespace

JoinResult joinToDescriptor(const JoinRequest& request, const JoinPlan& plan, int output, OperationObserver* observer)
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
            InputFile piece(joinPath(request.pattern.folder, entry.name));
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
            throw Refusal("These pieces do not match the set's check file, so nothing was written: " + names + ".");
        }
    }

    // Then the join itself, through the descriptor: what it finds now (a
    // piece changed since) fails it after the bytes went.
    JoinRequest through = request;
    through.outputDescriptor = output;
    JoinResult result = joinPieces(through, plan, observer);
    result.outputPath = "-";
    return result;
}

} // namespace kestrix
