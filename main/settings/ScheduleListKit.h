#pragma once

#include "main/settings/NimboHistoryList.h"
#include "main/settings/SettingsPalette.h"

#include <QList>

#include <functional>

class Clock;
class QBoxLayout;
class QDialog;
class QMenu;
class QToolButton;
class QWidget;
class SettingsCard;

// What the schedule-like panes (rest schedules, system schedules, mode rules)
// build alike: the rule cards, the rule's "…" menu button, the rebuild of
// their list and the execution-history sheet with its clearing.
namespace ScheduleListKit {

// A card of views on the surface colour: 14 × 12 insets, 8 apart, radius 9.
SettingsCard *card(const QList<QWidget *> &views, const SettingsPalette::Adaptive &surface);

// The borderless "…" button that opens a rule's menu, without an indicator.
QToolButton *actionsButton(QMenu *menu, const QString &accessibleName);

// Takes every item out of the list and deletes its view later: a control of
// a row may be the sender of the click that rebuilds the list.
void clearRows(QBoxLayout *rows);

// Shows the history list as the window's sheet, `height` high; nothing
// happens (null) while the window has a sheet. `ended` runs when it closes,
// however it closes. "清除记录…" closes it first, then asks; a confirmed
// clearing runs `clear` in a later turn, after that question has gone. The
// window is titled `windowTitle`, else the list's title.
QDialog *presentHistory(QWidget *window, Clock &clock, NimboHistoryList::Content content, int height,
                        std::function<void()> clear, std::function<void()> ended = {}, const QString &windowTitle = {});

} // namespace ScheduleListKit
