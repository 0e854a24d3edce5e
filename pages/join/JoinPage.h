// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join page: the first piece of a set, the listing of its pieces, the
// set's kind and checksum file, the name and folder of the joined file, and
// what the last join wrote.
//
// The listing kept here is exactly what the grid shows (rows 1 ...
// FoundCount); the join reads its pieces from it, so a path typed into the
// first-file edit afterwards changes nothing until it names a file again.
#include "RecognisedSet.h"
#include "RecoverySet.h"

#include <QList>
#include <QWidget>

#include <optional>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrix {

class BrowseEdit;
class FileOpenEdit;
class OperationRunner;
class SimpleLabel;
class StringGrid;
struct JoinResult;

class JoinPage : public QWidget {
    Q_OBJECT
public:
    JoinPage(OperationRunner& runner, QWidget* parent = nullptr);

    // Start-up: the listing's column widths and header.
    void startUpGrid();
    // Each time the page is shown: the result and kind labels are hidden and
    // the joined size cleared; the listing, name, folder and kind stay.
    void resetOnShowing();

    // Every control at its drawn place, at the scale now in use.
    void layOut();

    // The page's controls in Tab order.
    QList<QWidget*> tabOrder() const;

    // Takes `path` as the first piece, as if chosen in the page's dialog.
    void openFile(const QString& path);

    // Handlers.
    void FirstFileOpenEditChange();
    void JoinTheFilesButtonClick();
    // Checks the listed pieces against the set's checksum file and recovery
    // data, joining nothing.
    void VerifyButtonClick();
    // Rebuilds the missing and damaged pieces from the set's recovery data,
    // in the pieces' folder, then lists the set again.
    void RebuildButtonClick();

    // What the last listing found, all read from the one set it
    // recognised: the entries it listed (0 before any listing), its search
    // pattern (prefix + "???" + extension), and the bytes of name header the
    // join skips in the first piece (0 when it found none).
    std::int64_t FoundCount() const { return std::int64_t(set_.listing.entries.size()); }
    const std::string& SearchPattern() const { return set_.listing.pattern.searchPattern; }
    std::int64_t HeaderLength() const { return listedKind() ? listedKind()->headerLength : 0; }

private:
    void buildControls();
    void connectHandlers();
    void hideResults();
    void showListing();
    // What the user is to hear of the check file, in a box; empty for nothing.
    QString showChecksumState();
    void showKind(const std::string& selectedPath);
    void showArchiveVolume();
    void showSetProblem();
    // The problem line as an offer to rebuild, with the Rebuild button.
    void offerRebuild(const QString& text);
    void hideRebuildOffer();
    void showJoined(const JoinResult& result);
    // Asks whether to replace the output, when the join would replace an
    // existing file: the answer, or none when there was nothing to ask.
    std::optional<bool> askReplacingFirst(const QString& folder, const QString& name);
    // The join once the pieces are as they will be joined; `replaceAsked`
    // when the user already said to replace the output.
    void startJoin(bool replaceAsked = false);
    // The set listed again after pieces were rebuilt.
    void listAgain();

    OperationRunner& runner_;

    SimpleLabel* LMDSimpleLabel3; // the page's title, "Join Files"
    QLabel* Label6; // "First File:", above the first piece's field
    FileOpenEdit* FirstFileOpenEdit;
    QLabel* Label10; // "Destination Folder for Joined File:", above the folder
    BrowseEdit* JoinedFolderBrowseEdit;
    QLabel* Label8; // "Name for Joined File:", above the name
    QLineEdit* JoinedNameEdit;
    QPushButton* JoinTheFilesButton;
    SimpleLabel* LMDSimpleLabel6; // "Files to be joined:", above the listing
    StringGrid* StringGrid2; // the listing: each piece of the set, name and size
    SimpleLabel* CTLabel;
    SimpleLabel* ChopTypeLabel;
    SimpleLabel* ChecksumLabel;
    SimpleLabel* JCLabel;
    SimpleLabel* JFSLabel;
    SimpleLabel* JoinedFileSizeLabel;
    SimpleLabel* ChecksumsVerifiedLabel;
    SimpleLabel* UncheckedLabel; // in its place: a join the user let go on unchecked
    SimpleLabel* NotJoinedLabel;
    SimpleLabel* SetProblemLabel;
    QPushButton* VerifyButton;
    QPushButton* RebuildButton; // beside the problem line, while it offers a rebuild

    // The kind and header read from the listed set; none after a listing
    // whose kind could not be read (or of an archive's volume), so the join
    // refuses it.
    std::optional<SetKind> listedKind() const;

    // The set the last listing recognised: its pieces (what the grid
    // shows), its form, its kind and its check file.
    RecognisedSet set_;
    // The recovery data found beside the listed set, if any.
    std::optional<RecoverySet> recovery_;
};

} // namespace kestrix
