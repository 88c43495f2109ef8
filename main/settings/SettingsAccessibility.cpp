/*
 * Stores what a screen reader should hear as dynamic properties on the widgets and builds the
 * accessible interfaces that read them back. The setters write a property and, where a change must
 * be heard, send an event; the interfaces look the properties up at each query and keep no copy.
 * Qt asks factory() for an interface and then keeps the one it got, so an interface made too early
 * has to be deleted before ours can take its place. Named actions live beside this in one table
 * keyed by widget.
 */
#include "main/settings/SettingsAccessibility.h"

#include "main/settings/AccessibleComboBox.h"
#include "main/settings/AccessibleValueText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QWidget>

namespace SettingsAccessibility {
namespace {

// Names of the dynamic properties. For the expanded and checked ones an unset property differs
// from false: unset means that the widget has no such state at all.
constexpr const char *kRole = "nimboAccessibleRole";
constexpr const char *kValue = "nimboAccessibleValue";
constexpr const char *kExpanded = "nimboAccessibleExpanded";
constexpr const char *kChecked = "nimboAccessibleChecked";
constexpr const char *kOneOfMany = "nimboAccessibleOneOfMany";
constexpr const char *kValueAsText = "nimboAccessibleValueAsText";

// The keys are bare pointers, so an entry must go when its widget is destroyed, or a later widget
// at the same address would inherit its actions; setActions() sees to that.
QHash<const QWidget *, QList<Action>> &actionTable()
{
    static QHash<const QWidget *, QList<Action>> table;
    return table;
}

// Interface for the widgets given a role by setRole(). The role is fixed when it is built; value,
// states and actions are read afresh each time.
class NimboAccessibleWidget : public QAccessibleWidget, public AccessibleValueText
{
public:
    NimboAccessibleWidget(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is offered only where the value is to be spoken as text. The cast
        // must name that base class: the result leaves as a void pointer, and the text part of
        // this object lies at another address than its first base.
        if (type == QAccessible::TextInterface && widget()->property(kValueAsText).toBool())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString valueText() const override { return SettingsAccessibility::value(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return SettingsAccessibility::value(widget());
        // A button without an accessible name is called by its text; other widgets get the name Qt
        // finds.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                return button->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // After setExpanded(false) the widget is reported as collapsed; without any call it is
        // reported as neither expanded nor collapsed.
        if (widget()->property(kExpanded).isValid()) {
            s.expandable = true;
            s.expanded = widget()->property(kExpanded).toBool();
            s.collapsed = !s.expanded;
        }
        auto *button = qobject_cast<QAbstractButton *>(widget());
        if (button && button->isCheckable() && role() == QAccessible::PageTab) {
            // A tab is selected, not checked, while its page shows.
            s.selectable = true;
            s.selected = button->isChecked();
        } else if (button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        }
        // Comes after the button's own state, so a value from setChecked() wins if a widget has
        // both.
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
        // Either standard name clicks the button, whichever of the two was offered. A disabled
        // button falls through to the named actions.
        if (auto *button = qobject_cast<QAbstractButton *>(widget());
            button && button->isEnabled() && (name == pressAction() || name == toggleAction())) {
            button->click();
            return;
        }
        // value() hands out a list of its own, so an action may replace the widget's actions while
        // this loop runs. The result of perform is dropped, since doAction() has none to give.
        for (const Action &a : actionTable().value(widget()))
            if (a.name == name && a.perform)
                a.perform();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// A checkable button as Qt describes it (a check box, or a radio button
// when exclusive, by itself or in its group), except that its action clicks: Qt's toggle action only
// flips the checked state, which the pages, listening for the user's click,
// never hear. A pointer's click and a screen reader's press do the same.
class CheckableButtonAccessible : public QAccessibleWidget
{
public:
    explicit CheckableButtonAccessible(QAbstractButton *button) : QAccessibleWidget(button)
    {
        // Makes QAccessibleWidget report the objects connected to this signal as controlled by the
        // button.
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    // The cast holds because the constructor accepts nothing but a button.
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    // Worked out at each query, so a button that joins an exclusive group later, or is marked by
    // setOneOfMany(), changes its role without a new interface.
    QAccessible::Role role() const override
    {
        const QButtonGroup *group = button()->group();
        return button()->autoExclusive() || (group && group->exclusive()) || button()->property(kOneOfMany).toBool()
                   ? QAccessible::RadioButton
                   : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            QString name = widget()->accessibleName();
            // The accessible name goes first, then the visible text, and only when both are empty
            // what Qt finds.
            if (name.isEmpty())
                name = withoutMnemonic(button()->text());
            if (!name.isEmpty())
                return name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        // A partly checked box also counts as checked in isChecked(); the mixed flag is what tells
        // the two apart.
        if (auto *box = qobject_cast<const QCheckBox *>(button()); box && box->checkState() == Qt::PartiallyChecked)
            s.checkStateMixed = true;
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button offers no click, only what the base class lists.
        if (widget()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        // Clicked from the event loop, as Qt presses a push button: what the
        // click opens must not hold up the screen reader's call.
        if (name == pressAction() || name == toggleAction()) {
            // A request to a disabled button ends here and is not handed on to the base class.
            if (widget()->isEnabled())
                button()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // "&Save" reads "Save"; "&&" is one ampersand.
    static QString withoutMnemonic(const QString &text)
    {
        QString plain;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Skips the sign and takes the next character as it is, so the second sign of a pair
            // survives: "A && B" gives "A & B". A single sign at the very end has nothing to mark
            // and stays.
            if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
                ++i;
            plain += text.at(i);
        }
        return plain;
    }
};

// Buttons that open a menu keep Qt's interface. The factory and the watch both ask here, so that
// they agree on which buttons are ours. A tool button can also get its menu from its default
// action.
bool hasMenu(const QAbstractButton *button)
{
    if (auto *push = qobject_cast<const QPushButton *>(button))
        return push->menu();
    if (auto *tool = qobject_cast<const QToolButton *>(button))
        return tool->menu() || (tool->defaultAction() && tool->defaultAction()->menu());
    return false;
}

// The order decides: an explicit role comes before the kind of widget, so a checkable button with
// a role gets the interface for roles. A null result leaves the widget to Qt's own interfaces.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRole);
    if (role.isValid())
        return new NimboAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    if (auto *box = qobject_cast<QComboBox *>(widget); box && !box->isEditable())
        return new AccessibleComboBox(box);
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isCheckable() && !hasMenu(button))
        return new CheckableButtonAccessible(button);
    return nullptr;
}

// Qt makes a button's interface as the button announces its title, before
// it is made checkable, and keeps it: before the button first shows, a
// checkable one whose interface is Qt's gets ours instead.
class CheckableButtonWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application and sees the events of all its objects, so the cheap
        // test comes first. False is returned throughout, because the event must still reach the
        // button.
        if (event->type() != QEvent::Polish)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isCheckable() || hasMenu(button) || button->property(kRole).isValid())
            return false;
        // If the button had no interface yet, this call makes one through factory(), which is then
        // already ours and stays. One that Qt made earlier is deleted, and the next query builds
        // ours.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        if (accessible && !dynamic_cast<CheckableButtonAccessible *>(accessible))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
        return false;
    }
};

// Does nothing while no assistive technology listens. A value spoken as text is reported twice, as
// a value change and as a text.
void notifyValue(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent change(widget, QVariant(value(widget)));
    QAccessible::updateAccessibility(&change);
    if (widget->property(kValueAsText).toBool())
        AccessibleValueText::reportValue(widget, value(widget));
}

} // namespace

void install()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(factory);
        // The watch belongs to the application object, which must therefore exist before the first
        // call. Later calls do nothing, so the setters can call install() freely.
        qApp->installEventFilter(new CheckableButtonWatch(qApp));
        installed = true;
    }
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    install();
    // Set before the query below, which may build the interface on the spot and has the factory
    // read this property.
    widget->setProperty(kRole, int(role));
    // An interface Qt already made for the widget gives way to ours.
    if (QAccessible::isActive())
        if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
            made && !dynamic_cast<NimboAccessibleWidget *>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setOneOfMany(QAbstractButton *button)
{
    install();
    // An interface of our own may stay, since it reads this property whenever it is asked for the
    // role.
    button->setProperty(kOneOfMany, true);
    // An interface Qt already made for the button gives way to ours.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
        made && !dynamic_cast<CheckableButtonAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setValue(QWidget *widget, const QString &text)
{
    // An unset property also reads as an empty text. The second test lets a first empty value
    // through, so it is stored and announced.
    if (widget->property(kValue).toString() == text && widget->property(kValue).isValid())
        return;
    // Stored before the notice, which reads the value back from the widget.
    widget->setProperty(kValue, text);
    notifyValue(widget);
}

QString value(const QWidget *widget) { return widget->property(kValue).toString(); }

void setValueSpokenAsText(QWidget *widget) { widget->setProperty(kValueAsText, true); }

void setExpanded(QWidget *widget, bool expanded) { widget->setProperty(kExpanded, expanded); }

void setChecked(QWidget *widget, bool checked)
{
    // The first call only sets the starting state and is silent. After setChecked(false), a call
    // with true sends an event, and a second one with true does not.
    const QVariant before = widget->property(kChecked);
    widget->setProperty(kChecked, checked);
    if (before.isValid() && before.toBool() != checked && QAccessible::isActive()) {
        QAccessible::State changed;
        // Marks which state changed, not its new value; a listener reads that from the interface,
        // so the property is already set by now.
        changed.checked = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool isExpanded(const QWidget *widget) { return widget->property(kExpanded).toBool(); }

void setActions(QWidget *widget, const QList<Action> &list)
{
    install();
    auto &table = actionTable();
    // Connected only for the first list of a widget; later calls just replace the list. The
    // pointer serves the handler as a key and is not followed, as the widget is already being
    // destroyed.
    if (!table.contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { actionTable().remove(widget); });
    table.insert(widget, list);
}

QList<Action> actions(const QWidget *widget) { return actionTable().value(widget); }

void leaveFocusToControls(QAbstractScrollArea *area) { area->setFocusPolicy(Qt::NoFocus); }

void labelControl(QLabel *title, QWidget *control)
{
    if (!title || !control || title->text().isEmpty())
        return;
    const QString text = title->text();
    QWidget *target = control;
    // A container that takes no focus stands for its first child that does, searched at every
    // depth. If there is none, the container itself is labelled.
    if (control->focusPolicy() == Qt::NoFocus)
        for (QWidget *child : control->findChildren<QWidget *>())
            if (child->focusPolicy() != Qt::NoFocus) {
                target = child;
                break;
            }
    // A button says what it shows; one that shows only a sign ("…") is
    // named by the title.
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{N}]"));
    // "Edit…" contains letters, so it keeps its name and gets the title as its description, unless
    // it already has one. A bare "…" goes on to be named by the title.
    if (auto *button = qobject_cast<QAbstractButton *>(target); button && button->text().contains(words)) {
        if (button->accessibleDescription().isEmpty())
            button->setAccessibleDescription(text);
        return;
    }
    title->setBuddy(target);
    // Qt finds a control's labels among its siblings only: one inside a
    // group of controls gets an unseen sibling with the title.
    if (target->parentWidget() != title->parentWidget() && target->parentWidget()) {
        // Owned by the parent of the target, and holding the title's text as it is now. Without
        // hide() it would appear together with that parent.
        auto *beside = new QLabel(text, target->parentWidget());
        beside->setBuddy(target);
        beside->hide();
    }
    if (target->accessibleName().isEmpty())
        target->setAccessibleName(text);
}

} // namespace SettingsAccessibility
