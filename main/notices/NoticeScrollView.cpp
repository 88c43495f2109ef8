/*
 * Scrolls a child widget by moving it to a negative y inside this one, which clips it. Wheel
 * input, resizing and new content all pass through setOffset(), which clamps the offset and
 * announces real changes. place() then turns the offset into positions for the content and the
 * indicator, keeping the indicator on top.
 */
#include "main/notices/NoticeScrollView.h"

#include <QPainter>
#include <QWheelEvent>

namespace {
// The thin bar at the right edge that shows where the view is.
class ScrollIndicator final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128, 150));
        painter.drawRoundedRect(QRectF(rect()), width() / 2.0, width() / 2.0);
    }
};
} // namespace

NoticeScrollView::NoticeScrollView(QWidget *parent)
    : QWidget(parent)
    , m_indicator(new ScrollIndicator(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->hide();
}

void NoticeScrollView::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        content->setParent(this);
        content->show();
    }
    setOffset(m_offset);
    // setOffset() returns early when the offset is unchanged, so new content must be placed
    // explicitly; resizeEvent() does the same.
    place();
}

int NoticeScrollView::maximumOffset() const { return m_content ? std::max(0, m_content->height() - height()) : 0; }

void NoticeScrollView::setOffset(int offset)
{
    const int clamped = std::clamp(offset, 0, maximumOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    place();
    update();
    emit offsetChanged(m_offset);
}

void NoticeScrollView::place()
{
    if (m_content) {
        m_content->move(0, -m_offset);
        m_content->lower();
    }
    const int content = m_content ? m_content->height() : 0;
    const bool scrolls = content > height() && height() > 8;
    m_indicator->setVisible(scrolls);
    if (!scrolls)
        return;
    const int track = height() - 4;
    // The bar's share of the track equals the visible share of the content. With height 200 and
    // content 500, the track is 196 and the bar 78; at offset 150 of 300 its top is 2 + 118 * 150
    // / 300 = 61.
    const int length = std::max(16, track * height() / content);
    const int top = 2 + (track - length) * m_offset / std::max(1, maximumOffset());
    m_indicator->setGeometry(width() - 5, top, 3, length);
    m_indicator->raise();
}

void NoticeScrollView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are used as they are; otherwise a usual wheel notch of 120 becomes 120 / 8 * 2
    // = 30 pixels.
    const int delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 8 * 2;
    setOffset(m_offset - delta);
    event->accept();
}

void NoticeScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setOffset(m_offset);
    place();
}

