/*
 * Compares the status menu with a fixed layout and runs the choice of rest displays through both
 * the menu and the tool. The layout check only reads: it first looks at single items and submenus,
 * by visible title or by the pointers the menu keeps, and then at the order of the top-level
 * groups. The display check changes the stored selection. It starts by clearing it, unchecks one
 * display from the menu, and clears it again at the end, so the menu and the tool are shown to
 * work on the same selection.
 */
#include "main/self-check/NimboRestAutomationSections.h"

#include "main/Nimbrella.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/displays/NimboDisplayBrightnessMenu.h"
#include "main/self-check/NimboScenarioTools.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/updates/NimboUpdates.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

// Searches the menu's direct entries only and returns the first match, so an item of a submenu is
// found only when that submenu is passed. Separators are skipped because they can carry text too.
QAction *titled(const QMenu *menu, const QString &title)
{
    for (QAction *item : menu->actions())
        if (!item->isSeparator() && item->text() == title)
            return item;
    return nullptr;
}

// A deleted item gives an empty title instead of being left out, so the list keeps its length and
// a comparison with the expected titles fails.
QStringList titles(const QList<QPointer<QAction>> &items)
{
    QStringList list;
    for (const QAction *item : items)
        list << (item ? item->text() : QString());
    return list;
}

} // namespace

bool NimboRestAutomationSections::statusMenuLayout(Nimbrella &c)
{
    using Mode = NimboStatusMenuState::OperationMode;
    NimboStatusMenu *status = c.statusMenu();
    QMenu *menu = status ? status->menu() : nullptr;
    if (!menu)
        return false;
    const NimboStatusMenu::Items &items = status->items();
    // 6.1, 6.2.
    QAction *modes = items.operationModeItem;
    if (!modes || modes->text() != L("切换模式") || !modes->menu())
        return false;
    QStringList modeTitles;
    // The titles are collected in the order of the submenu, and entries that are not registered as
    // modes are ignored. The comparison of the keys then makes sure that exactly these three modes
    // are registered.
    for (QAction *item : modes->menu()->actions())
        if (items.modeMenuItems.values().contains(item))
            modeTitles << item->text();
    if (modeTitles != QStringList{L("日常模式"), L("会议模式"), L("黑屏模式")}
        || items.modeMenuItems.keys() != QList<Mode>{Mode::daily, Mode::meeting, Mode::blackScreen})
        return false;
    // 6.3.
    QAction *keepAwake = items.keepAwakeMenuItem;
    QMenu *k = keepAwake ? keepAwake->menu() : nullptr;
    if (!k)
        return false;
    // 6.4. The reminder submenu ends with its three fixed commands.
    QAction *reminders = titled(menu, L("定时提醒"));
    // A missing submenu becomes an empty list, which the size test turns into a failure. With
    // eight entries, mid(5) gives the last three, which must be the fixed commands in this order.
    const QList<QAction *> reminderItems = reminders && reminders->menu() ? reminders->menu()->actions() : QList<QAction *>();
    if (reminderItems.size() < 3
        || reminderItems.mid(reminderItems.size() - 3)
            != QList<QAction *>{items.healthReminderAdd, items.healthReminderListItem, items.healthReminderSettings})
        return false;
    // 6.5, 6.6.
    QAction *timedRest = titled(menu, L("定时休息"));
    QAction *systemPlans = titled(menu, L("系统计划"));
    if (!timedRest || !systemPlans || !items.shortRestItem || !items.restOutcomeItem)
        return false;
    if (!items.displayMenuItem || items.displayMenuItem->text() != L("单屏休息"))
        return false;
    // 6.7.
    QAction *restSettings = titled(menu, L("休息设置"));
    const QList<QAction *> settingsItems = restSettings && restSettings->menu() ? restSettings->menu()->actions() : QList<QAction *>();
    // The first entry is known by the submenu it opens, the second and the last by their pointers.
    // The third is only counted.
    if (settingsItems.size() != 4 || settingsItems.first()->menu() != items.appearanceStyleMenu
        || settingsItems.at(1) != items.restOutcomeItem || settingsItems.last() != items.restHistoryItem)
        return false;
    // 6.8.
    if (!items.settingsItem || !menu->actions().contains(items.settingsItem) || !status->isBound(items.settingsItem))
        return false;
    // 6.9, 6.12. No way into the quick setup and no screen lock: neither
    // belongs in the status menu.
    for (const QAction *item : menu->actions())
        if (item->text().startsWith(L("快速设置")) || item->text() == L("锁定屏幕"))
            return false;
    // 6.10, 6.11.
    if (!titled(k, L("持续保持唤醒")) || !titled(k, L("仅休息期间")) || titled(k, L("电源设置…")) != items.restPowerSettingsItem)
        return false;
    // Both submenus must offer the same three modes under the same titles and in the same order.
    const QStringList powerTitles{L("跟随系统"), L("仅保持 Mac 唤醒"), L("保持 Mac 和显示器唤醒")};
    if (titles(items.keepAwakeMenuModes) != powerTitles || titles(items.restPowerMenuModes) != powerTitles)
        return false;
    // 6.13.
    if (menu->actions().isEmpty() || menu->actions().first() != items.toggleItem)
        return false;
    // 6.14.
    if (!items.displayBrightnessItem || items.displayBrightnessItem->menu() != c.displayBrightnessMenu().menu())
        return false;
    // 6.15.
    if (bool(items.updateMenuItem) != (c.updates().channel != NimboUpdateChannel::preview))
        return false;
    // 6.16, 6.17. Groups of adjacent items with icons, one separator apart.
    QList<QList<QAction *>> groups{{items.shortRestItem, items.displayMenuItem, restSettings},
                                   {items.operationModeItem},
                                   {items.displayBrightnessItem},
                                   {items.keepAwakeMenuItem},
                                   {reminders, timedRest, systemPlans},
                                   {}};
    // The update item is optional, so the last group is put together here. When the item exists it
    // has to stand directly before the settings; otherwise the settings begin the group.
    if (items.updateMenuItem)
        groups.last() << items.updateMenuItem;
    groups.last() << items.settingsItem;
    const QList<QAction *> top = menu->actions();
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QList<QAction *> &group = groups.at(g);
        for (qsizetype i = 0; i < group.size(); ++i) {
            const qsizetype index = top.indexOf(group.at(i));
            if (index < 0 || group.at(i)->icon().isNull())
                return false;
            // Within a group the entries must follow each other directly: if one is at index 3,
            // the next must be at 4.
            if (i > 0 && index != top.indexOf(group.at(i - 1)) + 1)
                return false;
        }
        if (g + 1 < groups.size()) {
            const qsizetype last = top.indexOf(group.last());
            // If a group ends at index 4, index 5 must be a separator and the next group must
            // begin at 6. The position is tested first: a missing item gives -1 and fails there,
            // and a match proves that the index of the separator is in range.
            if (top.indexOf(groups.at(g + 1).first()) != last + 2 || !top.at(last + 1)->isSeparator())
                return false;
        }
    }
    return true;
}

bool NimboRestAutomationSections::restDisplayScope(Nimbrella &c)
{
    NimboAutomationFrontEnd &tools = c.automationFrontEnd();
    // Called without arguments, the tool clears the explicit selection, which the last line of
    // this method confirms.
    auto scopeTool = [&tools](const QJsonObject &arguments) {
        return tools.performAutomation(QStringLiteral("set_rest_scope"), arguments);
    };
    // 7.1, 7.2.
    QAction *outcome = c.statusMenu() ? c.statusMenu()->items().restOutcomeItem.data() : nullptr;
    QMenu *s = outcome ? outcome->menu() : nullptr;
    const QList<NimboDisplay> displays = c.orderedDisplays();
    // Without a connected display there is nothing to uncheck, so the section fails instead of
    // passing untested.
    if (!s || displays.isEmpty())
        return false;
    const QString d = displays.first().identifier;
    // The menu as it shows when opened.
    auto itemForD = [&]() -> QAction * {
        // The item is looked up again after each refresh instead of reusing the earlier pointer,
        // so the check holds even if the refresh replaces the submenu's actions.
        c.refreshMenu();
        for (QAction *item : s->actions())
            if (item->data().typeId() == QMetaType::QString && item->data().toString() == d)
                return item;
        return nullptr;
    };
    // 7.3, 7.4.
    if (!scopeTool({}).isSuccess())
        return false;
    QAction *item = itemForD();
    // With no explicit selection the display counts as chosen, so its item must be checked.
    if (!item || !item->isEnabled() || !item->isChecked())
        return false;
    // 7.5-7.7. Unchecking stores an explicit selection without it.
    s->actions().at(s->actions().indexOf(item))->trigger();
    // The menu's commands run once the menu has closed: queued on the controller.
    QCoreApplication::sendPostedEvents(&c, QEvent::MetaCall);
    // An unset optional means that no explicit selection exists; an empty set is a selection with
    // no display. With a single display connected, unchecking it may leave that empty set, which
    // passes.
    const std::optional<QSet<QString>> chosen = c.selectedDisplays();
    if (!chosen || chosen->contains(d))
        return false;
    // The stored choice must also show in the menu after a refresh, not only in the controller.
    item = itemForD();
    if (!item || item->isChecked())
        return false;
    // 7.8-7.10.
    if (!NimboScenarioTools::failsWith(scopeTool({{QStringLiteral("display_ids"), QJsonArray{QStringLiteral("disconnected")}}}),
                                       "display_not_found"))
        return false;
    // Clearing must bring back the unset state, not store a selection that lists every display.
    return scopeTool({}).isSuccess() && !c.selectedDisplays();
}
