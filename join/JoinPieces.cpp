// SPDX-License-Identifier: GPL-3.0-or-later
#include "JoinPieces.h"

#include "DigestPipeline.h"
#include "Errors.h"
#include "Files.h"
#include "JoinResume.h"
#include "MessageText.h"
#include "NumberText.h"
#include "PathParts.h"
#include "ProgressMeter.h"
#include "CompanionNames.h"
#include "RunLock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kestrix {

namespace {

std::string pieceNameFor(const JoinRequest& request, std::int64_t counter)
{
    if (request.pieceName)
        return request.pieceName(counter);
    return request.pattern.prefixName + PadNum3(counter) + request.pattern.extension;
}

// The check the join works with: the request's own, or our set's checksum
// file found beside the pieces. Ours names the joined file under the name
// it was chopped from; with several other lines, the output's is its.
std::optional<SetCheck> checkFor(const JoinRequest& request)
{
    std::optional<SetCheck> check = request.check;
    if (!check && request.findChecksums)
        check = searchOwnCheck(request.pattern).check;
    if (check && check->ours())
        check = withJoinedName(*check, request.outputName);
    return check;
}

const SetCheck* pointerTo(const std::optional<SetCheck>& check)
{
    return check ? &*check : nullptr;
}

// Bytes row `index` gives the join by its listed size: up to C, less the
// header in the first piece of a name-imbedded set.
std::int64_t listedTake(const JoinRequest& request, std::size_t index)
{
    const bool imbedded = request.kind == PieceKind::NameImbedded;
    const std::int64_t skipped = (imbedded && index == 0) ? request.headerLength : 0;
    const std::int64_t available = std::max<std::int64_t>(0, request.rows[index].size - skipped);
    return std::min(available, std::max<std::int64_t>(0, request.chunkSize));
}

// Row `index` (0-based) must be the numbered piece with counter index + 1,
// or the joined file would hold a hole or foreign bytes. Why it is not, in
// the words of the join's refusal; none when it is.
std::optional<std::string> rowOutOfSequence(const JoinRequest& request, std::size_t index)
{
    const ListedEntry& row = request.rows[index];
    const auto expected = std::int64_t(index + 1);
    if (!row.isNumberedPiece())
        return quotedName(row.name) +
               " is listed with the set but is not one of its numbered "
               "pieces; joining it would put foreign bytes into the joined file.\r\r"
               "Move it out of the folder, or select another first file, and retry.";
    if (row.counter > expected)
        return "The piece " + quotedName(pieceNameFor(request, expected)) +
               " is missing, so the set cannot be joined.\r\r"
               "Put it beside the other pieces and retry.";
    if (row.counter < expected)
        return quotedName(row.name) + " has the same number as " + quotedName(request.rows[index - 1].name) +
               "; only one of them can belong to the set.\r\r"
               "Move the other out of the folder and retry.";
    return std::nullopt;
}

void requireRowInSequence(const JoinRequest& request, std::size_t index)
{
    if (std::optional<std::string> problem = rowOutOfSequence(request, index))
        throw Refusal(*problem);
}

JoinPlan planWith(const JoinRequest& request, const SetCheck* check)
{
    JoinPlan plan;
    const bool imbedded = request.kind == PieceKind::NameImbedded;
    std::size_t rows = request.rows.size();
    if (check && check->ours()) {
        // Numbered pieces sort first: they are the set, whatever follows.
        rows = std::size_t(std::find_if(request.rows.begin(), request.rows.end(),
                                        [](const ListedEntry& row) { return !row.isNumberedPiece(); }) -
                           request.rows.begin());
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t taken = listedTake(request, i);
        plan.expectedSize += taken;
        plan.rowsToRead = i + 1;
        if (i + 1 == rows)
            break;
        // The first piece of a name-imbedded set is short by its header.
        const bool mayBeShort = imbedded && i == 0;
        if (!mayBeShort && taken != request.chunkSize)
            break;
    }
    plan.rowsLeftUnread = request.rows.size() - plan.rowsToRead;
    return plan;
}

// The listing must be exactly the pieces the check names: the end rules
// alone would stop quietly at a missing last piece of a set whose size is a
// multiple of M, or run on into a stale piece of an older, longer set. A
// listed piece the file does not name, where it has lines it could not use,
// is not verified (uncheckedByLines) rather than foreign.
void requireListingFitsCheck(const JoinRequest& request, const SetCheck& check)
{
    if (std::string problem = listingUnlikeCheck(check, request.rows); !problem.empty())
        throw Refusal(problem);
}

// Every piece a chop writes but the last is as long as the first; a piece
// that is not was cut short or changed, and would end the join early or
// give only part of itself.
void requireSizesOfAChop(const JoinRequest& request, const SetCheck& check, std::size_t pieces)
{
    std::vector<std::string> wrong;
    for (std::size_t i = 1; i < pieces; ++i) {
        const std::int64_t size = request.rows[i].size;
        const bool last = i + 1 == pieces;
        if (size > request.chunkSize || (!last && size < request.chunkSize))
            wrong.push_back(request.rows[i].name + "\" has " + AddCommas(size) + " bytes");
    }
    if (wrong.empty())
        return;
    std::string text = "The pieces are not the ones the checksum file " + quotedName(fileNamePart(check.file.path)) +
                       " lists: every piece but the last must be "
                       "as long as the first, " +
                       quotedName(request.rows[0].name) + " (" + AddCommas(request.chunkSize) + " bytes), but";
    for (const std::string& line : wrong)
        text += "\r\"" + line;
    text += ".\r\rThey have been cut short or changed since the chop. Nothing was joined.";
    throw Refusal(text);
}

void requireFreeSpace(const JoinRequest& request, const JoinPlan& plan)
{
    const std::int64_t joinedSize = plan.expectedSize;
    // A stream takes the bytes as they come; its folder's room means nothing.
    if (request.outputDescriptor || namesStream(joinPath(request.outputFolder, request.outputName)))
        return;
    // A missing folder is reported by creating the output, as the file
    // layer words it ("Invalid filename").
    if (!request.outputFolder.empty() && !namesExistingFolder(request.outputFolder))
        return;
    const DiskSpace space = diskSpace(request.outputFolder, request.faults);
    std::int64_t needed = 0;
    if (plan.resumable) {
        // The interrupted join's bytes are on the disk already: continued,
        // they stay; started over, they go first. Its journal is there too.
        needed = bytesOnDisk(joinedSize, space.blockSize) - bytesOnDisk(plan.resumable->bytesDone, space.blockSize);
    } else {
        // The joined file, its journal and their names; like the names, the
        // journal is bookkeeping, left out of a count in bytes.
        needed = bytesOnDisk(joinedSize, space.blockSize) + folderGrowth(2, space.blockSize);
        const std::optional<JournalRequest> journal =
            space.blockSize > 1 ? joinJournalRequest(request, plan, std::string(12, '0')) : std::nullopt;
        if (journal)
            needed += bytesOnDisk(journalBytesBound(*journal, std::int64_t(plan.rowsToRead), 128), space.blockSize);
    }
    if (space.freeEntries == 0)
        throw Refusal("The file system of " + quotedName(request.outputFolder) +
                      " has room for no more files.\r\rChoose another folder for the joined file, and retry.");
    const bool replacing = namesRegularFile(joinPath(request.outputFolder, request.outputName));
    requireRoom(request.outputFolder, space, needed,
                {"the joined file", "it needs", "another folder for the joined file"},
                replacing ? "The file of that name it replaces stays until the join is complete; deleting it first "
                            "makes room."
                          : "");
}

// What stands at the output's path decides how it is written: a file is
// replaced only when asked, a device is written directly, anything else is
// refused.
// True when the output is an existing file (or a link) that the join would
// replace: what needs the user's consent.
bool requireWritableOutput(const JoinRequest& request, const std::string& output)
{
    if (request.outputDescriptor)
        return false;
    const EntryType type = entryTypeOf(output);
    // A device, a pipe, a terminal, or a link to one ("/dev/stdout") is
    // written through, never replaced.
    if (namesStream(output))
        return false;
    switch (type) {
    case EntryType::Missing:
    case EntryType::Device:
    case EntryType::Pipe: return false;
    case EntryType::RegularFile:
    case EntryType::SymbolicLink: return true;
    case EntryType::Folder:
    case EntryType::Socket: break;
    }
    throw Refusal("The joined file " + quotedName(output) + " would replace " + entryTypeText(type) +
                  " of that name.\r\rChoose another name or folder for the joined file.");
}

// Every piece to be read is a plain file of at most the first piece's size:
// a link could feed in any file's bytes, a pipe or device would never end,
// and a larger piece would be cut to the first one's size.
void requirePlainPieces(const JoinRequest& request, std::size_t rowsToRead)
{
    for (std::size_t i = 0; i < rowsToRead; ++i) {
        const ListedEntry& row = request.rows[i];
        const EntryType type = entryTypeOf(joinPath(request.pattern.folder, row.name));
        // A piece gone or turned into a folder is reported by opening it.
        if (type != EntryType::RegularFile && type != EntryType::Missing && type != EntryType::Folder)
            throw Refusal(quotedName(row.name) + " is " + entryTypeText(type) +
                          ", not a piece file, so the set cannot be joined.\r\r"
                          "Put the piece itself beside the others and retry.");
        if (i > 0 && row.size > request.chunkSize)
            throw Refusal(quotedName(row.name) + " (" + AddCommas(row.size) +
                          " bytes) is larger than the first "
                          "piece, " +
                          quotedName(request.rows[0].name) + " (" + AddCommas(request.chunkSize) +
                          " bytes): the set is out of order or damaged, and a join would cut it short.\r\r"
                          "Nothing was joined.");
    }
}

// The files the check saw under the pieces' names, which the join then
// reads and nothing else: a name swapped for a link or another file since
// is refused as it is opened.
JoinPlan::SeenPiece seenPiece(const struct stat& st)
{
    return JoinPlan::SeenPiece{FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)},
                               std::int64_t(st.st_size),
                               std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void recordPieces(const JoinRequest& request, JoinPlan& plan)
{
    plan.pieces.clear();
    for (std::size_t i = 0; i < plan.rowsToRead; ++i) {
        const std::string path = joinPath(request.pattern.folder, request.rows[i].name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            plan.pieces.push_back(seenPiece(st));
        else
            plan.pieces.push_back(std::nullopt);
    }
}

// The opened piece is the file the check saw.
bool isSeenPiece(const InputFile& piece, const std::optional<JoinPlan::SeenPiece>& seen)
{
    if (!seen)
        return true;
    struct stat st {};
    return ::fstat(piece.fd(), &st) == 0 && seenPiece(st) == *seen;
}

// Another tool's set is listed whole, so the end rule does not apply: a
// piece shorter than the first with a numbered piece after it was cut short,
// or the pieces after it come from another set.
void requireNoShortPieceInside(const JoinRequest& request, const JoinPlan& plan)
{
    if (request.shortPieceEndsSet || plan.rowsToRead == 0 || plan.rowsToRead >= request.rows.size())
        return;
    const ListedEntry& next = request.rows[plan.rowsToRead];
    if (!next.isNumberedPiece())
        return; // rows after the end, noted
    const ListedEntry& shortPiece = request.rows[plan.rowsToRead - 1];
    throw Refusal(quotedName(shortPiece.name) + " (" + AddCommas(shortPiece.size) +
                  " bytes) is shorter than the first "
                  "piece, " +
                  quotedName(request.rows[0].name) + " (" + AddCommas(request.chunkSize) + " bytes), but " +
                  quotedName(next.name) + " follows it: the set is damaged, or the pieces from " +
                  quotedName(next.name) + " on are left from another set.\r\rNothing was joined.");
}

// The joined file may not take the place of the set's check file.
void requireOutputIsNotTheCheck(const SetCheck& check, const std::string& output)
{
    if (const std::optional<FileIdentity> outputId = identityOf(output);
        outputId && identityOf(check.file.path) == outputId)
        throw Refusal("The joined file " + quotedName(output) + " would replace the " + check.noun() + " " +
                      quotedName(fileNamePart(check.file.path)) +
                      " of its set.\r\r"
                      "Choose another name or folder for the joined file.");
}

// A .crc file gives the joined file's size.
void requireSizeOfCheck(const SetCheck& check, std::int64_t joinedSize)
{
    const CheckEntry* whole = check.wholeEntry();
    if (whole && whole->size >= 0 && whole->size != joinedSize)
        throw Refusal("The listed pieces hold " + AddCommas(joinedSize) + " bytes, but the check file " +
                      quotedName(fileNamePart(check.file.path)) + " gives " + quotedName(whole->name) + " " +
                      AddCommas(whole->size) +
                      " bytes: a piece is missing, cut short or left from another set.\r\rNothing was joined.");
}

// With no check file, the recovery data's file list names every piece:
// one it names that is not listed is lost, one it does not name among the
// rows to be read is no piece of its set.
void requireListingMatchesRecovery(const JoinRequest& request, const JoinPlan& plan)
{
    std::vector<std::string> missing;
    for (const std::string& name : request.recoveryPieces)
        if (std::none_of(request.rows.begin(), request.rows.end(),
                         [&](const ListedEntry& row) { return row.name == name; }))
            missing.push_back(name);
    std::vector<std::string> extra;
    for (std::size_t i = 0; i < plan.rowsToRead; ++i)
        if (std::find(request.recoveryPieces.begin(), request.recoveryPieces.end(), request.rows[i].name) ==
            request.recoveryPieces.end())
            extra.push_back(request.rows[i].name);
    if (missing.empty() && extra.empty())
        return;
    const std::string data = quotedName(request.recoveryFile);
    std::string text;
    if (!missing.empty())
        text += "The recovery data " + data + " covers pieces that are not beside the others:" + namesOnLines(missing) +
                "\r\r";
    if (!extra.empty())
        text += "These files are numbered like pieces of the set, but the recovery data " + data +
                " does not cover them; they may be left from an older, longer set:" + namesOnLines(extra) + "\r\r";
    text +=
        "Nothing was joined. Rebuild the missing pieces from the recovery data, or put them beside the "
        "others, and move any other file out of the folder, then retry.";
    throw Refusal(text);
}

// A check file that could not be used whole verifies only the pieces its
// usable lines name; why the others, or the set's end, cannot be shown.
std::string uncheckedByLines(const std::string& list, const std::string& unusable,
                             const std::vector<std::string>& contradicted, const std::vector<std::string>& unverified,
                             bool wholeFileLine)
{
    if (unusable.empty() && contradicted.empty())
        return {};
    std::string why;
    if (!unusable.empty())
        why = unusable;
    if (!contradicted.empty())
        why += std::string(why.empty() ? "" : "; ") + "it gives two different digests for" +
               (contradicted.size() == 1 ? " " + quotedName(contradicted.front()) : std::string(" several files"));
    const std::string start = "The " + list + " cannot be used whole: " + why + ".";
    if (!unverified.empty())
        return start + "\r\rSo these pieces cannot be verified:" + namesOnLines(unverified);
    if (!wholeFileLine)
        return start +
               "\r\rIt has no usable line for the joined file, so the join cannot tell whether a last "
               "piece is missing.";
    return {};
}

std::vector<std::string> piecesWithoutLine(const JoinRequest& request, std::size_t rows,
                                           const std::function<bool(const std::string&)>& named)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < rows; ++i)
        if (request.rows[i].isNumberedPiece() && !named(request.rows[i].name))
            names.push_back(request.rows[i].name);
    return names;
}

// A set without check data ends where its listing does: when its last
// piece is as long as the first, a further piece may have been lost, and
// another tool's set counting from 1 may have lost its piece 0.
std::string uncheckedReason(const JoinRequest& request, const JoinPlan& plan)
{
    if (plan.rowsToRead == 0)
        return {};
    const std::string noCheck = std::string("The set has no ") + (request.pieceName ? "check" : "checksum") +
                                " file and no recovery data, and ";
    std::string text;
    const ListedEntry& last = request.rows[plan.rowsToRead - 1];
    if (last.size == request.chunkSize)
        text = noCheck + "its last piece, " + quotedName(last.name) +
               ", is as long as the first, so the join cannot tell whether a last piece is missing; without it the "
               "joined file would be short.";
    if (!request.pieceBeforeFirst.empty() && request.rows[0].counter == 1)
        text += (text.empty() ? noCheck : std::string("\r\rAnd ")) + "no " + quotedName(request.pieceBeforeFirst) +
                " lies beside its first piece, " + quotedName(request.rows[0].name) +
                ", so the join cannot tell whether the set counts from " + quotedName(request.rows[0].name) +
                " or its first piece is missing.";
    return text;
}

JoinPlan checkWith(const JoinRequest& request, const SetCheck* check)
{
    if (request.outputName.find('/') != std::string::npos || request.outputName.find('\0') != std::string::npos)
        throw Refusal("Name for Joined File must be a file name, not a path: " + quotedName(request.outputName) +
                      ".\r\r"
                      "Choose the folder with Destination Folder for Joined File.");

    const std::string output = joinPath(request.outputFolder, request.outputName);
    if (const std::optional<FileIdentity> outputId = identityOf(output)) {
        for (const ListedEntry& row : request.rows) {
            if (identityOf(joinPath(request.pattern.folder, row.name)) == outputId)
                throw Refusal("The joined file " + quotedName(output) + " would replace the piece " +
                              quotedName(row.name) +
                              " before it is read.\r\r"
                              "Choose another name or folder for the joined file.");
        }
    }
    if (check)
        requireOutputIsNotTheCheck(*check, output);
    // Ours is checked before the output: a chop's set is known whole.
    const bool ours = check && check->ours();
    if (ours) {
        requireListingFitsCheck(request, *check);
        const auto pieces = std::size_t(std::count_if(request.rows.begin(), request.rows.end(),
                                                      [](const ListedEntry& row) { return row.isNumberedPiece(); }));
        requireSizesOfAChop(request, *check, pieces);
    }
    const bool replaces = requireWritableOutput(request, output);
    JoinPlan plan = planWith(request, check);
    if (replaces)
        plan.replacedOutput = output;
    for (std::size_t i = 0; i < plan.rowsToRead; ++i)
        requireRowInSequence(request, i);
    requirePlainPieces(request, plan.rowsToRead);
    recordPieces(request, plan);
    requireNoShortPieceInside(request, plan);
    if (check && !ours) {
        requireListingFitsCheck(request, *check);
        requireSizeOfCheck(*check, plan.expectedSize);
    }
    if (!check) {
        if (!request.recoveryPieces.empty())
            requireListingMatchesRecovery(request, plan);
        else if (!request.unusableCheckFile.empty())
            plan.unchecked = request.unusableCheckFile + "\r\rSo the pieces cannot be verified.";
        else
            plan.unchecked = uncheckedReason(request, plan);
    } else if (!check->file.whole()) {
        const auto named = check->pieceIndex();
        plan.unchecked =
            uncheckedByLines(check->noun() + " " + quotedName(fileNamePart(check->file.path)), check->file.unusable,
                             check->file.contradicted,
                             piecesWithoutLine(request, check->pieces.empty() ? 0 : plan.rowsToRead,
                                               [&](const std::string& name) { return named.count(name) > 0; }),
                             check->whole.has_value());
    }
    return plan;
}

// The header bytes the join skips are part of the piece and of its digest.
void hashHeader(InputFile& piece, std::int64_t length, DigestPipeline& digests)
{
    std::array<std::byte, 4096> block{};
    for (std::int64_t at = 0; at < length;) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(length - at, std::int64_t(block.size())));
        const std::size_t got = piece.readAt(block.data(), want, at);
        if (got < want)
            throwReadBeyondEnd(piece.path());
        digests.addToPiece(block.data(), got);
        at += std::int64_t(got);
    }
}

} // namespace

std::string setSequenceProblem(const JoinRequest& request)
{
    const std::optional<SetCheck> check = checkFor(request);
    if (check && check->ours())
        if (std::string problem = listingUnlikeCheck(*check, request.rows); !problem.empty())
            return problem;
    const JoinPlan plan = planWith(request, pointerTo(check));
    for (std::size_t i = 0; i < plan.rowsToRead; ++i)
        if (std::optional<std::string> problem = rowOutOfSequence(request, i))
            return *problem;
    return std::string();
}

JoinPlan checkJoin(const JoinRequest& request)
{
    std::optional<SetCheck> check = checkFor(request);
    JoinPlan plan = checkWith(request, pointerTo(check));
    plan.check = std::move(check);
    // An interrupted join of the same request: its journal names the
    // digests the plan verifies with.
    if (const std::optional<InterruptedJoin> found = findInterruptedJoin(request, plan))
        plan.resumable = JoinResumable{found->pieces, plan.rowsToRead, found->bytes};
    requireFreeSpace(request, plan);
    return plan;
}

namespace {

// Where the joined bytes go: a stream (a device, a pipe, a terminal, the
// caller's descriptor) directly, a file through a hidden staging file
// beside its real name, under the output's lock.
class JoinOutput {
public:
    JoinOutput(const JoinRequest& request, const JoinPlan& plan, const std::string& path)
    {
        if (request.outputDescriptor) {
            file_ = &direct_.emplace(BorrowedDescriptor{*request.outputDescriptor}, path);
        } else if (namesStream(path)) {
            file_ = &direct_.emplace(path, Creation::Existing, std::string(), request.faults);
        } else {
            lock_.emplace(request.outputFolder, LockFileName{makeRunFileName(RunFile::OutputLock, request.outputName)},
                          "the joined file " + quotedName(path), path);
            // The interrupted join, found again now that no other run can be
            // continuing it.
            if (request.resume && plan.resumable)
                resumed_ = findInterruptedJoin(request, plan);
            // The run files of a set of that name (a chop's lock and
            // journal) are no staged output; the join's own go below.
            const auto ofTheOutput = [&](const StagingEntry& entry) {
                return entry.standsFor(request.outputName) && !isRunFileTag(entry.tag);
            };
            if (resumed_) {
                removeStaleStaging(request.outputFolder, ofTheOutput,
                                   {stagingNameOf(request.outputName, resumed_->journal.request.tag)});
                staged_.emplace(request.outputFolder, request.flush, resumed_->journal.request.tag, request.faults);
                file_ = staged_->continueFile(request.outputName, resumed_->bytes);
                if (!file_) {
                    staged_.reset();
                    resumed_.reset();
                }
            }
            if (!resumed_) {
                removeStaleStaging(request.outputFolder, ofTheOutput);
                removeJournal(request.outputFolder, request.outputName, JournalOf::Output);
                // A join of an earlier version kept its journal under the
                // set's name: that one goes, a chop's stays.
                removeJournal(request.outputFolder, request.outputName, JournalOf::Set, "join");
                staged_.emplace(request.outputFolder, request.flush, request.faults);
                file_ = &staged_->open(request.outputName);
            }
            return;
        }
        // Only a file behind the stream's name can be on a disk to wait for.
        struct stat st {};
        toFile_ = ::fstat(file_->fd(), &st) == 0 && S_ISREG(st.st_mode);
    }

    OutputFile& file() { return *file_; }
    // A stream the caller opened may be a file of the set itself (a shell's
    // "-o - >> data-003.ch1"): writing there would damage what is still to
    // be read, so it is refused before any byte goes. A staged output is a
    // new file of its own.
    void refuseWritingIntoTheSet(const JoinRequest& request, const JoinPlan& plan) const
    {
        if (staged_ || !toFile_)
            return;
        const FileIdentity outputId = file_->identity();
        std::vector<std::string> ofTheSet;
        for (const ListedEntry& row : request.rows)
            ofTheSet.push_back(joinPath(request.pattern.folder, row.name));
        if (plan.check && !plan.check->file.path.empty())
            ofTheSet.push_back(plan.check->file.path);
        for (const std::string& path : ofTheSet)
            if (identityOf(path) == outputId)
                throw Refusal("The joined file would be written into " + quotedName(fileNamePart(path)) +
                              ", a file of the set being joined.\r\rNothing was joined. Send the output "
                              "elsewhere.");
    }
    Flush flush(Flush asked) const { return staged_ || toFile_ ? asked : Flush::Deferred; }
    // The interrupted join this one continues; nothing when it started afresh.
    const std::optional<InterruptedJoin>& resumed() const { return resumed_; }
    std::string stagedPath() const { return staged_ ? staged_->stagedPath(0) : std::string(); }
    // Cuts the continued file back to where its first `pieces` recorded
    // pieces end.
    void keepOnly(std::size_t pieces)
    {
        if (resumed_ && pieces < resumed_->pieces) {
            resumed_->pieces = pieces;
            resumed_->bytes = joinedBytesOf(resumed_->journal, pieces);
            staged_->cutOpenFile(resumed_->bytes);
        }
    }
    // The journal of a staged output, from its kept pieces on; none for a
    // stream.
    RunJournal* startJournal(const JoinRequest& request, const JoinPlan& plan)
    {
        if (!staged_)
            return nullptr;
        const bool sync = request.flush == Flush::ToDisk;
        if (resumed_) {
            journal_.emplace(request.outputFolder, resumed_->journal, resumed_->pieces, sync);
        } else if (const std::optional<JournalRequest> first = joinJournalRequest(request, plan, staged_->tag())) {
            journal_.emplace(request.outputFolder, request.outputName, *first, sync,
                             joinPath(request.outputFolder, request.outputName), JournalOf::Output);
        }
        return journal_ ? &*journal_ : nullptr;
    }
    void publish(const JoinRequest& request)
    {
        if (staged_) {
            Publication how;
            if (request.agreed.covers(request.outputName))
                how.mayReplace.push_back(request.outputName);
            staged_->publish(how);
            if (journal_)
                journal_->remove();
            return;
        }
        if (toFile_ && request.flush == Flush::ToDisk)
            direct_->flush();
        direct_->close();
    }
    void discard(Cancelled& cancelled)
    {
        if (staged_)
            staged_->discard(cancelled);
    }

private:
    std::optional<RunLock> lock_;
    std::optional<InterruptedJoin> resumed_;
    std::optional<Staging> staged_;
    std::optional<RunJournal> journal_;
    std::optional<OutputFile> direct_;
    OutputFile* file_ = nullptr;
    bool toFile_ = false;
};

// The digests a join checks as it copies: those the set's check names, the
// pieces' and the joined file's. Hashed on worker threads while the join's
// own thread copies.
struct JoinDigests {
    std::optional<DigestPipeline> pipeline;
    std::vector<std::string> names; // of the pieces hashed, in the order of their digests

    explicit JoinDigests(const JoinPlan& plan)
    {
        if (plan.check)
            pipeline.emplace(plan.check->kind(), digestsFor(*plan.check, true));
    }
    DigestPipeline* mover() { return pipeline ? &*pipeline : nullptr; }
    void endPiece(const std::string& name)
    {
        if (!pipeline)
            return;
        pipeline->endPiece();
        names.push_back(name);
    }
    // Refuses a join whose digests differ, before the output takes its
    // name; true when there were digests to check.
    bool verify(const JoinPlan& plan, const std::string& outputPath, OperationObserver* observer)
    {
        if (!plan.check)
            return false;
        if (std::optional<std::string> mismatch =
                checkMismatch(*plan.check, names, pipeline->finish(), outputPath, observer))
            throw Refusal(*mismatch);
        return true;
    }
};

// Appends the rows to `output` in order, as the plan has them; the pieces
// are checked again as each is opened and read, since they may have changed
// since the listing.
void copyPieces(const JoinRequest& request, const JoinPlan& plan, std::size_t first, OutputFile& output, Flush flush,
                JoinDigests& digests, JoinRecorder& recorder, ProgressMeter& meter, JoinResult& result)
{
    const bool imbedded = request.kind == PieceKind::NameImbedded;
    const FileIdentity outputId = output.identity();
    ByteMover mover(request.mode);
    mover.digests = digests.mover();
    meter.drive(mover, flush, [&] { return &output; });

    // With checksums the set is known; without, rows after the plan are
    // read only when the pieces grew since the listing.
    const std::size_t rowLimit = plan.check && plan.check->ours() ? plan.rowsToRead : request.rows.size();
    for (std::size_t i = first; i < rowLimit; ++i) {
        // Never read past the set into other files.
        if (i >= plan.rowsToRead) {
            requireRowInSequence(request, i);
            requirePlainPieces(request, i + 1);
        }
        meter.pollCancel();
        const std::string& current = request.rows[i].name;
        meter.setCurrent(current);
        const std::string path = joinPath(request.pattern.folder, current);
        if (request.faults)
            request.faults->opening(path);
        // A link there now is not followed, and the opened file must be the
        // one the check saw: a name swapped since could feed in any file.
        const std::optional<JoinPlan::SeenPiece> seen = i < plan.pieces.size() ? plan.pieces[i] : std::nullopt;
        std::optional<InputFile> opened;
        try {
            opened.emplace(path, request.faults, InputFile::Links::Refuse);
        } catch (const FileError& error) {
            if (error.osError() != ELOOP)
                throw;
        }
        if (!opened || !opened->isRegularFile() || opened->identity() == outputId || !isSeenPiece(*opened, seen))
            throw Refusal(quotedName(current) +
                          " is no longer a piece file of the set, so the join "
                          "stopped.\r\rNothing was joined.");
        InputFile& piece = *opened;
        // Cut short since the listing: the joined file would lack bytes.
        if (i < plan.rowsToRead && piece.size() < request.rows[i].size)
            throwReadBeyondEnd(path);
        if (imbedded && i == 0) {
            if (digests.pipeline)
                hashHeader(piece, request.headerLength, *digests.pipeline);
            piece.skip(request.headerLength);
        }
        const std::int64_t moved = mover.move(piece, output, request.chunkSize);
        piece.close();
        result.rowsRead = i + 1;
        result.lastPieceRead = current;
        digests.endPiece(current);
        meter.report();
        // Fewer bytes than listed: the piece was cut short after the
        // listing, and the joined file lacks what it held.
        if (i < plan.rowsToRead && moved < listedTake(request, i))
            throwReadBeyondEnd(path);
        recorder.joined(moved, output);
        const bool mayBeShort = imbedded && i == 0;
        if (!mayBeShort && moved != request.chunkSize)
            break;
    }
}

// How many of the recorded pieces, in a row from the first, the staged file
// at `stagedPath` holds exactly as the pieces are now.
std::size_t stagedPiecesMatching(const JoinRequest& request, const InterruptedJoin& found,
                                 const std::string& stagedPath, ProgressMeter& meter)
{
    InputFile staged(stagedPath, nullptr, InputFile::Links::Refuse);
    std::int64_t at = 0;
    for (std::size_t i = 0; i < found.pieces; ++i) {
        meter.pollCancel();
        meter.setCurrent(request.rows[i].name);
        const std::int64_t size = found.journal.pieces[i].size;
        const std::int64_t skipped = i == 0 && request.kind == PieceKind::NameImbedded ? request.headerLength : 0;
        InputFile piece(joinPath(request.pattern.folder, request.rows[i].name), request.faults,
                        InputFile::Links::Refuse);
        if (!sameBytesAt(staged, at, piece, skipped, size))
            return i;
        at += size;
        meter.advance(size);
    }
    return found.pieces;
}

// Takes over the pieces an interrupted join recorded: with digests their
// bytes in the staged file are read back once, which carries the joined
// file's digest across, and each piece's must be its record's; the staged
// file is cut back to the first that is not. How many pieces were taken.
std::size_t takeOverJoinedPieces(const JoinRequest& request, JoinOutput& output, std::optional<JoinDigests>& digests,
                                 std::optional<ProgressMeter>& meter, OperationObserver* observer, const JoinPlan& plan)
{
    if (!output.resumed())
        return 0;
    const InterruptedJoin& found = *output.resumed();
    const std::size_t recorded = found.pieces;
    DigestPipeline* pipeline = digests->mover();
    if (!pipeline) {
        // Without digests a record's size proves nothing of the staged
        // bytes: each piece's are read back against the piece itself.
        const std::size_t matching = stagedPiecesMatching(request, found, output.stagedPath(), *meter);
        output.keepOnly(matching);
        return matching;
    }
    const auto endPiece = [&](std::size_t i) { digests->endPiece(request.rows[i].name); };
    const bool compare = found.journal.request.digests;
    const std::size_t matching =
        readBackJoined(request, found.journal, recorded, output.stagedPath(), *pipeline, compare, endPiece, *meter);
    if (matching == recorded)
        return recorded;
    // The piece that failed went into the digests too: they start again
    // over the pieces kept.
    output.keepOnly(matching);
    digests.reset();
    digests.emplace(plan);
    meter.emplace(observer, plan.expectedSize);
    const std::size_t fed = readBackJoined(
        request, found.journal, matching, output.stagedPath(), *digests->mover(), false,
        [&](std::size_t i) { digests->endPiece(request.rows[i].name); }, *meter);
    if (fed != matching)
        throw Refusal("The unfinished " + quotedName(request.outputName) +
                      " was changed by another program while "
                      "Kestrix read it back, so nothing was kept.\r\rRetry when no other program writes there.");
    return matching;
}

} // namespace

JoinResult joinPieces(const JoinRequest& request, OperationObserver* observer)
{
    return joinPieces(request, checkJoin(request), observer);
}

JoinResult joinPieces(const JoinRequest& request, const JoinPlan& plan, OperationObserver* observer)
{
    JoinResult result;
    result.outputPath = joinPath(request.outputFolder, request.outputName);
    if (plan.check)
        result.checksumFile = plan.check->file.path;
    result.unchecked = !plan.unchecked.empty();
    if (!plan.replacedOutput.empty() && !request.agreed.covers(request.outputName))
        throw Refusal("The joined file " + quotedName(plan.replacedOutput) +
                      " already exists.\r\r"
                      "Choose another name or folder for the joined file, or let it be replaced.");

    JoinOutput output(request, plan, result.outputPath);
    output.refuseWritingIntoTheSet(request, plan);
    try {
        std::optional<JoinDigests> digests(std::in_place, plan);
        std::optional<ProgressMeter> meter(std::in_place, observer, plan.expectedSize);
        const std::size_t first = takeOverJoinedPieces(request, output, digests, meter, observer, plan);
        if (first > 0) {
            result.piecesResumed = first;
            result.bytesResumed = output.resumed()->bytes;
            result.rowsRead = first;
            result.lastPieceRead = request.rows[first - 1].name;
        }
        const bool imbedded = request.kind == PieceKind::NameImbedded;
        // A set whose last piece was taken over has ended.
        const bool ended =
            first > 0 && !(imbedded && first == 1) && listedTake(request, first - 1) != request.chunkSize;
        // A continued journal is cut back to the pieces kept at once; a new
        // one is made as its first piece is recorded.
        RunJournal* continued = output.resumed() ? output.startJournal(request, plan) : nullptr;
        JoinRecorder recorder([&]() { return continued ? continued : output.startJournal(request, plan); },
                              joinRecordsDigests(request, plan) ? digests->mover() : nullptr,
                              request.flush == Flush::ToDisk, plan.rowsToRead, first);
        if (!ended)
            copyPieces(request, plan, first, output.file(), output.flush(request.flush), *digests, recorder, *meter,
                       result);
        // Only a check of every piece and of the set's end is a verified join.
        result.checksumsVerified = digests->verify(plan, result.outputPath, observer) && plan.unchecked.empty();
        result.bytesWritten = result.bytesResumed + output.file().written();
        output.publish(request);
    } catch (Cancelled& cancelled) {
        output.discard(cancelled);
        throw;
    }
    result.rowsLeftUnread = request.rows.size() - result.rowsRead;
    return result;
}

} // namespace kestrix
