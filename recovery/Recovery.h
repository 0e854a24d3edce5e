#pragma once
// Recovery data for a piece set: PAR2 files beside the pieces, from which
// par2 rebuilds pieces that went missing or were damaged. Any PAR2 tool
// reads them, and sets that other tools made for ".001" volumes are used
// the same way. No Qt; the chop, the join, the window and the command line
// call these.
//
// The pieces are cut into slices (PAR2's blocks), several a piece, so that
// damage scattered over many pieces costs only the slices it hits; the
// recovery slices are `percent` of the data, enough to rebuild that share
// of the pieces whole.
#include "FileFaults.h"
#include "Par2Packets.h"
#include "RecoveryCheck.h"
#include "RecoverySet.h"
#include "RecoveryPlan.h"
#include "RecoveryWriter.h"
#include "Par2Program.h"
#include "Par2Run.h"
#include "PieceListing.h"
#include "Progress.h"
#include "Staging.h"
#include "WorkFolder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// The recovery files of `base` already in `folder` (BASE.par2 and
// BASE.volN+M.par2): those whose data covers a file `isPiece` accepts (an
// earlier chop's, which no longer describe the pieces once they are
// replaced) and the others (someone else's, or unreadable). The files of
// any other PAR2 set there covering such a file count as this set's too.
struct ExistingRecoveryFiles {
    std::vector<std::string> ofThisSet; // paths
    std::vector<std::string> foreign;   // paths
};
ExistingRecoveryFiles existingRecoveryFiles(const std::string& folder, const std::string& base,
                                            const std::function<bool(const std::string&)>& isPiece);

} // namespace kestrix
