// SPDX-License-Identifier: GPL-3.0-or-later
// kestrix verify PIECE: the join page's "Verify" from the shell.
#include "CheckFiles.h"
#include "Command.h"
#include "Commands.h"
#include "Errors.h"
#include "Interrupt.h"
#include "MessageText.h"
#include "Messages.h"
#include "PathChecks.h"
#include "PathParts.h"
#include "ProgressLine.h"
#include "Repair.h"
#include "SetCheck.h"

#include <optional>

namespace kestrix::cli {

int verifyCommand(int argc, char** argv)
{
    Command command("verify", "PIECE",
                    "Check every piece of the set PIECE belongs to against the set's checksum file,\n"
                    "BASE.ch1.sha256 (or .ch2.sha256) beside the pieces, without joining them; for a\n"
                    "set another tool made, against that tool's .sfv, .crc, .md5, .sha1, .sha256 or\n"
                    ".sha512 file; and, when its recovery data (BASE.ch1.par2 and volumes) lies\n"
                    "beside them too, against that, saying whether missing and damaged pieces can be\n"
                    "rebuilt.\n"
                    "Exit status 1 when a piece is damaged, missing or not in the file.");
    const Option quiet{'q', "quiet", "", "show no progress, and nothing when all match"};
    command.add(quiet);
    if (!command.read(argc, argv))
        return 0;

    // The recovery set is looked up once. It is used for the recovery-only path and again after
    // checksum verification.
    const RecognisedSet set = requireSet(command.single("PIECE"));
    catchInterrupts();
    const std::optional<RecoverySet> recovery = findRecoverySetOf(set.listing);
    // With no usable check file but with recovery data, the reason the check file was ignored is
    // printed as an error. The exit status then comes from the recovery check alone.
    if (!set.check && recovery) {
        if (!set.checkIgnored.empty())
            printError(set.checkIgnored + "\r\rThe pieces are checked against the recovery data alone.");
        return verifyAgainstRecoveryData(requireRecoveryData(set.listing), command.isSet(quiet)) ? 0 : 1;
    }
    // With neither a check file nor recovery data, the command refuses in one of three ways: with
    // the reason the check file was ignored, with the accepted extensions for a set another tool
    // made, or by naming the expected checksum file. The name is left out when checksumPathFor
    // returns an empty path.
    if (!set.check) {
        if (!set.checkIgnored.empty())
            throw Refusal(set.checkIgnored + "\r\rSo the pieces cannot be verified.");
        if (set.isForeign())
            throw Refusal("There is no check file of the set (" + checkFileExtensionsText() +
                          ") beside the pieces, nor recovery data, so they cannot be verified.");
        const std::string expected = checksumPathFor(set.listing.pattern);
        throw Refusal("There is no checksum file " +
                      (expected.empty() ? std::string() : quotedName(fileNamePart(expected)) + " ") +
                      "beside the pieces, nor recovery data, so they cannot be verified.");
    }

    // Without phases, the progress line shows the pieces' own progress.
    ProgressLine progress(!command.isSet(quiet));
    const SetVerification verification = verifySet(set.listing, *set.check, &progress);
    // A mismatch report is always printed as an error. A full match is printed only when not
    // quiet.
    const bool allMatch = verification.allMatch();
    progress.clear();
    if (!allMatch)
        printError(verification.report);
    else if (!command.isSet(quiet))
        printLine(printable(verification.report));
    // Recovery data is checked even after a checksum mismatch, so both reports appear. The exit
    // status is 1 if either check fails.
    bool recoveryMatches = true;
    if (recovery)
        recoveryMatches = verifyAgainstRecoveryData(*recovery, command.isSet(quiet));
    return allMatch && recoveryMatches ? 0 : 1;
}

} // namespace kestrix::cli
