// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chop page: the file to chop, the largest piece, the pieces' base name
// and folder, the kind of set; read-outs of the file's size and the number
// of pieces; and the list of the pieces the last chop wrote.
//
// Beside those: common sizes and the size for a number of pieces, a
// checksum file, a join kit and recovery data on request, a question before a chop that would replace or
// delete files or write very many, a line saying what the last chop wrote,
// the folder shown in the file manager, and a file dropped on the page
// taken as if chosen.
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "PieceNaming.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrix {

class BrowseEdit;
class FileOpenEdit;
class Memo;
class OperationRunner;
class RadioGroup;
class RecoveryOptions;
class SimpleLabel;
class SizeMenuButton;
class StringGrid;
struct ChopRequest;
struct ChopResult;

class ChopPage : public QWidget {
    Q_OBJECT
public:
    ChopPage(OperationRunner& runner, QWidget* parent = nullptr);

    // Start-up, in the order the window runs them.
    void showPlaceholder();
    void startUpGrid();
    void startUpDestination();

    // Every control at its drawn place, at the scale now in use.
    void layOut();

    // The page's controls in Tab order.
    QList<QWidget*> tabOrder() const;

    // Takes `path` as the file to chop, as if chosen in the page's dialog.
    void openFile(const QString& path);

    // Handlers.
    void FileToChopOpenEditChange();
    void MaxFileSizeEditChange();
    // Shows the chosen file's size and the number of pieces a chop of it
    // writes with the size and kind now set.
    void CalcNumFiles();
    void ChopTheFileButtonClick();
    // A size from the menu beside the size field, written as typed.
    void SizePresetChosen(std::int64_t bytes);
    // Asks for a number of pieces and writes the smallest size that cuts
    // the chosen file into that many, of the chosen kind.
    void SplitIntoPiecesChosen();
    void OpenFolderButtonClick();

private:
    void buildControls();
    void nameControls();
    void connectHandlers();
    void keepSettings();
    PieceKind chosenKind() const;
    std::int64_t headerLengthFor(const std::string& sourcePath) const;
    void chopSucceeded(const ChopRequest& request, const ChopResult& result);
    // The list, the completion line and "Open folder" belong to the last
    // chop that ended normally; a chop that starts takes them away.
    void forgetLastChop();

    OperationRunner& runner_;

    SimpleLabel* LMDSimpleLabel4; // the page's title, "Chop File"
    SimpleLabel* ChopCompleteLabel;
    QLabel* Label1; // "File to Chop", above the file's field
    FileOpenEdit* FileToChopOpenEdit;
    SimpleLabel* LMDSimpleLabel1; // "File Size: ", before the chosen file's size
    SimpleLabel* FileSizeLabel;
    QLabel* Label2; // "Max File Size to Create", above the size field
    QLineEdit* MaxFileSizeEdit;
    SizeMenuButton* SizePresetButton;
    QLabel* Label3; // "Base File Name for New Files", above the base name
    QLineEdit* BaseFileNameEdit;
    QPushButton* ChopTheFileButton;
    QLabel* Label5; // "Number of Files to Create:", before the count
    SimpleLabel* NumFilesToCreateLabel;
    QLabel* Label4; // "Destination Folder for New Files", above the folder
    BrowseEdit* DestFolderEdit;
    QCheckBox* ChecksumCheckBox;
    QCheckBox* JoinKitCheckBox;
    QPushButton* OpenFolderButton;
    RecoveryOptions* Recovery;
    SimpleLabel* LMDSimpleLabel2; // "Files Created:", above the list of pieces
    StringGrid* StringGrid1; // the pieces the last chop wrote: name and size
    RadioGroup* ChopType;
    Memo* LMDMemo1; // the help text on the two kinds of set; nothing reads it

    // Writes the smallest size that cuts the chosen file into `wanted`
    // pieces, and keeps to that number for the next file chosen.
    void sizeForPieces(int wanted);

    // Where the last chop that ended normally wrote its pieces.
    QString lastDestination_;
    // The number of pieces the size was written for, until the user sets
    // another size.
    std::optional<int> splitInto_;
    bool writingSize_ = false;
};

} // namespace kestrix
