// SPDX-License-Identifier: GPL-3.0-or-later
#include "JoinPage.h"

#include "Accessibility.h"
#include "Boxes.h"
#include "BrowseEdit.h"
#include "CheckFiles.h"
#include "ControlNames.h"
#include "Dispatch.h"
#include "Errors.h"
#include "FileDrop.h"
#include "FileOpenEdit.h"
#include "Files.h"
#include "JoinPieces.h"
#include "MessageText.h"
#include "NameHeader.h"
#include "NumberText.h"
#include "OperationRunner.h"
#include "PathParts.h"
#include "PathText.h"
#include "Placement.h"
#include "RepairOffer.h"
#include "SetCheck.h"
#include "SetKind.h"
#include "SimpleLabel.h"
#include "StringGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace kestrix {

namespace {

const char* const kInfoMissing =
    "Cannot Join Files...\rImportant information is missing.\r\rPlease check all required info and retry.";

// The column right of the listing, up to the page's right edge.
constexpr int kSideLeft = 304;
constexpr int kRightEdge = 465;
constexpr int kSideWidth = kRightEdge - kSideLeft;

// A read-out of the side column, hidden until there is something to say.
// An invalid colour keeps the window's text colour.
SimpleLabel* sideLabel(const QString& text, const char* name, const QColor& color, QWidget* parent)
{
    auto* label = named(new SimpleLabel(text, parent), name);
    if (color.isValid())
        label->setColor(color);
    label->hide();
    return label;
}

// One the page adds to the drawn ones: coloured by a role of the palette.
SimpleLabel* addedSideLabel(const QString& text, const char* name, QPalette::ColorRole role, QWidget* parent)
{
    auto* label = named(new SimpleLabel(text, parent), name);
    label->setRole(role);
    label->hide();
    return label;
}

// The column's full width, so a longer text later on is not cut off, and
// one line high.
void placeSideLabel(QWidget* label, int y)
{
    placeReadOut(label, kSideLeft, y, kSideWidth);
}

// Below `above`, at drawn `y` or lower when `above` reaches further down;
// drawn, as `y` is.
int below(const QWidget* above, int y)
{
    const int bottom = above->geometry().bottom() + 1;
    return scaled(y) >= bottom ? y : int(std::ceil(bottom / layoutScale()));
}

QString notJoinedText(std::size_t unread, const std::string& lastRead)
{
    const QString last = shownName(textFromPath(lastRead));
    if (unread == 1)
        return QStringLiteral("1 listed file after %1 was not joined").arg(last);
    return QStringLiteral("%1 listed files after %2 were not joined").arg(unread).arg(last);
}

} // namespace

JoinPage::JoinPage(OperationRunner& runner, QWidget* parent) : QWidget(parent), runner_(runner)
{
    setObjectName(QStringLiteral("JoinPanel"));
    buildControls();
    nameAfterCaptions({{Label6, FirstFileOpenEdit},
                       {Label10, JoinedFolderBrowseEdit},
                       {Label8, JoinedNameEdit},
                       {LMDSimpleLabel6, StringGrid2}});
    nameButtons({JoinTheFilesButton, VerifyButton, RebuildButton});
    connectHandlers();
    // Each dialog starts where it was last left when its field names no folder.
    FirstFileOpenEdit->rememberFolderAs(QStringLiteral("FirstPiece"));
    JoinedFolderBrowseEdit->rememberFolderAs(QStringLiteral("JoinedFolder"));
    // A dropped piece is named as if chosen in the dialog.
    new FileDropTarget(this, runner_, [this](const QString& path) { openFile(path); });
}

void JoinPage::buildControls()
{
    LMDSimpleLabel3 = named(SimpleLabel::pageTitle(QStringLiteral("Join Files"), this), "LMDSimpleLabel3");

    Label6 = caption(QStringLiteral("First File:"), "Label6", this);
    FirstFileOpenEdit = named(new FileOpenEdit(this), "FirstFileOpenEdit");
    FirstFileOpenEdit->setDialogTitle(QStringLiteral("Select First File to Join"));
    FirstFileOpenEdit->setFilter(QStringLiteral("*.*"));

    Label10 = caption(QStringLiteral("Destination Folder for Joined File:"), "Label10", this);
    JoinedFolderBrowseEdit = named(new BrowseEdit(this), "JoinedFolderBrowseEdit");

    Label8 = caption(QStringLiteral("Name for Joined File:"), "Label8", this);
    JoinedNameEdit = named(new QLineEdit(this), "JoinedNameEdit");

    JoinTheFilesButton = named(new QPushButton(QStringLiteral("Join the Files"), this), "JoinTheFilesButton");

    LMDSimpleLabel6 = named(new SimpleLabel(QStringLiteral("Files to be joined:"), this), "LMDSimpleLabel6");
    StringGrid2 = named(new StringGrid(this), "StringGrid2");

    CTLabel = sideLabel(QStringLiteral("Chop Type:"), "CTLabel", QColor(), this);
    ChopTypeLabel = sideLabel(QString(), "ChopTypeLabel", Qt::blue, this);
    // Beside the kind, since it too belongs to the listed set.
    ChecksumLabel = addedSideLabel(QString(), "ChecksumLabel", QPalette::Link, this);

    JCLabel = sideLabel(QStringLiteral("Join Complete!"), "JCLabel", Qt::red, this);
    JFSLabel = sideLabel(QStringLiteral("Joined File Size:"), "JFSLabel", Qt::red, this);
    JoinedFileSizeLabel = sideLabel(QString(), "JoinedFileSizeLabel", Qt::red, this);
    ChecksumsVerifiedLabel =
        addedSideLabel(QStringLiteral("Checksums verified"), "ChecksumsVerifiedLabel", QPalette::Link, this);
    // A set that could not be shown complete, joined because the user said
    // so; never verified, so it shares the verified read-out's place.
    UncheckedLabel = addedSideLabel(QStringLiteral("unchecked"), "UncheckedLabel", QPalette::WindowText, this);

    VerifyButton = named(new QPushButton(QStringLiteral("Verify"), this), "VerifyButton");
    VerifyButton->setToolTip(
        QStringLiteral("Check the listed pieces against the set's checksum file, "
                       "without joining them"));
    VerifyButton->setEnabled(false);

    RebuildButton = named(new QPushButton(QStringLiteral("Rebuild"), this), "RebuildButton");
    RebuildButton->setToolTip(
        QStringLiteral("Rebuild the missing and damaged pieces from the set's recovery data, "
                       "in the pieces' folder"));
    RebuildButton->hide();

    // A sentence about the end of the set; it wraps within the column, above
    // the Verify button.
    NotJoinedLabel = named(new SimpleLabel(QString(), this), "NotJoinedLabel");
    NotJoinedLabel->setRole(QPalette::WindowText);
    NotJoinedLabel->setWordWrap(true);
    NotJoinedLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NotJoinedLabel->hide();

    // In the same place: why the listed rows are no whole set, said on
    // choosing the piece. A set with such a gap is never joined, so the two
    // never show together.
    SetProblemLabel = named(new SimpleLabel(QString(), this), "SetProblemLabel");
    SetProblemLabel->setRole(QPalette::WindowText);
    SetProblemLabel->setWordWrap(true);
    SetProblemLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetProblemLabel->hide();
    layOut();
}

void JoinPage::layOut()
{
    placeLabel(LMDSimpleLabel3, 16, 6, 83, 27);
    placeLabel(Label6, 16, 32);
    place(FirstFileOpenEdit, 16, 48, 449, 21);
    placeLabel(Label10, 16, 76);
    place(JoinedFolderBrowseEdit, 16, 92, 449, 21);
    placeLabel(Label8, 16, 116);
    place(JoinedNameEdit, 16, 132, 265, 21);
    place(JoinTheFilesButton, 376, 120, 89, 49);
    placeLabel(LMDSimpleLabel6, 16, 160);
    place(StringGrid2, 16, 176, 265, 265);

    placeSideLabel(CTLabel, 192);
    placeSideLabel(ChopTypeLabel, 208);
    placeSideLabel(ChecksumLabel, below(ChopTypeLabel, 224));
    placeSideLabel(JCLabel, 248);
    placeSideLabel(JFSLabel, 264);
    placeSideLabel(JoinedFileSizeLabel, 280);
    placeSideLabel(ChecksumsVerifiedLabel, below(JoinedFileSizeLabel, 296));
    UncheckedLabel->setGeometry(ChecksumsVerifiedLabel->geometry());

    place(VerifyButton, 376, 416, 89, 25);
    place(RebuildButton, kSideLeft, 416, 64, 25);
    const int noteTop = scaled(below(ChecksumsVerifiedLabel, 312) + 4);
    NotJoinedLabel->setGeometry(scaled(kSideLeft), noteTop, scaled(kRightEdge) - scaled(kSideLeft),
                                VerifyButton->geometry().top() - scaled(8) - noteTop);
    SetProblemLabel->setGeometry(NotJoinedLabel->geometry());
}

void JoinPage::connectHandlers()
{
    connect(FirstFileOpenEdit, &FileOpenEdit::changed, this, guarded(this, [this] { FirstFileOpenEditChange(); }));
    connect(JoinTheFilesButton, &QPushButton::clicked, this, guarded(this, [this] { JoinTheFilesButtonClick(); }));
    connect(VerifyButton, &QPushButton::clicked, this, guarded(this, [this] { VerifyButtonClick(); }));
    connect(RebuildButton, &QPushButton::clicked, this, guarded(this, [this] { RebuildButtonClick(); }));
}

void JoinPage::startUpGrid()
{
    StringGrid2->setColumnWidths(150, 96);
    StringGrid2->setCell(0, 0, QStringLiteral("Filename"));
    StringGrid2->setCell(0, 1, QStringLiteral("Size"));
}

void JoinPage::hideResults()
{
    JCLabel->hide();
    JFSLabel->hide();
    JoinedFileSizeLabel->hide();
    JoinedFileSizeLabel->clear();
    ChecksumsVerifiedLabel->hide();
    UncheckedLabel->hide();
    NotJoinedLabel->hide();
    NotJoinedLabel->clear();
    NotJoinedLabel->setToolTip(QString());
}

void JoinPage::resetOnShowing()
{
    hideResults();
    CTLabel->hide();
    ChopTypeLabel->hide();
    ChecksumLabel->hide();
}

QList<QWidget*> JoinPage::tabOrder() const
{
    // The page's own order, then what was added to it.
    return {FirstFileOpenEdit, JoinedNameEdit, JoinTheFilesButton, JoinedFolderBrowseEdit,
            StringGrid2,       RebuildButton,  VerifyButton};
}

void JoinPage::openFile(const QString& path)
{
    FirstFileOpenEdit->deliver(path);
}

void JoinPage::FirstFileOpenEditChange()
{
    hideResults();
    const std::string path = pathFromText(FirstFileOpenEdit->text());
    if (!namesExistingFile(path))
        return; // every intermediate text while typing ends here
    CTLabel->show();
    ChopTypeLabel->show();
    // Until the kind of this set is read, nothing of an earlier one may
    // stand beside its listing.
    ChopTypeLabel->clear();
    ChopTypeLabel->setToolTip(QString());
    JoinedNameEdit->clear();
    JoinedFolderBrowseEdit->setText(QString());

    set_ = recogniseSet(path);
    recovery_.reset();
    // Nothing said of an earlier set may stand beside this one's listing.
    hideRebuildOffer();
    SetProblemLabel->hide();
    showListing();
    if (set_.archive) {
        showArchiveVolume();
        return;
    }
    // A box about the check file waits until the page shows all it read,
    // the kind included.
    const QString notice = showChecksumState();
    std::exception_ptr unreadKind;
    try {
        showKind(path);
        // Verify checks against the set's recovery data as well.
        recovery_ = findRecoverySetOf(set_.listing);
        if (recovery_)
            VerifyButton->setEnabled(true);
        showSetProblem();
    } catch (...) {
        unreadKind = std::current_exception();
    }
    if (!notice.isEmpty())
        Boxes::message(window(), notice);
    if (unreadKind)
        std::rethrow_exception(unreadKind);
}

namespace {

// The pieces the recovery data names that are not in the folder.
std::vector<std::string> missingTargets(const RecoverySet& set)
{
    std::vector<std::string> missing;
    for (const Par2Target& target : set.targets)
        if (entryTypeOf(joinPath(set.folder, target.name)) == EntryType::Missing)
            missing.push_back(target.name);
    return missing;
}

// Before any check: what is missing, and that Rebuild may bring it back.
// Only a check of the pieces can say the data can (a piece may be damaged
// too). Short, to fit the side column above Verify.
std::string mayRebuildText(const std::vector<std::string>& missing)
{
    const bool one = missing.size() == 1;
    return (one ? "The piece " + quotedName(missing.front()) + " is missing."
                : std::to_string(missing.size()) + " pieces are missing:" + namesOnLines(missing)) +
           "\r\rRebuild checks the pieces against the recovery data and rebuilds what it can.";
}

} // namespace

void JoinPage::showSetProblem()
{
    hideRebuildOffer();
    SetProblemLabel->hide();
    SetProblemLabel->clear();
    const std::optional<SetKind> kind = listedKind();
    if (!kind || set_.listing.entries.empty())
        return;
    const std::string problem = setSequenceProblem(joinRequestFor(set_, *kind, std::string(), std::string()));
    if (problem.empty())
        return;
    // Pieces gone that the recovery data covers: a rebuild, not a search for
    // them, is what the user can do.
    if (recovery_) {
        const std::vector<std::string> missing = missingTargets(*recovery_);
        if (!missing.empty()) {
            offerRebuild(fromUtf8(mayRebuildText(missing)));
            return;
        }
    }
    const QString text = Boxes::displayText(fromUtf8(problem));
    SetProblemLabel->setText(text);
    SetProblemLabel->setToolTip(text); // a long name may not fit the column
    SetProblemLabel->show();
}

void JoinPage::offerRebuild(const QString& text)
{
    const QString shown = Boxes::displayText(text);
    SetProblemLabel->setText(shown);
    SetProblemLabel->setToolTip(shown);
    SetProblemLabel->show();
    RebuildButton->show();
}

void JoinPage::hideRebuildOffer()
{
    // The focus would pass on to what follows it, Exit in the bar.
    if (window()->focusWidget() == RebuildButton)
        JoinTheFilesButton->setFocus(Qt::OtherFocusReason);
    RebuildButton->hide();
}

void JoinPage::RebuildButtonClick()
{
    hideResults();
    // Read again: the data may have changed or gone since the listing.
    const std::optional<RecoverySet> set =
        set_.listing.entries.empty() ? std::nullopt : findRecoverySetOf(set_.listing);
    if (!set)
        throw Refusal("There is no recovery data beside the pieces any more, so nothing can be rebuilt.");
    checkThenRebuild(this, runner_, *set, [this](bool) { listAgain(); });
}

void JoinPage::showArchiveVolume()
{
    // Nothing is listed: the archiver, not a join, puts such a set together.
    ChecksumLabel->hide();
    VerifyButton->setEnabled(false);
    ChopTypeLabel->setText(fromUtf8(set_.kindText));
    Boxes::message(window(), fromUtf8(archiveVolumeMessage(*set_.archive, fileNamePart(set_.selectedPath))));
}

void JoinPage::showListing()
{
    int row = 0;
    for (const ListedEntry& entry : set_.listing.entries) {
        ++row;
        StringGrid2->setCell(row, 0, shownName(textFromPath(entry.name)));
        StringGrid2->setCell(row, 1, fromUtf8(AddCommas(entry.size)));
    }
    // Rows of an earlier, longer listing would look like pieces of this set.
    StringGrid2->clearRowsAfter(row);
    StringGrid2->scrollToTop();
}

QString JoinPage::showChecksumState()
{
    ChecksumLabel->hide();
    ChecksumLabel->setToolTip(QString());
    VerifyButton->setEnabled(false);
    if (!set_.checkFilePath().empty()) {
        ChecksumLabel->setRole(QPalette::Link);
        ChecksumLabel->setText(QStringLiteral("Checksums: found"));
        ChecksumLabel->setToolTip(
            fromUtf8(quotedName(fileNamePart(set_.checkFilePath())) + ": " + set_.checkDescription()));
        ChecksumLabel->show();
        VerifyButton->setEnabled(true);
        return QString();
    }
    if (set_.checkIgnored.empty())
        return QString();
    // The join goes on unchecked; the user hears of the file and why now.
    const QString why = fromUtf8(set_.checkIgnored);
    ChecksumLabel->setRole(QPalette::WindowText);
    ChecksumLabel->setText(QStringLiteral("Checksums: ignored"));
    ChecksumLabel->setToolTip(why);
    ChecksumLabel->show();
    return why + QStringLiteral("\r\rThe pieces can still be joined, unchecked.");
}

void JoinPage::showKind(const std::string& selectedPath)
{
    // Read from the first listed piece, so selecting a later piece still
    // skips the right bytes and proposes the stored name. A failure leaves
    // name, folder and kind empty, and the set unjoinable.
    if (set_.kindError)
        throw FileError(*set_.kindError);
    const SetKind& kind = set_.kind;
    JoinedNameEdit->setText(fromUtf8(set_.proposedName));
    JoinedNameEdit->setToolTip(fromUtf8(hiddenNameNote(kind)));
    JoinedNameEdit->setPlaceholderText(
        kind.unsafeHeaderName ? QStringLiteral("Type a name: the stored one is not a plain file name") : QString());
    JoinedFolderBrowseEdit->setText(textFromPath(folderPart(selectedPath)));
    // Another tool's set shows which form was recognised; a long first
    // piece's name may not fit the column.
    ChopTypeLabel->setText(fromUtf8(set_.kindText));
    if (set_.isForeign())
        ChopTypeLabel->setToolTip(fromUtf8(set_.kindText));
}

std::optional<SetKind> JoinPage::listedKind() const
{
    if (set_.archive || set_.kindError || set_.listing.entries.empty())
        return std::nullopt;
    return set_.kind;
}

void JoinPage::JoinTheFilesButtonClick()
{
    hideResults();
    const QString first = FirstFileOpenEdit->text();
    const QString folder = JoinedFolderBrowseEdit->text();
    const QString name = JoinedNameEdit->text();
    if (first.isEmpty() || folder.isEmpty() || name.isEmpty() || FoundCount() == 0)
        throw Refusal(kInfoMissing);
    // A listing that is no whole set is read again: the refusal asked the
    // user to put the pieces back and retry, and the join reads the listing.
    if (!SetProblemLabel->isHidden() &&
        namesExistingFile(joinPath(set_.listing.pattern.folder, set_.listing.entries.front().name)))
        listAgain();
    // Whether to replace the output is asked before anything is read: the
    // check against the recovery data may take a while.
    const std::optional<bool> replace = askReplacingFirst(folder, name);
    if (replace == false)
        return;
    const bool replaceAsked = replace.has_value();
    // Missing or damaged pieces are rebuilt first, when the user says so.
    offerRepairThen(
        this, runner_, set_.listing,
        [this, replaceAsked](bool rebuilt) {
            if (rebuilt)
                listAgain();
            startJoin(replaceAsked);
        },
        [this](const std::string& offer) { offerRebuild(fromUtf8(offer)); });
}

std::optional<bool> JoinPage::askReplacingFirst(const QString& folder, const QString& name)
{
    const std::string outputName = pathFromText(name);
    // A name the join refuses, or an output that is one of the pieces, is
    // refused before any question, by the join's own checks.
    if (!isSafeFileName(outputName))
        return std::nullopt;
    const std::string output = joinPath(pathFromText(folder), outputName);
    const EntryType existing = entryTypeOf(output);
    if (existing != EntryType::RegularFile && existing != EntryType::SymbolicLink)
        return std::nullopt;
    const std::optional<FileIdentity> outputIdentity = identityOf(output);
    for (const ListedEntry& entry : set_.listing.entries) {
        if (outputIdentity && identityOf(joinPath(set_.listing.pattern.folder, entry.name)) == outputIdentity)
            return std::nullopt;
    }
    return Boxes::question(window(), QStringLiteral("%1 already exists.\r\rReplace it with the joined file?")
                                         .arg(quotedName(textFromPath(output))));
}

void JoinPage::listAgain()
{
    // The rebuilt pieces join the listing, of the set listed before
    // whatever the first-file edit says now; the name and folder stay as
    // they were.
    const std::string piece = joinPath(set_.listing.pattern.folder, set_.listing.entries.front().name);
    set_ = recogniseSet(piece);
    showListing();
    const QString name = JoinedNameEdit->text();
    const QString folder = JoinedFolderBrowseEdit->text();
    showKind(piece);
    JoinedNameEdit->setText(name);
    JoinedFolderBrowseEdit->setText(folder);
    recovery_ = findRecoverySetOf(set_.listing);
    showSetProblem();
}

void JoinPage::startJoin(bool replaceAsked)
{
    const QString folder = JoinedFolderBrowseEdit->text();
    const QString name = JoinedNameEdit->text();
    if (FoundCount() == 0)
        throw Refusal(kInfoMissing);
    const std::optional<SetKind> kind = listedKind();
    if (!kind)
        throw Refusal(
            "The kind of the listed set could not be read from its first piece, so it cannot be "
            "joined.\r\rMake sure the first piece can be read (its permissions, the drive it is on), "
            "then choose it again as the first file.");

    const std::int64_t chunkSize = strToInt64(RemoveCommas(utf8(StringGrid2->cell(1, 1))));
    // The pieces are read from the folder they were listed in, whatever the
    // first-file edit has been changed to since.
    JoinRequest request = joinRequestFor(set_, *kind, pathFromText(folder), pathFromText(name));
    request.chunkSize = chunkSize;
    // Every refusal comes before the question, so an output that is one of
    // the pieces is refused without one.
    const JoinPlan plan = checkJoin(request);
    const std::string output = joinPath(request.outputFolder, request.outputName);
    if (!replaceAsked && !plan.replacedOutput.empty()) {
        if (!Boxes::question(window(), QStringLiteral("%1 already exists.\r\rReplace it with the joined file?")
                                           .arg(quotedName(textFromPath(output)))))
            return;
    }
    // Asked just now, or before the pieces were checked against their
    // recovery data.
    if (replaceAsked || !plan.replacedOutput.empty())
        request.agreed = Consent::to({request.outputName});
    // No is the default: a short file is worse than none.
    if (!plan.unchecked.empty() &&
        !Boxes::question(window(), fromUtf8(plan.unchecked) + QStringLiteral("\r\rJoin the listed pieces anyway?")))
        return;
    // Asked once the join is to go ahead; "Yes" is the default, since
    // either answer ends with the same joined file.
    if (plan.resumable)
        request.resume = Boxes::continueOrStartOver(
            window(), QStringLiteral("An earlier join of this set into this file stopped after %1 of %2 pieces. "
                                     "Continue it?")
                          .arg(fromUtf8(AddCommas(std::int64_t(plan.resumable->piecesDone))),
                               fromUtf8(AddCommas(std::int64_t(plan.resumable->pieceCount)))));

    auto result = std::make_shared<JoinResult>();
    OperationRunner::Operation join;
    join.work = [request, plan, result](OperationObserver& observer) {
        *result = joinPieces(request, plan, &observer);
    };
    join.phases = {QStringLiteral("Joining")};
    join.succeeded = [this, result] { showJoined(*result); };
    runner_.start(this, std::move(join));
}

void JoinPage::showJoined(const JoinResult& result)
{
    SetProblemLabel->hide(); // the pieces were made whole since the listing
    hideRebuildOffer();
    JoinedFileSizeLabel->setText(fromUtf8(AddCommas(result.bytesWritten)));
    JCLabel->show();
    JFSLabel->show();
    JoinedFileSizeLabel->show();
    ChecksumsVerifiedLabel->setVisible(result.checksumsVerified);
    UncheckedLabel->setVisible(result.unchecked && !result.checksumsVerified);
    if (result.rowsLeftUnread > 0) {
        const QString note = notJoinedText(result.rowsLeftUnread, result.lastPieceRead);
        NotJoinedLabel->setText(note);
        NotJoinedLabel->setToolTip(note); // a long name may not fit the column
        NotJoinedLabel->show();
    }
}

void JoinPage::VerifyButtonClick()
{
    // Read again: the file may have changed or gone since the listing.
    CheckSearch search = searchSetCheck(set_, pathFromText(JoinedNameEdit->text()));
    std::optional<RecoverySet> recovery = findRecoverySetOf(set_.listing);
    auto report = std::make_shared<std::string>();
    auto rebuildable = std::make_shared<bool>(false);
    auto offer = std::make_shared<std::string>();
    OperationRunner::Operation verify;
    verify.phases = {QStringLiteral("Checking")};
    verify.succeeded = [this, report, rebuildable, offer, recovery] {
        if (!*rebuildable || !recovery) {
            Boxes::message(window(), fromUtf8(*report));
            return;
        }
        // Damage the data can rebuild: Yes rebuilds it then and there; on
        // No the problem line keeps the offer, with Rebuild beside it.
        if (!Boxes::question(window(),
                             fromUtf8(*report) + QStringLiteral("\r\rRebuild them in the pieces' folder now?"))) {
            offerRebuild(fromUtf8(*offer));
            return;
        }
        rebuildThen(this, runner_, *recovery, [this](bool) { listAgain(); });
    };
    if (search.check) {
        verify.work = [listing = set_.listing, check = std::move(*search.check), recovery = std::move(recovery), report,
                       rebuildable, offer](OperationObserver& observer) {
            *report = verifySet(listing, check, &observer).report;
            if (recovery)
                *report += "\r\r" + recoveryVerification(*recovery, observer, rebuildable.get(), offer.get());
        };
    } else if (recovery) {
        verify.work = [set = *recovery, report, rebuildable, offer](OperationObserver& observer) {
            *report = recoveryVerification(set, observer, rebuildable.get(), offer.get());
        };
    } else {
        VerifyButton->setEnabled(false);
        ChecksumLabel->hide();
        if (set_.isForeign())
            throw Refusal(
                "The check file of the set is no longer beside the pieces, or no longer describes "
                "them, so they cannot be verified.");
        throw Refusal("There is no checksum file " + quotedName(fileNamePart(checksumPathFor(set_.listing.pattern))) +
                      " beside the pieces any more, so they cannot be verified.");
    }
    runner_.start(this, std::move(verify));
}

} // namespace kestrix
