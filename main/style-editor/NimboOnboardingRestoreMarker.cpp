#include "main/style-editor/NimboOnboardingRestoreMarker.h"

#include "main/restore/RestoreButton.h"
#include "main/shell/Localization.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QFont markerFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

NimboOnboardingRestoreMarker::NimboOnboardingRestoreMarker(RestoreButtonStyle style, QWidget *parent)
    : QWidget(parent),
      m_symbol(style == RestoreButtonStyle::text ? std::nullopt : std::optional<RestoreButtonStyle>(style)),
      m_title(L("恢复单屏按钮")), m_sampleFont(markerFont())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_title);
}

QSize NimboOnboardingRestoreMarker::sizeHint() const
{
    // A symbol gets a square, which the radius of 14 in paintEvent turns into a circle.
    if (m_symbol)
        return {28, 28};
    // Rounding up keeps the last glyph from being cut: a title 41.2 wide becomes 42, and the
    // marker 62, which leaves 10 on each side of the centred text.
    const int titleWidth = int(std::ceil(QFontMetricsF(m_sampleFont).horizontalAdvance(m_title)));
    return {std::max(titleWidth + 20, 28), 28};
}

void NimboOnboardingRestoreMarker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, 14, 14);
    // The alpha is truncated to 76 of 255, so the canvas beneath shows through.
    p.fillPath(capsule, QColor(0, 0, 0, int(0.3 * 255)));
    if (m_symbol) {
        RestoreButton::paintSymbol(p, r.center(), *m_symbol, Qt::white);
        return;
    }
    p.setPen(Qt::white);
    p.setFont(m_sampleFont);
    p.drawText(r, Qt::AlignCenter, m_title);
}
