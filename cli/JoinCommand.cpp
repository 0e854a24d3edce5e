// kestrix join PIECE: the join page's "Join the Files" from the shell.
#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "Files.h"
#include "Interrupt.h"
#include "JoinPieces.h"
#include "MessageText.h"
#include "Messages.h"
#include "PathChecks.h"
#include "PathParts.h"
#include "ProgressLine.h"
#include "RecognisedSet.h"
#include "Repair.h"
#include "SetKind.h"
#include "SizePresets.h"

#include <string>

namespace kestrix::cli {

namespace {

const char* const kSynopsis = "PIECE [-o OUTPUT | -d DIR] [-f] [--repair] [--unchecked] [-q]";
const char* const kAbout =
    "Join the set PIECE belongs to back into one file. PIECE is any piece of the set;\n"
    "the others are found beside it. A name-imbedded set (.ch2) names the joined file\n"
    "itself, in PIECE's folder unless -d or -o says otherwise; a simple set (.ch1)\n"
    "needs -o unless its checksum file names the file. Sets other tools make (NAME.001 ..., split's xaa ...) join too, into\n"
    "NAME or split's prefix where that names a file. When the set's checksum file\n"
    "(or the other tool's .sfv, .crc, .md5, .sha1, .sha256 or .sha512 file) lies\n"
    "beside the pieces, every piece and the joined file are verified against it, and\n"
    "nothing is kept if one differs; so are the pieces against the set's recovery\n"
    "data (BASE.ch1.par2 and volumes). With --repair, missing and damaged pieces are\n"
    "first rebuilt from it, as 'kestrix repair' does. A set without any of these\n"
    "that may lack a last (or first) piece is joined only with --unchecked.";

std::string summary(const JoinResult& result)
{
    std::string text = "Joined " +
                       (result.rowsRead == 1 ? std::string("1 piece") : std::to_string(result.rowsRead) + " pieces") +
                       " into " + quotedName(result.outputPath) + " (" + bytesText(result.bytesWritten) + ").";
    if (result.checksumsVerified)
        text += " Checksums verified against " + quotedName(NamePart(result.checksumFile)) + ".";
    if (result.unchecked)
        text += " Unchecked: the set could not be shown complete.";
    if (result.rowsLeftUnread == 1)
        text += " 1 listed file after " + result.lastPieceRead + " was not joined.";
    else if (result.rowsLeftUnread > 1)
        text += " " + std::to_string(result.rowsLeftUnread) + " listed files after " + result.lastPieceRead +
                " were not joined.";
    return printable(text);
}

// An existing file of the output's name is replaced only with -f.
void requireReplaceable(const std::string& outputPath, bool force)
{
    const EntryType existing = entryTypeOf(outputPath);
    if ((existing == EntryType::RegularFile || existing == EntryType::SymbolicLink) && !force)
        throw Refusal(quotedName(outputPath) + " already exists.\r\rGive -f to replace it with the joined file.");
}

// The set's recovery data checks every piece's bytes, as the window does
// before a join: damage is refused here, saying whether --repair mends it.
void requireIntactByRecoveryData(const RecoverySet& recovery, bool quiet)
{
    if (!par2Installed()) {
        printError("Recovery data lies beside the pieces, but they are joined without it. " +
                   std::string(kPar2MissingForRepair));
        return;
    }
    ProgressLine progress(!quiet);
    const RecoveryCheck check = checkRecovery(recovery, &progress);
    progress.clear();
    if (!check.needsRepair())
        return;
    throw Refusal(recoveryReport(check) + (check.repairable ? "\r\rNothing was joined. Give --repair to rebuild "
                                                             "them from the recovery data, then join."
                                                           : "\r\rNothing was joined."));
}

} // namespace

int joinCommand(const QStringList& arguments)
{
    Command command("join", kSynopsis, kAbout);
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("write the joined file to OUTPUT"), QStringLiteral("OUTPUT"));
    const QCommandLineOption directory({QStringLiteral("d"), QStringLiteral("directory")},
                                       QStringLiteral("write the joined file, under the name the set keeps,\n"
                                                      "into DIR (default: PIECE's folder)"),
                                       QStringLiteral("DIR"));
    const QCommandLineOption force({QStringLiteral("f"), QStringLiteral("force")},
                                   QStringLiteral("replace an existing file of the joined file's name"));
    const QCommandLineOption repair(QStringLiteral("repair"),
                                    QStringLiteral("first rebuild missing and damaged pieces from the set's\n"
                                                   "recovery data (BASE.ch1.par2 and volumes)"));
    const QCommandLineOption unchecked(QStringLiteral("unchecked"),
                                       QStringLiteral("join a set that has no checksum file, check file or\n"
                                                      "recovery data, though a last (or first) piece may be\n"
                                                      "missing"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("show no progress and no summary"));
    const QCommandLineOption noFlush(QStringLiteral("no-flush"),
                                     QStringLiteral("end without waiting until the joined file is on the disk\n"
                                                    "(for benchmarks)"));
    for (const QCommandLineOption* option : {&output, &directory, &force, &repair, &unchecked, &quiet, &noFlush})
        command.add(*option);
    if (!command.read(arguments))
        return 0;

    const std::string piece = pathFrom(command.single("PIECE"));
    if (command.isSet(output) && command.isSet(directory))
        command.refuse("-o and -d cannot be given together");
    std::string outputFolder;
    std::string outputName;
    if (command.isSet(output)) {
        const std::string path = pathFrom(command.value(output));
        outputFolder = FolderPart(path);
        outputName = NamePart(path);
        if (outputName.empty())
            command.refuse("-o names a folder, not a file: '" + printable(path) + "'");
    }
    if (command.isSet(repair)) {
        // Listed again below: the rebuilt pieces are part of the set then.
        const RecognisedSet before = requireSet(piece);
        // An output that may not be replaced is refused before anything
        // is rebuilt.
        if (command.isSet(output))
            requireReplaceable(JoinPath(outputFolder, outputName), command.isSet(force));
        else if (!before.proposedName.empty())
            requireReplaceable(JoinPath(command.isSet(directory) ? pathFrom(command.value(directory))
                                                                 : FolderPart(piece),
                                        before.proposedName),
                               command.isSet(force));
        const RecoverySet recovery = requireRecoveryData(before.listing);
        // A piece the data does not cover would be joined unchecked beside
        // the rebuilt ones: the set is not the one the data was made for.
        if (!recovery.notCovered.empty())
            throw Refusal(notCoveredReport(recovery) + "\r\rMove them away and retry. Nothing was joined.");
        catchInterrupts();
        repairFromRecoveryData(recovery, command.isSet(quiet));
    }
    const RecognisedSet set = requireSet(piece);
    catchInterrupts();
    if (set.kindError)
        throw FileError(*set.kindError);
    if (!command.isSet(output)) {
        outputFolder = command.isSet(directory) ? pathFrom(command.value(directory)) : FolderPart(piece);
        outputName = set.proposedName;
        if (set.kind.unsafeHeaderName)
            command.refuse("the name kept in the first piece is no plain file name: give -o OUTPUT");
        if (outputName.empty())
            command.refuse(set.isForeign() ? "the pieces' names give no name for the joined file: give -o OUTPUT"
                                           : "a simple set keeps no name for the joined file: give -o OUTPUT");
        if (const std::string note = hiddenNameNote(set.kind); !note.empty() && !command.isSet(quiet))
            printError(note);
    }
    JoinRequest request = joinRequestFor(set, set.kind, outputFolder, outputName);
    if (!request.checksums && !request.foreignCheck && !set.checkIgnored.empty() && !set.checkUnusable)
        printError(set.checkIgnored + "\r\rThe pieces can still be joined, unchecked.");
    request.flush = command.isSet(noFlush) ? Flush::Deferred : Flush::ToDisk;
    // As the window does: every other refusal first, so an output that is
    // one of the pieces is refused as such; then the question it would ask,
    // which here -f answers.
    request.replaceExisting = true;
    const JoinPlan plan = checkJoin(request);
    const std::string outputPath = JoinPath(request.outputFolder, request.outputName);
    request.replaceExisting = command.isSet(force);
    requireReplaceable(outputPath, request.replaceExisting);
    if (!plan.unchecked.empty() && !command.isSet(unchecked))
        throw Refusal(plan.unchecked + "\r\rNothing was joined. Give --unchecked to join the listed pieces anyway.");
    // The pieces were rebuilt and checked by --repair just now.
    if (!command.isSet(repair))
        if (const std::optional<RecoverySet> recovery = findRecoverySetOf(set.listing))
            requireIntactByRecoveryData(*recovery, command.isSet(quiet));

    ProgressLine progress(!command.isSet(quiet));
    const JoinResult result = joinPieces(request, plan, &progress);
    progress.clear();
    if (!command.isSet(quiet))
        printLine(summary(result));
    return 0;
}

} // namespace kestrix::cli
