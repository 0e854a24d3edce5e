/*
 * Builds the chop page's controls at fixed positions, wires their signals to the handlers and
 * fills the size and piece-count read-outs from the chosen file. Choosing a file, editing the
 * maximum size or switching the kind all recompute the count through CalcNumFiles. The chop button
 * checks the fields and hands a ChopRequest to the OperationRunner, whose callbacks write each new
 * piece into the grid. The window is expected to call the three start-up methods in the order the
 * header gives.
 */
#include "ChopPage.h"

#include "BrowseEdit.h"
#include "ChopFile.h"
#include "Dispatch.h"
#include "Errors.h"
#include "FileOpenEdit.h"
#include "Files.h"
#include "Memo.h"
#include "NumberText.h"
#include "OperationRunner.h"
#include "PathParts.h"
#include "PathText.h"
#include "Placement.h"
#include "RadioGroup.h"
#include "SimpleLabel.h"
#include "StringGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace kestrix {

namespace {

// The prompt shown until a file is chosen. Its leading space tells it from
// a path, so the change handler passes it by.
const QString kPlaceholder = QString(28, QLatin1Char(' ')) +
                             QStringLiteral("Press  this  button  to  select  the  file  to  chop  ") +
                             QString(36, QLatin1Char('-')) + QLatin1Char('>');

// Shown through a Refusal when a field is empty or the count reads "0"; the \r characters break
// its lines.
const char* const kInfoMissing =
    "Cannot Chop File...\rImportant information is missing.\r\rPlease check all required info and retry.";
const char* const kFileOrFolderMissing =
    "File to Chop does not exist,\ror Destination Directory does not exist.\r\rPlease check info and retry.";

const QString kHelpText = QStringLiteral(
    "Simple Files - Contain only the actual file data and may be joined using Kestrix or using "
    "the DOS \"COPY /B\" command.\r\n"
    "\r\n"
    "Name-imbedded Files - The first file contains the name of the file that was chopped.  "
    "These file can only be joined using Kestrix.");

// The right edge of the page's wide controls.
constexpr int kRightEdge = 465;
// Between side-by-side columns of captions.
constexpr int kColumnGap = 8;

// Captions use plain text, so their strings are never read as rich text.
QLabel* caption(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Names a widget and returns the same pointer with its own type, so creating and naming fit in one
// expression.
template <class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// The controls must exist before connectHandlers, which connects to their pointers.
ChopPage::ChopPage(OperationRunner& runner, QWidget* parent) : QWidget(parent), runner_(runner)
{
    setObjectName(QStringLiteral("ChopPanel"));
    buildControls();
    connectHandlers();
}

void ChopPage::buildControls()
{
    LMDSimpleLabel4 = named(new SimpleLabel(QStringLiteral("Chop File"), this), "LMDSimpleLabel4");
    LMDSimpleLabel4->setPixelSize(19);
    LMDSimpleLabel4->setColor(Qt::blue);
    LMDSimpleLabel4->setEffect(SimpleLabel::Effect::Raised, Qt::white, Qt::blue);
    placeLabel(LMDSimpleLabel4, 16, 6, 85, 27);

    Label1 = caption(QStringLiteral("File to Chop"), "Label1", this);
    placeLabel(Label1, 16, 32);

    FileToChopOpenEdit = named(new FileOpenEdit(this), "FileToChopOpenEdit");
    FileToChopOpenEdit->setReadOnly(true);
    FileToChopOpenEdit->setDialogTitle(QStringLiteral("Select File to Chop"));
    FileToChopOpenEdit->setFilter(QStringLiteral("*.*"));
    place(FileToChopOpenEdit, 16, 48, 449, 21);

    LMDSimpleLabel1 = named(new SimpleLabel(QStringLiteral("File Size: "), this), "LMDSimpleLabel1");
    placeLabel(LMDSimpleLabel1, 16, 77);
    FileSizeLabel = named(new SimpleLabel(QString(), this), "FileSizeLabel");
    FileSizeLabel->setBold(true);
    placeAfter(FileSizeLabel, LMDSimpleLabel1, 64, 77, 300);

    Label2 = caption(QStringLiteral("Max File Size to Create"), "Label2", this);
    placeLabel(Label2, 16, 96);
    MaxFileSizeEdit = named(new QLineEdit(QStringLiteral("1,400,000"), this), "MaxFileSizeEdit");
    place(MaxFileSizeEdit, 16, 112, 113, 21);

    // The base name's column moves right when the caption before it is wider
    // in this font than drawn for.
    const int baseLeft = std::max(144, Label2->geometry().right() + 1 + kColumnGap);
    Label3 = caption(QStringLiteral("Base File Name for New Files"), "Label3", this);
    placeLabel(Label3, baseLeft, 96);
    BaseFileNameEdit = named(new QLineEdit(this), "BaseFileNameEdit");
    place(BaseFileNameEdit, baseLeft, 112, 161, 21);

    ChopTheFileButton = named(new QPushButton(QStringLiteral("Chop the File!"), this), "ChopTheFileButton");
    place(ChopTheFileButton, 376, 96, 89, 49);

    Label5 = caption(QStringLiteral("Number of Files to Create:"), "Label5", this);
    placeLabel(Label5, 16, 142);
    NumFilesToCreateLabel = named(new SimpleLabel(QString(), this), "NumFilesToCreateLabel");
    NumFilesToCreateLabel->setBold(true);
    placeAfter(NumFilesToCreateLabel, Label5, 144, 142, 150);

    Label4 = caption(QStringLiteral("Destination Folder for New Files"), "Label4", this);
    placeLabel(Label4, 16, 160);
    DestFolderEdit = named(new BrowseEdit(this), "DestFolderEdit");
    place(DestFolderEdit, 16, 176, 449, 21);

    LMDSimpleLabel2 = named(new SimpleLabel(QStringLiteral("Files Created:"), this), "LMDSimpleLabel2");
    placeLabel(LMDSimpleLabel2, 16, 208);

    StringGrid1 = named(new StringGrid(this), "StringGrid1");
    place(StringGrid1, 16, 224, 265, 217);

    ChopType = named(new RadioGroup(QStringLiteral(" Chop Type "),
                                    {QStringLiteral("Simple Files"), QStringLiteral("Name-imbedded Files")},
                                    this),
                     "ChopType");
    // Index 0 is the simple kind; chosenKind reads this index.
    ChopType->setItemIndex(0);
    // The group and the help below it share the right edge; they widen to the
    // left when the items need more room than drawn for.
    const int sideWidth = std::max(153, ChopType->sizeHint().width());
    // The group stays flush with the right edge: at the drawn width of 153 it starts at 465 - 153
    // = 312, and a 170-pixel hint moves it to 295.
    const int sideLeft = kRightEdge - sideWidth;
    place(ChopType, sideLeft, 216, sideWidth, std::max(65, ChopType->sizeHint().height()));

    LMDMemo1 = named(new Memo(this), "LMDMemo1");
    LMDMemo1->setLines(kHelpText);
    LMDMemo1->setPixelSize(11); // the whole help fits without scrolling
    // QRect::bottom() is top + height - 1, so adding 1 starts the memo directly under the group.
    const int memoTop = ChopType->geometry().bottom() + 1;
    // With the group at 216 and 65 high, its bottom is 280, so the memo starts at 281 and is 160
    // high, ending at 440 like the grid (224 + 217 - 1).
    place(LMDMemo1, sideLeft, memoTop, sideWidth, 441 - memoTop);
}

void ChopPage::connectHandlers()
{
    // Every handler is connected through guarded, including the click handler that throws Refusal.
    connect(FileToChopOpenEdit, &FileOpenEdit::changed, this,
            guarded(this, [this] { FileToChopOpenEditChange(); }));
    connect(MaxFileSizeEdit, &QLineEdit::textChanged, this,
            guarded(this, [this] { MaxFileSizeEditChange(); }));
    // The count depends on the kind (a name-imbedded set may need one piece
    // more), so it follows the kind too.
    connect(ChopType, &RadioGroup::itemIndexChanged, this, guarded(this, [this] { CalcNumFiles(); }));
    connect(ChopTheFileButton, &QPushButton::clicked, this,
            guarded(this, [this] { ChopTheFileButtonClick(); }));
}

void ChopPage::showPlaceholder()
{
    // The change handler skips this text because it starts with a space, so no read-out or field
    // is filled from it.
    FileToChopOpenEdit->setText(kPlaceholder);
}

void ChopPage::startUpGrid()
{
    // Row 0 holds the headings; rows from 1 on hold the pieces.
    StringGrid1->setColumnWidths(150, 96);
    StringGrid1->setCell(0, 0, QStringLiteral("Filename"));
    StringGrid1->setCell(0, 1, QStringLiteral("Size"));
}

void ChopPage::startUpDestination()
{
    // The destination starts as the current folder until a chosen file replaces it.
    DestFolderEdit->setText(textFromPath(currentFolder()));
}

QList<QWidget*> ChopPage::tabOrder() const
{
    return {FileToChopOpenEdit, MaxFileSizeEdit, BaseFileNameEdit, ChopTheFileButton,
            DestFolderEdit,     StringGrid1,     ChopType,         LMDMemo1};
}

PieceKind ChopPage::chosenKind() const
{
    // Any index other than 0 counts as name-imbedded.
    return ChopType->itemIndex() == 0 ? PieceKind::Simple : PieceKind::NameImbedded;
}

void ChopPage::FileToChopOpenEditChange()
{
    const QString text = FileToChopOpenEdit->text();
    // Covers both an empty edit and the placeholder, which would otherwise be taken for a path.
    if (text.isEmpty() || text.front() == QLatin1Char(' '))
        return;
    // The count does not depend on the base name or folder, so it can be computed before they are
    // filled.
    CalcNumFiles();
    const std::string path = pathFromText(text);
    // Overwrites whatever base name and folder were typed before, taking both from the chosen
    // file's path.
    BaseFileNameEdit->setText(textFromPath(NameWithoutExtension(path)));
    DestFolderEdit->setText(textFromPath(FolderWithoutTrailingSeparator(FolderPart(path))));
}

void ChopPage::MaxFileSizeEditChange()
{
    CalcNumFiles();
}

void ChopPage::CalcNumFiles()
{
    const QString source = FileToChopOpenEdit->text();
    const QString maxText = MaxFileSizeEdit->text();
    // On early return the size and count labels keep the values they last showed.
    if (source.isEmpty() || maxText.isEmpty())
        return;
    // The default "1,400,000" becomes 1400000 once its commas are removed.
    const std::int32_t maxSize = StrToInt(RemoveCommas(utf8(maxText)));
    const std::string path = pathFromText(source);
    // A path that names no existing file leaves the read-outs as they were.
    if (!namesExistingFile(path))
        return;
    const std::int64_t size = fileSize(path);
    const PieceKind kind = chosenKind();
    // Only a name-imbedded set spends bytes of its first piece on the header, so a simple set
    // passes a header length of 0.
    const auto headerLength =
        kind == PieceKind::NameImbedded ? std::int64_t(headerFor(path).size()) : std::int64_t(0);
    FileSizeLabel->setText(fromUtf8(AddCommas(size)));
    // The size is shown with thousands separators, the count as a plain number;
    // ChopTheFileButtonClick compares this text with "0".
    NumFilesToCreateLabel->setText(QString::number(PiecesNeeded(size, maxSize, kind, headerLength)));
}

void ChopPage::ChopTheFileButtonClick()
{
    const QString source = FileToChopOpenEdit->text();
    const QString maxText = MaxFileSizeEdit->text();
    const QString base = BaseFileNameEdit->text();
    const QString destination = DestFolderEdit->text();
    const QString count = NumFilesToCreateLabel->text();

    // A count of "0" refuses the chop just as an empty field does.
    if (source.isEmpty() || maxText.isEmpty() || base.isEmpty() || destination.isEmpty() ||
        count == QLatin1String("0"))
        throw Refusal(kInfoMissing);
    // Both the source and the destination are checked on disk again, since either may have gone
    // since they were chosen.
    if (!namesExistingFile(pathFromText(source)) || !namesExistingFolder(pathFromText(destination)))
        throw Refusal(kFileOrFolderMissing);

    ChopRequest request;
    request.sourcePath = pathFromText(source);
    request.destinationFolder = pathFromText(destination);
    request.base = pathFromText(base);
    // Parsed the same way as in CalcNumFiles, so the chop uses the size the count was computed
    // from.
    request.maxSize = StrToInt(RemoveCommas(utf8(maxText)));
    request.kind = chosenKind();
    // The count must still be a number; the chop itself places every byte
    // the source holds when it runs, which the count may no longer reflect.
    (void)StrToInt(utf8(count));
    // Runs before the grid is cleared and the runner started, so if it throws, the list of the
    // previous chop stays.
    checkChop(request);

    // The list shows only what this chop writes.
    StringGrid1->clearRowsAfter(0);

    OperationRunner::Operation chop;
    // The request is captured by value, so the work keeps its own copy whatever the page's fields
    // become while it runs.
    chop.work = [request](ChopObserver& observer) { chopFile(request, &observer); };
    chop.pieceWritten = [this](std::int64_t counter, const WrittenPiece& piece) {
        // The counter is used as the row, so piece 1 lands in row 1 below the headings.
        const int row = int(counter);
        StringGrid1->setCell(row, 0, textFromPath(piece.name));
        StringGrid1->setCell(row, 1, fromUtf8(AddCommas(piece.size)));
        StringGrid1->showRow(row);
    };
    // What a cancelled chop wrote is gone again.
    chop.cancelled = [this] { StringGrid1->clearRowsAfter(0); };
    // The operation is moved into the runner, which is responsible for invoking its work and
    // callbacks.
    runner_.start(this, std::move(chop));
}

} // namespace kestrix
