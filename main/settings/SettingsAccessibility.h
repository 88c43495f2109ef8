#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QAbstractScrollArea;
class QLabel;
class QWidget;

// Roles, values and named actions for the settings controls that Qt's own
// accessibility does not describe (switches, radio groups, the position pad,
// disclosure buttons), so the window can be driven through AT-SPI.
namespace SettingsAccessibility {

void setRole(QWidget *widget, QAccessible::Role role);
// The spoken value of the widget (its accessible Value text).
void setValue(QWidget *widget, const QString &value);
QString value(const QWidget *widget);
// The value is also the widget's text, reported as it changes: what a screen
// reader speaks of a control that has no number for a value (a position).
void setValueSpokenAsText(QWidget *widget);
// Expanded/collapsed state of a disclosure control.
void setExpanded(QWidget *widget, bool expanded);
bool isExpanded(const QWidget *widget);

// A checkable button that is one choice of several which its owner keeps
// exclusive itself is a radio button. (In an exclusive group the arrow keys
// would choose as they move, where they should only move.)
void setOneOfMany(QAbstractButton *button);

// Checked state of a control that is not a checkable button (a section
// button that shows the current section).
void setChecked(QWidget *widget, bool checked);

// A named action; it reports whether it could act.
struct Action
{
    QString name;
    std::function<bool()> perform;
};
void setActions(QWidget *widget, const QList<Action> &actions);
QList<Action> actions(const QWidget *widget);

// Ties a row's visible title to its control, as a screen reader hears it:
// the control (or the first control inside it that takes the focus) is
// labelled by the title, which names it unless it has a name. A button
// keeps the name it shows, with the title as its description.
void labelControl(QLabel *title, QWidget *control);

// A scroll area of controls takes no focus of its own: its controls take
// it, and it scrolls to each; the area would be a stop with nothing to say.
void leaveFocusToControls(QAbstractScrollArea *area);

// Makes Qt build our interfaces for widgets given one of the above, and
// for every checkable button: their action clicks, as a pointer does.
// Installed at start-up, before any interface is asked for.
void install();

} // namespace SettingsAccessibility
