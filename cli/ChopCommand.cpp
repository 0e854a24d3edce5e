// SPDX-License-Identifier: GPL-3.0-or-later
// kestrix chop FILE: the chop page's "Chop the File!" from the shell.
#include "CheckFiles.h"
#include "ChopFile.h"
#include "ChopStream.h"
#include "PieceLayout.h"
#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "Files.h"
#include "Interrupt.h"
#include "MessageText.h"
#include "Messages.h"
#include "NumberText.h"
#include "PathChecks.h"
#include "PathParts.h"
#include "ProgressLine.h"
#include "SizePresets.h"
#include "SizeText.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::cli {

namespace {

const char* const kSynopsis = "FILE";
// aboutText inserts the -s names under "the name of a common limit:", before the blank line that
// precedes "With -r". A change to either of those lines must keep the text that aboutText searches
// for.
const char* const kAbout =
    "  or:  kestrix chop [OPTION]... - -b BASE\n"
    "Chop FILE into a numbered series of pieces of at most SIZE bytes: BASE-001.ch1,\n"
    "BASE-002.ch1 ... for a simple set, whose pieces hold only FILE's bytes, or\n"
    "BASE-001.ch2 ... for a name-imbedded set, whose first piece starts with FILE's\n"
    "name and \"$$$\".\n"
    "\n"
    "FILE - chops standard input: the pieces are written as the bytes arrive, into\n"
    "the current folder unless -d, and take their names only once it has ended.\n"
    "A FIFO, a device or a file of /proc is read the same way.\n"
    "\n"
    "SIZE is a number of bytes (commas allowed), or a number with a unit as split\n"
    "takes it: b (512), K, M, G, T, P, E (powers of 1024, also KiB, MiB ...) or\n"
    "KB, MB, GB, TB, PB, EB (powers of 1000); k and m may be lower case.  Or the\n"
    "name of a common limit:\n"
    "\n"
    "With -r, the chop also writes PAR2 recovery data beside the pieces on the same\n"
    "pass, BASE.ch1.par2 and its volumes, from which 'kestrix repair' (or another\n"
    "PAR2 tool) rebuilds up to PERCENT of the pieces when they are lost or damaged.";

// The about text with the names -s takes, one a line.
std::string aboutText()
{
    // The insertion point is the first of the two newlines before "With -r", plus one. For
    // example, "limit:\n\nWith -r" becomes "limit:\n" + the list + "\nWith -r", and since the list
    // ends in a newline a blank line still precedes "With -r".
    std::string text = kAbout;
    const std::size_t at = text.find("\n\nWith -r");
    std::string names;
    for (const SizePreset& preset : allSizePresets()) {
        // Presets with no command-line name (100 MiB, 1 GiB, Largest allowed) are shown only in
        // the window, so they are not listed here.
        if (preset.name.empty())
            continue;
        const std::string bytes = AddCommas(preset.bytes);
        std::string caption(preset.caption);
        // The FAT32 caption ends in ", 4,294,967,295". Since the bytes column already shows that
        // number, the comma, the space and the digits are cut from the caption.
        if (caption.ends_with(", " + bytes)) // its caption names the bytes too
            caption.resize(caption.size() - bytes.size() - 2);
        // The name is padded or cut to 10 columns, and the bytes are right-aligned in 14. For
        // example, "  floppy  " is followed by five spaces, then "1,457,664". The min keeps the
        // padding from going below zero for a number longer than 14 characters.
        std::string line = "  " + std::string(preset.name);
        line.resize(10, ' ');
        line += std::string(14 - std::min<std::size_t>(14, bytes.size()), ' ') + bytes + "  " + caption + "\n";
        names += line;
    }
    return text.insert(at + 1, names);
}

// The names listed in a message before "and N more".
constexpr std::size_t kNamesListed = 5;

PieceKind kindFrom(const Command& command, const std::string& text)
{
    // "imbedded" and "name-imbedded" both name the .ch2 kind.
    if (text == "simple")
        return PieceKind::Simple;
    if (text == "imbedded" || text == "name-imbedded")
        return PieceKind::NameImbedded;
    command.refuse("the kind (-k) is simple or imbedded, not " + shellQuoted(text) + ".");
}

std::int64_t sizeFrom(const Command& command, const std::string& text)
{
    // Preset names are tried before the size syntax, so "fat32" gives its preset's bytes and never
    // reaches readSizeText.
    if (const SizePreset* preset = presetNamed(text))
        return preset->bytes;
    const SizeReading read = readSizeText(text);
    switch (read.outcome) {
    // A size of 0 or less passes through as it is read. checkChop, or chopStream for a stream,
    // refuses it and says why.
    case SizeReading::Outcome::Bytes: return read.bytes;
    case SizeReading::Outcome::TooLarge:
        command.refuse("the size (-s) " + shellQuoted(text) + " is more than a piece can be, " +
                       bytesText(kLargestPieceSize) + ".");
    // A spelling that is no size falls through to the refusal below, which shows the accepted
    // forms.
    case SizeReading::Outcome::NotASize: break;
    }
    command.refuse("the size (-s) " + shellQuoted(text) +
                   " is no size.\n"
                   "Give a number of bytes, a number with a unit (1k, 3G, 10MB) or a name such as fat32.");
}

std::int64_t countFrom(const Command& command, const std::string& text)
{
    try {
        // Commas are removed first, so "1,000" reads as 1000. A count below 1 passes here, and
        // smallestSizeFor then gives TooFew.
        return strToInt64(RemoveCommas(text));
    } catch (const ConvertError&) {
        command.refuse("the number of pieces (-n) " + shellQuoted(text) + " is no whole number.");
    }
}

// "10%" or "10": a whole percentage of the pieces, 1 to 100.
int percentFrom(const Command& command, const std::string& text)
{
    // One trailing "%" is dropped, so "10%" and "10" both read as 10.
    std::string number = text;
    if (number.ends_with('%'))
        number.pop_back();
    int percent = 0;
    try {
        // A failed conversion leaves percent at 0, so text that is no number gets the same range
        // refusal as "0%".
        percent = strToInt(number);
    } catch (const ConvertError&) {
    }
    if (percent < 1 || percent > 100)
        command.refuse("the recovery data (-r) is a whole percentage of the pieces from 1% to 100%, not " +
                       shellQuoted(text) + ".");
    return percent;
}

// Quotes at most kNamesListed names and counts the rest. For example, seven names give five quoted
// names and " and 2 more".
std::string quotedList(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i)
        text += (i == 0 ? "" : ", ") + quotedName(names[i]);
    if (names.size() > kNamesListed)
        text += " and " + std::to_string(names.size() - kNamesListed) + " more";
    return text;
}

// The files of this set's names that the chop would replace or, being older
// pieces past its last, leave beside it as if part of it.
std::vector<std::string> filesOfTheSet(const ChopPlan& plan)
{
    // Sorted, so the refusal lists the names in a fixed order whatever the folder listing's order.
    std::vector<std::string> found = filesReplacedOrDeleted(plan);
    std::sort(found.begin(), found.end());
    return found;
}

// A shell command that joins the set where Kestrix is not installed, run in
// the pieces' folder: one glob a counter width, since the shell sorts each
// glob on its own and "-1000" sorts before "-101"; a name-imbedded set's
// header is cut off the front.
std::string joinWithoutKestrix(const ChopRequest& request, const ChopPlan& plan, std::size_t count,
                               const std::string& joinedName)
{
    const std::string extension = request.kind == PieceKind::NameImbedded ? ".ch2" : ".ch1";
    std::string text = "cat";
    std::size_t width = 3;
    for (std::size_t most = 999;; most = most * 10 + 9, ++width) {
        text += " " + shellQuoted(request.base) + "-" + std::string(width, '?') + extension;
        if (count <= most)
            break;
    }
    // tail -c +N starts at byte N, counting from 1, so +(header + 1) drops exactly the header
    // bytes at the front of the first piece.
    if (plan.layout.headerLength() > 0)
        text += " | tail -c +" + std::to_string(plan.layout.headerLength() + 1);
    return text + " > " + shellQuoted(joinedName);
}

std::string summary(const ChopRequest& request, const ChopPlan& plan, const ChopResult& result)
{
    const std::size_t count = result.pieces.size();
    // What the pieces hold, not what the file held at the check.
    std::int64_t written = -result.layout.headerLength();
    for (const WrittenPiece& piece : result.pieces)
        written += piece.size;
    std::string text = "Chopped " + shellQuoted(request.sourcePath) + " (" + bytesText(written) + ") into " +
                       (count == 1 ? std::string("1 piece: ") : std::to_string(count) + " pieces: ") +
                       shellQuoted(joinPath(request.destinationFolder, result.pieces.front().name));
    if (count > 1)
        text += " ... " + shellQuoted(result.pieces.back().name);
    text += ".";
    if (!result.checksumFile.empty())
        text += " Checksums in " + shellQuoted(fileNamePart(result.checksumFile)) + ".";
    if (!result.removedChecksumFile.empty())
        text += " The earlier checksum file " + shellQuoted(fileNamePart(result.removedChecksumFile)) +
                " no longer described the pieces and was removed.";
    // The first recovery file is the index and the rest are volumes, so a list of two reads "and 1
    // volume".
    if (!result.recoveryFiles.empty())
        text += " Recovery data in " + shellQuoted(fileNamePart(result.recoveryFiles.front())) +
                (result.recoveryFiles.size() == 2
                     ? std::string(" and 1 volume")
                     : " and " + std::to_string(result.recoveryFiles.size() - 1) + " volumes") +
                ": " + result.recoveryText + ".";
    // Reads three entries, the kit's files that --join-kit names.
    if (!result.kitFiles.empty())
        text += " Join kit in " + quotedName(fileNamePart(result.kitFiles.front())) + ", " +
                quotedName(fileNamePart(result.kitFiles[1])) + " and " + quotedName(fileNamePart(result.kitFiles[2])) +
                ".";
    if (!result.removedRecoveryFiles.empty())
        text += " " + std::to_string(result.removedRecoveryFiles.size()) +
                " recovery files of an earlier chop no longer described the pieces and were removed.";
    // The shell line for a join without Kestrix is added after the summary, on a line of its own.
    return printable(text) + "\nWithout Kestrix, in the pieces' folder: " +
           joinWithoutKestrix(request, plan, count, fileNamePart(request.sourcePath));
}

// The descriptor to read as a stream: standard input for "-", and a pipe,
// socket, terminal or device, or a file of /proc or /sys (whose size says
// nothing of what it holds), opened; nothing for a file to chop as one.
std::optional<int> streamOf(const Command& command, const std::string& file)
{
    // Standard input is returned as it is. chopCommand later closes only descriptors that this
    // function opened.
    if (file == "-")
        return STDIN_FILENO;
    struct stat status;
    // A path that cannot be stat'ed is not taken as a stream. requireFile then reports the path's
    // own error.
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt; // the file's own checks say why
    // FIFOs, sockets and character or block devices are read to their end as streams.
    bool stream =
        S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
    // A regular file is a stream only on proc or sysfs, whose stated size says nothing of what the
    // file holds. Every other regular file is chopped as a file.
    if (S_ISREG(status.st_mode)) {
        struct statfs system;
        stream =
            ::statfs(file.c_str(), &system) == 0 && (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC);
    }
    if (!stream)
        return std::nullopt;
    (void)command;
    // O_NOCTTY keeps an opened terminal from becoming the controlling terminal. O_CLOEXEC keeps
    // the descriptor out of any child process.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throwFileError(errno, file);
    return fd;
}

std::string streamSummary(const std::string& file, const StreamChopRequest& request, const StreamChopResult& result)
{
    const std::size_t count = result.pieces.size();
    std::string text = "Chopped " + (file == "-" ? std::string("standard input") : shellQuoted(file)) + " (" +
                       bytesText(result.bytesRead) + ") into " +
                       (count == 1 ? std::string("1 piece: ") : std::to_string(count) + " pieces: ") +
                       shellQuoted(joinPath(request.destinationFolder, result.pieces.front().name));
    if (count > 1)
        text += " ... " + shellQuoted(result.pieces.back().name);
    text += ".";
    if (!result.checksumFile.empty())
        text += " Checksums in " + shellQuoted(fileNamePart(result.checksumFile)) + ".";
    // A ChopRequest and a ChopPlan are filled from the stream's base, kind and layout only so that
    // joinWithoutKestrix can be reused. The joined file takes the base as its name, since a stream
    // has no name of its own.
    ChopRequest asFile;
    asFile.base = request.base;
    asFile.kind = request.kind;
    ChopPlan plan;
    plan.layout = result.layout;
    return text + "\nWithout Kestrix, in the pieces' folder: " + joinWithoutKestrix(asFile, plan, count, request.base);
}

// What was found of an interrupted chop, and what is done with it.
std::string resumeNote(const ChopResumable& found, bool resuming)
{
    const std::string stopped = "an earlier chop of this file into this folder stopped after " +
                                AddCommas(found.piecesDone) + " of " + AddCommas(found.pieceCount) + " pieces";
    if (resuming)
        return stopped + "; continuing it.";
    return stopped + "; starting over (give --resume to continue it).";
}

} // namespace

// Reads the options into a ChopRequest. A stream is chopped by chopStream and returns early. A
// file goes through requireFile, a -n size search, checkChop, the refusals of existing files
// unless -f, the resume choice, then chopFile and its summary.
int chopCommand(int argc, char** argv)
{
    Command command("chop", kSynopsis, aboutText());
    const Option size{'s', "size", "SIZE", "the largest piece (default 1,400,000)"};
    const Option pieces{'n', "pieces", "PIECES", "the smallest size that makes PIECES pieces"};
    const Option kind{'k', "kind", "KIND", "simple (.ch1, the default) or imbedded (.ch2)"};
    const Option directory{'d', "directory", "DIR", "write the pieces into DIR (default: FILE's folder)"};
    const Option base{'b', "base", "BASE",
                      "name the pieces BASE-001.ch1 ...\n(default: FILE's name without its extension)"};
    // On by default: the checksum file is what lets a join tell that a
    // last piece is missing. --checksums stays for scripts that give it.
    const Option checksums{0, "checksums", "",
                           "write BASE.ch1.sha256 (or .ch2.sha256), the default:\n"
                           "the SHA-256 of each piece and of FILE, as sha256sum\nwrites them"};
    const Option noChecksums{0, "no-checksums", "",
                             "write no checksum file; a join can then not tell\n"
                             "whether a last piece is missing"};
    const Option recovery{'r', "recovery", "PERCENT",
                          "also write recovery data (BASE.ch1.par2 and volumes)\n"
                          "that rebuilds up to PERCENT of the pieces (10% is usual)"};
    const Option joinKit{0, "join-kit", "",
                         "also write BASE.join.sh, BASE.join.cmd and\n"
                         "BASE.README.txt, which check and join the pieces\nwithout Kestrix"};
    const Option force{'f', "force", "",
                       "replace files of the set's names already in DIR, older\n"
                       "pieces past the new last one and a foreign\nBASE.ch1.sha256"};
    const Option quiet{'q', "quiet", "", "show no progress and no summary"};
    const Option resume{0, "resume", "",
                        "continue an interrupted chop of FILE with the same\n"
                        "options where it stopped, rather than start over"};
    const Option noFlush{0, "no-flush", "", "end without waiting until the pieces are on the disk\n(for benchmarks)"};
    for (const Option* option : {&size, &pieces, &kind, &directory, &base, &checksums, &noChecksums, &recovery,
                                 &joinKit, &force, &quiet, &resume, &noFlush})
        command.add(*option);
    if (!command.read(argc, argv))
        return 0;

    const std::string file = command.single("FILE");
    // -s sets the size directly and -n derives it, so the two options are exclusive.
    if (command.isSet(size) && command.isSet(pieces))
        command.refuse("-s and -n cannot be given together.");
    ChopRequest request;
    request.sourcePath = file;
    request.kind = command.isSet(kind) ? kindFrom(command, command.value(kind)) : PieceKind::Simple;
    request.maxSize = command.isSet(size) ? sizeFrom(command, command.value(size)) : kStartPieceSize;
    // wanted stays 0 without -n and is used only when -n is set.
    const std::int64_t wanted = command.isSet(pieces) ? countFrom(command, command.value(pieces)) : 0;
    // baseNameFor needs a file name, and "-" names none, so standard input needs -b.
    if (file == "-" && !command.isSet(base))
        command.refuse("standard input has no name to name the pieces after.\nGive -b BASE.");
    request.base = command.isSet(base) ? command.value(base) : baseNameFor(request.sourcePath);
    if (request.base.empty())
        command.refuse("the base name (-b) is empty.");
    request.destinationFolder = command.isSet(directory) ? command.value(directory) : folderOf(request.sourcePath);
    if (command.isSet(checksums) && command.isSet(noChecksums))
        command.refuse("--checksums and --no-checksums cannot be given together.");
    // Checksums are written unless --no-checksums is given. --checksums changes nothing here; it
    // is only checked against its opposite.
    request.writeChecksums = !command.isSet(noChecksums);
    request.recoveryPercent = command.isSet(recovery) ? percentFrom(command, command.value(recovery)) : 0;
    request.writeJoinKit = command.isSet(joinKit);
    request.flush = command.isSet(noFlush) ? Flush::Deferred : Flush::ToDisk;

    // The stream check comes before requireFile, so FIFOs, devices and files of /proc are read
    // rather than refused as non-files.
    if (const std::optional<int> stream = streamOf(command, file)) {
        if (command.isSet(pieces))
            command.refuse(
                "-n needs the size of what is chopped, and a stream's is known only at its end.\n"
                "Give -s SIZE.");
        if (command.isSet(recovery))
            command.refuse(
                "recovery data (-r) cannot be written for a stream yet.\n"
                "Chop it without -r, or save it to a file first.");
        const int input = *stream;
        StreamChopRequest streamRequest;
        streamRequest.input = input;
        streamRequest.base = request.base;
        // For a stream, the folder is the one given with -d, else the empty string, meaning the
        // current folder, rather than folderOf("-").
        streamRequest.destinationFolder = command.isSet(directory) ? request.destinationFolder : std::string();
        streamRequest.maxSize = request.maxSize;
        streamRequest.kind = request.kind;
        streamRequest.writeChecksums = request.writeChecksums;
        // -f becomes replaceExisting, and chopStream itself refuses files of the set's names
        // already there when it is false.
        streamRequest.replaceExisting = command.isSet(force);
        streamRequest.flush = request.flush;
        if (!streamRequest.destinationFolder.empty())
            requireFolder(streamRequest.destinationFolder);
        catchInterrupts();
        ProgressLine progress(!command.isSet(quiet));
        const StreamChopResult result = chopStream(streamRequest, &progress);
        progress.clear();
        // Closes only a descriptor that streamOf opened. Standard input stays open.
        if (input != STDIN_FILENO)
            ::close(input);
        if (!command.isSet(quiet))
            printLine(streamSummary(file, streamRequest, result));
        return 0;
    }

    requireFile(request.sourcePath, "file to chop");
    if (!request.destinationFolder.empty())
        requireFolder(request.destinationFolder);
    catchInterrupts();

    // The header length depends on the kind and the source's name. The -n search needs it to count
    // pieces as the chop will.
    const std::int64_t headerLength = pieceLayoutFor(request.kind, request.sourcePath).headerLength();
    if (command.isSet(pieces)) {
        const std::int64_t sourceSize = fileSize(request.sourcePath);
        // The search reaches kLargestPieceSize, not the window field's 32-bit limit that
        // smallestSizeFor assumes by default.
        const SizeForPieces found = smallestSizeFor(sourceSize, wanted, request.kind, headerLength, kLargestPieceSize);
        if (found.outcome != SizeForPieces::Outcome::Found)
            throw Refusal(sizeForPiecesRefusal(found, fileNamePart(request.sourcePath), sourceSize, wanted));
        request.maxSize = found.size;
    }

    // As the window does: every other check first, then the questions it
    // would ask, which here -f answers.
    const ChopPlan plan = checkChop(request);
    // A plan of no pieces means an empty source. It is refused with the same message that -n gives
    // for an empty file.
    if (plan.pieceCount == 0)
        throw Refusal(sizeForPiecesRefusal({SizeForPieces::Outcome::NoPieces}, fileNamePart(request.sourcePath),
                                           plan.sourceSize, 0));
    const bool replace = command.isSet(force);
    // A checksum file of this set's name that describes another set is refused unless -f. Only
    // then does the general check of existing files run.
    for (const ExistingFile& file : plan.existing)
        if (file.role == ExistingFile::Role::ForeignChecksumFile && !replace)
            throw Refusal("The destination folder holds " + quotedName(file.name) +
                          ", which is not the checksum file of this set.\r\r"
                          "Give -f to replace it with the checksums of this chop.");
    const std::vector<std::string> existing = filesOfTheSet(plan);
    // Without -f, any file that the chop would replace or delete stops the command before anything
    // is written.
    if (!existing.empty() && !replace)
        throw Refusal("The destination folder already holds " +
                      (existing.size() == 1
                           ? "a file of this set's names, " + quotedList(existing)
                           : std::to_string(existing.size()) + " files of this set's names: " + quotedList(existing)) +
                      ".\r\rGive -f to replace " + (existing.size() == 1 ? "it" : "them") + " with the new set.");

    // Older pieces past the new set's last would pass for part of it.
    if (replace)
        request.agreed = Consent::toAll();
    // Resuming needs both --resume and an interrupted chop that checkChop found for these options.
    // Otherwise the chop starts over.
    request.resume = command.isSet(resume) && plan.resumable;
    // Notes, as the others: kept off standard error by -q.
    if (!command.isSet(quiet)) {
        // The note on an earlier interrupted chop goes to standard error whether or not it is
        // resumed.
        if (plan.resumable)
            printError(resumeNote(*plan.resumable, request.resume));
        else if (command.isSet(resume))
            printError("found no interrupted chop of " + shellQuoted(fileNamePart(request.sourcePath)) +
                       " with these options to continue; chopping it afresh.");
    }
    // -q turns off the progress line as well as the notes and the summary.
    ProgressLine progress(!command.isSet(quiet));
    const ChopResult result = chopFile(request, plan, &progress);
    progress.clear();
    if (!command.isSet(quiet))
        printLine(summary(request, plan, result));
    return 0;
}

} // namespace kestrix::cli
