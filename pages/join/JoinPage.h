#pragma once
// The join page: the first piece of a set, the listing of its pieces, the
// set's kind and checksum file, the name and folder of the joined file, and
// what the last join wrote.
//
// The listing kept here is exactly what the grid shows (rows 1 ...
// FoundCount); the join reads its pieces from it, so a path typed into the
// first-file edit afterwards changes nothing until it names a file again.
#include "RecognisedSet.h"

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

    // What the last listing found.
    std::int64_t foundCount() const { return FoundCount; }
    const std::string& searchPattern() const { return SearchPattern; }
    std::int64_t headerLength() const { return HeaderLength; }

private:
    void buildControls();
    void connectHandlers();
    void hideResults();
    void showListing();
    void showChecksumState();
    void showKind(const std::string& selectedPath);
    void showArchiveVolume();
    void showSetProblem();
    void showJoined(const JoinResult& result);
    // The join once the pieces are as they will be joined.
    void startJoin();
    // The set listed again after pieces were rebuilt.
    void listAgain();

    OperationRunner& runner_;

    SimpleLabel* LMDSimpleLabel3;
    QLabel* Label6;
    FileOpenEdit* FirstFileOpenEdit;
    QLabel* Label10;
    BrowseEdit* JoinedFolderBrowseEdit;
    QLabel* Label8;
    QLineEdit* JoinedNameEdit;
    QPushButton* JoinTheFilesButton;
    SimpleLabel* LMDSimpleLabel6;
    StringGrid* StringGrid2;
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

    // Entries the last listing found (0 before any listing).
    std::int64_t FoundCount = 0;
    // The last listing's search pattern, prefix + "???" + extension.
    std::string SearchPattern;
    // Bytes of name header the join skips in the first piece; 0 when the
    // last listing found none.
    std::int64_t HeaderLength = 0;

    // The set the last listing recognised: its pieces (what the grid
    // shows), its form and its check file.
    RecognisedSet set_;
    // The kind and header read from the listed set; none after a listing
    // whose kind could not be read, so the join refuses it.
    std::optional<SetKind> kind_;
};

} // namespace kestrix
