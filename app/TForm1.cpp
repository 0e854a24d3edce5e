#include "TForm1.h"

#include "Accessibility.h"
#include "Boxes.h"
#include "ChopPage.h"
#include "Dispatch.h"
#include "Errors.h"
#include "Files.h"
#include "IntroPage.h"
#include "JoinPage.h"
#include "OperationRunner.h"
#include "PathParts.h"
#include "PathText.h"
#include "PieceListing.h"
#include "PieceNaming.h"
#include "Placement.h"
#include "ProgressStrip.h"
#include "WindowFonts.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrix {

namespace {

const QString kIconResource = QStringLiteral(":/kestrix/kestrix.png");

bool hasPieceExtension(const std::string& path)
{
    std::string extension = ExtensionOf(path);
    for (char& c : extension)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return extension == kSimpleExtension || extension == kNameImbeddedExtension;
}

// Named as a chop names its pieces (base, "-", counter, ".ch1" or ".ch2"),
// and listed by the join page as a numbered piece of its set. The listing
// compares names without regard to letter case, and so does this.
bool isPieceOfASet(const std::string& path)
{
    if (!hasPieceExtension(path))
        return false;
    const std::string name = NamePart(path);
    if (PieceCounterOf(name, SetPatternFor(path)) == 0)
        return false;
    const PieceListing listing = ListPieceSet(path);
    for (const ListedEntry& entry : listing.entries) {
        if (entry.name == name)
            return entry.isNumberedPiece();
    }
    return false;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    // Before any control is made: the places were drawn for this font.
    useWindowFont();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrix"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ChopPanel, 1);
    layout->addWidget(JoinPanel, 1);
    layout->addWidget(IntroPanel, 1);
    layout->addWidget(BottomPanel1);
    // The pages' controls sit at fixed places; a smaller window would cut them off.
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);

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
    BottomPanel1->setFixedHeight(kBarHeight);

    auto button = [this](const QString& text, const char* name, int x) {
        auto* b = new QPushButton(text, BottomPanel1);
        b->setObjectName(QLatin1String(name));
        place(b, x, 16, 75, 25);
        nameControl(b, QString(text).remove(QLatin1Char('&')));
        clickOnEnter(b);
        return b;
    };
    ChopButton = button(QStringLiteral("Chop"), "ChopButton", 64);
    JoinButton = button(QStringLiteral("Join"), "JoinButton", 168);
    ExitButton = button(QStringLiteral("&Exit"), "ExitButton", 352);

    progressStrip_ = new ProgressStrip(BottomPanel1);
    progressStrip_->setObjectName(QStringLiteral("ProgressStrip"));
    progressStrip_->move(12, 0);

    connect(ChopButton, &QPushButton::clicked, this, guarded(this, [this] { ChopButtonClick(); }));
    connect(JoinButton, &QPushButton::clicked, this, guarded(this, [this] { JoinButtonClick(); }));
    connect(ExitButton, &QPushButton::clicked, this, guarded(this, [this] { ExitButtonClick(); }));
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
        if (page == OpenOn::Guess)
            page = isPieceOfASet(file) ? OpenOn::JoinPage : OpenOn::ChopPage;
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
    const bool stop = Boxes::question(
        this, QStringLiteral("Files are still being written.\r\rCancel and exit? "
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
