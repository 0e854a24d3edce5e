// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChopPage.h"

#include "Accessibility.h"
#include "Boxes.h"
#include "BrowseEdit.h"
#include "ChopFile.h"
#include "ChopQuestions.h"
#include "PieceLayout.h"
#include "ControlNames.h"
#include "Dispatch.h"
#include "Errors.h"
#include "FileDrop.h"
#include "FileOpenEdit.h"
#include "Files.h"
#include "FolderOpener.h"
#include "Memo.h"
#include "NumberPrompt.h"
#include "NumberText.h"
#include "OperationRunner.h"
#include "PathParts.h"
#include "PathText.h"
#include "Placement.h"
#include "RadioGroup.h"
#include "RecoveryOptions.h"
#include "Settings.h"
#include "SimpleLabel.h"
#include "SizeField.h"
#include "SizeMenuButton.h"
#include "SizePresets.h"
#include "StringGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace kestrix {

namespace {

// The prompt shown until a file is chosen. Its leading space tells it from
// a path, so the change handler passes it by.
const QString kPlaceholder = QString(28, QLatin1Char(' ')) +
                             QStringLiteral("Press  this  button  to  select  the  file  to  chop  ") +
                             QString(36, QLatin1Char('-')) + QLatin1Char('>');

const char* const kInfoMissing =
    "Cannot Chop File...\rImportant information is missing.\r\rPlease check all required info and retry.";
const char* const kFileOrFolderMissing =
    "File to Chop does not exist,\ror Destination Directory does not exist.\r\rPlease check info and retry.";

const QString kHelpText = QStringLiteral(
    "Simple Files - Contain only the actual file data and may be joined using Kestrix or using "
    "the DOS \"COPY /B\" command.\r\n"
    "\r\n"
    "Name-imbedded Files - The first file contains the name of the file that was chopped.  "
    "These file can only be joined using Kestrix.\r\n");

// Where a read-out's text starts within it. Its caption, at its left, is a
// little wider in this font than in the one the places were drawn for and
// ends at the read-out's place.
constexpr int kReadOutIndent = 3;

// The right edge of the page's wide controls.
constexpr int kRightEdge = 465;
// The right edge of the list of pieces.
constexpr int kGridRight = 16 + 265;
// The completion line's room starts right of the page title.
constexpr int kCompleteLeft = 16 + 85 + 8;
// Between the join kit's switch and the checksum switch.
constexpr int kKitGap = 8;

// The size last chopped with, or the start value the first time.
QString startSizeText()
{
    const QString last = Settings::lastPieceSize();
    try {
        if (!last.isEmpty() && readSizeField(last).state == FieldSize::State::Bytes)
            return last;
    } catch (const std::exception&) {
        // A size kept by another version that this one does not read.
    }
    return fromUtf8(AddCommas(kStartPieceSize));
}

// The size the field says, for a chop: pending is not yet a size.
std::int64_t chosenSize(const QString& text)
{
    const FieldSize size = readSizeField(text);
    if (size.state == FieldSize::State::Pending)
        throw Refusal("'" + utf8(text) +
                      "' is not a size yet: write a number of bytes, or one with a unit "
                      "(25M, 25MB, 4G).");
    return size.bytes;
}

QString completionText(const ChopResult& result)
{
    std::int64_t bytes = 0;
    for (const WrittenPiece& piece : result.pieces)
        bytes += piece.size;
    const auto count = std::int64_t(result.pieces.size());
    QString text = QStringLiteral("Chop complete: %1 %2, %3 %4")
                       .arg(fromUtf8(AddCommas(count)), count == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                            fromUtf8(AddCommas(bytes)), bytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    // What else it wrote beside the pieces.
    QStringList besides;
    if (!result.checksumFile.empty())
        besides << QStringLiteral("checksums in %1").arg(shownName(textFromPath(fileNamePart(result.checksumFile))));
    if (const auto recovery = qsizetype(result.recoveryFiles.size()); recovery > 0)
        besides << (recovery == 1 ? QStringLiteral("1 recovery file")
                                  : QStringLiteral("%1 recovery files").arg(recovery));
    if (!besides.isEmpty()) {
        QString line = besides.join(QStringLiteral(", "));
        line[0] = line[0].toUpper();
        text += QLatin1Char('\n') + line;
    }
    return text;
}

} // namespace

ChopPage::ChopPage(OperationRunner& runner, QWidget* parent) : QWidget(parent), runner_(runner)
{
    setObjectName(QStringLiteral("ChopPanel"));
    buildControls();
    nameControls();
    connectHandlers();
    keepSettings();
    new FileDropTarget(this, runner_, [this](const QString& path) { openFile(path); });
}

void ChopPage::buildControls()
{
    LMDSimpleLabel4 = named(SimpleLabel::pageTitle(QStringLiteral("Chop File"), this), "LMDSimpleLabel4");

    // What the last chop wrote, in the free room of the title row right of
    // the title: a fixed place, so no control moves when it shows. A
    // checksum file's name takes a second line.
    ChopCompleteLabel = named(new SimpleLabel(QString(), this), "ChopCompleteLabel");
    ChopCompleteLabel->setRole(QPalette::Link);
    ChopCompleteLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ChopCompleteLabel->hide();

    Label1 = caption(QStringLiteral("File to Chop"), "Label1", this);
    FileToChopOpenEdit = named(new FileOpenEdit(this), "FileToChopOpenEdit");
    FileToChopOpenEdit->setReadOnly(true);
    FileToChopOpenEdit->setDialogTitle(QStringLiteral("Select File to Chop"));
    FileToChopOpenEdit->setFilter(QStringLiteral("*.*"));

    LMDSimpleLabel1 = named(new SimpleLabel(QStringLiteral("File Size: "), this), "LMDSimpleLabel1");
    FileSizeLabel = named(new SimpleLabel(QString(), this), "FileSizeLabel");
    FileSizeLabel->setBold(true);

    Label2 = caption(QStringLiteral("Max File Size to Create"), "Label2", this);
    MaxFileSizeEdit = named(new QLineEdit(startSizeText(), this), "MaxFileSizeEdit");
    // Inside the field at its right end, so the page keeps its places; the
    // field's F4 and Alt+Down open it, so it needs no Tab stop of its own.
    SizePresetButton = named(new SizeMenuButton(this), "SizePresetButton");
    SizePresetButton->embedIn(MaxFileSizeEdit);

    Label3 = caption(QStringLiteral("Base File Name for New Files"), "Label3", this);
    BaseFileNameEdit = named(new QLineEdit(this), "BaseFileNameEdit");

    ChopTheFileButton = named(new QPushButton(QStringLiteral("Chop the File!"), this), "ChopTheFileButton");

    Label5 = caption(QStringLiteral("Number of Files to Create:"), "Label5", this);
    NumFilesToCreateLabel = named(new SimpleLabel(QString(), this), "NumFilesToCreateLabel");
    NumFilesToCreateLabel->setBold(true);

    Label4 = caption(QStringLiteral("Destination Folder for New Files"), "Label4", this);
    DestFolderEdit = named(new BrowseEdit(this), "DestFolderEdit");

    // The checksum file goes beside the pieces: the switch sits at the right
    // end of the destination's caption row.
    ChecksumCheckBox = named(new QCheckBox(QStringLiteral("Write checksum file (.sha256)"), this), "ChecksumCheckBox");
    ChecksumCheckBox->setToolTip(
        QStringLiteral("Also write BASE.sha256 beside the pieces: a SHA-256 line "
                       "for each piece and for the whole file"));
    // The join kit goes beside the pieces as well: on the same row, left of
    // the checksum switch.
    JoinKitCheckBox = named(new QCheckBox(QStringLiteral("Write a join kit"), this), "JoinKitCheckBox");
    JoinKitCheckBox->setToolTip(
        QStringLiteral("Also write BASE.join.sh, BASE.join.cmd and BASE.README.txt beside "
                       "the pieces, which check and join them where Kestrix is not installed"));

    // At the right end of the list's caption row; usable once a chop has
    // written its pieces.
    OpenFolderButton = named(new QPushButton(QStringLiteral("Open folder"), this), "OpenFolderButton");
    OpenFolderButton->setEnabled(false);

    LMDSimpleLabel2 = named(new SimpleLabel(QStringLiteral("Files Created:"), this), "LMDSimpleLabel2");
    StringGrid1 = named(new StringGrid(this), "StringGrid1");

    ChopType = named(new RadioGroup(QStringLiteral(" Chop Type "),
                                    {QStringLiteral("Simple Files"), QStringLiteral("Name-imbedded Files")}, this),
                     "ChopType");
    ChopType->setItemIndex(0);

    LMDMemo1 = named(new Memo(this), "LMDMemo1");
    LMDMemo1->setLines(kHelpText);

    Recovery = named(new RecoveryOptions(this), "RecoveryOptions");
    layOut();
}

void ChopPage::layOut()
{
    placeLabel(LMDSimpleLabel4, 16, 6, 85, 27);
    place(ChopCompleteLabel, kCompleteLeft, 4, kRightEdge - kCompleteLeft, 40);
    placeLabel(Label1, 16, 32);
    place(FileToChopOpenEdit, 16, 48, 449, 21);
    placeLabel(LMDSimpleLabel1, 16, 77);
    FileSizeLabel->setIndent(scaled(kReadOutIndent));
    placeReadOut(FileSizeLabel, 64, 77, 300);
    placeLabel(Label2, 16, 96);
    place(MaxFileSizeEdit, 16, 112, 113, 21);
    placeLabel(Label3, 144, 96);
    place(BaseFileNameEdit, 144, 112, 161, 21);
    place(ChopTheFileButton, 376, 96, 89, 49);
    placeLabel(Label5, 16, 142);
    NumFilesToCreateLabel->setIndent(scaled(kReadOutIndent));
    placeReadOut(NumFilesToCreateLabel, 144, 142, 150);
    placeLabel(Label4, 16, 160);
    place(DestFolderEdit, 16, 176, 449, 21);

    // Below the count's read-out, which keeps room for ten digits, and above
    // the destination's edit.
    const int rightEdge = scaled(kRightEdge);
    const QSize checkSize = ChecksumCheckBox->sizeHint();
    const int checkTop = std::max(NumFilesToCreateLabel->geometry().bottom() + 1,
                                  DestFolderEdit->geometry().top() - 1 - checkSize.height());
    ChecksumCheckBox->setGeometry(rightEdge - checkSize.width(), checkTop, checkSize.width(),
                                  DestFolderEdit->geometry().top() - 1 - checkTop);
    const int kitWidth = JoinKitCheckBox->sizeHint().width();
    JoinKitCheckBox->setGeometry(ChecksumCheckBox->x() - scaled(kKitGap) - kitWidth, checkTop, kitWidth,
                                 ChecksumCheckBox->height());

    const int gridTop = scaled(224);
    const QSize openSize = OpenFolderButton->sizeHint();
    const int openHeight = std::min(openSize.height(), gridTop - (DestFolderEdit->geometry().bottom() + 1) - 4);
    OpenFolderButton->setGeometry(scaled(kGridRight) - openSize.width(), gridTop - openHeight - 1, openSize.width(),
                                  openHeight);

    placeLabel(LMDSimpleLabel2, 16, 208);
    place(StringGrid1, 16, 224, 265, 217);
    place(ChopType, 312, 216, 153, 65);
    place(LMDMemo1, 312, 280, 153, 161);

    // Below the checksum switch, between "Open folder" and the chop type;
    // its read-out follows the count of pieces, short of the chop button.
    const int recoveryTop = DestFolderEdit->geometry().bottom() + 1;
    const int recoveryLeft = OpenFolderButton->geometry().right() + 1 + scaled(8);
    Recovery->placeIn(QRect(recoveryLeft, recoveryTop, rightEdge - recoveryLeft,
                            ChopType->geometry().top() - recoveryTop),
                      NumFilesToCreateLabel, ChopTheFileButton->geometry().left() - scaled(4));
}

void ChopPage::nameControls()
{
    nameAfterCaptions({{Label1, FileToChopOpenEdit},
                       {Label2, MaxFileSizeEdit},
                       {Label3, BaseFileNameEdit},
                       {Label4, DestFolderEdit},
                       {LMDSimpleLabel2, StringGrid1}});
    nameControl(ChopType, nameFromCaption(ChopType->title()));
    nameControl(LMDMemo1, QStringLiteral("About the chop types"));
    nameButtons({ChopTheFileButton});
    nameControl(ChecksumCheckBox, ChecksumCheckBox->text());
    nameControl(JoinKitCheckBox, JoinKitCheckBox->text());
    nameControl(OpenFolderButton, QStringLiteral("Open the destination folder"));
    clickOnEnter(OpenFolderButton);
}

void ChopPage::connectHandlers()
{
    connect(FileToChopOpenEdit, &FileOpenEdit::changed, this, guarded(this, [this] { FileToChopOpenEditChange(); }));
    connect(MaxFileSizeEdit, &QLineEdit::textChanged, this, guarded(this, [this] { MaxFileSizeEditChange(); }));
    // The count depends on the kind (a name-imbedded set may need one piece
    // more), so it follows the kind too.
    connect(ChopType, &RadioGroup::itemIndexChanged, this, guarded(this, [this] { CalcNumFiles(); }));
    connect(ChopTheFileButton, &QPushButton::clicked, this, guarded(this, [this] { ChopTheFileButtonClick(); }));
    connect(SizePresetButton, &SizeMenuButton::presetChosen, this,
            [this](std::int64_t bytes) { runGuarded(this, [&] { SizePresetChosen(bytes); }); });
    connect(SizePresetButton, &SizeMenuButton::splitChosen, this, guarded(this, [this] { SplitIntoPiecesChosen(); }));
    connect(OpenFolderButton, &QPushButton::clicked, this, guarded(this, [this] { OpenFolderButtonClick(); }));
}

// The dialogs start where they were last left, the checksum switch as it
// was last set and the size as last chopped with (startSizeText); the other
// fields get their start values all the same.
void ChopPage::keepSettings()
{
    FileToChopOpenEdit->rememberFolderAs(QStringLiteral("FileToChop"));
    DestFolderEdit->rememberFolderAs(QStringLiteral("PiecesFolder"));
    ChecksumCheckBox->setChecked(Settings::writeChecksums());
    connect(ChecksumCheckBox, &QCheckBox::toggled, this, [](bool on) { Settings::setWriteChecksums(on); });
    JoinKitCheckBox->setChecked(Settings::writeJoinKit());
    connect(JoinKitCheckBox, &QCheckBox::toggled, this, [](bool on) { Settings::setWriteJoinKit(on); });
}

void ChopPage::showPlaceholder()
{
    FileToChopOpenEdit->setText(kPlaceholder);
    // The prompt's arrow points at the button: its end shows, and what a
    // wider font than drawn for has no room for scrolls out at the start,
    // among the leading spaces.
    FileToChopOpenEdit->lineEdit()->end(false);
}

void ChopPage::startUpGrid()
{
    StringGrid1->setColumnWidths(150, 96);
    StringGrid1->setCell(0, 0, QStringLiteral("Filename"));
    StringGrid1->setCell(0, 1, QStringLiteral("Size"));
}

void ChopPage::startUpDestination()
{
    DestFolderEdit->setText(textFromPath(currentFolder()));
}

QList<QWidget*> ChopPage::tabOrder() const
{
    // The page's own order, then what was added to it.
    return QList<QWidget*>{FileToChopOpenEdit, MaxFileSizeEdit, BaseFileNameEdit, ChopTheFileButton, DestFolderEdit,
                           StringGrid1,        ChopType,        LMDMemo1,         ChecksumCheckBox,  JoinKitCheckBox} +
           Recovery->tabOrder() + QList<QWidget*>{OpenFolderButton};
}

void ChopPage::openFile(const QString& path)
{
    FileToChopOpenEdit->deliver(path);
}

PieceKind ChopPage::chosenKind() const
{
    return ChopType->itemIndex() == 0 ? PieceKind::Simple : PieceKind::NameImbedded;
}

std::int64_t ChopPage::headerLengthFor(const std::string& sourcePath) const
{
    return pieceLayoutFor(chosenKind(), sourcePath).headerLength();
}

void ChopPage::FileToChopOpenEditChange()
{
    const QString text = FileToChopOpenEdit->text();
    if (text.isEmpty() || text.front() == QLatin1Char(' '))
        return;
    // What the last chop wrote belongs to its file, not to this one.
    forgetLastChop();
    CalcNumFiles();
    const std::string path = pathFromText(text);
    BaseFileNameEdit->setText(textFromPath(baseNameFor(path)));
    DestFolderEdit->setText(textFromPath(folderWithoutTrailingSeparator(folderPart(path))));
    // A size written for a number of pieces is worked out for this file
    // too, last: should none fit, its box comes with the page filled in.
    if (splitInto_)
        sizeForPieces(*splitInto_);
}

void ChopPage::MaxFileSizeEditChange()
{
    // A size typed or picked is the user's own; one the page wrote for a
    // number of pieces is followed for the next file.
    if (!writingSize_)
        splitInto_.reset();
    CalcNumFiles();
}

void ChopPage::CalcNumFiles()
{
    const QString source = FileToChopOpenEdit->text();
    const QString maxText = MaxFileSizeEdit->text();
    if (source.isEmpty() || maxText.isEmpty())
        return;
    const FieldSize field = readSizeField(maxText);
    const std::string path = pathFromText(source);
    if (!namesExistingFile(path))
        return;
    const std::int64_t size = fileSize(path);
    FileSizeLabel->setText(fromUtf8(AddCommas(size)));
    if (field.state == FieldSize::State::Pending) {
        // Still being typed: no count yet, and no box per keystroke.
        NumFilesToCreateLabel->setText(QStringLiteral("\u2026"));
        Recovery->showPieceCount(0);
        return;
    }
    const std::int64_t maxSize = field.bytes;
    // A size of 0 or less makes no files at all, never a negative number of them.
    const std::int64_t pieces = maxSize <= 0 ? 0 : piecesNeeded(size, maxSize, chosenKind(), headerLengthFor(path));
    NumFilesToCreateLabel->setText(QString::number(pieces));
    Recovery->showPieceCount(pieces);
}

void ChopPage::ChopTheFileButtonClick()
{
    const QString source = FileToChopOpenEdit->text();
    const QString maxText = MaxFileSizeEdit->text();
    const QString base = BaseFileNameEdit->text();
    const QString destination = DestFolderEdit->text();
    const QString count = NumFilesToCreateLabel->text();

    if (source.isEmpty() || maxText.isEmpty() || base.isEmpty() || destination.isEmpty() || count == QLatin1String("0"))
        throw Refusal(kInfoMissing);
    if (!namesExistingFile(pathFromText(source)) || !namesExistingFolder(pathFromText(destination)))
        throw Refusal(kFileOrFolderMissing);

    ChopRequest request;
    request.sourcePath = pathFromText(source);
    request.destinationFolder = pathFromText(destination);
    request.base = pathFromText(base);
    request.maxSize = chosenSize(maxText);
    request.kind = chosenKind();
    request.writeChecksums = ChecksumCheckBox->isChecked();
    request.writeJoinKit = JoinKitCheckBox->isChecked();
    Recovery->updateAvailability();
    request.recoveryPercent = Recovery->percent();
    // The count must still be a number (sets of more than 2^31 pieces
    // included); the chop itself places every byte the source holds when it
    // runs, which the count may no longer reflect.
    (void)strToInt64(utf8(count));
    // Every check first, then the questions, all before anything is written.
    const ChopPlan plan = checkChop(request);
    request.resume = confirmResume(window(), plan);
    if (!confirmPieceCount(window(), request, plan) || !confirmReplacing(window(), request, plan))
        return;
    request.agreed = Consent::to(filesReplacedOrDeleted(plan));

    Settings::setLastPieceSize(maxText);
    forgetLastChop();
    auto result = std::make_shared<ChopResult>();
    OperationRunner::Operation chop;
    chop.work = [request, plan, result](OperationObserver& observer) { *result = chopFile(request, plan, &observer); };
    chop.phases = {QStringLiteral("Writing pieces")};
    if (request.recoveryPercent > 0)
        chop.phases << QStringLiteral("Writing recovery data");
    chop.succeeded = [this, request, result] { chopSucceeded(request, *result); };
    // In batches, as the strip shows the same moment.
    chop.piecesWritten = [this](const std::vector<OperationRunner::CountedPiece>& pieces) {
        std::vector<std::array<QString, 2>> rows;
        rows.reserve(pieces.size());
        for (const OperationRunner::CountedPiece& written : pieces)
            rows.push_back({shownName(textFromPath(written.piece.name)), fromUtf8(AddCommas(written.piece.size))});
        const int first = int(pieces.front().counter);
        StringGrid1->setRows(first, rows);
        StringGrid1->showRow(first + int(rows.size()) - 1);
    };
    // What a failed or cancelled chop wrote is gone again.
    chop.failed = [this] { StringGrid1->clearRowsAfter(0); };
    runner_.start(this, std::move(chop));
}

void ChopPage::forgetLastChop()
{
    StringGrid1->clearRowsAfter(0);
    ChopCompleteLabel->hide();
    ChopCompleteLabel->clear();
    OpenFolderButton->setEnabled(false);
    OpenFolderButton->setToolTip(QString());
    lastDestination_.clear();
}

void ChopPage::chopSucceeded(const ChopRequest& request, const ChopResult& result)
{
    // The recovery files are among the files created, after the pieces.
    int row = int(result.pieces.size());
    for (const std::string& file : result.recoveryFiles) {
        ++row;
        StringGrid1->setCell(row, 0, shownName(textFromPath(fileNamePart(file))));
        StringGrid1->setCell(row, 1, fromUtf8(AddCommas(fileSize(file))));
    }
    for (const std::string& file : result.kitFiles) {
        ++row;
        StringGrid1->setCell(row, 0, shownName(textFromPath(fileNamePart(file))));
        StringGrid1->setCell(row, 1, fromUtf8(AddCommas(fileSize(file))));
    }
    lastDestination_ = textFromPath(request.destinationFolder);
    OpenFolderButton->setEnabled(true);
    OpenFolderButton->setToolTip(shownName(lastDestination_));
    ChopCompleteLabel->setText(completionText(result));
    ChopCompleteLabel->show();
}

void ChopPage::SizePresetChosen(std::int64_t bytes)
{
    MaxFileSizeEdit->setText(fromUtf8(AddCommas(bytes)));
}

void ChopPage::SplitIntoPiecesChosen()
{
    const QString source = FileToChopOpenEdit->text();
    const std::string path = pathFromText(source);
    if (source.isEmpty() || source.front() == QLatin1Char(' ') || !namesExistingFile(path))
        throw Refusal("Choose the file to chop first: the size for a number of pieces depends on it.");
    const QString name = textFromPath(fileNamePart(path));
    const std::int64_t sourceSize = fileSize(path);

    int suggested = NumFilesToCreateLabel->text().toInt();
    if (suggested < 1)
        suggested = 2;
    const std::optional<int> wanted = NumberPrompt::ask(
        window(), QStringLiteral("Split into N Pieces"),
        QStringLiteral("Number of pieces to cut %1 (%2) into:").arg(quotedName(name), fromUtf8(bytesText(sourceSize))),
        suggested, 1, INT_MAX);
    if (!wanted)
        return;

    sizeForPieces(*wanted);
}

void ChopPage::sizeForPieces(int wanted)
{
    splitInto_.reset();
    const std::string path = pathFromText(FileToChopOpenEdit->text());
    const std::int64_t sourceSize = fileSize(path);
    const SizeForPieces found = smallestSizeFor(sourceSize, wanted, chosenKind(), headerLengthFor(path));
    if (found.outcome != SizeForPieces::Outcome::Found)
        throw Refusal(sizeForPiecesRefusal(found, fileNamePart(path), sourceSize, wanted));
    writingSize_ = true;
    MaxFileSizeEdit->setText(fromUtf8(AddCommas(found.size)));
    writingSize_ = false;
    splitInto_ = wanted;
}

void ChopPage::OpenFolderButtonClick()
{
    if (lastDestination_.isEmpty())
        return;
    if (FolderOpener::open(lastDestination_))
        return;
    // Nothing on this machine shows folders; the button would only fail again.
    OpenFolderButton->setEnabled(false);
    throw Refusal(
        utf8(QStringLiteral("No file manager could be started to show %1.").arg(quotedName(lastDestination_))));
}

} // namespace kestrix
