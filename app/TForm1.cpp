// SPDX-License-Identifier: GPL-3.0-or-later
#include "TForm1.h"

#include "Accessibility.h"
#include "Boxes.h"
#include "ChopPage.h"
#include "Dispatch.h"
#include "Errors.h"
#include "FileDrop.h"
#include "Files.h"
#include "IntroPage.h"
#include "JoinPage.h"
#include "OperationRunner.h"
#include "PathParts.h"
#include "PathText.h"
#include "PieceListing.h"
#include "RecognisedSet.h"
#include "PieceNaming.h"
#include "Placement.h"
#include "ProgressStrip.h"
#include "SimpleLabel.h"
#include "StringGrid.h"
#include "WindowFonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrix {

namespace {

const QString kIconResource = QStringLiteral(":/kestrix/kestrix.png");

bool hasPieceExtension(const std::string& path)
{
    std::string extension = extensionPart(path);
    for (char& c : extension)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return extension == kSimpleExtension || extension == kNameImbeddedExtension;
}

// Whether the join page takes `set` as a set to join: another tool's
// numbered volumes or split pieces, or a numbered piece of ours, named as a
// chop names them or listed beside others of its set. An archive's own
// volume is no set to join here, and any other file is one to chop.
bool opensOnJoinPage(const RecognisedSet& set)
{
    if (set.isForeign())
        return true;
    if (set.form() != SetForm::Own)
        return false;
    const std::string name = fileNamePart(set.selectedPath);
    const auto& entries = set.listing.entries;
    const bool numbered = std::any_of(entries.begin(), entries.end(), [&](const ListedEntry& entry) {
        return entry.name == name && entry.isNumberedPiece();
    });
    return numbered && (entries.size() > 1 || hasPieceExtension(set.selectedPath));
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    // Before any control is made: the places are scaled from it.
    useWindowFont();
    setLayoutScale(scaleFor(QApplication::font(), windowFont()));
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrix"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    if (QFile::exists(kIconResource))
        setWindowIcon(QIcon(kIconResource));
    else if (QIcon::hasThemeIcon(QStringLiteral("kestrix")))
        setWindowIcon(QIcon::fromTheme(QStringLiteral("kestrix"))); // as installed
    // The window colour is the platform's button face.
    setAutoFillBackground(true);

    buildBar();
    runner_ = new OperationRunner(progressStrip_, {ChopButton, JoinButton}, this);
    ChopPanel = new ChopPage(*runner_, this);
    JoinPanel = new JoinPage(*runner_, this);
    IntroPanel = new IntroPage(this);
    ChopPanel->hide();
    JoinPanel->hide();
    // A file dropped on the introduction opens the page it belongs on.
    new FileDropTarget(IntroPanel, *runner_, [this](const QString& path) { openFile(path); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ChopPanel, 1);
    layout->addWidget(JoinPanel, 1);
    layout->addWidget(IntroPanel, 1);
    layout->addWidget(BottomPanel1);
    fitToLayout();

    setUpTabOrder();
    ChopButton->setFocus();

    connect(runner_, &OperationRunner::finished, this, [this] {
        if (closeAfterRun_)
            close();
    });

    runGuarded(this, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::buildBar()
{
    BottomPanel1 = new QFrame(this);
    BottomPanel1->setObjectName(QStringLiteral("BottomPanel1"));
    BottomPanel1->setFrameShape(QFrame::Panel);
    BottomPanel1->setFrameShadow(QFrame::Raised);

    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, BottomPanel1);
        b->setObjectName(QLatin1String(name));
        nameControl(b, QString(text).remove(QLatin1Char('&')));
        clickOnEnter(b);
        return b;
    };
    ChopButton = button(QStringLiteral("Chop"), "ChopButton");
    JoinButton = button(QStringLiteral("Join"), "JoinButton");
    ExitButton = button(QStringLiteral("&Exit"), "ExitButton");

    progressStrip_ = new ProgressStrip(BottomPanel1);
    progressStrip_->setObjectName(QStringLiteral("ProgressStrip"));
    layOutBar();

    connect(ChopButton, &QPushButton::clicked, this, guarded(this, [this] { ChopButtonClick(); }));
    connect(JoinButton, &QPushButton::clicked, this, guarded(this, [this] { JoinButtonClick(); }));
    connect(ExitButton, &QPushButton::clicked, this, guarded(this, [this] { ExitButtonClick(); }));
}

void TForm1::layOutBar()
{
    BottomPanel1->setFixedHeight(scaled(kBarHeight));
    place(ChopButton, 64, 16, 75, 25);
    place(JoinButton, 168, 16, 75, 25);
    place(ExitButton, 352, 16, 75, 25);
    progressStrip_->move(scaled(12), 0);
    progressStrip_->layOut();
}

void TForm1::fitToLayout()
{
    // The pages' controls sit at fixed places; a smaller window would cut
    // them off, a larger one only shows empty room. Fixed at this size, as
    // well: openbox (3.6) ignores the Motif hint that drops the maximise
    // button and drops it only for a window whose size cannot change; the
    // others drop it by the window flags. A new font fits it anew.
    const QSize client(scaled(kClientWidth), scaled(kClientHeight));
    setFixedSize(client);
}

void TForm1::layOut()
{
    layOutPending_ = false;
    setLayoutScale(scaleFor(QApplication::font(), windowFont()));
    // The fonts first: where a label goes depends on its text's size.
    for (SimpleLabel* label : findChildren<SimpleLabel*>())
        label->rescale();
    for (StringGrid* grid : findChildren<StringGrid*>())
        grid->rescale();
    layOutBar();
    ChopPanel->layOut();
    JoinPanel->layOut();
    IntroPanel->layOut();
    fitToLayout();
    keepOnScreen();
}

void TForm1::keepOnScreen()
{
    // Grown for a larger font, the window may reach past the screen's edge
    // from where it was centred: it moves back in, as far as it can.
    const QScreen* screen = this->screen();
    if (!isVisible() || !screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveRight(std::min(frame.right(), room.right()));
    frame.moveBottom(std::min(frame.bottom(), room.bottom()));
    frame.moveLeft(std::max(frame.left(), room.left()));
    frame.moveTop(std::max(frame.top(), room.top()));
    if (frame.topLeft() != frameGeometry().topLeft())
        move(frame.topLeft());
}

bool TForm1::event(QEvent* event)
{
    // A theme that sets its font after start (or changes it). Every widget
    // hears of it one by one; the layout waits until all have their font.
    if (event->type() == QEvent::ApplicationFontChange && !layOutPending_) {
        layOutPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { layOut(); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void TForm1::setUpTabOrder()
{
    // The pages and the bar in the window's order (chop page, bar, join page,
    // introduction); within the bar from Exit back to Chop.
    QList<QWidget*> chain = ChopPanel->tabOrder();
    chain << ExitButton << JoinButton << ChopButton;
    chain << JoinPanel->tabOrder() << IntroPanel->tabOrder();
    // The order of creation does not count: this is the one place that
    // sets it.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TForm1::focusFirstOf(const QList<QWidget*>& controls)
{
    for (QWidget* control : controls) {
        if (control->isEnabled() && control->isVisible()) {
            control->setFocus();
            return;
        }
    }
}

void TForm1::FormCreate()
{
    ChopPanel->showPlaceholder();
    ChopPanel->startUpGrid();
    JoinPanel->startUpGrid();
    ChopPanel->startUpDestination();
}

void TForm1::ChopButtonClick()
{
    IntroPanel->hide();
    JoinPanel->hide();
    ChopPanel->show();
    // The focus goes to the page before its button is disabled: a disabled
    // focus widget passes the focus on as Tab would, and an edit reached by
    // Tab shows its text selected (QLineEdit, Qt 6.4).
    focusFirstOf(ChopPanel->tabOrder());
    ChopButton->setEnabled(false);
    JoinButton->setEnabled(true);
}

void TForm1::JoinButtonClick()
{
    IntroPanel->hide();
    ChopPanel->hide();
    JoinPanel->show();
    JoinPanel->resetOnShowing();
    focusFirstOf(JoinPanel->tabOrder()); // before the button goes, as on the chop page
    JoinButton->setEnabled(false);
    ChopButton->setEnabled(true);
}

void TForm1::ExitButtonClick()
{
    close();
}

void TForm1::openFile(const QString& path, OpenOn page)
{
    runGuarded(this, [&] {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const std::string file = pathFromText(absolute);
        if (namesExistingFolder(file))
            throw Refusal(utf8(quotedName(absolute)) + " is a folder: name a file to chop or a piece to join.");
        if (!namesExistingFile(file))
            throw Refusal(utf8(quotedName(absolute)) + " does not exist.");
        if (page == OpenOn::Guess) {
            // A file of no set's naming is refused as a set: it is one to chop.
            try {
                page = opensOnJoinPage(recogniseSet(file)) ? OpenOn::JoinPage : OpenOn::ChopPage;
            } catch (const Refusal&) {
                page = OpenOn::ChopPage;
            }
        }
        if (page == OpenOn::JoinPage) {
            JoinButtonClick();
            JoinPanel->openFile(absolute);
        } else {
            ChopButtonClick();
            ChopPanel->openFile(absolute);
        }
    });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!runner_->isRunning()) {
        event->accept();
        return;
    }
    if (closeAfterRun_) { // already stopping; the window closes when it has
        event->ignore();
        return;
    }
    const bool stop = Boxes::question(this, QStringLiteral("Files are still being written.\r\rCancel and exit? "
                                                           "What this run wrote will be removed."));
    if (stop && !runner_->isRunning()) { // it ended while the question was open
        event->accept();
        return;
    }
    event->ignore();
    if (stop) {
        closeAfterRun_ = true;
        runner_->cancel();
    }
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace kestrix
