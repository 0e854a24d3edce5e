// SPDX-License-Identifier: GPL-3.0-or-later
// kestrix repair PIECE: rebuilds missing and damaged pieces of a set from
// the recovery data beside it.
#include "Command.h"
#include "Commands.h"
#include "Interrupt.h"
#include "PathChecks.h"
#include "Repair.h"

namespace kestrix::cli {

int repairCommand(int argc, char** argv)
{
    // When read returns false, the command exits with status 0 and does nothing further.
    Command command("repair", "PIECE",
                    "Rebuild the missing and damaged pieces of the set PIECE belongs to from its\n"
                    "recovery data (BASE.ch1.par2 and its volumes, or another PAR2 set covering the\n"
                    "pieces) beside them. It says its phase as it goes: checking every piece and\n"
                    "recovery slice, then rebuilding. Each rebuilt piece is on the disk before it\n"
                    "takes its name; a damaged piece stays as it was until then. When the data\n"
                    "cannot rebuild them all, nothing is changed and the exit status is 1.");
    const Option quiet{'q', "quiet", "", "show no progress and no summary"};
    command.add(quiet);
    if (!command.read(argc, argv))
        return 0;

    // The set and its recovery data are found before interrupts are caught, so a refusal here
    // comes before the repair starts. Failures reach the caller as exceptions, and the returned
    // RepairResult is not used.
    const PieceListing listing = requireSet(command.single("PIECE")).listing;
    const RecoverySet set = requireRecoveryData(listing);
    // Interrupts are caught only for the repair itself, where the progress line passes them on as
    // a cancel.
    catchInterrupts();
    repairFromRecoveryData(set, command.isSet(quiet));
    return 0;
}

} // namespace kestrix::cli
