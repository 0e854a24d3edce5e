// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An edit for a folder; its button opens the folder chooser at the folder in
// the text. The chosen folder becomes the text, without a trailing separator
// except at the root.
#include "ButtonEdit.h"

namespace kestrix {

class BrowseEdit : public ButtonEdit {
    Q_OBJECT
public:
    explicit BrowseEdit(QWidget* parent = nullptr);

protected:
    QString askDialog() override;
};

} // namespace kestrix
