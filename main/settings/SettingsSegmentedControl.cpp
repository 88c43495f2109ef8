#include "main/settings/SettingsSegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SettingsSegmentedControl::SettingsSegmentedControl(const QStringList &titles, Tracking tracking, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(tracking == Tracking::selectOne);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new QToolButton;
        segment->setText(titles.at(i));
        segment->setAccessibleName(titles.at(i));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(segment);
        m_group->addButton(segment, i);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, &SettingsSegmentedControl::segmentClicked);
}

int SettingsSegmentedControl::segmentCount() const { return int(m_group->buttons().size()); }

int SettingsSegmentedControl::selectedSegment() const
{
    for (int i = 0; i < segmentCount(); ++i)
        if (m_group->button(i)->isChecked())
            return i;
    return -1;
}

void SettingsSegmentedControl::setSelectedSegment(int index)
{
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // No valid segment: none chosen.
    const bool exclusive = m_group->exclusive();
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(false);
    m_group->setExclusive(exclusive);
}

bool SettingsSegmentedControl::isSelected(int index) const
{
    const QAbstractButton *button = m_group->button(index);
    return button && button->isChecked();
}

void SettingsSegmentedControl::setSelected(bool selected, int index)
{
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(selected);
}

QAbstractButton *SettingsSegmentedControl::segment(int index) const { return m_group->button(index); }
