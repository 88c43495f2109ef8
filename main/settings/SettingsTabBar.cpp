#include "main/settings/SettingsTabBar.h"

#include <QAction>
#include <QActionEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>

#include <algorithm>

SettingsTabBar::SettingsTabBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget *SettingsTabBar::widgetForAction(QAction *action) const
{
    for (QToolButton *button : m_buttons)
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

void SettingsTabBar::setIconSize(const QSize &size)
{
    m_iconSize = size;
    for (QToolButton *button : m_buttons)
        button->setIconSize(size);
}

void SettingsTabBar::setAvailableWidth(int width)
{
    m_availableWidth = width;
    updateGeometry();
}

int SettingsTabBar::margin() const
{
    return style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this)
           + style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, this);
}

int SettingsTabBar::spacing() const { return style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this); }

int SettingsTabBar::rowWidth(const QList<QToolButton *> &row) const
{
    int width = 2 * margin() + spacing() * std::max<int>(0, int(row.size()) - 1);
    for (const QToolButton *button : row)
        width += button->sizeHint().width();
    return width;
}

QList<QList<QToolButton *>> SettingsTabBar::rows(int width) const
{
    QList<QToolButton *> shown;
    for (QToolButton *button : m_buttons)
        if (!button->isHidden())
            shown.append(button);
    const int count = int(shown.size());
    // The fewest rows of equal counts (the last one shorter) that fit.
    for (int rows = 1; rows <= count; ++rows) {
        const int each = (count + rows - 1) / rows;
        QList<QList<QToolButton *>> split;
        bool fits = true;
        for (int first = 0; first < count; first += each) {
            split.append(shown.mid(first, each));
            fits = fits && rowWidth(split.last()) <= width;
        }
        if (fits || rows == count)
            return split;
    }
    return {};
}

int SettingsTabBar::rowsFor(int width) const { return int(rows(width).size()); }

int SettingsTabBar::heightForWidth(int width) const
{
    const QList<QList<QToolButton *>> split = rows(width);
    int height = 2 * margin() + spacing() * std::max<int>(0, int(split.size()) - 1);
    for (const QList<QToolButton *> &row : split) {
        int tallest = 0;
        for (const QToolButton *button : row)
            tallest = std::max(tallest, button->sizeHint().height());
        height += tallest;
    }
    return height;
}

QSize SettingsTabBar::sizeHint() const
{
    const int width = m_availableWidth > 0 ? m_availableWidth : rowWidth(m_buttons);
    return {width, heightForWidth(width)};
}

QSize SettingsTabBar::minimumSizeHint() const { return sizeHint(); }

void SettingsTabBar::relayout()
{
    const int outer = margin();
    int y = outer;
    for (const QList<QToolButton *> &row : rows(width())) {
        int tallest = 0;
        for (const QToolButton *button : row)
            tallest = std::max(tallest, button->sizeHint().height());
        int x = outer;
        for (QToolButton *button : row) {
            button->setGeometry(x, y, button->sizeHint().width(), tallest);
            x += button->width() + spacing();
        }
        y += tallest + spacing();
    }
}

void SettingsTabBar::actionEvent(QActionEvent *event)
{
    QAction *action = event->action();
    if (event->type() == QEvent::ActionAdded) {
        auto *button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(m_iconSize);
        const qsizetype at = event->before() ? m_buttons.indexOf(widgetForAction(event->before())) : -1;
        m_buttons.insert(at < 0 ? m_buttons.size() : at, button);
        button->setVisible(action->isVisible());
    } else if (event->type() == QEvent::ActionRemoved) {
        if (QWidget *button = widgetForAction(action)) {
            m_buttons.removeOne(static_cast<QToolButton *>(button));
            delete button;
        }
    } else if (event->type() == QEvent::ActionChanged) {
        if (QWidget *button = widgetForAction(action))
            button->setVisible(action->isVisible());
    }
    updateGeometry();
    relayout();
}

bool SettingsTabBar::event(QEvent *event)
{
    // A tab's title changing size (its font, its language) moves the others.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void SettingsTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SettingsTabBar::paintEvent(QPaintEvent *)
{
    // The style's own toolbar background, as the window's toolbar had.
    QPainter painter(this);
    QStyleOptionToolBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.lineWidth = style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
    option.toolBarArea = Qt::TopToolBarArea;
    option.positionOfLine = QStyleOptionToolBar::OnlyOne;
    option.positionWithinLine = QStyleOptionToolBar::OnlyOne;
    option.features = QStyleOptionToolBar::None;
    style()->drawControl(QStyle::CE_ToolBar, &option, &painter, this);
}
