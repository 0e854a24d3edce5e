#include "JoinPieces.h"

#include "Errors.h"
#include "Files.h"
#include "NumberText.h"
#include "PathParts.h"

#include <optional>

namespace kestrix {

namespace {

std::string quoted(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

std::string pieceNameFor(const JoinRequest& request, std::int64_t counter)
{
    return request.prefixName + PadNum3(counter) + request.extension;
}

// Row `index` (0-based) must be the numbered piece with counter index + 1,
// or the joined file would hold a hole or foreign bytes.
void requireRowInSequence(const JoinRequest& request, std::size_t index)
{
    const ListedEntry& row = request.rows[index];
    const auto expected = std::int64_t(index + 1);
    if (!row.isNumberedPiece())
        throw Refusal(quoted(row.name) + " is listed with the set but is not one of its numbered "
                      "pieces; joining it would put foreign bytes into the joined file.\r\r"
                      "Move it out of the folder, or select another first file, and retry.");
    if (row.counter > expected)
        throw Refusal("The piece " + quoted(pieceNameFor(request, expected)) +
                      " is missing, so the set cannot be joined.\r\r"
                      "Put it beside the other pieces and select the first file again.");
    if (row.counter < expected)
        throw Refusal(quoted(row.name) + " has the same number as " +
                      quoted(request.rows[index - 1].name) +
                      "; only one of them can belong to the set.\r\r"
                      "Move the other out of the folder and retry.");
}

} // namespace

std::string joinedPath(const std::string& folder, const std::string& name)
{
    return JoinPath(folder, name);
}

JoinPlan planJoin(const JoinRequest& request)
{
    JoinPlan plan;
    const bool imbedded = request.kind == PieceKind::NameImbedded;
    const std::size_t rows = request.rows.size();
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t skipped = (imbedded && i == 0) ? request.headerLength : 0;
        const std::int64_t available = std::max<std::int64_t>(0, request.rows[i].size - skipped);
        const std::int64_t taken = std::min(available, std::max<std::int64_t>(0, request.chunkSize));
        plan.expectedSize += taken;
        plan.rowsToRead = i + 1;
        if (i + 1 == rows)
            break;
        // The first piece of a name-imbedded set is short by its header.
        const bool mayBeShort = imbedded && i == 0;
        if (!mayBeShort && taken != request.chunkSize)
            break;
    }
    plan.rowsLeftUnread = rows - plan.rowsToRead;
    return plan;
}

JoinPlan checkJoin(const JoinRequest& request)
{
    if (request.outputName.find('/') != std::string::npos ||
        request.outputName.find('\0') != std::string::npos)
        throw Refusal("Name for Joined File must be a file name, not a path: " +
                      quoted(request.outputName) + ".\r\r"
                      "Choose the folder with Destination Folder for Joined File.");

    const std::string output = joinedPath(request.outputFolder, request.outputName);
    if (const std::optional<FileIdentity> outputId = identityOf(output)) {
        for (const ListedEntry& row : request.rows) {
            if (identityOf(JoinPath(request.piecesFolder, row.name)) == outputId)
                throw Refusal("The joined file " + quoted(output) + " would replace the piece " +
                              quoted(row.name) + " before it is read.\r\r"
                              "Choose another name or folder for the joined file.");
        }
    }

    const JoinPlan plan = planJoin(request);
    for (std::size_t i = 0; i < plan.rowsToRead; ++i)
        requireRowInSequence(request, i);
    return plan;
}

JoinResult joinPieces(const JoinRequest& request, ProgressObserver* observer)
{
    const JoinPlan plan = checkJoin(request);
    const bool imbedded = request.kind == PieceKind::NameImbedded;

    JoinResult result;
    result.outputPath = joinedPath(request.outputFolder, request.outputName);
    std::optional<OutputFile> output;
    output.emplace(result.outputPath);

    try {
        ByteMover mover(request.mode);
        std::int64_t done = 0;
        std::string current;
        mover.onStep = [&](std::int64_t moved) {
            done += moved;
            if (observer) {
                observer->progress(done, plan.expectedSize, current);
                if (observer->cancelRequested())
                    throw Cancelled();
            }
        };

        for (std::size_t i = 0; i < request.rows.size(); ++i) {
            // The pieces may have changed since they were listed; never read
            // past the set into other files.
            if (i >= plan.rowsToRead)
                requireRowInSequence(request, i);
            if (observer && observer->cancelRequested())
                throw Cancelled();
            current = request.rows[i].name;
            InputFile piece(JoinPath(request.piecesFolder, current));
            if (imbedded && i == 0)
                piece.skip(request.headerLength);
            const std::int64_t moved = mover.move(piece, *output, request.chunkSize);
            piece.close();
            result.rowsRead = i + 1;
            result.lastPieceRead = current;
            if (observer)
                observer->progress(done, plan.expectedSize, current);
            const bool mayBeShort = imbedded && i == 0;
            if (!mayBeShort && moved != request.chunkSize)
                break;
        }
        output->close();
    } catch (Cancelled& cancelled) {
        output.reset();
        removeFile(result.outputPath);
        cancelled.removed = {result.outputPath};
        throw;
    } catch (const Refusal&) {
        // A set that changed under the join: the output is known to be wrong.
        output.reset();
        removeFile(result.outputPath);
        throw;
    }
    result.bytesWritten = output->written();
    result.rowsLeftUnread = request.rows.size() - result.rowsRead;
    return result;
}

} // namespace kestrix
