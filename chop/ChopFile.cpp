// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChopFile.h"

#include "CheckFiles.h"
#include "CompanionNames.h"
#include "SetCheck.h"
#include "Digest.h"
#include "DigestPipeline.h"
#include "Errors.h"
#include "Files.h"
#include "JoinKit.h"
#include "Md5Lanes.h"
#include "MessageText.h"
#include "NameHeader.h"
#include "NumberText.h"
#include "Par2PacketWriter.h"
#include "Par2Packets.h"
#include "Par2Stream.h"
#include "PathParts.h"
#include "PieceListing.h"
#include "ProgressMeter.h"
#include "RecoveryFiles.h"
#include "RecoveryWriter.h"
#include "RecordBatch.h"
#include "RunJournal.h"
#include "RunLock.h"
#include "StalePieces.h"
#include "Sha256.h"
#include "Staging.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <sys/stat.h>

namespace kestrix {

namespace {

// With recovery data every byte passes through a buffer (read, handed to
// the recovery stream, written). One that stays in the core's second-level
// cache moves 1 GiB in about half the system time of a 4 MiB one
// (measured on Zen 3, ext4).
constexpr std::size_t kRecoveryMoveBytes = 512u << 10;

// The entries of the destination of this chop's pieces' exact names: those
// it will replace (counters up to the plan's count), older pieces past them
// that are no folders, and the folders past them (`foldersPast`).
void findPiecesAlreadyThere(const ChopRequest& request, ChopPlan& plan, std::vector<std::string>& foldersPast)
{
    if (plan.pieceCount <= 0)
        return;
    for (ExistingPiece& piece : existingPieces(request.destinationFolder, request.base, request.kind)) {
        if (piece.counter <= plan.pieceCount)
            plan.replaced.push_back(std::move(piece.name));
        else if (!piece.isFolder)
            plan.olderPieces.push_back(std::move(piece.name));
        else
            foldersPast.push_back(std::move(piece.name));
    }
}

// The source is the piece `name` of its own set, under that name or through
// a link: creating the piece would empty it.
[[noreturn]] void refuseOwnPiece(const std::string& name)
{
    throw Refusal("The file to chop would be overwritten by its own piece " + quotedName(name) +
                  ".\r\rChoose another base file name or destination folder.");
}

// The last piece's size, its header included when it is also the first.
std::int64_t lastPieceSize(const ChopRequest& request, const ChopPlan& plan)
{
    return plan.sourceSize + plan.layout.headerLength() - (plan.pieceCount - 1) * request.maxSize;
}

// A piece this chop would write that is the source itself (same name in the
// same folder, or a link to it): creating it would empty the source. An
// older piece past the new set that is the source under its own name: the
// chop would delete it with the older pieces (another link to the source
// may go; the source keeps its name).
void refuseTouchingSource(const ChopRequest& request, const ChopPlan& plan)
{
    const std::optional<FileIdentity> source = identityOf(request.sourcePath);
    if (!source)
        return;
    for (const std::string& name : plan.replaced) {
        if (identityOf(joinPath(request.destinationFolder, name)) == source)
            refuseOwnPiece(name);
    }
    const auto folderOf = [](const std::string& folder) { return identityOf(folder.empty() ? "." : folder); };
    const std::optional<FileIdentity> sourceFolder = folderOf(folderPart(request.sourcePath));
    const bool sourceInDestination = sourceFolder && sourceFolder == folderOf(request.destinationFolder);
    for (const std::string& name : plan.olderPieces) {
        if (sourceInDestination && name == fileNamePart(request.sourcePath))
            throw Refusal("The file to chop is named like an older piece of this set, " + quotedName(name) +
                          ", which the chop would delete.\r\rChoose another base file name or destination folder.");
    }
}

// One checksum file cannot list the source and a piece under one name, and
// must not be written over the source.
void refuseUnlistableSource(const ChopRequest& request)
{
    const std::string sourceName = fileNamePart(request.sourcePath);
    if (pieceCounterOf(sourceName, chopPatternOf(request)) > 0)
        throw Refusal("The file to chop is named " + quotedName(sourceName) +
                      " like one of its own pieces, so one checksum file cannot list both.\r\r"
                      "Choose another base file name, or chop without checksums.");
    const std::string checksumPath = checksumPathFor(chopPatternOf(request));
    if (const std::optional<FileIdentity> source = identityOf(request.sourcePath);
        source && identityOf(checksumPath) == source)
        throw Refusal("The file to chop would be overwritten by the checksum file " +
                      quotedName(fileNamePart(checksumPath)) +
                      ".\r\rChoose another base file name or destination folder.");
}

JournalRequest journalRequestFor(const ChopRequest& request, const struct stat& st, std::string tag);

// The new pieces are staged beside the files they replace, so those count
// as taken until the end: the room must hold both sets at once.
void refuseWithoutSpace(const ChopRequest& request, const ChopPlan& plan)
{
    if (plan.pieceCount <= 0)
        return;
    const DiskSpace space = diskSpace(request.destinationFolder, request.faults);
    const std::int64_t last = lastPieceSize(request, plan);
    requireFileFits(request.destinationFolder, space, plan.pieceCount > 1 ? request.maxSize : last);
    std::int64_t needed =
        (plan.pieceCount - 1) * bytesOnDisk(request.maxSize, space.blockSize) + bytesOnDisk(last, space.blockSize);
    std::int64_t names = plan.pieceCount;
    if (plan.recovery) {
        // Staged beside the pieces, each file rounded up to whole blocks.
        needed += plan.recovery->bytes + plan.recovery->files * space.blockSize;
        names += plan.recovery->files;
    }
    if (request.writeJoinKit) {
        const std::int64_t kitBytes =
            kitSizeBound(request.base, request.kind, plan.pieceCount, request.maxSize, plan.layout.headerLength(),
                         fileNamePart(request.sourcePath), plan.sourceSize,
                         request.writeChecksums ? fileNamePart(checksumPathFor(chopPatternOf(request))) : "");
        // Three files, each at most the whole in blocks.
        needed += 3 * bytesOnDisk(kitBytes, space.blockSize);
        names += 3;
    }
    if (request.writeChecksums) {
        needed +=
            bytesOnDisk(checksumFileSize(request.base, request.kind, plan.pieceCount, fileNamePart(request.sourcePath)),
                        space.blockSize);
        ++names;
    }
    // The journal beside the staged pieces; a resumable run's is there
    // already, and continued or started over it stays as large. Like the
    // folder's entries it is bookkeeping, left out of a count in bytes.
    struct stat source {};
    if (!plan.resumable && space.blockSize > 1 && ::stat(request.sourcePath.c_str(), &source) == 0) {
        needed +=
            bytesOnDisk(journalBytesBound(journalRequestFor(request, source, std::string(12, '0')), plan.pieceCount),
                        space.blockSize);
        ++names;
    }
    needed += folderGrowth(names, space.blockSize);
    // The pieces an interrupted run left are on the disk already: continued,
    // they stay; started over, they are deleted before a byte is written.
    // Either way their room is the chop's, whatever the user answers.
    if (plan.resumable) {
        needed = std::max<std::int64_t>(0, needed - plan.resumable->blocksDone(space.blockSize));
        names = std::max<std::int64_t>(0, names - plan.resumable->piecesDone);
    }
    if (space.freeEntries >= 0 && names > space.freeEntries)
        throw Refusal("The file system of " + quotedName(request.destinationFolder) + " has room for " +
                      AddCommas(space.freeEntries) + " more files, and the chop makes " + AddCommas(names) +
                      ".\r\rChoose a larger size or another destination folder, and retry.");
    requireRoom(request.destinationFolder, space, needed, {"the pieces", "they need", "another destination folder"},
                plan.replaced.empty()
                    ? std::string()
                    : "The " + AddCommas(std::int64_t(plan.replaced.size())) +
                          " files of the same names stay until the new pieces are complete; deleting them first "
                          "makes room.");
}

// A piece name taken by something a piece cannot replace.
// A folder or pipe named like a piece the chop writes: it cannot replace
// it. A folder named like a piece past the set, when a join would read on
// past the last piece (a full one): it would take the folder for the next
// piece and refuse the set.
void refuseOccupiedNames(const ChopRequest& request, const ChopPlan& plan, const std::vector<std::string>& foldersPast)
{
    auto refuse = [&](const std::string& name, EntryType type) {
        throw Refusal("The destination folder holds " + entryTypeText(type) + " named " + quotedName(name) +
                      ", the name of a piece.\r\rMove it away or choose another base file name, and retry.");
    };
    // The scan of existing pieces goes by name, so folders and pipes are
    // among them.
    for (const std::string& name : plan.replaced) {
        const EntryType type = entryTypeOf(joinPath(request.destinationFolder, name));
        if (type != EntryType::Missing && type != EntryType::RegularFile && type != EntryType::SymbolicLink)
            refuse(name, type);
    }
    // A name-imbedded set's join reads on after its first piece whatever
    // its size.
    const bool readsOn = plan.pieceCount > 0 && (lastPieceSize(request, plan) == request.maxSize ||
                                                 (request.kind == PieceKind::NameImbedded && plan.pieceCount == 1));
    if (readsOn && !foldersPast.empty())
        throw Refusal("The destination folder holds a folder named " + quotedName(foldersPast.front()) +
                      ", the name of a piece of this set, which a join would take for part of it."
                      "\r\rMove it away or choose another base file name, and retry.");
}

ChecksumOwner checksumOwner(const ChopRequest& request)
{
    const std::string path = checksumPathFor(chopPatternOf(request));
    const EntryType type = entryTypeOf(path);
    if (type == EntryType::Missing)
        return ChecksumOwner::None;
    if (type != EntryType::RegularFile)
        return ChecksumOwner::Foreign;
    try {
        const SetPattern pattern = chopPatternOf(request);
        return matchSetCheck(readCheckFile(path, kSetChecksumType), pieceCounterFor(pattern), {})
                   ? ChecksumOwner::ThisSet
                   : ChecksumOwner::Foreign;
    } catch (const Refusal&) {
        return ChecksumOwner::Foreign; // not a checksum list at all
    } catch (const FileError&) {
        return ChecksumOwner::Foreign; // unreadable: not known to be ours
    }
}

// Staging files of this set's pieces, checksum file, join kit and recovery
// files that a killed run left behind.
bool belongsToSet(const ChopRequest& request, const std::string& realName)
{
    if (pieceCounterOf(realName, chopPatternOf(request)) > 0)
        return true;
    // Recovery files as any PAR2 tool spells them (".PAR2" too), as they
    // are cleaned up elsewhere.
    if (const std::optional<Par2Name> recovery = par2NameOf(realName))
        return recovery->base == recoveryBaseOf(request);
    const std::optional<CompanionName> companion = parseCompanionName(realName);
    if (!companion || companion->base != request.base)
        return false;
    switch (companion->what) {
    case Companion::ChecksumFile: return companion->pieceExtension == pieceExtensionOf(request.kind);
    case Companion::KitShellScript:
    case Companion::KitCmdScript:
    case Companion::KitReadme: return true;
    case Companion::RecoveryIndex:
    case Companion::RecoveryVolume: break;
    }
    return false;
}

// The join kit's names are free or taken by files it may replace.
void planJoinKit(const ChopRequest& request, ChopPlan& plan)
{
    requireKitNames(request.base, request.kind, fileNamePart(request.sourcePath));
    requireKitPieceCount(plan.pieceCount);
    for (const std::string& name : kitFileNames(request.base)) {
        const std::string path = joinPath(request.destinationFolder, name);
        plan.kitFiles.push_back(path);
        const EntryType type = entryTypeOf(path);
        if (type == EntryType::Missing)
            continue;
        if (!isPlainRegularFile(path))
            throw Refusal(quotedName(name) + " in the destination folder is " + entryTypeText(type) +
                          ", which the join kit cannot replace.\r\rMove it away, or chop without a join kit.");
        plan.replacedKitFiles.push_back(path);
    }
}

// The files of the kit's names that a chop of this set wrote earlier.
std::vector<std::string> ownKitFiles(const ChopRequest& request)
{
    std::vector<std::string> own;
    for (const std::string& name : kitFileNames(request.base)) {
        const std::string path = joinPath(request.destinationFolder, name);
        if (!isPlainRegularFile(path))
            continue;
        try {
            if (isKitFileOf(request.base, request.kind, name, readCheckText(path)))
                own.push_back(path);
        } catch (const Refusal&) {
            // too large to be a kit
        } catch (const FileError&) {
            // unreadable: not known to be ours
        }
    }
    return own;
}

ExistingRecoveryFiles recoveryFilesThere(const ChopRequest& request)
{
    const SetPattern pieces = chopPatternOf(request);
    return existingRecoveryFiles(request.destinationFolder, recoveryBaseOf(request),
                                 [&](const std::string& name) { return pieceCounterOf(name, pieces) > 0; });
}

// The recovery data of the set as checked: PAR2 must be able to record
// the pieces.
RecoveryPlan planRecoveryOf(const ChopRequest& request, const ChopPlan& plan)
{
    const std::string lastName = pieceNameOf(request.base, std::max<std::int64_t>(plan.pieceCount, 1), request.kind);
    if (!isPlainTargetName(lastName))
        throw Refusal("Recovery data cannot be written for pieces named " + quotedName(lastName) +
                      ": PAR2 files record plain file names without line breaks.\r\r"
                      "Choose another base file name, or chop without recovery data.");
    // par2 and other PAR2 tools take "*" and "?" in the names they are
    // given as patterns, so such a set could not be checked or repaired
    // with them: refused before anything is written, not after.
    if (request.base.find_first_of("*?") != std::string::npos)
        throw Refusal("Recovery data cannot be written for pieces named " + quotedName(lastName) +
                      ": PAR2 tools take a name with \"*\" or \"?\" for a pattern of names.\r\r"
                      "Choose another base file name, or chop without recovery data.");
    const std::int64_t total = plan.sourceSize + plan.layout.headerLength();
    return planRecovery(plan.pieceCount, std::min(request.maxSize, total), request.recoveryPercent,
                        plan.pieceCount * std::int64_t(lastName.size()), total);
}

// What a journal records of this request and of the source as `st` shows it.
JournalRequest journalRequestFor(const ChopRequest& request, const struct stat& st, std::string tag)
{
    JournalRequest journal;
    journal.operation = "chop";
    journal.tag = std::move(tag);
    journal.source = FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    journal.sourceSize = st.st_size;
    journal.sourceChangedNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    journal.sourceStatusNs = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    journal.maxSize = request.maxSize;
    journal.kind = request.kind;
    journal.base = request.base;
    journal.destination = request.destinationFolder;
    journal.digests = request.writeChecksums || request.writeJoinKit;
    return journal;
}

// The journal of an interrupted chop of this very request, the source
// unchanged since (same file, size and modification time).
std::optional<JournalContents> matchingJournal(const ChopRequest& request)
{
    std::optional<JournalContents> found = readJournal(request.destinationFolder, recoveryBaseOf(request));
    struct stat st {};
    if (!found || ::stat(request.sourcePath.c_str(), &st) != 0 ||
        found->request != journalRequestFor(request, st, found->request.tag))
        return std::nullopt;
    return found;
}

// How many recorded pieces still stand staged at their recorded sizes, in
// a row from the first. Their bytes are checked against the recorded
// digests only as the run takes them over.
ChopResumable standingPieces(const ChopRequest& request, const JournalContents& found)
{
    ChopResumable standing;
    for (const JournalPiece& piece : found.pieces) {
        const std::string path =
            joinPath(request.destinationFolder,
                     stagingNameOf(pieceNameOf(request.base, piece.index, request.kind), found.request.tag));
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != piece.size)
            break;
        ++standing.piecesDone;
        standing.pieceSizes.push_back(piece.size);
    }
    return standing;
}

} // namespace

std::int64_t ChopResumable::blocksDone(std::int64_t blockSize) const
{
    std::int64_t bytes = 0;
    for (const std::int64_t size : pieceSizes)
        bytes += bytesOnDisk(size, blockSize);
    return bytes;
}

std::vector<std::string> filesReplacedOrDeleted(const ChopPlan& plan)
{
    std::vector<std::string> names;
    for (const ExistingFile& file : plan.existing)
        names.push_back(file.name);
    return names;
}

SetPattern chopPatternOf(const ChopRequest& request)
{
    return setPatternOf(request.destinationFolder, request.base, pieceExtensionOf(request.kind));
}

std::int64_t checksumFileSize(const std::string& base, PieceKind kind, std::int64_t pieceCount,
                              const std::string& sourceName)
{
    const std::string zeros(kSha256HexLength, '0');
    const auto lineOf = [&](const std::string& name) {
        return std::int64_t(checksumLine(CheckEntry{name, zeros}).size());
    };
    std::int64_t total = std::int64_t(wholeFileChecksumLine(CheckEntry{sourceName, zeros}).size());
    if (pieceCount <= 0)
        return total;
    // Counters up to 999 take three digits; each further digit adds a byte
    // to every line from 1000, 10000, ... on.
    total += pieceCount * lineOf(pieceNameOf(base, 1, kind));
    for (std::int64_t from = 1000; from <= pieceCount && from > 0; from *= 10)
        total += pieceCount - from + 1;
    return total;
}

std::string recoveryBaseOf(const ChopRequest& request)
{
    return recoveryBaseOf(request.base, std::string(pieceExtensionOf(request.kind)));
}

std::string baseNameFor(const std::string& sourcePath)
{
    const std::string base = nameWithoutExtension(sourcePath);
    if (!base.empty())
        return base;
    const std::string name = fileNamePart(sourcePath);
    const std::size_t start = name.find_first_not_of('.');
    return start == std::string::npos ? name : name.substr(start);
}

namespace {

// What ChopPlan::existing lists, in the order the user is shown it.
void listExistingFiles(const ChopRequest& request, ChopPlan& plan)
{
    using Role = ExistingFile::Role;
    const auto add = [&](const std::string& pathOrName, Role role) {
        plan.existing.push_back(ExistingFile{fileNamePart(pathOrName), role});
    };
    for (const std::string& name : plan.replaced)
        add(name, Role::Piece);
    if (!plan.checksumFile.empty() && plan.checksumFileThere != ChecksumOwner::None)
        add(plan.checksumFile,
            plan.checksumFileThere == ChecksumOwner::Foreign ? Role::ForeignChecksumFile : Role::ChecksumFile);
    for (const std::string& name : plan.olderPieces)
        add(name, Role::OlderPiece);
    if (plan.checksumFile.empty() && plan.checksumFileThere == ChecksumOwner::ThisSet)
        add(checksumPathFor(chopPatternOf(request)), Role::StaleChecksumFile);
    for (const std::string& path : plan.staleRecoveryFiles)
        add(path, Role::StaleRecoveryFile);
    for (const std::string& path : plan.replacedKitFiles)
        add(path, Role::KitFile);
    for (const std::string& path : plan.staleKitFiles)
        add(path, Role::StaleKitFile);
}

} // namespace

ChopPlan checkChop(const ChopRequest& request)
{
    if (request.maxSize <= 0)
        throw Refusal("Max File Size to Create must be at least 1 byte; " + AddCommas(request.maxSize) +
                      " cannot make any files.\r\r"
                      "Please enter a positive size and retry.");
    if (request.base.find('/') != std::string::npos || request.base.find('\0') != std::string::npos)
        throw Refusal("Base File Name for New Files must be a plain name, without \"/\": " + quotedName(request.base) +
                      ".");
    ChopPlan plan;
    plan.layout = pieceLayoutFor(request.kind, request.sourcePath);
    if (request.kind == PieceKind::NameImbedded) {
        const std::string name = fileNamePart(request.sourcePath);
        if (!canImbedName(name))
            throw Refusal("The name " + quotedName(name) +
                          " contains \"$\", which Name-imbedded Files cannot store.\r\r"
                          "Choose \"Simple Files\" to chop this file.");
        const std::int64_t h = plan.layout.headerLength();
        if (request.maxSize <= h)
            throw Refusal(
                "Max File Size to Create is too small for Name-imbedded Files: the first "
                "file holds the " +
                std::to_string(h) + "-byte name " + quotedName(plan.layout.header) +
                " and at least one byte of the file.\r\r"
                "Use at least " +
                AddCommas(h + 1) + " bytes, or choose \"Simple Files\".");
    }
    plan.sourceSize = fileSize(request.sourcePath);
    plan.pieceCount = piecesNeeded(plan.sourceSize, request.maxSize, request.kind, plan.layout.headerLength());
    // What a killed chop left midway through its publication is settled
    // first, so that the plan lists, and the user is asked about, the files
    // that will be there when this chop publishes. Only under the set's
    // lock: a live run's publication is never touched, and one that is
    // running now settles what it finds itself.
    try {
        const RunLock lock(request.destinationFolder, recoveryBaseOf(request),
                           "the pieces of " + quotedName(request.base),
                           joinPath(request.destinationFolder, pieceNameOf(request.base, 1, request.kind)));
        settleStalePublicationsOfSet(request.destinationFolder, request.base, request.kind,
                                     fileNamePart(checksumPathFor(chopPatternOf(request))),
                                     std::max<std::int64_t>(plan.pieceCount, 1),
                                     [&](const std::string& shown) { return belongsToSet(request, shown); });
    } catch (const Refusal&) {
    }
    std::vector<std::string> foldersPast;
    findPiecesAlreadyThere(request, plan, foldersPast);
    refuseTouchingSource(request, plan);
    refuseOccupiedNames(request, plan, foldersPast);
    const ChecksumOwner owner = checksumOwner(request);
    if (request.writeChecksums) {
        refuseUnlistableSource(request);
        plan.checksumFile = checksumPathFor(chopPatternOf(request));
        plan.checksumFileThere = owner;
        if (owner == ChecksumOwner::Foreign && !isPlainRegularFile(plan.checksumFile))
            throw Refusal(quotedName(fileNamePart(plan.checksumFile)) + " in the destination folder is " +
                          entryTypeText(entryTypeOf(plan.checksumFile)) +
                          ", which a checksum file cannot replace.\r\rMove it away, and retry.");
    } else if (owner == ChecksumOwner::ThisSet && plan.pieceCount > 0) {
        plan.checksumFileThere = owner;
    }
    if (request.writeJoinKit)
        planJoinKit(request, plan);
    else if (plan.pieceCount > 0)
        plan.staleKitFiles = ownKitFiles(request);
    if (request.recoveryPercent != 0)
        plan.recovery = planRecoveryOf(request, plan);
    if (plan.pieceCount > 0) {
        const ExistingRecoveryFiles existing = recoveryFilesThere(request);
        if (plan.recovery && !existing.foreign.empty())
            throw Refusal("The destination folder holds " + quotedName(fileNamePart(existing.foreign.front())) +
                          ", which is not recovery data of this set, so the chop will not replace it."
                          "\r\rMove it away, choose another base file name, or chop without recovery data.");
        plan.staleRecoveryFiles = existing.ofThisSet;
    }
    if (const std::optional<JournalContents> found = matchingJournal(request)) {
        ChopResumable standing = standingPieces(request, *found);
        standing.pieceCount = plan.pieceCount;
        if (standing.piecesDone > 0)
            plan.resumable = std::move(standing);
    }
    refuseWithoutSpace(request, plan);
    listExistingFiles(request, plan);
    return plan;
}

namespace {

// Records in the journal the pieces on the disk whose digests are done
// (all of them at once without digests), in order: at least all but the
// last, whose digest may still be on its way.
void recordPieces(RunJournal& journal, const std::vector<WrittenPiece>& pieces, DigestPipeline* digests,
                  std::size_t& recorded)
{
    std::vector<JournalPiece> records;
    if (!digests) {
        for (; recorded < pieces.size(); ++recorded)
            records.push_back(JournalPiece{std::int64_t(recorded) + 1, pieces[recorded].size, {}});
    } else {
        for (const std::string& sha256 : digests->pieceDigestsFrom(recorded, pieces.size() - 1)) {
            if (recorded >= pieces.size())
                break;
            records.push_back(JournalPiece{std::int64_t(recorded) + 1, pieces[recorded].size, sha256});
            ++recorded;
        }
    }
    journal.record(records);
}

// The pieces, staged under their hidden names, after the `pieces` taken
// over from an interrupted run. They follow the source as it is now, not
// the count shown earlier: every byte it holds gets a place. Each piece is
// on the disk before the journal records it.
void writePieces(const ChopRequest& request, const ChopPlan& plan, InputFile& source, Staging& staged,
                 ProgressMeter& meter, DigestPipeline* digests, Par2Stream* recovery, RunJournal& journal,
                 std::vector<WrittenPiece>& pieces)
{
    ByteMover mover(request.mode, recovery ? kRecoveryMoveBytes : kMoveStep);
    mover.digests = digests;
    if (recovery) {
        mover.onBytes = [recovery](const std::byte* data, std::size_t bytes) { recovery->add(data, bytes); };
        mover.bufferFor = [recovery](std::size_t most) { return recovery->space(most); };
    }
    OutputFile* piece = nullptr;
    meter.drive(mover, request.flush, [&] { return piece; });
    const std::string& header = plan.layout.header;

    std::size_t recorded = pieces.size();
    RecordBatch batch(false);
    for (std::int64_t counter = std::int64_t(pieces.size()) + 1;; ++counter) {
        meter.setTotal(std::max(meter.total(), source.size()));
        if (source.position() >= meter.total())
            break;
        meter.pollCancel();
        const std::int64_t capacity =
            pieceDataCapacity(counter, request.maxSize, request.kind, plan.layout.headerLength());
        meter.setCurrent(pieceNameOf(request.base, counter, request.kind));
        piece = &staged.open(meter.current());
        if (counter == 1 && request.kind == PieceKind::NameImbedded) {
            piece->write(header.data(), header.size());
            if (digests)
                digests->addToPiece(header.data(), header.size());
            if (recovery)
                recovery->add(header.data(), header.size());
        }
        const std::int64_t moved = mover.move(source, *piece, capacity);
        const WrittenPiece written{meter.current(), piece->written()};
        piece = nullptr;
        staged.close();
        if (digests)
            digests->endPiece();
        if (recovery)
            recovery->endFile();

        pieces.push_back(written);
        // A large set's pieces reach the disk in batches: one wait for the
        // file system a batch rather than one a piece.
        const bool due = batch.add(written.size);
        if (!staged.closedFilesOnDisk() && due)
            staged.flushClosed();
        if (staged.closedFilesOnDisk() || due) {
            recordPieces(journal, pieces, digests, recorded);
            batch.restart();
        }
        meter.pieceWritten(counter, written);
        meter.report();
        if (moved < capacity)
            break;
    }
    meter.pollCancel();
}

// Hands a staged piece's bytes to the digests as if they had just been
// written (its `header` bytes to its own digest only); whether they are
// the bytes of `sha256`.
bool feedPiece(const std::string& path, std::int64_t header, DigestPipeline& digests, const std::string& sha256)
{
    InputFile piece(path, nullptr, InputFile::Links::Refuse);
    Digest check(DigestKind::Sha256);
    if (header > 0) {
        std::string bytes(std::size_t(header), '\0');
        if (piece.read(bytes.data(), bytes.size()) != bytes.size())
            return false;
        digests.addToPiece(bytes.data(), bytes.size());
        check.update(bytes);
    }
    for (;;) {
        const std::span<std::byte> block = digests.freeBlock();
        const std::size_t got = piece.read(block.data(), block.size());
        if (got == 0)
            break;
        check.update(block.data(), got);
        digests.submit(got);
    }
    digests.endPiece();
    return check.finishHex() == sha256;
}

// Whether the staged piece at `path` holds the name header (its first
// `header` bytes) and then `data` bytes of the source from `offset`.
bool stagedPieceIsSource(const std::string& path, const ChopPlan& plan, std::int64_t header, InputFile& source,
                         std::int64_t offset, std::int64_t data)
{
    InputFile piece(path, nullptr, InputFile::Links::Refuse);
    if (header > 0) {
        std::string bytes(std::size_t(header), '\0');
        if (piece.readAt(bytes.data(), bytes.size(), 0) != bytes.size() ||
            std::memcmp(bytes.data(), plan.layout.header.data(), bytes.size()) != 0)
            return false;
    }
    return sameBytesAt(piece, header, source, offset, data);
}

// Takes over the pieces an interrupted run recorded, from the first, as
// long as each is the one recorded: its size that of the piece at its
// place, and with digests its bytes those of its recorded SHA-256 (read
// back once, which also carries the whole source's digest across the
// interruption), without them the source's bytes at its place (read
// back and compared). The first that is not, and all after it, are written
// again. Moves the source on past the bytes taken over.
std::vector<WrittenPiece> adoptRecordedPieces(const ChopRequest& request, const ChopPlan& plan,
                                              const JournalContents& found, Staging& staged, InputFile& source,
                                              ProgressMeter& meter, DigestPipeline* digests)
{
    std::vector<WrittenPiece> pieces;
    std::vector<std::int64_t> headers;
    const std::int64_t headerLength = plan.layout.headerLength();
    std::int64_t offset = 0;
    bool digestsSpoiled = false;
    for (const JournalPiece& record : found.pieces) {
        const std::int64_t counter = record.index;
        const std::int64_t capacity = pieceDataCapacity(counter, request.maxSize, request.kind, headerLength);
        const std::int64_t data = std::min(capacity, source.size() - offset);
        const std::int64_t header = counter == 1 && request.kind == PieceKind::NameImbedded ? headerLength : 0;
        if (data <= 0 || record.size != data + header)
            break;
        const std::string name = pieceNameOf(request.base, counter, request.kind);
        meter.setCurrent(name);
        const std::int64_t size = staged.adopt(name);
        if (size >= 0 && size != record.size)
            staged.dropLast();
        if (size != record.size)
            break;
        if (digests && !feedPiece(staged.stagedPath(pieces.size()), header, *digests, record.sha256)) {
            staged.dropLast();
            digestsSpoiled = true;
            break;
        }
        // Without digests a size proves nothing: a staged piece changed
        // since must not be published as the source's bytes.
        if (!digests && !stagedPieceIsSource(staged.stagedPath(pieces.size()), plan, header, source, offset, data)) {
            staged.dropLast();
            break;
        }
        pieces.push_back(WrittenPiece{name, size});
        headers.push_back(header);
        offset += data;
        meter.advance(data);
        meter.pieceWritten(counter, pieces.back());
    }
    if (digestsSpoiled) {
        // The piece that failed its check went into the digests too: they
        // start again over the pieces kept.
        digests->finish();
        for (std::size_t i = 0; i < pieces.size(); ++i)
            feedPiece(staged.stagedPath(i), headers[i], *digests, {});
    }
    source.skip(offset);
    return pieces;
}

// The source keeps its name whatever was linked or moved since the check.
void refuseSourceBecomingAPiece(const ChopRequest& request, const Staging& staged, const FileIdentity& sourceId)
{
    for (const std::string& name : staged.realNames())
        if (identityOf(joinPath(request.destinationFolder, name)) == sourceId)
            refuseOwnPiece(name);
}

// The pieces the chop of `source` as it is now writes, as their recovery
// set must announce them: names, sizes and the MD5 of each one's first
// 16 KiB, read ahead from the source (the set numbers its slices in the
// order those decide). That is 16 KiB a piece, a small share of the chop.
std::vector<Par2ExpectedFile> expectedPieces(const ChopRequest& request, const ChopPlan& plan, InputFile& source,
                                             const Staging& staged)
{
    const std::int64_t size = source.size();
    const std::int64_t headerLength = plan.layout.headerLength();
    const std::int64_t count = piecesNeeded(size, request.maxSize, request.kind, headerLength);
    std::vector<Par2ExpectedFile> files;
    // The first bytes of up to kQuickGroup pieces at a time, hashed side by side.
    constexpr std::size_t kQuickGroup = 64;
    std::vector<std::uint8_t> first(kQuickGroup * par2::kQuickHashBytes);
    std::vector<std::span<const std::uint8_t>> group;
    auto hashGroup = [&] {
        std::vector<Md5Digest> digests(group.size());
        md5SideBySide(group, digests.data());
        for (std::size_t i = 0; i < group.size(); ++i)
            files[files.size() - group.size() + i].quickHash = digests[i];
        group.clear();
    };
    std::int64_t offset = 0;
    for (std::int64_t counter = 1; counter <= count && offset < size; ++counter) {
        const std::int64_t data =
            std::min(pieceDataCapacity(counter, request.maxSize, request.kind, headerLength), size - offset);
        const std::size_t header =
            counter == 1 && request.kind == PieceKind::NameImbedded ? std::size_t(headerLength) : 0;
        Par2ExpectedFile file;
        file.name = pieceNameOf(request.base, counter, request.kind);
        file.length = std::uint64_t(data) + header;
        const std::size_t quick = std::size_t(std::min<std::uint64_t>(par2::kQuickHashBytes, file.length));
        const std::size_t fromHeader = std::min(header, quick);
        std::uint8_t* bytes = first.data() + group.size() * par2::kQuickHashBytes;
        std::memcpy(bytes, plan.layout.header.data(), fromHeader);
        const std::size_t got = fromHeader + source.readAt(bytes + fromHeader, quick - fromHeader, offset);
        // Short when the source shrank: the pass then finds the pieces
        // unlike these, and the set is made from them as written.
        group.emplace_back(bytes, got);
        // Large pieces are hashed side by side, each read back from its
        // staged file (still in the page cache) as it closes.
        if (file.length >= kPar2ReadBackBytes)
            file.readBackPath = joinPath(request.destinationFolder, stagingNameOf(file.name, staged.tag()));
        files.push_back(std::move(file));
        offset += data;
        if (group.size() == kQuickGroup)
            hashGroup();
    }
    hashGroup();
    return files;
}

// The recovery set made on the chop's one pass, for the pieces the source
// holds now; none without recovery data.
std::unique_ptr<Par2Stream> recoveryStream(const ChopRequest& request, const ChopPlan& plan, InputFile& source,
                                           const Staging& staged)
{
    if (request.recoveryPercent == 0)
        return nullptr;
    std::vector<Par2ExpectedFile> files = expectedPieces(request, plan, source, staged);
    if (files.empty())
        return nullptr;
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    for (const Par2ExpectedFile& file : files) {
        names.push_back(file.name);
        sizes.push_back(std::int64_t(file.length));
    }
    const RecoveryPlan recovery = recoveryPlanFor(names, sizes, request.recoveryPercent);
    return std::make_unique<Par2Stream>(std::move(files), std::uint64_t(recovery.sliceSize),
                                        std::uint32_t(recovery.recoverySlices));
}

// What the recovery data costs after the pieces, on the chop's one bar:
// with the one pass, its further passes and the writing; else the files
// read back for it.
std::int64_t recoveryWorkAfter(const ChopPlan& plan, const Par2Stream* stream)
{
    if (stream)
        return stream->writingWork();
    if (!plan.recovery)
        return 0;
    const std::int64_t total = plan.sourceSize + plan.layout.headerLength();
    const Par2Passes passes = par2PassesFor(std::uint64_t(std::max<std::int64_t>(4, plan.recovery->sliceSize)),
                                            std::uint32_t(std::max<std::int64_t>(1, plan.recovery->recoverySlices)), 0);
    return total + par2WritingWork(total, std::uint64_t(plan.recovery->sliceSize),
                                   std::uint32_t(plan.recovery->recoverySlices), passes.passes);
}

// The recovery data's progress on the chop's bar, after the pieces', never
// going back; the chop's observer cancels it.
class RecoveryProgress final : public OperationObserver {
public:
    explicit RecoveryProgress(ProgressMeter& meter) : meter_(meter) {}
    void progress(std::int64_t done, std::int64_t total, const std::string& current) override
    {
        OperationObserver* observer = meter_.observer();
        if (!observer)
            return;
        const std::int64_t all = meter_.total() + std::max(total, meter_.workAfter());
        last_ = std::min(all, std::max(last_, meter_.done() + done));
        observer->progress(last_, all, current);
    }
    bool cancelRequested() override { return meter_.observer() && meter_.observer()->cancelRequested(); }

private:
    ProgressMeter& meter_;
    std::int64_t last_ = 0;
};

// The recovery files, staged after everything else of the set: made on the
// one pass when the pieces came as announced, else from the staged pieces
// before any has its name. Returns how many files were staged.
std::size_t writeRecovery(const ChopRequest& request, Staging& staged, ProgressMeter& meter, Par2Stream* stream,
                          ChopResult& result)
{
    if (request.recoveryPercent == 0)
        return 0;
    RecoveryRequest recoveryRequest;
    recoveryRequest.folder = request.destinationFolder;
    recoveryRequest.base = recoveryBaseOf(request);
    recoveryRequest.percent = request.recoveryPercent;
    recoveryRequest.flush = request.flush;
    recoveryRequest.faults = request.faults;
    for (std::size_t i = 0; i < result.pieces.size(); ++i)
        recoveryRequest.pieces.push_back(RecoveryPiece{staged.realNames()[i], staged.stagedPath(i)});
    RecoveryWriter writer(std::move(recoveryRequest));
    const bool streamed = stream && stream->finish() && stream->sliceSize() == writer.plan().sliceSize &&
                          stream->recoverySlices() == writer.plan().recoverySlices;
    meter.setWorkAfter(writer.workFor(streamed ? stream : nullptr));
    if (meter.observer())
        meter.observer()->phase("Writing recovery data");
    RecoveryProgress progress(meter);
    writer.write(staged, &progress, streamed ? stream : nullptr);
    result.recoveryFiles = writer.files();
    result.recoveryText = rebuildText(writer.plan());
    return writer.files().size();
}

// A line for each piece and one for the source, staged after the pieces
// to be published after them.
void stageChecksumFile(const ChopRequest& request, const ChopPlan& plan, const std::vector<WrittenPiece>& pieces,
                       const StreamDigests& sums, Staging& staged)
{
    if (!request.writeChecksums)
        return;
    std::vector<CheckEntry> checksums;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        checksums.push_back(CheckEntry{pieces[i].name, sums.pieces[i]});
    const std::string text = formatSetChecksums(checksums, CheckEntry{fileNamePart(request.sourcePath), sums.whole});
    staged.open(fileNamePart(plan.checksumFile)).write(text.data(), text.size());
}

// The join kit, from the set as written, staged after the pieces to be
// published after them.
void stageJoinKit(const ChopRequest& request, const ChopPlan& plan, const ChopResult& result, const StreamDigests& sums,
                  Staging& staged)
{
    if (!request.writeJoinKit)
        return;
    KitSet set;
    set.base = request.base;
    set.kind = request.kind;
    for (std::size_t i = 0; i < result.pieces.size(); ++i)
        set.pieces.push_back(KitPiece{result.pieces[i].name, result.pieces[i].size, sums.pieces[i]});
    set.headerLength = plan.layout.headerLength();
    set.joinedName = fileNamePart(request.sourcePath);
    for (const WrittenPiece& piece : result.pieces)
        set.joinedSize += piece.size;
    set.joinedSize -= set.headerLength;
    set.joinedSha256 = sums.whole;
    if (request.writeChecksums)
        set.checksumFile = fileNamePart(plan.checksumFile);
    const KitNames names = kitNamesFor(request.base);
    for (const auto& [name, text] :
         {std::pair{names.shellScript, shellJoinScript(set)}, std::pair{names.cmdScript, cmdJoinScript(set)},
          std::pair{names.readme, kitReadme(set)}})
        staged.open(name).write(text.data(), text.size());
}

// The set's recovery files of an earlier chop that are still this set's as
// they were when checked: they describe the pieces being replaced, so they
// go as the earlier first piece does, before any new piece has its name.
// `removed` gets those the chop does not write again.
std::vector<std::string> staleRecoveryNames(const ChopRequest& request, const ChopPlan& plan,
                                            const std::vector<std::string>& written, std::vector<std::string>& removed)
{
    std::vector<std::string> names;
    const std::vector<std::string> earlier = recoveryFilesThere(request).ofThisSet;
    for (const std::string& path : plan.staleRecoveryFiles) {
        if (std::find(earlier.begin(), earlier.end(), path) == earlier.end())
            continue;
        names.push_back(fileNamePart(path));
        const bool rewritten = std::any_of(written.begin(), written.end(), [&](const std::string& file) {
            return fileNamePart(file) == fileNamePart(path);
        });
        if (!rewritten)
            removed.push_back(path);
    }
    return names;
}

// The names of the files staged so far, without their folder.
std::vector<std::string> keptNames(const Staging& staged)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < staged.realNames().size(); ++i)
        names.push_back(fileNamePart(staged.stagedPath(i)));
    return names;
}

// The staging files a killed run of this set left: the set's own names,
// and shortened ones that stand for a piece of it, for any counter the
// folder's staging files could reach.
void removeStaleStagingOfSet(const ChopRequest& request, const ChopPlan& plan, const std::vector<std::string>& kept)
{
    removeStaleStagingOfSet(
        request.destinationFolder, request.base, request.kind, fileNamePart(checksumPathFor(chopPatternOf(request))),
        std::max<std::int64_t>(plan.pieceCount, 1),
        [&](const std::string& shown) { return belongsToSet(request, shown); }, kept);
}

// Past the last piece written: the older ones the user agreed to lose, and
// any the plan meant to replace that a source shrunk since no longer reaches.
std::vector<std::string> olderPiecesToRemove(const ChopRequest& request, const ChopPlan& plan,
                                             std::size_t piecesWritten)
{
    std::vector<std::string> older;
    const SetPattern pieces = chopPatternOf(request);
    for (const std::vector<std::string>* names : {&plan.replaced, &plan.olderPieces})
        for (const std::string& name : *names)
            if (pieceCounterOf(name, pieces) > std::int64_t(piecesWritten) && request.agreed.covers(name))
                older.push_back(name);
    return older;
}

} // namespace

namespace {

// From the pieces written to the set published: the checks that must hold
// at the end, the recovery data, the checksum file, the renames.
void finishChop(const ChopRequest& request, const ChopPlan& plan, ProgressMeter& meter, Staging& staged,
                InputFile& source, const FileIdentity& sourceId, std::optional<DigestPipeline>& digests,
                Par2Stream* recovery, ChopResult& result)
{
    source.close();
    refuseSourceBecomingAPiece(request, staged, sourceId);
    if (result.pieces.empty()) {
        // Emptied since the check: nothing was written, and a chop that
        // was to write pieces says so rather than end as if it had.
        if (plan.pieceCount > 0)
            throw Refusal("The file to chop " + quotedName(fileNamePart(request.sourcePath)) +
                          " has become empty since it was chosen, so no pieces were written.");
        return;
    }

    if (digests) {
        const StreamDigests sums = digests->finish();
        stageChecksumFile(request, plan, result.pieces, sums, staged);
        stageJoinKit(request, plan, result, sums, staged);
    }
    const std::size_t recoveryFiles = writeRecovery(request, staged, meter, recovery, result);

    // Only what the user was asked about may be replaced; a file that has
    // appeared under any other name since fails the publish.
    Publication how;
    how.mayReplace = plan.replaced;
    how.removeFirst = staleRecoveryNames(request, plan, result.recoveryFiles, result.removedRecoveryFiles);
    // The recovery files last, their index after the volumes: until it has
    // its name, a reader finds no set rather than part of one.
    how.trailing += recoveryFiles;
    if (request.writeJoinKit) {
        how.trailing += kitFileNames(request.base).size();
        // As the checksum file's: the earlier kit goes with the earlier
        // first piece, and the new one takes its names after the pieces.
        for (const std::string& path : plan.replacedKitFiles) {
            how.mayReplace.push_back(fileNamePart(path));
            how.removeFirst.push_back(fileNamePart(path));
        }
    } else {
        // The set's earlier kit, still its own as when checked, goes with
        // the earlier first piece.
        for (const std::string& path : ownKitFiles(request)) {
            if (std::find(plan.staleKitFiles.begin(), plan.staleKitFiles.end(), path) == plan.staleKitFiles.end())
                continue;
            how.removeFirst.push_back(fileNamePart(path));
            result.removedKitFiles.push_back(path);
        }
    }
    if (request.writeChecksums) {
        how.trailing += 1;
        // The earlier list goes with the earlier first piece: a kill before
        // the new list's rename leaves no list beside pieces it does not
        // describe.
        if (plan.checksumFileThere != ChecksumOwner::None) {
            how.mayReplace.push_back(fileNamePart(plan.checksumFile));
            how.removeFirst.push_back(fileNamePart(plan.checksumFile));
        }
    } else if (plan.checksumFileThere == ChecksumOwner::ThisSet && checksumOwner(request) == ChecksumOwner::ThisSet) {
        const std::string stale = checksumPathFor(chopPatternOf(request));
        how.removeFirst.push_back(fileNamePart(stale));
        result.removedChecksumFile = stale;
    }
    how.removeWhileNoFirst = olderPiecesToRemove(request, plan, result.pieces.size());
    staged.publish(how);
    result.removedPieces = std::move(how.removeWhileNoFirst);
    if (request.writeChecksums)
        result.checksumFile = plan.checksumFile;
    if (request.writeJoinKit)
        result.kitFiles = plan.kitFiles;
}

} // namespace

namespace {

// A foreign list under the checksum file's name is the user's own: the chop
// writes over it only with their word.
void refuseUnagreed(const ChopRequest& request, const ChopPlan& plan)
{
    for (const ExistingFile& file : plan.existing)
        if (file.role == ExistingFile::Role::ForeignChecksumFile && !request.agreed.covers(file.name))
            throw Refusal("The destination folder holds " + quotedName(file.name) +
                          ", which is not the checksum file of this set, so the chop will not replace it."
                          "\r\rMove it away, choose another base file name, or chop without checksums.");
}

} // namespace

ChopResult chopFile(const ChopRequest& request, OperationObserver* observer)
{
    return chopFile(request, checkChop(request), observer);
}

ChopResult chopFile(const ChopRequest& request, const ChopPlan& plan, OperationObserver* observer)
{
    refuseUnagreed(request, plan);
    // Held to the end: another chop into these names waits for none of
    // this run's files, and cleans up none of them.
    const RunLock lock(request.destinationFolder, recoveryBaseOf(request), "the pieces of " + quotedName(request.base),
                       joinPath(request.destinationFolder, pieceNameOf(request.base, 1, request.kind)));
    // Settled again under the lock, before any staged piece is taken over:
    // until then a staged name may hold an earlier piece, swapped out by
    // the killed run's publish, which is no piece of this run.
    settleStalePublicationsOfSet(request.destinationFolder, request.base, request.kind,
                                 fileNamePart(checksumPathFor(chopPatternOf(request))),
                                 std::max<std::int64_t>(plan.pieceCount, 1),
                                 [&](const std::string& shown) { return belongsToSet(request, shown); });
    // The interrupted run's journal, read again now that no other run can
    // be continuing it.
    std::optional<JournalContents> found;
    if (request.resume && plan.resumable)
        found = matchingJournal(request);
    const std::string key = recoveryBaseOf(request);
    if (!found) {
        removeStaleStagingOfSet(request, plan, {});
        removeJournal(request.destinationFolder, key);
    }
    removeStaleRecoveryWork(request.destinationFolder, key);
    Staging staged = found ? Staging(request.destinationFolder, request.flush, found->request.tag, request.faults)
                           : Staging(request.destinationFolder, request.flush, request.faults);
    InputFile source(request.sourcePath, request.faults);
    const FileIdentity sourceId = source.identity();
    ProgressMeter meter(observer, source.size());

    // Each byte goes to two digests: its piece's and the whole source's.
    std::optional<DigestPipeline> digests;
    if (request.writeChecksums || request.writeJoinKit)
        digests.emplace();

    ChopResult result;
    result.layout = plan.layout;
    try {
        std::optional<RunJournal> journal;
        struct stat opened {};
        if (::fstat(source.fd(), &opened) != 0)
            throw FileError("Kestrix could not read " + quotedName(request.sourcePath) + ".", errno,
                            request.sourcePath);
        // The source must be the one the journal describes: checked on the
        // file opened, not only on its name.
        if (found && found->request != journalRequestFor(request, opened, found->request.tag))
            found.reset();
        if (found)
            result.pieces =
                adoptRecordedPieces(request, plan, *found, staged, source, meter, digests ? &*digests : nullptr);
        // What is not taken over goes; a run starting afresh has cleaned up
        // before it opened the source.
        if (found)
            removeStaleStagingOfSet(request, plan, keptNames(staged));
        const bool sync = request.flush == Flush::ToDisk;
        if (found)
            journal.emplace(request.destinationFolder, *found, result.pieces.size(), sync);
        else
            journal.emplace(request.destinationFolder, key, journalRequestFor(request, opened, staged.tag()), sync,
                            joinPath(request.destinationFolder, pieceNameOf(request.base, 1, request.kind)));
        result.piecesResumed = std::int64_t(result.pieces.size());
        for (const WrittenPiece& piece : result.pieces)
            result.bytesResumed += piece.size;
        // The recovery data on the same pass, unless pieces were taken over
        // (they are not read again here): then from the pieces once written.
        std::unique_ptr<Par2Stream> recovery;
        if (result.pieces.empty())
            recovery = recoveryStream(request, plan, source, staged);
        meter.setWorkAfter(recoveryWorkAfter(plan, recovery.get()));
        if (observer)
            observer->phase("Writing pieces");
        writePieces(request, plan, source, staged, meter, digests ? &*digests : nullptr, recovery.get(), *journal,
                    result.pieces);
        finishChop(request, plan, meter, staged, source, sourceId, digests, recovery.get(), result);
    } catch (Cancelled& cancelled) {
        if (!staged.realNames().empty())
            staged.discard(cancelled);
        throw;
    }
    return result;
}

} // namespace kestrix
