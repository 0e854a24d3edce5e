// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small menu button at the right end inside a size field: common piece
// sizes, and "Split into N pieces…". F4 or Alt+Down in the field opens the
// menu too, as in the pages' button edits; the button itself takes no focus.
#include <QToolButton>

#include <cstdint>

class QAction;
class QLineEdit;

namespace kestrix {

class SizeMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit SizeMenuButton(QWidget* parent = nullptr);

    // Puts the button inside `field`, whose text stops short of it and
    // whose keys open the menu. The preset equal to the size the field
    // holds is marked (checked) in the menu, as the field changes.
    void embedIn(QLineEdit* field);

    // One action per preset, in menu order, then the split action.
    QList<QAction*> presetActions() const { return presets_; }
    QAction* splitAction() const { return split_; }

signals:
    void presetChosen(std::int64_t bytes);
    void splitChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeIn(QLineEdit* field);
    void markPresetOf(const QString& sizeText);

    QList<QAction*> presets_;
    QAction* split_;
};

} // namespace kestrix
