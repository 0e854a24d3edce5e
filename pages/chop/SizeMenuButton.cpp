// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeMenuButton.h"

#include "Errors.h"
#include "NumberText.h"
#include "PathText.h"
#include "SizeField.h"
#include "SizePresets.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>

#include <algorithm>
#include <optional>

namespace kestrix {

SizeMenuButton::SizeMenuButton(QWidget* parent) : QToolButton(parent)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("SizePresetMenu"));
    for (const SizePreset& preset : allSizePresets()) {
        // The exact bytes stand in the menu's right column.
        QAction* action =
            menu->addAction(fromUtf8(preset.caption) + QLatin1Char('\t') + fromUtf8(AddCommas(preset.bytes)));
        const std::int64_t bytes = preset.bytes;
        action->setCheckable(true);
        action->setData(QVariant::fromValue<qint64>(bytes));
        connect(action, &QAction::triggered, this, [this, bytes] {
            emit presetChosen(bytes);
            // Choosing the size already in the field changes no text, yet
            // the click toggled its mark.
            if (auto* field = qobject_cast<QLineEdit*>(this->parent()))
                markPresetOf(field->text());
        });
        presets_.append(action);
    }
    menu->addSeparator();
    split_ = menu->addAction(QStringLiteral("Split into N pieces\u2026"));
    connect(split_, &QAction::triggered, this, &SizeMenuButton::splitChosen);

    setMenu(menu);
    setPopupMode(QToolButton::InstantPopup);
    setArrowType(Qt::DownArrow);
    // The arrow says it all; the style's small menu mark beside it would crowd
    // a button this narrow.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Flat on the field's own background, as a field's trailing action is.
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Common sizes, or the size for a number of pieces (F4 or Alt+Down)"));
    setAccessibleName(QStringLiteral("Size presets"));
}

void SizeMenuButton::embedIn(QLineEdit* field)
{
    setParent(field);
    field->installEventFilter(this);
    placeIn(field);
    show();
    connect(field, &QLineEdit::textChanged, this, &SizeMenuButton::markPresetOf);
    markPresetOf(field->text());
}

void SizeMenuButton::markPresetOf(const QString& sizeText)
{
    std::optional<std::int64_t> size;
    try {
        const FieldSize field = readSizeField(sizeText);
        if (field.state == FieldSize::State::Bytes)
            size = field.bytes;
    } catch (const std::exception&) {
        // No size, so no preset; the field's own handler reports it.
    }
    for (QAction* action : presets_)
        action->setChecked(size && action->data().value<qint64>() == *size);
}

void SizeMenuButton::placeIn(QLineEdit* field)
{
    // Square, inside the field's frame.
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    const int side = std::max(field->height() - 2 * frame, 1);
    setGeometry(field->width() - frame - side, frame, side, side);
    field->setTextMargins(0, 0, side, 0);
}

bool SizeMenuButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == parent())
        placeIn(static_cast<QLineEdit*>(watched));
    if (event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) ||
            (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
            showMenu();
            return true;
        }
    }
    return QToolButton::eventFilter(watched, event);
}

} // namespace kestrix
