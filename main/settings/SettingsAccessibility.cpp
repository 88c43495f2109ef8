#include "main/settings/SettingsAccessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace SettingsAccessibility {
namespace {

constexpr const char *kRole = "nimboAccessibleRole";
constexpr const char *kValue = "nimboAccessibleValue";
constexpr const char *kExpanded = "nimboAccessibleExpanded";
constexpr const char *kChecked = "nimboAccessibleChecked";

QHash<const QWidget *, QList<Action>> &actionTable()
{
    static QHash<const QWidget *, QList<Action>> table;
    return table;
}

class NimboAccessibleWidget : public QAccessibleWidget
{
public:
    NimboAccessibleWidget(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return SettingsAccessibility::value(widget());
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                return button->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(kExpanded).isValid()) {
            s.expandable = true;
            s.expanded = widget()->property(kExpanded).toBool();
            s.collapsed = !s.expanded;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget()); button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        }
        if (widget()->property(kChecked).isValid()) {
            s.checkable = true;
            s.checked = widget()->property(kChecked).toBool();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (auto *button = qobject_cast<QAbstractButton *>(widget()))
            names << (button->isCheckable() ? toggleAction() : pressAction());
        for (const Action &a : actionTable().value(widget()))
            names << a.name;
        return names;
    }

    void doAction(const QString &name) override
    {
        if (auto *button = qobject_cast<QAbstractButton *>(widget());
            button && button->isEnabled() && (name == pressAction() || name == toggleAction())) {
            button->click();
            return;
        }
        for (const Action &a : actionTable().value(widget()))
            if (a.name == name && a.perform)
                a.perform();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRole);
    if (!role.isValid())
        return nullptr;
    return new NimboAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

void notifyValue(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent change(widget, QVariant(value(widget)));
    QAccessible::updateAccessibility(&change);
}

} // namespace

void install()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(factory);
        installed = true;
    }
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    install();
    widget->setProperty(kRole, int(role));
}

void setValue(QWidget *widget, const QString &text)
{
    if (widget->property(kValue).toString() == text && widget->property(kValue).isValid())
        return;
    widget->setProperty(kValue, text);
    notifyValue(widget);
}

QString value(const QWidget *widget) { return widget->property(kValue).toString(); }

void setExpanded(QWidget *widget, bool expanded) { widget->setProperty(kExpanded, expanded); }

void setChecked(QWidget *widget, bool checked) { widget->setProperty(kChecked, checked); }

bool isExpanded(const QWidget *widget) { return widget->property(kExpanded).toBool(); }

void setActions(QWidget *widget, const QList<Action> &list)
{
    install();
    auto &table = actionTable();
    if (!table.contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { actionTable().remove(widget); });
    table.insert(widget, list);
}

QList<Action> actions(const QWidget *widget) { return actionTable().value(widget); }

} // namespace SettingsAccessibility
