#include "main/rest/NimboKeepAwakeMenuRow.h"

#include "main/settings/SettingsPalette.h"
#include "main/shell/menu/NimboMenuSymbols.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <cmath>

namespace {
constexpr int kHeight = 24;
// Left of the title: the menu's check and icon columns, as its items have them.
constexpr int kTitleX = 38;
constexpr int kBadgeGap = 12;
// Right of the badge: the submenu arrow.
constexpr int kTrailing = 32;
} // namespace

NimboKeepAwakeMenuRow::NimboKeepAwakeMenuRow(const QString &title, const QString &scope, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_scope(scope)
    , m_titleFont(QApplication::font("QMenu"))
    , m_badgeFont(QApplication::font())
{
    m_badgeFont.setPixelSize(11);
    m_badgeFont.setWeight(QFont::Normal);
    // The hosting item takes the pointer: it opens the submenu.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

int NimboKeepAwakeMenuRow::badgeWidth() const
{
    // Measured as the menu first lays the row out, not as it is made: text
    // measured at start-up loaded the font database, FreeType and HarfBuzz
    // (2.5 MB) into a program that may sit in the tray all day.
    if (m_badgeWidth < 0)
        m_badgeWidth = m_scope.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(m_badgeFont).horizontalAdvance(m_scope))) + 12;
    return m_badgeWidth;
}

void NimboKeepAwakeMenuRow::setScope(const QString &scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    m_badgeWidth = -1;
    updateGeometry();
    update();
}

QSize NimboKeepAwakeMenuRow::sizeHint() const
{
    const int title = int(std::ceil(QFontMetricsF(m_titleFont).horizontalAdvance(m_title)));
    return QSize(title + kTitleX + kBadgeGap + badgeWidth() + kTrailing, kHeight);
}

void NimboKeepAwakeMenuRow::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QRect NimboKeepAwakeMenuRow::badgeRect() const
{
    return QRect(width() - kTrailing - badgeWidth(), height() / 2 - 8, badgeWidth(), 16);
}

void NimboKeepAwakeMenuRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The bolt, the title, the highlight and the submenu arrow as the menu
    // draws its other items, so the row lines up with them.
    auto *menu = qobject_cast<QMenu *>(parentWidget());
    QStyleOptionMenuItem item;
    item.initFrom(menu ? static_cast<QWidget *>(menu) : this);
    item.rect = rect();
    item.menuRect = menu ? menu->rect() : rect();
    item.text = m_title;
    item.icon = NimboMenuSymbols::icon(QStringLiteral("bolt"));
    item.font = m_titleFont;
    item.menuItemType = QStyleOptionMenuItem::SubMenu;
    item.checkType = QStyleOptionMenuItem::NotCheckable;
    item.maxIconWidth = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu) + 4;
    item.state = QStyle::State_Enabled;
    if (m_highlighted)
        item.state |= QStyle::State_Selected;
    style()->drawControl(QStyle::CE_MenuItem, &item, &painter, menu);

    if (m_scope.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect badge = badgeRect();
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
    painter.fillPath(capsule, SettingsPalette::menuScopeFill().resolved(this));
    painter.setFont(m_badgeFont);
    painter.setPen(m_highlighted ? item.palette.color(QPalette::HighlightedText)
                                 : SettingsPalette::menuScopeText().resolved(this));
    painter.drawText(badge.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_scope);
}
