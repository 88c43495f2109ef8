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

CoverBackdropView::CoverBackdropView(const QImage &picture, QWidget *parent)
    : QWidget(parent), m_picture(picture), m_releaseStretched(new QTimer(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_releaseStretched->setSingleShot(true);
    m_releaseStretched->setInterval(kStretchedCopyMilliseconds);
    connect(m_releaseStretched, &QTimer::timeout, this, &CoverBackdropView::releaseStretchedCopy);
}

void CoverBackdropView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_stretched.size() != pixels || m_stretched.devicePixelRatio() != dpr)
        releaseStretchedCopy();
    if (QRegion(rect()).subtracted(event->region()).isEmpty()) {
        if (m_stretched.isNull()) {
            // Stretched once for a burst of whole paints: stretching at every
            // whole paint spread each one over the thread pool.
            m_stretched = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_stretched.setDevicePixelRatio(dpr);
            m_stretched.fill(Qt::transparent);
            QPainter stretch(&m_stretched);
            stretch.setRenderHint(QPainter::SmoothPixmapTransform);
            stretch.drawImage(rect(), m_picture);
        }
        // Only whole paints keep it: a clock's repaints each second must not.
        m_releaseStretched->start();
    }
    if (!m_stretched.isNull()) {
        PaintBands::paint(painter, event->region(), PaintBands::kPlainRows,
                          [&](const QRect &) { painter.drawImage(QPoint(0, 0), m_stretched); });
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PaintBands::paint(painter, event->region(), PaintBands::kPlainRows,
                      [&](const QRect &) { painter.drawImage(rect(), m_picture); });
}
