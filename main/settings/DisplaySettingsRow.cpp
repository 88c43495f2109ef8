/*
 * Builds one row of a display list and lets its whole area work the check box. The constructor
 * puts the check box into a horizontal layout; forDisplay() then inserts the icon and the name
 * before it, giving icon, name, check box. Mouse events that land on the row itself are passed on
 * to the check box.
 */
#include "main/settings/DisplaySettingsRow.h"

#include "main/settings/DisplaySettingsArtwork.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsControls.h"
#include "main/shell/Localization.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

DisplaySettingsRow::DisplaySettingsRow(QCheckBox *checkbox, QWidget *parent) : QWidget(parent), m_checkbox(checkbox)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(checkbox, 0, Qt::AlignVCenter);
}

DisplaySettingsRow *DisplaySettingsRow::forDisplay(const QString &identifier, const QString &name, bool isBuiltIn,
                                                   bool checked)
{
    auto *checkbox = new QCheckBox;
    checkbox->setChecked(checked);
    checkbox->setAccessibleName(name);
    checkbox->setObjectName(identifier);
    if (isBuiltIn)
        checkbox->setAccessibleDescription(L("内建显示器"));

    auto *row = new DisplaySettingsRow(checkbox);
    row->setMinimumHeight(24);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    auto *label = new QLabel;
    SettingsAccessibility::setRole(label, QAccessible::NoRole);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(13));
    label->setText(name);
    label->setToolTip(name);
    // Ignored keeps a long name from widening the row; the tool tip shows it whole.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->insertWidget(0, settingsRowIcon(DisplaySettingsArtwork::image(isBuiltIn), isBuiltIn ? L("内建显示器") : L("显示器")), 0, Qt::AlignVCenter);
    layout->insertWidget(1, label, 1, Qt::AlignVCenter);
    return row;
}

void DisplaySettingsRow::mousePressEvent(QMouseEvent *event)
{
    m_checkbox->setFocus(Qt::MouseFocusReason);
    // Accepting the press makes the release come to this row too, even from outside it.
    event->accept();
}

void DisplaySettingsRow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Dragging out before letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        m_checkbox->click();
}
