/*
 * Presents a combo box to assistive tools with its current choice as both value and text. The text
 * methods inherited from `AccessibleValueText` read `valueText()`, so queries and announcements
 * draw on the same choice. Constructing the interface also hooks the box's change signal, which
 * leads to `reportValue()`. The drop-down list is the single child, and the actions open or close
 * it later from the event loop.
 */
#include "main/settings/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace {
// Both properties live on the box, so they outlast any one interface object made for it.
constexpr const char *kReported = "nimboComboBoxReported";
constexpr const char *kLastShown = "nimboComboBoxShown";
} // namespace

AccessibleComboBox::AccessibleComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
{
    reportChanges(box);
}

void AccessibleComboBox::reportChanges(QComboBox *box)
{
    // A second connection would announce each change twice, for instance after another interface
    // is made for the same box.
    if (box->property(kReported).toBool())
        return;
    box->setProperty(kReported, true);
    box->setProperty(kLastShown, box->currentText());
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString &now) {
        const QString before = box->property(kLastShown).toString();
        box->setProperty(kLastShown, now);
        if (before != now)
            AccessibleValueText::reportValue(box, now);
    });
}

QComboBox *AccessibleComboBox::box() const { return static_cast<QComboBox *>(widget()); }

QString AccessibleComboBox::valueText() const { return box()->currentText(); }

void *AccessibleComboBox::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters because the result is a `void *`: with two base classes the text interface
    // lies at another address than `this`.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return valueText();
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    // The name is looked for in order: the box's own accessible name, then the first label with a
    // non-empty name, then the choice.
    if (!box()->accessibleName().isEmpty())
        return box()->accessibleName();
    // Named by the label that names it for a sighted user.
    for (const auto &[label, relation] : relations(QAccessible::Label))
        if (const QString name = label->text(QAccessible::Name); !name.isEmpty())
            return name;
    // Without any label the choice is all there is to say.
    return valueText();
}

QAccessible::State AccessibleComboBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = box()->view() && box()->view()->isVisible();
    s.collapsed = !s.expanded;
    s.hasPopup = true;
    s.readOnly = true;
    return s;
}

// `childCount()`, `child()` and `indexOfChild()` must agree: the list is index 0 or there is no
// child.
int AccessibleComboBox::childCount() const { return box()->view() ? 1 : 0; }

QAccessibleInterface *AccessibleComboBox::child(int index) const
{
    return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface *child) const
{
    return child && box()->view() && child->object() == box()->view() ? 0 : -1;
}

QAccessibleInterface *AccessibleComboBox::childAt(int, int) const { return nullptr; }

QAccessibleInterface *AccessibleComboBox::focusChild() const
{
    // A closed list has no focus to report; an open one is asked for its own focused item.
    if (box()->view() && box()->view()->isVisible())
        if (QAccessibleInterface *list = child(0))
            return list->focusChild();
    return nullptr;
}

QStringList AccessibleComboBox::actionNames() const
{
    return box()->isEnabled() ? QStringList{showMenuAction(), pressAction()} : QStringList();
}

void AccessibleComboBox::doAction(const QString &name)
{
    // Checked again here, since the box may have been disabled after the names were handed out.
    if (!box()->isEnabled() || (name != showMenuAction() && name != pressAction()))
        return;
    // Opened from the event loop: the list's own loop must not hold up the
    // screen reader's call.
    QPointer<QComboBox> target(box());
    QMetaObject::invokeMethod(
        box(),
        [target] {
            // The box may be deleted before the queued call runs.
            if (!target)
                return;
            // Visibility is read when the call runs, so either action closes an open list and
            // opens a closed one.
            if (target->view() && target->view()->isVisible())
                target->hidePopup();
            else
                target->showPopup();
        },
        Qt::QueuedConnection);
}
