#include "main/covers/CoverBackdrop.h"

#include "main/shell/PaintBands.h"
#include "main/styles/views/NimboBoxBlur.h"
#include "main/styles/views/NimboFrostedGlassSketch.h"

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

QImage CoverBackdrop::sketch(QSize size, double strength)
{
    if (size.isEmpty())
        return {};
    QImage reduced((size.width() + kReduction - 1) / kReduction, (size.height() + kReduction - 1) / kReduction,
                   QImage::Format_RGB32);
    QPainter painter(&reduced);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(double(reduced.width()) / size.width(), double(reduced.height()) / size.height());
    NimboFrostedGlassSketch::draw(painter, QRectF(QPointF(), QSizeF(size)), strength);
    return reduced;
}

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
    // Stretched from the reduced picture at every paint, whole or partial: a
    // copy at the window's size would hold as much as its own pixels again,
    // for detail the blur has none of. In bands, so that no paint wakes
    // Qt's thread pool.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PaintBands::paint(painter, event->region(), PaintBands::kPlainRows,
                      [&](const QRect &) { painter.drawImage(rect(), m_picture); });
}
