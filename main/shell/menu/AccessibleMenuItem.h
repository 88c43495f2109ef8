#pragma once

class QAction;
class QString;
class QWidgetAction;

// A menu item as a screen reader meets it, for what Qt's own leaves out:
// the line drawn beneath an item (a mode's summary) is that item's
// description, not a disabled row the arrows never reach; and the view an
// item carries (a panel of controls) is its child, so its controls are in
// the tree where the focus goes.
namespace AccessibleMenuItem {

void setDescription(QAction *item, const QString &description);
QString description(const QAction *item);
// Call before the menu is first read by an assistive technology.
void exposeView(QWidgetAction *item);

} // namespace AccessibleMenuItem
