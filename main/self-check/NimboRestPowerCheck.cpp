/*
 * Drives the rest power mode and the keep-awake mode through tool calls, menu clicks and direct
 * calls, and reads each outcome back from the controllers, the menu items, the tool tip and the
 * saved start. The two modes belong to separate controllers, and the checks make sure that
 * changing one leaves the other alone. State carries over between the sections: restPowerMode
 * leaves the rest mode at keepMacAwake, and both keep-awake sections rely on it, so it has to run
 * first. The helpers look items up by their mode value and compare the scope shown with the
 * expected one.
 */
#include "main/self-check/NimboRestAutomationSections.h"

#include "main/Nimbrella.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest/NimboKeepAwakeMenuRow.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/self-check/NimboScenarioTools.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>

using NimboScenarioTools::resultIs;

namespace {

using PowerMode = NimboRestPowerMode;

// Matches the raw mode string kept in an item's data, not its text, so the result does not depend
// on the language. Items already deleted read as null and are passed over; null is returned when
// none matches.
QAction *modeItem(const QList<QPointer<QAction>> &items, const char *raw)
{
    for (QAction *item : items)
        if (item && item->data() == QVariant(QString::fromLatin1(raw)))
            return item;
    return nullptr;
}

// What a menu click does: the item's menu triggers it.
void click(QAction *item)
{
    // The item has to be a child of the very menu that lists it, since the menu is taken from its
    // parent.
    auto *menu = qobject_cast<QMenu *>(item->parent());
    menu->actions().at(menu->actions().indexOf(item))->trigger();
}

// The keep-awake item as the menu gives it for the rest scope or the
// continuous one: off, its submenu, and drawn by its row, whose badge names
// the scope beside the title. The item's text, which screen readers read,
// names the scope too.
bool showsScope(bool restOnly, const QAction *item, const QMenu *k)
{
    // Untranslated, the rest scope gives the text "保持唤醒 · 休息时" and the continuous scope "保持唤醒 ·
    // 持续". The item must stay unchecked in both cases: the scope, not a check mark, tells what is
    // on.
    const QString title = L("保持唤醒");
    const QString scope = restOnly ? L("休息时") : L("持续");
    if (!item || item->isChecked() || item->text() != L("%@ · %@", title, scope) || !item->menu() || item->menu() != k)
        return false;
    const auto *viewItem = qobject_cast<const QWidgetAction *>(item);
    // An item with the right text but without the custom row still fails, because a cast that does
    // not match leaves the row null.
    const auto *row = viewItem ? qobject_cast<const NimboKeepAwakeMenuRow *>(viewItem->defaultWidget()) : nullptr;
    return row && row->title() == title && row->scope() == scope;
}

// Without a status item the result is nullopt, which callers treat as a failure; an empty tool tip
// would be a value.
std::optional<QString> toolTip(const Nimbrella &c)
{
    return c.statusItem() ? std::optional(c.statusItem()->toolTip()) : std::nullopt;
}

// Reads the start from the defaults, not from the running controller. An expected nullopt means
// that no start may be saved.
bool savedStart(const Nimbrella &c, std::optional<NimboKeepAwakeStartup> expected)
{
    return NimboKeepAwakeStartup::load(c.defaults) == expected;
}

// Looks at the mode really asserted, not at the preferred one: a controller can prefer
// keepMacAwake and still hold nothing.
bool holdsNothing(const NimboRestPowerController &controller) { return !controller.assertedMode(); }

} // namespace

bool NimboRestAutomationSections::restPowerMode(Nimbrella &c)
{
    // 12.1-12.3. A rest power mode waits for the next rest.
    const NimboAutomationResult set =
        c.automationFrontEnd().performAutomation(QStringLiteral("set_rest_power_mode"), {{QStringLiteral("mode"), QStringLiteral("keepMacAwake")}});
    // The preference changes at once, but no rest is running: the status must be nextRest and the
    // tool must report "system" as the effective mode, although keepMacAwake was just set.
    if (!set.isSuccess() || c.restPower().preferences().mode != PowerMode::keepMacAwake
        || c.restPower().status().kind != NimboRestPowerStatus::nextRest
        || !resultIs(set, QStringLiteral("effective_mode"), QStringLiteral("system")))
        return false;
    // 12.4, 12.5.
    const NimboStatusMenu::Items &items = c.statusMenu()->items();
    // The check mark follows the preference even before it takes effect; the summary line is what
    // tells the user that it starts with the next rest.
    QAction *rm = modeItem(items.restPowerMenuModes, "keepMacAwake");
    return rm && rm->isChecked() && items.restPowerSummary
        && items.restPowerSummary->text() == L("当前状态 · %@", L("休息开始后生效"));
}

bool NimboRestAutomationSections::keepAwakeFromMenu(Nimbrella &c)
{
    const NimboStatusMenu::Items &items = c.statusMenu()->items();
    QAction *keepAwakeItem = items.keepAwakeMenuItem;
    QMenu *k = keepAwakeItem ? keepAwakeItem->menu() : nullptr;
    // 13.1.
    QAction *m = modeItem(items.keepAwakeMenuModes, "keepMacAwake");
    QAction *da = modeItem(items.keepAwakeMenuModes, "keepDisplayAwake");
    QAction *s = modeItem(items.keepAwakeMenuModes, "system");
    QAction *rm = modeItem(items.restPowerMenuModes, "keepMacAwake");
    // All the items are looked up before the first click, so a missing one ends the section with
    // nothing changed.
    if (!k || !m || !da || !s || !rm)
        return false;
    const QString tp = L("正在保持 Mac 唤醒");
    // 13.2, 13.3.
    if (!showsScope(true, keepAwakeItem, k) || !toolTip(c) || toolTip(c)->contains(tp))
        return false;
    // 13.4-13.7. Keep-awake covers nothing; the tool tip tells whether it holds.
    click(m);
    // The modes exclude each other: choosing one has to leave the other unchecked.
    if (c.keepAwake().preferences().mode != PowerMode::keepMacAwake || !m->isChecked() || da->isChecked())
        return false;
    if (!c.covers.isEmpty() || !showsScope(false, keepAwakeItem, k))
        return false;
    // The hold itself is not required here, only that the tool tip agrees with it. With a mode
    // asserted the text must be present, and with none it must be absent; either pair passes.
    if (!toolTip(c) || toolTip(c)->contains(tp) != !holdsNothing(c.keepAwake()))
        return false;
    // 13.8, 13.9. A menu choice is not a start at launch.
    click(da);
    // The rest mode's item must still be checked, which shows that the clicks changed the
    // keep-awake controller alone.
    return c.keepAwake().preferences().mode == PowerMode::keepDisplayAwake && da->isChecked() && !m->isChecked()
        && rm->isChecked() && savedStart(c, std::nullopt);
}

bool NimboRestAutomationSections::keepAwakeTools(Nimbrella &c)
{
    NimboAutomationFrontEnd &tools = c.automationFrontEnd();
    auto keepAwakeTool = [&tools](const QJsonObject &arguments) {
        return tools.performAutomation(QStringLiteral("set_keep_awake_mode"), arguments);
    };
    const QString modeKey = QStringLiteral("mode");
    NimboRestPowerController &keepAwake = c.keepAwake();
    // 14.1, 14.2.
    if (!keepAwakeTool({{modeKey, QStringLiteral("keepDisplayAwake")}, {QStringLiteral("at_launch"), true}}).isSuccess()
        || !savedStart(c, NimboKeepAwakeStartup{PowerMode::keepDisplayAwake, true}) || !keepAwake.preferences().onlyOnAC)
        return false;
    // 14.3, 14.4. As at a new launch: nothing held, then the saved start.
    keepAwake.setActive(false);
    // The mode is moved away from keepDisplayAwake before the saved start is restored, so the next
    // check cannot pass on what the tool call left in the controller.
    keepAwake.apply(NimboRestPowerPreferences::keepAwake(PowerMode::system, false));
    c.restoreSavedKeepAwake();
    if (keepAwake.preferences().mode != PowerMode::keepDisplayAwake || !keepAwake.preferences().onlyOnAC)
        return false;
    // 14.5, 14.6. A later call without "at_launch" keeps the start.
    if (!keepAwakeTool({{modeKey, QStringLiteral("keepDisplayAwake")}, {QStringLiteral("only_on_ac"), false}}).isSuccess())
        return false;
    const NimboAutomationResult status = tools.performAutomation(QStringLiteral("get_status"), {});
    // Only the power condition was given, so "at launch" must still be true from the first call
    // while "only on AC" turns false. Two scopes are counted, as the rest mode from restPowerMode
    // is on beside the continuous one.
    if (!resultIs(status, QStringLiteral("keep_awake_mode"), QStringLiteral("keepDisplayAwake"))
        || !resultIs(status, QStringLiteral("keep_awake_at_launch"), true)
        || !resultIs(status, QStringLiteral("keep_awake_only_on_ac"), false)
        || !resultIs(status, QStringLiteral("keep_awake_enabled_scope_count"), 2)
        || !resultIs(status, QStringLiteral("keep_awake_menu_scope"), QStringLiteral("global")))
        return false;
    // 14.7.
    if (!c.covers.isEmpty())
        return false;
    // 14.8, 14.9. Off keeps the saved start, in system mode.
    if (!keepAwakeTool({{modeKey, QStringLiteral("system")}}).isSuccess() || keepAwake.preferences().mode != PowerMode::system
        || keepAwake.status().kind != NimboRestPowerStatus::system || !savedStart(c, NimboKeepAwakeStartup{PowerMode::system, false}))
        return false;
    // 14.10-14.12.
    const NimboStatusMenu::Items &items = c.statusMenu()->items();
    QAction *s = modeItem(items.keepAwakeMenuModes, "system");
    // With the continuous mode off, the item falls back to the rest scope, since the rest mode is
    // still set.
    if (!showsScope(true, items.keepAwakeMenuItem, items.keepAwakeMenuItem->menu()) || !s || !s->isChecked())
        return false;
    // Switching keep-awake off must not touch the rest mode, which goes on waiting for the next
    // rest.
    if (c.restPower().status().kind != NimboRestPowerStatus::nextRest)
        return false;
    if (!toolTip(c) || toolTip(c)->contains(L("正在保持 Mac 唤醒")))
        return false;
    // 14.13. A start in system mode holds nothing.
    c.restoreSavedKeepAwake();
    if (keepAwake.preferences().mode != PowerMode::system || !holdsNothing(keepAwake))
        return false;
    // 14.14-14.17. The timing changes the start, not what runs now.
    if (!c.setKeepAwakeTiming(NimboKeepAwakeTiming::launchOnAC) || !savedStart(c, NimboKeepAwakeStartup{PowerMode::system, true})
        || keepAwake.preferences().mode != PowerMode::system || !holdsNothing(keepAwake))
        return false;
    // Only the power flag of the start flips: launchOnAC saved {system, true}, and
    // launchOnAnyPower saves {system, false}.
    if (!c.setKeepAwakeTiming(NimboKeepAwakeTiming::launchOnAnyPower) || !savedStart(c, NimboKeepAwakeStartup{PowerMode::system, false}))
        return false;
    // While a start is saved, a new mode is written into it as well: {system, false} becomes
    // {keepMacAwake, false}. In keepAwakeFromMenu no start was saved, and the menu choice created
    // none.
    if (!c.setKeepAwakeMode(PowerMode::keepMacAwake) || !savedStart(c, NimboKeepAwakeStartup{PowerMode::keepMacAwake, false}))
        return false;
    // The manual timing deletes the start but leaves the running mode at keepMacAwake, so the last
    // line has to switch it off.
    if (!c.setKeepAwakeTiming(NimboKeepAwakeTiming::manual) || !savedStart(c, std::nullopt)
        || keepAwake.preferences().mode != PowerMode::keepMacAwake)
        return false;
    // 14.18.
    return c.setKeepAwakeMode(PowerMode::system);
}
