/*
 * Shows a warning in two stages: `update` takes the reason and width, refreshes the text and
 * symbol, measures, and returns the size the widget needs, then painting draws the card into an
 * image kept between repaints. Drawing relies on the widget's own rectangle and on the text size
 * measured last, so `update` has to come before the first useful paint. The kept image is drawn
 * again when the title, text size, pixel size or device ratio changes.
 */
#include "main/rest/NimboRestWakeWarning.h"

#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
const QColor kAmber = QColor::fromRgbF(1.0, 0.78, 0.48);
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
} // namespace

NimboRestWakeWarning::NimboRestWakeWarning(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString NimboRestWakeWarning::title(Reason reason)
{
    switch (reason) {
    case Reason::lowBattery: return L("低电量，已暂停保持唤醒");
    case Reason::waitingForAC: return L("接通电源后保持唤醒");
    case Reason::powerUnavailable: return L("无法确认电源状态");
    case Reason::failed: return L("暂时无法保持唤醒");
    }
    return {};
}

QString NimboRestWakeWarning::symbolName(Reason reason)
{
    switch (reason) {
    case Reason::lowBattery: return QStringLiteral("battery.25percent");
    case Reason::waitingForAC: return QStringLiteral("powerplug");
    case Reason::powerUnavailable:
    case Reason::failed: return QStringLiteral("bolt.slash");
    }
    return {};
}

QFont NimboRestWakeWarning::font()
{
    QFont f;
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

QSizeF NimboRestWakeWarning::update(Reason reason, double availableWidth)
{
    // 1.
    if (m_reason != reason) {
        // Title, symbol and accessible name depend on the reason alone, so a repeated call with
        // the same reason skips them and only measures again for the width.
        m_reason = reason;
        m_title = title(reason);
        const QIcon mask = NimboMenuSymbols::icon(symbolName(reason));
        m_symbol = mask.isNull() ? QIcon() : NimboMenuSymbols::tinted(mask, kAmber);
        setAccessibleName(m_title);
        ++m_titleBuilds;
        m_card = QImage();
        QWidget::update();
    }
    // 2-4.
    const double limit = std::clamp(availableWidth - 67, 1.0, 320.0);
    // The 67 taken from the width is the space beside the text: 47 before it (margin 6, then 41
    // inside the card) and 20 after it. A width of 300 leaves 233 for the text; the huge height
    // lets it wrap to as many lines as it needs.
    const QRectF measured = QFontMetricsF(font()).boundingRect(QRectF(0, 0, limit, 1e6), kTextFlags, m_title);
    const QSizeF textSize(std::min(std::ceil(1 + measured.width()), limit), std::ceil(measured.height()));
    // The text can change its box while the widget keeps its size, which the check in `paintEvent`
    // would not notice, so the image is dropped here.
    if (textSize != m_textSize)
        m_card = QImage();
    // Text 16 high gives 16 + 30 = 46, which is also the least height returned.
    m_textSize = textSize;
    // 5.
    return QSizeF(std::ceil(m_textSize.width() + 67), std::max(std::ceil(measured.height()) + 30, 46.0));
}

// The margin holds the shadow. In a widget 46 high the card runs from 5 to 39, and the widest
// shadow, moved down 2 and grown by 5, from 2 to 46, just inside the widget.
QRectF NimboRestWakeWarning::cardRect() const { return QRectF(rect()).adjusted(6, 6, -6, -6).translated(0, -1); }

void NimboRestWakeWarning::paintEvent(QPaintEvent *)
{
    // Drawn once and kept: a cover animating beneath repaints the card at
    // every frame, and its soft edges are costly fills.
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // An image dropped by `update` has size 0×0, so it fails the size test and is drawn again.
    if (m_card.size() != pixels || m_card.devicePixelRatio() != dpr || m_cardTitle != m_title) {
        m_card = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_card.setDevicePixelRatio(dpr);
        m_card.fill(Qt::transparent);
        m_cardTitle = m_title;
        QPainter card(&m_card);
        drawCard(card);
    }
    QPainter(this).drawImage(QPoint(0, 0), m_card);
}

void NimboRestWakeWarning::drawCard(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, card.height() / 2, card.height() / 2);
    // Five stacked shapes, each faint, overlap fully near the card and thin out to one layer at
    // the outer edge, which makes the edge soft without a blur.
    for (int i = 5; i >= 1; --i) {
        QPainterPath shadow;
        const QRectF r = card.translated(0, 2).adjusted(-i, -i, i, i);
        shadow.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.28 / 5));
    }
    p.fillPath(shape, QColor::fromRgbF(0.08, 0.09, 0.11, 0.91));
    // 4. The symbol, centred in its 18-point slot.
    if (!m_symbol.isNull()) {
        // The pixmap's size is in device pixels: 32 pixels at ratio 2 are 16 wide, so the symbol
        // starts 14 + 1 from the card's left edge.
        const QPixmap pixmap = m_symbol.pixmap(QSize(16, 16), devicePixelRatioF());
        const QSizeF natural = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        p.drawPixmap(QPointF(card.left() + 14 + (18 - natural.width()) / 2, card.center().y() - natural.height() / 2), pixmap);
    }
    // 5.
    p.setFont(font());
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.94));
    // Font, flags and box match those of the measurement in `update`, or the lines could break
    // differently from the size returned.
    p.drawText(QRectF(QPointF(card.left() + 41, card.center().y() - m_textSize.height() / 2), m_textSize), kTextFlags, m_title);
}
