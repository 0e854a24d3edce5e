// kestrix verify PIECE: the join page's "Verify" from the shell.
#include "ChecksumFile.h"
#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "Interrupt.h"
#include "MessageText.h"
#include "Messages.h"
#include "PathChecks.h"
#include "PathParts.h"
#include "ProgressLine.h"
#include "VerifyPieces.h"

namespace kestrix::cli {

int verifyCommand(const QStringList& arguments)
{
    Command command("verify", "PIECE [-q]",
                    "Check every piece of the set PIECE belongs to against the set's checksum file,\n"
                    "BASE.ch1.sha256 (or .ch2.sha256) beside the pieces, without joining them.\n"
                    "Exit status 1 when a piece is damaged, missing or not in the file.");
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("show no progress, and nothing when all match"));
    command.add(quiet);
    if (!command.read(arguments))
        return 0;

    const PieceListing listing = requireSet(pathFrom(command.single("PIECE")));
    catchInterrupts();
    const ChecksumSearch search = searchChecksumFile(listing.pattern);
    if (!search.file) {
        if (!search.ignored.empty())
            throw Refusal(search.ignored + "\r\rSo the pieces cannot be verified.");
        const std::string expected = checksumPathFor(listing.pattern);
        throw Refusal("There is no checksum file " +
                      (expected.empty() ? std::string() : quotedName(NamePart(expected)) + " ") +
                      "beside the pieces, so they cannot be verified.");
    }

    ProgressLine progress(!command.isSet(quiet));
    const PieceVerification verification = verifyPieces(listing, *search.file, &progress);
    progress.clear();
    const std::string report = verificationReport(verification, *search.file);
    if (!verification.allMatch()) {
        printError(report);
        return 1;
    }
    if (!command.isSet(quiet))
        printLine(printable(report));
    return 0;
}

} // namespace kestrix::cli
