// SPDX-License-Identifier: GPL-3.0-or-later
// kestrix join PIECE: the join page's "Join the Files" from the shell.
#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "Files.h"
#include "Interrupt.h"
#include "JoinPieces.h"
#include "JoinStream.h"
#include "MessageText.h"
#include "Messages.h"
#include "NumberText.h"
#include "PathChecks.h"
#include "PathParts.h"
#include "ProgressLine.h"
#include "RecognisedSet.h"
#include "Repair.h"
#include "RepairDecision.h"
#include "SetKind.h"
#include "SizePresets.h"

#include <unistd.h>

#include <string>

namespace kestrix::cli {

namespace {

const char* const kSynopsis = "PIECE";
const char* const kAbout =
    "Join the set PIECE belongs to back into one file. PIECE is any piece of the set;\n"
    "the others are found beside it. A name-imbedded set (.ch2) names the joined file\n"
    "itself, in PIECE's folder unless -d or -o says otherwise; a simple set (.ch1)\n"
    "needs -o unless its checksum file names the file. Sets other tools make\n"
    "(NAME.001 ..., split's xaa ...) join too, into NAME or split's prefix where that\n"
    "names a file. When the set's checksum file (or the other tool's .sfv, .crc,\n"
    ".md5, .sha1, .sha256 or .sha512 file) lies beside the pieces, every piece and\n"
    "the joined file are verified against it, and nothing is kept if one differs; so\n"
    "are the pieces against the set's recovery data (BASE.ch1.par2 and volumes).\n"
    "With --repair, missing and damaged pieces are first rebuilt from it, as\n"
    "'kestrix repair' does. A set without any of these that may lack a last (or\n"
    "first) piece is joined only with --unchecked.";

std::string summary(const JoinResult& result)
{
    std::string text = "Joined " +
                       (result.rowsRead == 1 ? std::string("1 piece") : std::to_string(result.rowsRead) + " pieces") +
                       " into " + quotedName(result.outputPath) + " (" + bytesText(result.bytesWritten) + ").";
    if (result.checksumsVerified)
        text += " Checksums verified against " + quotedName(fileNamePart(result.checksumFile)) + ".";
    if (result.unchecked)
        text += " Unchecked: the set could not be shown complete.";
    if (result.rowsLeftUnread == 1)
        text += " 1 listed file after " + result.lastPieceRead + " was not joined.";
    else if (result.rowsLeftUnread > 1)
        text += " " + std::to_string(result.rowsLeftUnread) + " listed files after " + result.lastPieceRead +
                " were not joined.";
    return printable(text);
}

struct JoinOptions {
    Option output{'o', "output", "OUTPUT", "write the joined file to OUTPUT"};
    Option directory{'d', "directory", "DIR",
                     "write the joined file, under the name the set keeps,\n"
                     "into DIR (default: PIECE's folder)"};
    Option force{'f', "force", "", "replace an existing file of the joined file's name"};
    Option repair{0, "repair", "",
                  "first rebuild missing and damaged pieces from the set's\n"
                  "recovery data (BASE.ch1.par2 and volumes)"};
    Option unchecked{0, "unchecked", "",
                     "join a set that has no checksum file, check file or\n"
                     "recovery data, though a last (or first) piece may be\n"
                     "missing"};
    Option quiet{'q', "quiet", "", "show no progress and no summary"};
    Option resume{0, "resume", "",
                  "continue an interrupted join of this set into the same\n"
                  "file where it stopped, rather than start over"};
    Option noFlush{0, "no-flush", "", "end without waiting until the joined file is on the disk\n(for benchmarks)"};
};

const JoinOptions& joinOptions()
{
    static const JoinOptions options;
    return options;
}

// What was found of an interrupted join, and what is done with it.
std::string joinResumeNote(const JoinResumable& found, bool resuming)
{
    const std::string stopped = "an earlier join of this set into this file stopped after " +
                                AddCommas(std::int64_t(found.piecesDone)) + " of " +
                                AddCommas(std::int64_t(found.pieceCount)) + " pieces";
    if (resuming)
        return stopped + "; continuing it.";
    return stopped + "; starting over (give --resume to continue it).";
}

// An existing file of the output's name is replaced only with -f.
void requireReplaceable(const std::string& outputPath, bool force)
{
    const EntryType existing = entryTypeOf(outputPath);
    if ((existing == EntryType::RegularFile || existing == EntryType::SymbolicLink) && !force)
        throw Refusal(quotedName(outputPath) + " already exists.\r\rGive -f to replace it with the joined file.");
}

// The set's recovery data checks every piece's bytes, as the window does
// before a join: damage is refused here, saying whether --repair mends it
// (the window's question).
void requireIntactByRecoveryData(const RecoverySet& recovery, bool quiet, bool toStandardOutput)
{
    ProgressLine progress(!quiet, {"Checking"});
    const RecoveryCheck check = checkRecovery(recovery, &progress);
    progress.clear();
    const RepairDecision decision = repairBeforeJoin(recovery, check, "Nothing was joined.");
    if (decision.outcome == RepairDecision::Outcome::NoRepairNeeded)
        return;
    if (decision.outcome == RepairDecision::Outcome::Refuse)
        throw Refusal(decision.text);
    // A stream cannot wait for a repair: the repair is a run of its own.
    throw Refusal(decision.report +
                  (toStandardOutput ? "\r\rNothing was written. Run 'kestrix repair' to rebuild missing and damaged "
                                      "pieces from the set's recovery data first."
                                    : "\r\rNothing was joined. Give --repair to rebuild missing and damaged pieces "
                                      "from the set's recovery data first."));
}

// The refusal of a set that cannot be shown complete, unless --unchecked.
void requireShownComplete(const JoinPlan& plan, bool unchecked)
{
    if (!plan.unchecked.empty() && !unchecked)
        throw Refusal(plan.unchecked + "\r\rNothing was joined. Give --unchecked to join the listed pieces anyway.");
}

// -o -: the joined bytes on standard output and nothing else; messages on
// standard error.
int joinToStandardOutput(const RecognisedSet& set, bool quiet, bool unchecked)
{
    JoinRequest request = joinRequestFor(set, set.kind, std::string(), std::string());
    if (!request.check && !set.checkIgnored.empty())
        printError(set.checkIgnored + "\r\rThe pieces are written unchecked.");
    request.outputFolder = "";
    request.outputName = "standard output";
    request.outputDescriptor = STDOUT_FILENO;
    const JoinPlan plan = checkJoin(request);
    requireShownComplete(plan, unchecked);
    ProgressLine progress(!quiet);
    joinToDescriptor(request, plan, STDOUT_FILENO, &progress);
    progress.clear();
    return 0;
}

} // namespace

// The join into a named file, once the set is recognised.
int joinToFile(const Command& command, const RecognisedSet& set, const std::string& piece, std::string outputFolder,
               std::string outputName);

int joinCommand(int argc, char** argv)
{
    Command command("join", kSynopsis, kAbout);
    const JoinOptions& options = joinOptions();
    const Option& output = options.output;
    const Option& directory = options.directory;
    const Option& repair = options.repair;
    const Option& quiet = options.quiet;
    for (const Option* option : {&options.output, &options.directory, &options.force, &options.repair,
                                 &options.unchecked, &options.quiet, &options.resume, &options.noFlush})
        command.add(*option);
    if (!command.read(argc, argv))
        return 0;

    const std::string piece = command.single("PIECE");
    if (command.isSet(output) && command.isSet(directory))
        command.refuse("-o and -d cannot be given together.");
    std::string outputFolder;
    std::string outputName;
    const bool toStandardOutput = command.isSet(output) && command.value(output) == "-";
    if (toStandardOutput && command.isSet(repair))
        command.refuse("--repair cannot be given with -o -.\nRepair the set first with 'kestrix repair'.");
    if (command.isSet(output) && !toStandardOutput) {
        const std::string path = command.value(output);
        outputFolder = folderPart(path);
        outputName = fileNamePart(path);
        if (outputName.empty())
            command.refuse("-o names a folder, not a file: " + shellQuoted(path) + ".");
    }
    if (command.isSet(repair)) {
        // Listed again below: the rebuilt pieces are part of the set then.
        const RecognisedSet before = requireSet(piece);
        // An output that may not be replaced is refused before anything
        // is rebuilt.
        const std::string folder = command.isSet(directory) ? command.value(directory) : folderPart(piece);
        if (command.isSet(output))
            requireReplaceable(joinPath(outputFolder, outputName), command.isSet(options.force));
        else if (!before.proposedName.empty())
            requireReplaceable(joinPath(folder, before.proposedName), command.isSet(options.force));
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
    // The pieces were rebuilt and checked by --repair just now. Standard
    // output is checked too before its first byte: a stream cannot be
    // taken back.
    if (!command.isSet(repair))
        if (const std::optional<RecoverySet> recovery = findRecoverySetOf(set.listing))
            requireIntactByRecoveryData(*recovery, command.isSet(quiet), toStandardOutput);
    // A set that a refusal stops may be whole again after a repair.
    try {
        if (toStandardOutput)
            return joinToStandardOutput(set, command.isSet(quiet), command.isSet(options.unchecked));
        return joinToFile(command, set, piece, outputFolder, outputName);
    } catch (const Refusal& refusal) {
        if (command.isSet(repair) || !findRecoverySetOf(set.listing))
            throw;
        throw Refusal(std::string(refusal.what()) +
                      (toStandardOutput
                           ? "\nRun 'kestrix repair' to rebuild missing and damaged pieces from the set's recovery "
                             "data first."
                           : "\nGive --repair to rebuild missing and damaged pieces from the set's recovery data "
                             "first."));
    }
}

int joinToFile(const Command& command, const RecognisedSet& set, const std::string& piece, std::string outputFolder,
               std::string outputName)
{
    const JoinOptions& options = joinOptions();
    const Option& output = options.output;
    const Option& directory = options.directory;
    const Option& force = options.force;
    const Option& quiet = options.quiet;
    const Option& noFlush = options.noFlush;
    if (!command.isSet(output)) {
        outputFolder = command.isSet(directory) ? command.value(directory) : folderPart(piece);
        outputName = set.proposedName;
        if (set.kind.unsafeHeaderName)
            command.refuse("the name kept in the first piece is no plain file name.\nGive -o OUTPUT.");
        if (outputName.empty())
            command.refuse(set.isForeign() ? "the pieces' names give no name for the joined file.\nGive -o OUTPUT."
                                           : "a simple set keeps no name for the joined file.\nGive -o OUTPUT.");
        if (const std::string note = hiddenNameNote(set.kind); !note.empty() && !command.isSet(quiet))
            printError(note);
    }
    JoinRequest request = joinRequestFor(set, set.kind, outputFolder, outputName);
    if (!request.check && !set.checkIgnored.empty() && !set.checkUnusable)
        printError(set.checkIgnored + "\r\rThe pieces can still be joined, unchecked.");
    request.flush = command.isSet(noFlush) ? Flush::Deferred : Flush::ToDisk;
    // As the window does: every refusal first, so an output that is one of
    // the pieces is refused as such; then the question it would ask, which
    // here -f answers.
    const JoinPlan plan = checkJoin(request);
    const std::string outputPath = joinPath(request.outputFolder, request.outputName);
    if (!plan.replacedOutput.empty() && !command.isSet(force))
        throw Refusal(quotedName(outputPath) + " already exists.\r\rGive -f to replace it with the joined file.");
    if (command.isSet(force))
        request.agreed = Consent::toAll();
    requireShownComplete(plan, command.isSet(options.unchecked));
    request.resume = command.isSet(options.resume) && plan.resumable;
    // Notes, as the others: kept off standard error by -q.
    if (!command.isSet(quiet)) {
        if (plan.resumable)
            printError(joinResumeNote(*plan.resumable, request.resume));
        else if (command.isSet(options.resume))
            printError("found no interrupted join of this set into " + shellQuoted(outputPath) +
                       " to continue; joining it afresh.");
    }

    ProgressLine progress(!command.isSet(quiet));
    const JoinResult result = joinPieces(request, plan, &progress);
    progress.clear();
    if (!command.isSet(quiet))
        printLine(summary(result));
    return 0;
}

} // namespace kestrix::cli
