/*
 * Paints a rounded, filled background behind a stack of views. The fill comes from a palette
 * colour by default; a fixed colour, once set, overrides it until a palette colour is set again.
 */
#include "main/settings/SettingsCard.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

SettingsCard::SettingsCard(QWidget *parent) : QWidget(parent), m_surface(SettingsPalette::group()) { makeStack(); }

QBoxLayout *SettingsCard::makeStack()
{
    auto *stack = new QBoxLayout(QBoxLayout::TopToBottom, this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    return stack;
}

void SettingsCard::addArrangedView(QWidget *view)
{
    QBoxLayout *stack = this->stack();
    if (!stack && !layout())
        stack = makeStack();
    // A layout that is not a box still takes the view, but without the left alignment given here.
    if (stack)
        stack->addWidget(view, 0, Qt::AlignLeft);
    else
        layout()->addWidget(view);
}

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

// The adaptive colour is resolved anew at each paint, so a theme change needs just a repaint.
void SettingsCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}
