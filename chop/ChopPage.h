#pragma once
// The chop page: the file to chop, the largest piece, the pieces' base name
// and folder, the kind of set; read-outs of the file's size and the number
// of pieces; and the list of the pieces the last chop wrote.
#include <QList>
#include <QWidget>

#include "PieceNaming.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrix {

class BrowseEdit;
class FileOpenEdit;
class Memo;
class OperationRunner;
class RadioGroup;
class SimpleLabel;
class StringGrid;

class ChopPage : public QWidget {
    Q_OBJECT
public:
    ChopPage(OperationRunner& runner, QWidget* parent = nullptr);

    // Start-up, in the order the window runs them.
    void showPlaceholder();
    void startUpGrid();
    void startUpDestination();

    // The page's controls in Tab order.
    QList<QWidget*> tabOrder() const;

    // Handlers.
    void FileToChopOpenEditChange();
    void MaxFileSizeEditChange();
    // Shows the chosen file's size and the number of pieces a chop of it
    // writes with the size and kind now set.
    void CalcNumFiles();
    void ChopTheFileButtonClick();

private:
    void buildControls();
    void connectHandlers();
    PieceKind chosenKind() const;

    OperationRunner& runner_;

    SimpleLabel* LMDSimpleLabel4;
    QLabel* Label1;
    FileOpenEdit* FileToChopOpenEdit;
    SimpleLabel* LMDSimpleLabel1;
    SimpleLabel* FileSizeLabel;
    QLabel* Label2;
    QLineEdit* MaxFileSizeEdit;
    QLabel* Label3;
    QLineEdit* BaseFileNameEdit;
    QPushButton* ChopTheFileButton;
    QLabel* Label5;
    SimpleLabel* NumFilesToCreateLabel;
    QLabel* Label4;
    BrowseEdit* DestFolderEdit;
    SimpleLabel* LMDSimpleLabel2;
    StringGrid* StringGrid1;
    RadioGroup* ChopType;
    Memo* LMDMemo1;
};

} // namespace kestrix
