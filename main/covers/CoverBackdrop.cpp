#include "main/covers/CoverBackdrop.h"

#include "main/styles/views/NimboBoxBlur.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

CoverBackdrop::CoverBackdrop(const QImage &snapshot, QSize size)
{
    if (snapshot.isNull() || size.isEmpty())
        return;
    // Reducing averages away fine detail at once; the blur then needs only
    // a small picture, and no full-size copy of the screen is kept.
    const QSize reduced((size.width() + kReduction - 1) / kReduction, (size.height() + kReduction - 1) / kReduction);
    m_reduced = snapshot.convertToFormat(QImage::Format_RGB32)
                    .scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double CoverBackdrop::blurRadius(double strength) { return 24 + 72 * std::clamp(strength, 0.0, 1.0); }

QImage CoverBackdrop::blurred(double strength) const
{
    if (isNull())
        return {};
    return NimboBoxBlur::blurred(m_reduced, blurRadius(strength) / kReduction);
}

CoverBackdropView::CoverBackdropView(const QImage &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CoverBackdropView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}
