#include "main/settings/SettingsSubsectionBar.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

SectionButton::SectionButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    // Before anything that announces a change: the first announcement fixes
    // the accessible interface of the object.
    SettingsAccessibility::setRole(this, QAccessible::RadioButton);
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
}

QSize SectionButton::sizeHint() const
{
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {std::max(48, textWidth + 24), 26};
}

void SectionButton::refreshAppearance() { update(); }

void SectionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = SettingsPalette::accent(this);
    if (isCurrent) {
        QColor fill = accent;
        fill.setAlphaF(0.14f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(path, fill);
    }
    painter.setFont(font());
    painter.setPen(isCurrent ? accent : SettingsPalette::secondaryLabel(this));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

void SectionButton::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        if (onMove)
            onMove(event->key() == Qt::Key_Left ? -1 : +1);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SectionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshAppearance();
}

SettingsSubsectionBar::SettingsSubsectionBar(const QStringList &titles, const QString &accessibilityLabel,
                                             QWidget *trailingAccessory, QWidget *compactTrailingAccessory,
                                             std::function<void(int)> onSelectionChange, QWidget *parent)
    : QWidget(parent), m_onSelectionChange(std::move(onSelectionChange)), m_tabRow(new QWidget), m_divider(new QFrame),
      m_header(new QGridLayout), m_trailingAccessory(trailingAccessory), m_compactTrailingAccessory(compactTrailingAccessory)
{
    // 2.
    SettingsAccessibility::setRole(m_tabRow, QAccessible::Grouping);
    m_tabRow->setAccessibleName(accessibilityLabel);

    // 3, 4, 5.
    const QFont font = settingsFont(13, QFont::Medium);
    auto *row = new QHBoxLayout(m_tabRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QPointer<SettingsSubsectionBar> self(this);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new SectionButton(titles[i]);
        button->setFont(font);
        button->setFixedSize(button->sizeHint());
        button->isCurrent = (i == m_selectedIndex);
        SettingsAccessibility::setChecked(button, button->isCurrent);
        SettingsAccessibility::setValue(button, button->isCurrent ? QStringLiteral("1") : QStringLiteral("0"));
        button->refreshAppearance();
        button->onMove = [self, i](int step) {
            if (!self)
                return;
            const int target = std::clamp(i + step, 0, int(self->m_buttons.size()) - 1);
            self->m_buttons[target]->setFocus(Qt::TabFocusReason);
            if (target != self->m_selectedIndex) {
                self->setSelectedIndex(target);
                if (self->m_onSelectionChange)
                    self->m_onSelectionChange(target);
            }
        };
        connect(button, &SectionButton::clicked, this, [this, button] { choose(button); });
        row->addWidget(button);
        m_buttons << button;
    }

    // 6, 7.
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setForegroundRole(QPalette::Mid);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 9, 0, 0);
    outer->setSpacing(8);
    m_header->setContentsMargins(22, 0, 22, 0);
    m_header->setHorizontalSpacing(12);
    m_header->addWidget(m_tabRow, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setColumnStretch(1, 1);
    outer->addLayout(m_header);
    outer->addWidget(m_divider);

    // 8.
    for (QWidget *accessory : {trailingAccessory, compactTrailingAccessory}) {
        if (!accessory)
            continue;
        accessory->setParent(this);
        accessory->hide();
    }

    // 9.
    updateAccessoryLayout();
}

void SettingsSubsectionBar::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    updateSelection();
}

void SettingsSubsectionBar::updateSelection()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        SectionButton *button = m_buttons[i];
        button->isCurrent = (i == m_selectedIndex);
        SettingsAccessibility::setChecked(button, button->isCurrent);
        SettingsAccessibility::setValue(button, button->isCurrent ? QStringLiteral("1") : QStringLiteral("0"));
        button->refreshAppearance();
    }
}

void SettingsSubsectionBar::choose(SectionButton *button)
{
    const int index = int(m_buttons.indexOf(button));
    if (index < 0 || index == m_selectedIndex)
        return;
    setSelectedIndex(index);
    if (m_onSelectionChange)
        m_onSelectionChange(index);
}

void SettingsSubsectionBar::updateAccessoryLayout()
{
    AccessoryLayout form = AccessoryLayout::hidden;
    if (m_trailingAccessory && showsTrailingAccessory) {
        form = AccessoryLayout::inline_;
        if (m_compactTrailingAccessory) {
            const int needed = m_tabRow->sizeHint().width() + m_trailingAccessory->sizeHint().width() + 56;
            const int available = window() != this ? window()->width() : width();
            if (needed > std::min(available, width()))
                form = AccessoryLayout::compact;
        }
    }
    if (m_accessoryLayout == form)
        return;
    m_accessoryLayout = form;

    for (QWidget *accessory : {m_trailingAccessory.data(), m_compactTrailingAccessory.data()})
        if (accessory && m_header->indexOf(accessory) >= 0)
            m_header->removeWidget(accessory);
    if (m_trailingAccessory)
        m_trailingAccessory->setHidden(form != AccessoryLayout::inline_);
    if (m_compactTrailingAccessory)
        m_compactTrailingAccessory->setHidden(form != AccessoryLayout::compact);
    QWidget *shown = form == AccessoryLayout::inline_ ? m_trailingAccessory.data()
                     : form == AccessoryLayout::compact ? m_compactTrailingAccessory.data()
                                                        : nullptr;
    if (shown)
        m_header->addWidget(shown, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
}

void SettingsSubsectionBar::resizeEvent(QResizeEvent *event)
{
    updateAccessoryLayout();
    QWidget::resizeEvent(event);
}

void SettingsSubsectionBar::install(QWidget *above, QWidget *in)
{
    auto *layout = new QVBoxLayout(in);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(this);
    layout->addWidget(above, 1);
}
