// SPDX-License-Identifier: GPL-3.0-or-later
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrix {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent) :
    QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 2);
    layout->setSpacing(0);
    for (const QString& text : items) {
        auto* radio = new QRadioButton(text, this);
        group_->addButton(radio, int(items_.size()));
        layout->addWidget(radio);
        items_.append(radio);
    }
    if (!items_.isEmpty())
        setFocusProxy(items_.front());
    // The focus goes on to an item; the group's own policy lets
    // QWidget::setTabOrder move the group with its items (see ButtonEdit).
    setFocusPolicy(Qt::StrongFocus);
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            // Tab comes to the chosen item; the arrow keys go on to the others.
            setFocusProxy(items_[id]);
            for (QRadioButton* item : items_)
                item->setFocusPolicy(item == items_[id] ? Qt::StrongFocus : Qt::ClickFocus);
            emit itemIndexChanged(id);
        }
    });
}

int RadioGroup::itemIndex() const
{
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index < 0 || index >= int(items_.size())) {
        if (QAbstractButton* checked = group_->checkedButton()) {
            group_->setExclusive(false);
            checked->setChecked(false);
            group_->setExclusive(true);
            emit itemIndexChanged(-1);
        }
        return;
    }
    items_[index]->setChecked(true);
}

QRadioButton* RadioGroup::item(int index) const
{
    return items_.value(index, nullptr);
}

} // namespace kestrix
