#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrix {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 2);
    layout->setSpacing(0);
    for (const QString& text : items) {
        auto* radio = new QRadioButton(text, this);
        group_->addButton(radio, int(items_.size()));
        layout->addWidget(radio);
        items_.append(radio);
    }
    if (!items_.isEmpty())
        setFocusProxy(items_.front());
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            setFocusProxy(items_[id]); // Tab comes to the chosen item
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
