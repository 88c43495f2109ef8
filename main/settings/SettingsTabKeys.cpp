#include "main/settings/SettingsTabKeys.h"

#include "main/settings/FocusRing.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsTabBar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QShortcut>

namespace {

// The application's style, with the focused tab ringed whatever brought the
// focus there. Qt marks the focus only once a key has moved it, so the tab
// the window opens on showed none; a tab takes the focus from the keyboard
// alone (no click focuses it), so its focus is always worth showing.
class FocusedTabStyle : public QProxyStyle
{
public:
    explicit FocusedTabStyle(const QString &base) : QProxyStyle(base) {}

    static FocusedTabStyle *shared()
    {
        static QPointer<FocusedTabStyle> style;
        if (!style) {
            style = new FocusedTabStyle(QApplication::style()->name());
            style->setParent(qApp);
        }
        return style;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ToolButton && option->state & State_HasFocus)
            FocusRing::draw(*painter, option->rect,
                            FocusRing::colourOn(option->palette.color(QPalette::Button), option->palette.color(QPalette::ButtonText)));
    }
};

} // namespace

SettingsTabKeys::SettingsTabKeys(SettingsTabBar *toolbar, QActionGroup *tabs, QWidget *window)
    : QObject(toolbar), m_toolbar(toolbar), m_tabs(tabs)
{
    SettingsAccessibility::setRole(toolbar, QAccessible::PageTabList);
    for (QAction *tab : tabs->actions()) {
        if (QWidget *button = buttonOf(tab)) {
            SettingsAccessibility::setRole(button, QAccessible::PageTab);
            button->setStyle(FocusedTabStyle::shared());
            button->installEventFilter(this);
        }
        connect(tab, &QAction::toggled, this, &SettingsTabKeys::updateFocusStops);
    }
    const struct
    {
        QKeySequence keys;
        int step;
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto &s : shortcuts) {
        auto *shortcut = new QShortcut(s.keys, window, nullptr, nullptr, Qt::WindowShortcut);
        const int by = s.step;
        connect(shortcut, &QShortcut::activated, this, [this, by] {
            // The focus stays where it was unless it was on the tabs.
            const QWidget *focused = m_toolbar ? m_toolbar->window()->focusWidget() : nullptr;
            step(by, focused && m_toolbar->isAncestorOf(focused));
        });
    }
    updateFocusStops();
}

QWidget *SettingsTabKeys::buttonOf(QAction *tab) const { return m_toolbar ? m_toolbar->widgetForAction(tab) : nullptr; }

int SettingsTabKeys::chosenIndex() const
{
    const QList<QAction *> tabs = m_tabs ? m_tabs->actions() : QList<QAction *>();
    for (qsizetype i = 0; i < tabs.size(); ++i)
        if (tabs.at(i)->isChecked())
            return int(i);
    return 0;
}

void SettingsTabKeys::step(int by, bool focus)
{
    if (!m_tabs || m_tabs->actions().isEmpty())
        return;
    const int count = int(m_tabs->actions().size());
    choose(((chosenIndex() + by) % count + count) % count, focus);
}

void SettingsTabKeys::choose(int index, bool focus)
{
    const QList<QAction *> tabs = m_tabs->actions();
    if (index < 0 || index >= tabs.size())
        return;
    QAction *tab = tabs.at(index);
    if (!tab->isChecked())
        tab->trigger();
    // A tab whose page could not show leaves the focus on the chosen one.
    if (focus)
        if (QWidget *button = buttonOf(tabs.at(chosenIndex())))
            button->setFocus(Qt::TabFocusReason);
}

void SettingsTabKeys::updateFocusStops()
{
    if (!m_tabs)
        return;
    const int chosen = chosenIndex();
    const QList<QAction *> tabs = m_tabs->actions();
    bool tabFocused = false;
    const QWidget *focused = m_toolbar ? m_toolbar->window()->focusWidget() : nullptr;
    for (qsizetype i = 0; i < tabs.size(); ++i)
        if (QWidget *button = buttonOf(tabs.at(i))) {
            button->setFocusPolicy(i == chosen ? Qt::TabFocus : Qt::NoFocus);
            tabFocused = tabFocused || button == focused;
        }
    // A tab chosen otherwise than by the keys (a click, a screen reader's
    // press) takes the focus from the tab that had it, which would still
    // report it.
    QAction *tab = tabs.value(chosen);
    if (QWidget *button = tab && tab->isChecked() ? buttonOf(tab) : nullptr; tabFocused && button && button != focused)
        button->setFocus(Qt::OtherFocusReason);
}

bool SettingsTabKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int count = m_tabs ? int(m_tabs->actions().size()) : 0;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: step(-1, true); return true;
    case Qt::Key_Right:
    case Qt::Key_Down: step(1, true); return true;
    case Qt::Key_Home: choose(0, true); return true;
    case Qt::Key_End: choose(count - 1, true); return true;
    default: return false;
    }
}
