// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// From one selected file to the set it belongs to: our own set rule first,
// then an archive's own volumes (never joined here), then the sets other
// tools make (numbered volumes, split's names). The join page and the
// command line both start here.
#include "ArchiveVolumes.h"
#include "Errors.h"
#include "ForeignNaming.h"
#include "JoinPieces.h"
#include "PieceListing.h"
#include "SetCheck.h"
#include "SetKind.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// The kind read-outs of our own sets.
inline constexpr std::string_view kSimpleFilesText = "Simple Files";
inline constexpr std::string_view kNameImbeddedFilesText = "Name-imbedded Files";

struct RecognisedSet {
    std::string selectedPath;
    // The pieces in counter order, then the strays; empty for an archive volume.
    PieceListing listing;
    std::optional<ForeignNaming> naming; // how the other tool named the pieces
    std::optional<ArchiveVolume> archive;

    // Our own sets: read from the first piece (SetKind.h); other tools'
    // sets are simple. When our first piece could not be read, kindError
    // holds why, and kind, kindText and proposedName are empty.
    SetKind kind;
    std::optional<FileError> kindError;
    std::string kindText; // "Simple Files", "Numbered volumes (.001)", "RAR archive volume", ...
    std::string proposedName; // for the joined file; empty when none

    // The check file found beside the pieces when they were listed, read
    // once: our checksums, or the other tool's check file; the join checks
    // against this, not against what lies there by then.
    std::optional<SetCheck> check;
    // Why a file there is not used.
    std::string checkIgnored;
    bool checkUnusable = false; // the ignored file is the set's own, unusable (CheckSearch)
    // Without a check file, the numbered pieces the set's recovery data
    // covers and its index file's name (empty without such data): the
    // join checks the listing against them.
    std::vector<std::string> recoveryPieces;
    std::string recoveryFile;

    SetForm form() const;
    bool isForeign() const { return naming.has_value(); }
    // The pieces' folder, with its trailing separator.
    std::string outputFolder() const;
    // The check file's path and what it checks ("SHA-256 of every piece and
    // of the joined file", for a tip); empty without one.
    std::string checkFilePath() const { return check ? check->file.path : std::string(); }
    std::string checkDescription() const { return check ? describeCheck(*check) : std::string(); }
};

// A numbered piece of our set rule (BASE-001.ch1) whose listing finds more
// than itself is our set, whatever else it fits; so is a file that is no
// other tool's. Throws FileError when the folder cannot be read.
RecognisedSet recogniseSet(const std::string& selectedPath);

// The join request for the set, `kind` being what the page shows (our sets)
// and the output where the user put it, to be verified against the check
// file the listing found. Where the listing proposed no name for the joined
// file, the other tool's line for it is looked up under `outputName`, in the
// check file found, or when none was, in the folder's.
JoinRequest joinRequestFor(const RecognisedSet& set, const SetKind& kind, const std::string& outputFolder,
                           const std::string& outputName);

// Looks for the set's check file afresh (for Verify: it may have come or
// gone since the listing): ours for our own sets, the other tool's for
// theirs. The joined file's line is looked up under the proposed name, or
// `outputName` where there is none.
CheckSearch searchSetCheck(const RecognisedSet& set, const std::string& outputName = std::string());

} // namespace kestrix
