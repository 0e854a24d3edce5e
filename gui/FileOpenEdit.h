// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An edit whose button opens the file-open dialog; the chosen file's full
// path becomes the text.
#include "ButtonEdit.h"

namespace kestrix {

class FileOpenEdit : public ButtonEdit {
    Q_OBJECT
public:
    explicit FileOpenEdit(QWidget* parent = nullptr);

    QString dialogTitle() const { return title_; }
    void setDialogTitle(const QString& title) { title_ = title; }
    QString filter() const { return filter_; }
    void setFilter(const QString& filter) { filter_ = filter; }

protected:
    QString askDialog() override;

private:
    QString title_;
    QString filter_ = QStringLiteral("*.*");
};

} // namespace kestrix
