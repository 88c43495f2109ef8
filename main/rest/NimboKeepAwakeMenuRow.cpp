#include "main/rest/NimboKeepAwakeMenuRow.h"

#include "main/settings/SettingsPalette.h"
#include "main/shell/menu/NimboMenuSymbols.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kHeight = 24;
constexpr int kTitleX = 38;
constexpr int kBadgeGap = 12;
constexpr int kTrailing = 32;
} // namespace

NimboKeepAwakeMenuRow::NimboKeepAwakeMenuRow(const QString &title, const QString &scope, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_scope(scope)
    , m_titleFont(QApplication::font("QMenu"))
    , m_badgeFont(QApplication::font())
{
    m_badgeFont.setPointSizeF(11);
    m_badgeFont.setWeight(QFont::Normal);
    m_badgeWidth = measuredBadgeWidth();
    // The hosting item takes the pointer: it opens the submenu.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

int NimboKeepAwakeMenuRow::measuredBadgeWidth() const
{
    return m_scope.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(m_badgeFont).horizontalAdvance(m_scope))) + 12;
}

void NimboKeepAwakeMenuRow::setScope(const QString &scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    m_badgeWidth = measuredBadgeWidth();
    updateGeometry();
    update();
}

QSize NimboKeepAwakeMenuRow::sizeHint() const
{
    const int title = int(std::ceil(QFontMetricsF(m_titleFont).horizontalAdvance(m_title)));
    return QSize(title + kTitleX + kBadgeGap + m_badgeWidth + kTrailing, kHeight);
}

void NimboKeepAwakeMenuRow::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QRect NimboKeepAwakeMenuRow::titleRect() const
{
    const int text = QFontMetrics(m_titleFont).height();
    return QRect(kTitleX, height() / 2 - text / 2, std::max(0, badgeRect().left() - kBadgeGap - kTitleX), text);
}

QRect NimboKeepAwakeMenuRow::badgeRect() const
{
    return QRect(width() - kTrailing - m_badgeWidth, height() / 2 - 8, m_badgeWidth, 16);
}

QRect NimboKeepAwakeMenuRow::chevronRect() const { return QRect(width() - 24, height() / 2 - 5, 7, 10); }

void NimboKeepAwakeMenuRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    const QColor text = colors.color(m_highlighted ? QPalette::HighlightedText : QPalette::Text);
    if (m_highlighted) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()).adjusted(5, 0, -5, 0), 7, 7);
        painter.fillPath(background, colors.color(QPalette::Highlight));
    }
    const int middle = height() / 2;
    NimboMenuSymbols::tinted(NimboMenuSymbols::icon(QStringLiteral("bolt")), text)
        .paint(&painter, QRect(18, middle - 7, 11, 14));
    painter.setFont(m_titleFont);
    painter.setPen(text);
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (!m_scope.isEmpty()) {
        const QRect badge = badgeRect();
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
        painter.fillPath(capsule, SettingsPalette::menuScopeFill().resolved(this));
        painter.setFont(m_badgeFont);
        painter.setPen(m_highlighted ? text : SettingsPalette::menuScopeText().resolved(this));
        painter.drawText(badge.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_scope);
    }
    NimboMenuSymbols::tinted(NimboMenuSymbols::icon(QStringLiteral("chevron.right")), text).paint(&painter, chevronRect());
}
