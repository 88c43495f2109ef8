// Scenario: automatic brightness is off by default; the status menu's
// section lists the external displays; a display's profile is set, listed
// and switched off through the tools, and the global switch works even
// without a readable source.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/displays/NimboAutomaticBrightnessMenu.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QMenu>
#include <QScopeGuard>

// Works on the real defaults and the live menu object, and returns false at the first unmet
// expectation. A requested stop is looked for between the steps and also returns false; whichever
// way the method ends, the scope guard puts the settings back.
bool Nimbrella::testAutomaticBrightnessPreferences()
{
    using Menu = NimboAutomaticBrightnessMenu;
    // 1.
    const NimboSavedSettings saved(defaults, {Menu::kEnabledKey, Menu::kDisplaysKey});
    const bool wasRunning = automationRunning;
    // Declared after the snapshot, so it runs before the snapshot is destroyed. The order inside
    // matters: the test displays, the settings and the running flag go back first, and the refresh
    // comes last so that it works from the restored state.
    const auto restore = qScopeGuard([&] {
        restDisplaysForTesting.reset();
        saved.restore();
        automationRunning = wasRunning;
        refreshDisplayBrightnessEnvironment(false);
    });
    automationRunning = true;
    // With both keys absent, the next checks see the built-in defaults and not what the user has
    // stored.
    defaults.remove(Menu::kEnabledKey);
    defaults.remove(Menu::kDisplaysKey);
    Menu &brightness = automaticBrightnessMenu();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.
    if (brightness.isEnabled())
        return false;
    // 3.
    {
        // A separate menu object without any external display must add nothing at all, not even a
        // heading or an empty submenu.
        Menu empty(defaults, {});
        QMenu menu;
        empty.append(&menu, {}, true);
        if (!menu.actions().isEmpty())
            return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 4.
    {
        Menu one(defaults, {});
        QMenu menu;
        one.append(&menu, {Menu::ExternalTarget{QStringLiteral("test-display"), QStringLiteral("Supported Display")}}, true);
        // With one display the section must be the submenu of the first entry; an entry without a
        // submenu gives null and fails.
        const QMenu *section = menu.actions().isEmpty() ? nullptr : menu.actions().constFirst()->menu();
        if (!section)
            return false;
        const QList<QAction *> entries = section->actions();
        // The display's name alone is not enough: its entry must open a submenu of its own.
        if (std::none_of(entries.cbegin(), entries.cend(), [](const QAction *entry) {
                return entry->text() == QLatin1String("Supported Display") && entry->menu();
            }))
            return false;
    }
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 5.
    const QList<NimboDisplay> displays = restDisplaysForTesting.value_or(NimboDisplay::connected(m_platform.displays()));
    const auto external = std::find_if(displays.cbegin(), displays.cend(), [](const NimboDisplay &d) { return !d.isBuiltIn; });
    if (NimboPreviewStop::requested(*this))
        return false;
    // 6.
    if (external != displays.cend()) {
        // These steps need a real external display. Without one they are skipped, and the scenario
        // can still pass on the others.
        const QString id = external->identifier;
        // The minimum of 20 lies above the maximum of 10, so the tool must refuse the profile.
        // Raising the maximum to 65 gives the valid range of 20 to 65 for the next call.
        QJsonObject profile{{QStringLiteral("display_id"), id}, {QStringLiteral("enabled"), true},
                            {QStringLiteral("minimum"), 20}, {QStringLiteral("maximum"), 10}, {QStringLiteral("offset"), -5}};
        // 6.1.
        if (tools.performAutomation(QStringLiteral("set_display_automatic_brightness"), profile).code()
            != QLatin1String("invalid_arguments"))
            return false;
        // 6.2.
        profile[QStringLiteral("maximum")] = 65;
        const NimboAutomationResult set = tools.performAutomation(QStringLiteral("set_display_automatic_brightness"), profile);
        if (!set.isSuccess()) {
            // Unavailable automatic brightness is the one failure accepted here, and it must not
            // have left a profile behind. The same values, 20, 65 and -5, are then saved directly,
            // so that the listing below has a profile to show either way.
            if (set.code() != QLatin1String("automatic_brightness_unavailable") || brightness.profile(id) || id.isEmpty())
                return false;
            if (!brightness.save({true, Menu::Profile{20, 65, -5}}, id))
                return false;
        }
        // 6.3.
        const NimboAutomationResult listed = tools.performAutomation(QStringLiteral("list_automatic_brightness_profiles"), {});
        const QJsonValue profiles = listed.result().value(QStringLiteral("profiles"));
        // Exactly one profile is expected because the stored profiles were removed at the start.
        if (!listed.isSuccess() || !profiles.isArray() || profiles.toArray().size() != 1 || !profiles.toArray().first().isObject())
            return false;
        const QJsonObject only = profiles.toArray().first().toObject();
        if (only.value(QStringLiteral("minimum")) != QJsonValue(20) || only.value(QStringLiteral("offset")) != QJsonValue(-5))
            return false;
        // 6.4.
        const QJsonObject off{{QStringLiteral("display_id"), id}, {QStringLiteral("enabled"), false}};
        // Switching off needs only the identifier and the flag, and afterwards the menu must no
        // longer give a profile for this display.
        if (!tools.performAutomation(QStringLiteral("set_display_automatic_brightness"), off).isSuccess() || brightness.profile(id))
            return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 7.
    restDisplaysForTesting = QList<NimboDisplay>();
    // The list of test displays is now empty, so no display can serve as a source; the global
    // switch must succeed all the same.
    if (!tools.performAutomation(QStringLiteral("set_automatic_brightness"), {{QStringLiteral("enabled"), true}}).isSuccess())
        return false;
    const NimboAutomationResult status = tools.performAutomation(QStringLiteral("get_status"), {});
    // The values are compared as JSON booleans, so a key missing from the status fails too: an
    // undefined value does not equal false.
    if (!status.isSuccess() || status.result().value(QStringLiteral("automatic_brightness_enabled")) != QJsonValue(true)
        || status.result().value(QStringLiteral("automatic_brightness_source_readable")) != QJsonValue(false))
        return false;
    if (!tools.performAutomation(QStringLiteral("set_automatic_brightness"), {{QStringLiteral("enabled"), false}}).isSuccess())
        return false;
    // The switch was set through the tool and is read from the menu object, so both must work on
    // the same setting.
    return !brightness.isEnabled();
}
