// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A line edit with a button at its right end that opens a dialog which
// fills the edit. The keyboard opens it too: F4 or Alt+Down, and in a
// read-only edit also Enter or Space, since typing cannot fill that one.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace kestrix {

class ButtonEdit : public QWidget {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }

    // Keeps the folder the dialog is left in under `dialog` in the settings,
    // and starts there next time when the text names no folder (a prompt,
    // or a path that has gone); without it such a start is in the working
    // folder.
    void rememberFolderAs(const QString& dialog) { dialog_ = dialog; }

    // Opens the dialog, as the button does.
    void browse();
    // Takes `chosen` as the dialog's answer: the text, and a change even when
    // it is the text already shown. An empty text is a cancel and does nothing.
    void deliver(const QString& chosen);

signals:
    // On every change of the text, typed or set, and when the dialog
    // delivers a text, even the one already shown.
    void changed();

protected:
    // Asks the dialog; an empty result means the user cancelled.
    virtual QString askDialog() = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Where the dialog starts when the text names no existing folder.
    QString fallbackFolder() const;
    // The folder the dialog was left in, for its next start.
    void rememberFolder(const QString& folder) const;

private:
    QString dialog_;
    QLineEdit* edit_;
    QToolButton* button_;
};

} // namespace kestrix
