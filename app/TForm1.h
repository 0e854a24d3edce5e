// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: three pages taking turns above a bar of three buttons.
// The introduction shows at start and cannot come back once left; "Chop"
// and "Join" switch between the two working pages; "&Exit" or the close box
// ends the program, asking first when a chop or join is running.
#include "Placement.h"

#include <QWidget>

class QFrame;
class QPushButton;

namespace kestrix {

class ChopPage;
class IntroPage;
class JoinPage;
class OperationRunner;
class ProgressStrip;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = kPageWidth;
    static constexpr int kClientHeight = 504;
    static constexpr int kBarHeight = 52;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers.
    void FormCreate();
    void ChopButtonClick();
    void JoinButtonClick();
    void ExitButtonClick();

    // A file named from outside the window (on the command line, or by a
    // file manager's "Open with"). `Guess` opens the join page with it as
    // the first piece when it is a piece of a set the join page recognises
    // (ours, numbered volumes, split's pieces), and the chop page with it as the file to chop otherwise.
    // A path that names no file opens no page; a box says why. Relative
    // paths are taken from the working folder.
    enum class OpenOn { Guess, ChopPage, JoinPage };
    void openFile(const QString& path, OpenOn page = OpenOn::Guess);

    OperationRunner& runner() { return *runner_; }

    // The window, its bar and its pages at their drawn places, scaled by
    // the ratio of the application's font to the drawn one; run again when
    // the font changes.
    void layOut();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildBar();
    void layOutBar();
    void fitToLayout();
    void keepOnScreen();
    void setUpTabOrder();
    void focusFirstOf(const QList<QWidget*>& controls);

    QFrame* BottomPanel1; // the bar along the bottom: the page buttons and Exit, or the progress strip
    QPushButton* ChopButton;
    QPushButton* JoinButton;
    QPushButton* ExitButton;
    ProgressStrip* progressStrip_;
    OperationRunner* runner_;
    ChopPage* ChopPanel;
    JoinPage* JoinPanel;
    IntroPage* IntroPanel;

    bool centred_ = false;
    bool closeAfterRun_ = false;
    bool layOutPending_ = false;
};

} // namespace kestrix
