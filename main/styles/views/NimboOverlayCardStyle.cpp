#include "main/styles/views/NimboOverlayCardStyle.h"

#include "main/styles/views/NimboOverlayCardSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

QWidget *NimboOverlayCardStyle::makeSurface(QWidget *content, double radius)
{
    return new NimboOverlayCardSurface(content, radius);
}

NimboOverlayCardSurface::NimboOverlayCardSurface(QWidget *content, double radius) : m_content(content), m_radius(radius)
{
    const QSize size = content->size();
    resize(size);
    setAttribute(Qt::WA_TranslucentBackground);
    content->setParent(this);
    content->setGeometry(QRect(QPoint(0, 0), size));
    // Dark appearance for the content, whatever the desktop's palette.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(245, 245, 247));
    dark.setColor(QPalette::Text, QColor(245, 245, 247));
    dark.setColor(QPalette::ButtonText, QColor(245, 245, 247));
    dark.setColor(QPalette::Base, QColor(44, 44, 46));
    dark.setColor(QPalette::Button, QColor(58, 58, 60));
    setPalette(dark);
    content->show();
}

void NimboOverlayCardSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // The content is clipped to the rounded corners as a masked layer would be.
    m_content->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void NimboOverlayCardSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 1));
    painter.setBrush(QColor::fromRgbF(0.11f, 0.11f, 0.12f, 0.78f));
    painter.drawRoundedRect(r, m_radius, m_radius);
}
