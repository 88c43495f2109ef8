/*
 * Gives menu actions that carry a description or an exposed view an accessibility interface of
 * their own. Both marks are dynamic properties on the action: setDescription() and exposeView()
 * install the factory, then write them, and the factory answers with null for an action that has
 * neither. The interface keeps only a guarded pointer to its action and looks up menu, place,
 * states and child anew when asked.
 */
#include "main/shell/menu/AccessibleMenuItem.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QWidgetAction>
#include <QWindow>

namespace {

constexpr char kDescription[] = "nimboAccessibleDescription";
constexpr char kView[] = "nimboAccessibleView";

// An action can be attached to several widgets; the first QMenu among them that lists it wins, so
// parent, rectangle and focus of an item shown in two menus are those of that one.
QMenu *menuHolding(const QAction *action)
{
    for (QObject *object : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(object); menu && menu->actions().contains(const_cast<QAction *>(action)))
            return menu;
    return nullptr;
}

// A menu item as Qt's own presents it (role, states, place, press), with the
// description and the view added.
class DescribedMenuItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit DescribedMenuItem(QAction *action) : m_action(action) {}

    // False once the action is deleted or sits in no menu. text(), state() and content() use
    // m_action unchecked and need a live action.
    bool isValid() const override { return m_action && menu(); }
    QObject *object() const override { return m_action; }
    QWindow *window() const override
    {
        QMenu *owner = menu();
        return owner ? owner->windowHandle() : nullptr;
    }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    QAccessibleInterface *child(int index) const override
    {
        QObject *inside = content();
        return index == 0 && inside ? QAccessible::queryAccessibleInterface(inside) : nullptr;
    }
    int childCount() const override { return content() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && content() && child->object() == content() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            QString name = m_action->text();
            // Drops an ampersand that no other follows: "&Open" gives "Open", and "Save && Quit"
            // is "Save & Quit" already here. The replacement below serves longer runs: "A&&&B"
            // becomes "A&&B", then "A&B".
            name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
        case QAccessible::Description: return AccessibleMenuItem::description(m_action);
        case QAccessible::Accelerator: return m_action->shortcut().toString(QKeySequence::NativeText);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        QMenu *owner = menu();
        if (!owner)
            return {};
        // actionGeometry() counts from the menu's corner, while rect() must answer in screen
        // coordinates.
        const QRect local = owner->actionGeometry(m_action);
        return QRect(owner->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        return m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu *owner = menu();
        if (!owner || !owner->isVisible() || !m_action->isVisible())
            s.invisible = true;
        if (m_action->isEnabled())
            s.focusable = true;
        else
            s.disabled = true;
        // The menu's active action stands for the focus, since an action is no widget and cannot
        // hold it.
        if (owner && owner->activeAction() == m_action)
            s.focused = true;
        if (m_action->isCheckable()) {
            s.checkable = true;
            s.checked = m_action->isChecked();
        }
        if (m_action->menu())
            s.hasPopup = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void pointer: with two base classes, the
        // action interface lies at another address than the object's first base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!m_action->isEnabled() || m_action->isSeparator())
            return {};
        return {m_action->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (!m_action->isEnabled())
            return;
        // A press runs trigger(), so a checkable item toggles too. Names other than the two
        // offered do nothing.
        if (name == pressAction())
            m_action->trigger();
        else if (name == showMenuAction())
            if (QMenu *owner = menu())
                owner->setActiveAction(m_action);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QMenu *menu() const { return m_action ? menuHolding(m_action) : nullptr; }
    // The submenu, or the view shown in the item's place.
    QObject *content() const
    {
        // A submenu goes before a view, and a view counts only when exposeView() marked the item.
        if (m_action->menu())
            return m_action->menu();
        const auto *carrier = qobject_cast<QWidgetAction *>(m_action.data());
        return carrier && m_action->property(kView).toBool() ? carrier->defaultWidget() : nullptr;
    }

    QPointer<QAction> m_action;
};

QAccessibleInterface *describedItemFactory(const QString &, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    // Validity is tested, not the text: an item given an empty description still gets this
    // interface.
    if (action && (action->property(kDescription).isValid() || action->property(kView).toBool()))
        return new DescribedMenuItem(action);
    return nullptr;
}

} // namespace

namespace AccessibleMenuItem {

namespace {
void installFactory()
{
    // The comma makes an initialiser of a call that returns nothing, so it runs once, however many
    // items are set up.
    static const bool installed = (QAccessible::installFactory(describedItemFactory), true);
    Q_UNUSED(installed);
}
} // namespace

void setDescription(QAction *item, const QString &description)
{
    installFactory();
    // An unset property also reads as empty text; without the validity test a first, empty
    // description would pass for unchanged and not be stored.
    if (item->property(kDescription).isValid() && AccessibleMenuItem::description(item) == description)
        return;
    // Stored before the event goes out, because a listener that reads the item back gets its text
    // from this property.
    item->setProperty(kDescription, description);
    QAccessibleEvent changed(item, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

QString description(const QAction *item) { return item->property(kDescription).toString(); }

void exposeView(QWidgetAction *item)
{
    installFactory();
    item->setProperty(kView, true);
}

} // namespace AccessibleMenuItem
