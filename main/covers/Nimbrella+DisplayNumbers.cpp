// Display numbers, which order displays and give each its digit shortcut,
// and the automation tools that list displays and renumber them.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include <algorithm>

// Works on a copy of the number table and writes it only after the scope, range and shortcut
// checks pass, so a refused call leaves the stored numbers as they were. A number already in use
// is swapped rather than refused.
NimboAutomationResult Nimbrella::setDisplayNumber(int number, const QString &displayID)
{
    // 1. Numbers only change while nothing covers the displays.
    if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings())
        return NimboAutomationResult::failure(QStringLiteral("display_order_unavailable"),
                                              L(QStringLiteral("请先结束休息或预览再调整显示器编号。")));
    // 2.
    const QStringList connected = NimboDisplay::identifiers(orderedDisplays());
    // Valid numbers run from 1 to the count of digit codes, since each number needs a digit key.
    // An unknown display and a number out of range give the same error.
    if (!connected.contains(displayID) || number < 1 || number > int(digitCodes.size()))
        return NimboAutomationResult::failure(QStringLiteral("invalid_display_number"),
                                              L(QStringLiteral("请选择在线显示器及有效编号。")));
    // 3.
    const DisplaySlots stored = displaySlots();
    // Asking for the number the display already has succeeds without saving or refreshing, and
    // this result carries no swapped_display_id.
    if (stored.value(displayID) == number && stored.contains(displayID))
        return NimboAutomationResult::success({{QStringLiteral("display_id"), displayID}, {QStringLiteral("number"), number}});
    // 4. The display that held the number takes the old one, or none.
    DisplaySlots table = stored;
    // The holder is looked up among the stored entries and is not checked against the connected
    // displays.
    std::optional<QString> holder;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.key() != displayID && it.value() == number)
            holder = it.key();
    if (holder) {
        // With A=1 and B=2, giving A number 2 leaves A=2 and B=1. If A had no number, there is
        // nothing to hand over, so B's entry is removed and B ends up without one.
        if (stored.contains(displayID))
            table.insert(*holder, stored.value(displayID));
        else
            table.remove(*holder);
    }
    table.insert(displayID, number);
    // 5. A digit that another shortcut uses refuses the change.
    QStringList considered = table.keys() + connected + displayBindings().keys();
    considered << scopeShortcutID << allDisplaysShortcutID;
    for (ShortcutOverlay overlay : ShortcutOverlays::allCases())
        considered << ShortcutOverlays::rawValue(overlay);
    considered += modeShortcutIDs();
    considered.removeDuplicates();
    // Only these displays can gain a different digit from the new table, so only they are tested
    // for conflicts.
    QStringList changed{displayID};
    if (holder)
        changed << *holder;
    for (const QString &id : std::as_const(changed)) {
        const std::optional<ShortcutBinding> after = configuredShortcut(id, table);
        // A display with no shortcut, or with the same one as before, cannot bring in a new
        // conflict. A clash that already existed elsewhere therefore does not block the change.
        if (!after || after == configuredShortcut(id))
            continue;
        // Both sides are read against the new table. In a swap, the digit the other display is
        // giving up no longer counts as taken.
        for (const QString &other : std::as_const(considered))
            if (other != id && configuredShortcut(other, table) == after)
                return NimboAutomationResult::failure(
                    QStringLiteral("shortcut_conflict"),
                    L(QStringLiteral("该编号的快捷键已被占用。请先在「快捷键」中更改冲突的快捷键。")));
    }
    // 6.
    QVariantMap saved;
    // The whole table is written, so a holder that lost its number also disappears from the saved
    // map.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        saved.insert(it.key(), qint64(it.value()));
    defaults.setValue(QStringLiteral("displayShortcutSlots"), saved);
    displayNumbersChanged();
    // 7.
    return NimboAutomationResult::success({{QStringLiteral("display_id"), displayID},
                                           {QStringLiteral("number"), number},
                                           {QStringLiteral("swapped_display_id"), holder ? QJsonValue(*holder) : QJsonValue()}});
}

// Brings the registered hot keys, the settings page and the menu in line with the current numbers.
// The settings page is refreshed only if it has been opened and still exists.
void Nimbrella::displayNumbersChanged()
{
    refreshHotKeys();
    if (settingsOpened && m_settings)
        m_settings->refreshShortcutSettings();
    refreshMenu();
}

void Nimbrella::toggleDisplay(const QString &identifier)
{
    // Meeting mode, a pending authentication and a running restore transition each make the toggle
    // do nothing.
    if (operationMode == OperationMode::meeting || restoreAuthenticationPending() || restoreButtonTransition)
        return;
    const QList<NimboDisplay> displays = restDisplays();
    const auto display = std::find_if(displays.cbegin(), displays.cend(),
                                      [&identifier](const NimboDisplay &d) { return d.identifier == identifier; });
    if (display == displays.cend())
        return;
    // In black screen mode the request goes to the general panel restore, whichever rest display
    // was named.
    if (operationMode == OperationMode::blackScreen) {
        restoreFromPanel();
        return;
    }
    // A preview is ended first, so the visibility test below decides on the state left after it.
    if (mode == NimboMode::preview)
        finishPreview();
    if (isNimboVisible(*display)) {
        // Uncovering goes through restoreCovers, with the actual removal passed along as a
        // callback. The callback captures the identifier by value, so it does not depend on the
        // caller's reference staying alive.
        restoreCovers(QStringList{identifier}, L(QStringLiteral("恢复显示验证原因")),
                      [identifier](Nimbrella &c) { c.setDisplayNimbos({identifier}, false); });
    } else if (canStartCoveringDisplays()) {
        setDisplayNimbos({identifier}, true);
    }
}

// Returns no value for a tool it does not handle, which keeps "not mine" distinct from a failure
// result.
std::optional<NimboAutomationResult> Nimbrella::performDisplayListAutomation(const NimboAutomationCall &call)
{
    if (call.tool == QLatin1String("list_rest_displays")) {
        const QList<NimboDisplay> ordered = orderedDisplays();
        const QStringList targets = NimboDisplay::identifiers(targetDisplays());
        // will_rest can be true only when a rest could start from a clear state. While a preview
        // or rest is up, it is false for every row.
        const bool canCover = canStartCoveringDisplays() && mode == NimboMode::clear && covers.isEmpty();
        const DisplaySlots numbers = displaySlots();
        // A desktop that takes no global shortcuts leaves none that works.
        const bool shortcutsWork = m_platform.hotKeys() != nullptr;
        QJsonArray rows;
        for (const NimboDisplay &display : ordered) {
            const std::optional<ShortcutBinding> shortcut = shortcutsWork ? configuredShortcut(display.identifier) : std::nullopt;
            // A display without a number or a working shortcut reports JSON null for that field,
            // so the keys are present in every row. A display covered only by a preview is not
            // reported as resting.
            rows.append(QJsonObject{
                {QStringLiteral("id"), display.identifier},
                {QStringLiteral("name"), displayName(display, ordered)},
                {QStringLiteral("in_configured_scope"), isInScope(display.identifier)},
                {QStringLiteral("will_rest"), canCover && targets.contains(display.identifier)},
                {QStringLiteral("resting"), mode != NimboMode::preview && isNimboVisible(display)},
                {QStringLiteral("number"), numbers.contains(display.identifier) ? QJsonValue(numbers.value(display.identifier)) : QJsonValue()},
                {QStringLiteral("shortcut"), shortcut ? QJsonValue(shortcutDescription(*shortcut)) : QJsonValue()},
                {QStringLiteral("rest_style"), restAppearanceName(display)}});
        }
        return NimboAutomationResult::success({{QStringLiteral("displays"), rows}});
    }
    if (call.tool == QLatin1String("set_display_number")) {
        const QJsonValue display = call.arguments.value(QStringLiteral("display_id"));
        const QJsonValue number = call.arguments.value(QStringLiteral("number"));
        const double value = number.toDouble();
        if (!display.isString())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("display_id"),
                                                             QStringLiteral("a connected display ID from list_rest_displays"));
        if (!number.isDouble() || value != double(qint64(value)) || std::abs(value) > 1e9)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("number"));
        // The value is now whole and at most 1e9 in size, so it fits an int. Whether it is a
        // usable display number is decided in setDisplayNumber, so 0 or -3 gets that far and fails
        // there.
        return setDisplayNumber(int(value), display.toString());
    }
    return std::nullopt;
}
