#pragma once
// A recovery set's files linked into a work folder of their own, so par2
// sees that set and nothing else of the folder (other PAR2 sets whose names
// start alike, files a repair must not touch), and whatever it writes lands
// in the work folder.
#include "Recovery.h"
#include "WorkFolder.h"

#include <string>

namespace kestrix {

struct LinkedSet {
    WorkFolder work;
    // The work folder lies beside the set, on its file system: what par2
    // writes there can take its name by a rename. Otherwise it is in the
    // system's temporary folder (the set's file system takes no links, or
    // none of our folders: a read-only disc).
    bool beside = true;
    std::string folder; // the set's folder, absolute
    std::string index;  // the PAR2 file to hand to par2, in the work folder
};

// Refuses (Refusal) without par2 or with target names that are not plain,
// giving par2's path in `program`. `purpose` names the work folder
// ("check", "repair").
LinkedSet linkSet(const RecoverySet& set, const std::string& purpose, std::string& program);

// The set's order of `names`.
std::vector<std::string> inSetOrder(const RecoverySet& set, const std::vector<std::string>& names);

// What par2's verification said about each target, from its lines up to
// where a repair starts checking what it wrote.
struct TargetFindings {
    std::vector<std::string> intact;
    std::vector<std::string> missing;
    std::vector<std::string> damaged;
    std::int64_t recoveryBlocks = 0;
    std::int64_t blocksShort = 0;
};
TargetFindings readFindings(const RecoverySet& set, const std::string& folder,
                            const std::vector<std::string>& lines, bool allIntact);

} // namespace kestrix
