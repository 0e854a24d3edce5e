// kestrix chop FILE: the chop page's "Chop the File!" from the shell.
#include "ChecksumFile.h"
#include "ChopFile.h"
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

#include <algorithm>
#include <string>
#include <vector>

namespace kestrix::cli {

namespace {

const char* const kSynopsis =
    "FILE [-s SIZE | -n PIECES] [-k simple|imbedded] [-d DIR] [-b BASE] [--no-checksums]\n"
    "                    [-r PERCENT] [-f] [-q]";
const char* const kAbout =
    "Chop FILE into a numbered series of pieces of at most SIZE bytes: BASE-001.ch1,\n"
    "BASE-002.ch1 ... for a simple set, whose pieces hold only FILE's bytes, or\n"
    "BASE-001.ch2 ... for a name-imbedded set, whose first piece starts with FILE's\n"
    "name and \"$$$\".\n"
    "\n"
    "SIZE is a number of bytes (commas allowed) or a number with a unit: K, M, G\n"
    "(1024, 1024^2, 1024^3) or KB, MB, GB (1000, 1000^2, 1000^3); at most\n"
    "2,147,483,647 bytes.\n"
    "\n"
    "With -r, par2 also writes recovery data beside the pieces, BASE.ch1.par2 and its\n"
    "volumes, from which 'kestrix repair' rebuilds up to PERCENT of the pieces when\n"
    "they are lost or damaged.";

// The names listed in a message before "and N more".
constexpr std::size_t kNamesListed = 5;

PieceKind kindFrom(const Command& command, const QString& text)
{
    if (text == QLatin1String("simple"))
        return PieceKind::Simple;
    if (text == QLatin1String("imbedded") || text == QLatin1String("name-imbedded"))
        return PieceKind::NameImbedded;
    command.refuse("the kind is simple or imbedded, not '" + text.toStdString() + "'");
}

std::int64_t sizeFrom(const Command& command, const QString& text)
{
    try {
        return parseSizeText(text.toStdString());
    } catch (const ConvertError& error) {
        command.refuse(withFullStop(error.what()));
    } catch (const Refusal& refusal) {
        command.refuse(refusal.what());
    }
}

std::int64_t countFrom(const Command& command, const QString& text)
{
    try {
        return StrToInt(RemoveCommas(text.toStdString()));
    } catch (const ConvertError& error) {
        command.refuse(withFullStop(error.what()));
    }
}

// "10%" or "10": a whole percentage of the pieces, 1 to 100.
int percentFrom(const Command& command, const QString& text)
{
    QString number = text.trimmed();
    if (number.endsWith(QLatin1Char('%')))
        number.chop(1);
    bool ok = false;
    const int percent = number.toInt(&ok);
    if (!ok || percent < 1 || percent > 100)
        command.refuse("the recovery data is a whole percentage of the pieces from 1% to 100%, not '" +
                       text.toStdString() + "'");
    return percent;
}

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
    std::vector<std::string> found = filesReplacedOrDeleted(plan);
    std::sort(found.begin(), found.end());
    return found;
}

std::string summary(const ChopRequest& request, const ChopResult& result)
{
    const std::size_t count = result.pieces.size();
    // What the pieces hold, not what the file held at the check.
    std::int64_t written = -result.layout.headerLength();
    for (const WrittenPiece& piece : result.pieces)
        written += piece.size;
    std::string text = "Chopped " + quotedName(request.sourcePath) + " (" + bytesText(written) + ") into " +
                       (count == 1 ? std::string("1 piece: ") : std::to_string(count) + " pieces: ") +
                       quotedName(JoinPath(request.destinationFolder, result.pieces.front().name));
    if (count > 1)
        text += " ... " + quotedName(result.pieces.back().name);
    text += ".";
    if (!result.checksumFile.empty())
        text += " Checksums in " + quotedName(NamePart(result.checksumFile)) + ".";
    if (!result.removedChecksumFile.empty())
        text += " The earlier checksum file " + quotedName(NamePart(result.removedChecksumFile)) +
                " no longer described the pieces and was removed.";
    if (!result.recoveryFiles.empty())
        text += " Recovery data in " + quotedName(NamePart(result.recoveryFiles.front())) +
                (result.recoveryFiles.size() == 2 ? std::string(" and 1 volume")
                                                  : " and " + std::to_string(result.recoveryFiles.size() - 1) +
                                                        " volumes") +
                ": " + result.recoveryText + ".";
    if (!result.removedRecoveryFiles.empty())
        text += " " + std::to_string(result.removedRecoveryFiles.size()) +
                " recovery files of an earlier chop no longer described the pieces and were removed.";
    return printable(text);
}

} // namespace

int chopCommand(const QStringList& arguments)
{
    Command command("chop", kSynopsis, kAbout);
    const QCommandLineOption size({QStringLiteral("s"), QStringLiteral("size")},
                                  QStringLiteral("the largest piece (default 1,400,000)"), QStringLiteral("SIZE"));
    const QCommandLineOption pieces({QStringLiteral("n"), QStringLiteral("pieces")},
                                    QStringLiteral("the smallest size that makes PIECES pieces"),
                                    QStringLiteral("PIECES"));
    const QCommandLineOption kind({QStringLiteral("k"), QStringLiteral("kind")},
                                  QStringLiteral("simple (.ch1, the default) or imbedded (.ch2)"),
                                  QStringLiteral("KIND"));
    const QCommandLineOption directory({QStringLiteral("d"), QStringLiteral("directory")},
                                       QStringLiteral("write the pieces into DIR (default: FILE's folder)"),
                                       QStringLiteral("DIR"));
    const QCommandLineOption base({QStringLiteral("b"), QStringLiteral("base")},
                                  QStringLiteral("name the pieces BASE-001.ch1 ...\n"
                                                 "(default: FILE's name without its extension)"),
                                  QStringLiteral("BASE"));
    // On by default: the checksum file is what lets a join tell that a
    // last piece is missing. --checksums stays for scripts that give it.
    const QCommandLineOption checksums(QStringLiteral("checksums"),
                                       QStringLiteral("write BASE.ch1.sha256 (or .ch2.sha256), the default: the\n"
                                                      "SHA-256 of each piece and of FILE, as sha256sum writes them"));
    const QCommandLineOption noChecksums(QStringLiteral("no-checksums"),
                                         QStringLiteral("write no checksum file; a join can then not tell\n"
                                                        "whether a last piece is missing"));
    const QCommandLineOption recovery({QStringLiteral("r"), QStringLiteral("recovery")},
                                      QStringLiteral("also write recovery data (BASE.ch1.par2 and volumes)\n"
                                                     "that rebuilds up to PERCENT of the pieces (10% is usual)"),
                                      QStringLiteral("PERCENT"));
    const QCommandLineOption force({QStringLiteral("f"), QStringLiteral("force")},
                                   QStringLiteral("replace files of the set's names already in DIR, older\n"
                                                  "pieces past the new last one and a foreign BASE.ch1.sha256"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("show no progress and no summary"));
    const QCommandLineOption noFlush(QStringLiteral("no-flush"),
                                     QStringLiteral("end without waiting until the pieces are on the disk\n"
                                                    "(for benchmarks)"));
    for (const QCommandLineOption* option : {&size, &pieces, &kind, &directory, &base, &checksums, &noChecksums,
                                             &recovery, &force, &quiet, &noFlush})
        command.add(*option);
    if (!command.read(arguments))
        return 0;

    const QString file = command.single("FILE");
    if (command.isSet(size) && command.isSet(pieces))
        command.refuse("-s and -n cannot be given together");
    ChopRequest request;
    request.sourcePath = pathFrom(file);
    request.kind = command.isSet(kind) ? kindFrom(command, command.value(kind)) : PieceKind::Simple;
    request.maxSize = command.isSet(size) ? sizeFrom(command, command.value(size)) : kStartPieceSize;
    const std::int64_t wanted = command.isSet(pieces) ? countFrom(command, command.value(pieces)) : 0;
    request.base = command.isSet(base) ? pathFrom(command.value(base)) : baseNameFor(request.sourcePath);
    if (request.base.empty())
        command.refuse("the base name is empty");
    request.destinationFolder =
        command.isSet(directory) ? pathFrom(command.value(directory)) : folderOf(request.sourcePath);
    if (command.isSet(checksums) && command.isSet(noChecksums))
        command.refuse("--checksums and --no-checksums cannot be given together");
    request.writeChecksums = !command.isSet(noChecksums);
    request.recoveryPercent = command.isSet(recovery) ? percentFrom(command, command.value(recovery)) : 0;
    request.flush = command.isSet(noFlush) ? Flush::Deferred : Flush::ToDisk;

    requireFile(request.sourcePath, "file to chop");
    if (!request.destinationFolder.empty())
        requireFolder(request.destinationFolder);
    catchInterrupts();

    const std::int64_t headerLength = pieceLayoutFor(request.kind, request.sourcePath).headerLength();
    if (command.isSet(pieces)) {
        const std::int64_t sourceSize = fileSize(request.sourcePath);
        const SizeForPieces found = smallestSizeFor(sourceSize, wanted, request.kind, headerLength);
        if (found.outcome != SizeForPieces::Outcome::Found)
            throw Refusal(sizeForPiecesRefusal(found, NamePart(request.sourcePath), sourceSize, wanted));
        request.maxSize = found.size;
    }

    // As the window does: every other check first, then the questions it
    // would ask, which here -f answers.
    request.replaceForeignChecksumFile = true;
    const ChopPlan plan = checkChop(request);
    if (plan.pieceCount == 0)
        throw Refusal(sizeForPiecesRefusal({SizeForPieces::Outcome::NoPieces}, NamePart(request.sourcePath),
                                           plan.sourceSize, 0));
    const bool replace = command.isSet(force);
    if (!plan.foreignChecksumFile.empty() && !replace)
        throw Refusal("The destination folder holds " + quotedName(NamePart(plan.foreignChecksumFile)) +
                      ", which is not the checksum file of this set.\r\r"
                      "Give -f to replace it with the checksums of this chop.");
    const std::vector<std::string> existing = filesOfTheSet(plan);
    if (!existing.empty() && !replace)
        throw Refusal("The destination folder already holds " +
                      (existing.size() == 1 ? "a file of this set's names, " + quotedList(existing)
                                            : std::to_string(existing.size()) + " files of this set's names: " +
                                                  quotedList(existing)) +
                      ".\r\rGive -f to replace " + (existing.size() == 1 ? "it" : "them") + " with the new set.");

    // Older pieces past the new set's last would pass for part of it.
    request.removeOlderPieces = replace;
    ProgressLine progress(!command.isSet(quiet));
    const ChopResult result = chopFile(request, plan, &progress);
    progress.clear();
    if (!command.isSet(quiet))
        printLine(summary(request, result));
    return 0;
}

} // namespace kestrix::cli
