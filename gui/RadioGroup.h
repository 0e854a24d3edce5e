// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A captioned group of radio items, one of which is chosen.
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace kestrix {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    // The chosen item, -1 when none is.
    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton* item(int index) const;
    int itemCount() const { return int(items_.size()); }

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* group_;
    QList<QRadioButton*> items_;
};

} // namespace kestrix
