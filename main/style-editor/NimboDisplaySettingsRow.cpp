/*
 * Holds two widgets in one box layout and turns its direction at a resize, comparing the new width
 * with the controls' width, which is measured once at construction and then fixed.
 */
#include "main/style-editor/NimboDisplaySettingsRow.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

NimboDisplaySettingsRow::NimboDisplaySettingsRow(QWidget *identity, QWidget *controls, QWidget *parent)
    : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)), m_identity(identity), m_controls(controls),
      m_actionWidth(controls->sizeHint().width())
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
    // Ignored keeps the identity's size hint from widening the row; updateOrientation() reads that
    // hint itself.
    identity->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    controls->setFixedWidth(int(m_actionWidth));
    m_layout->addWidget(identity, 1, Qt::AlignVCenter);
    m_layout->addWidget(controls, 0, Qt::AlignVCenter);
}

bool NimboDisplaySettingsRow::isWide() const { return m_layout->direction() == QBoxLayout::LeftToRight; }

void NimboDisplaySettingsRow::resizeEvent(QResizeEvent *event)
{
    updateOrientation(event->size().width());
    QWidget::resizeEvent(event);
}

void NimboDisplaySettingsRow::updateOrientation(int width)
{
    // Side by side only where the identity's texts fit whole beside the controls.
    const int identityRoom = std::max(kIdentityRoom, m_identity->sizeHint().width() + m_layout->spacing());
    // With controls 300 wide and an identity hint of 200, the row is wide from 554 (300 + 254);
    // with a hint of 260, from 574 (300 + 260 + 14).
    const bool wide = width >= m_actionWidth + identityRoom;
    if (wide == isWide())
        return;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setAlignment(m_controls, wide ? Qt::AlignVCenter : Qt::AlignRight);
}
