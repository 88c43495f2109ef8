#include "main/settings/SettingsCard.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

SettingsCard::SettingsCard(QWidget *parent)
    : QWidget(parent), m_stack(new QBoxLayout(QBoxLayout::TopToBottom, this)), m_surface(SettingsPalette::group())
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(8);
}

void SettingsCard::addArrangedView(QWidget *view) { m_stack->addWidget(view, 0, Qt::AlignLeft); }

void SettingsCard::setSurfaceColor(const SettingsPalette::Adaptive &color)
{
    m_surface = color;
    m_fixedSurface.reset();
}

void SettingsCard::setSurfaceColor(const QColor &color) { m_fixedSurface = color; }

QColor SettingsCard::resolvedSurfaceColor() const { return m_fixedSurface ? *m_fixedSurface : m_surface.resolved(this); }

void SettingsCard::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, resolvedSurfaceColor());
}

void SettingsCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}
