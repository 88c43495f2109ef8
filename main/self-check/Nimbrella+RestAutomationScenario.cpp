// Scenario: the rest automation tools as a client calls them, with the status
// menu's layout, the rest scope, the menu-bar icon, random appearance, the
// rest-schedule switch, rest power and keep-awake, the clock style, a new
// rest schedule and the status report; six sub-checks run in between.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboRestAutomationSections.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/self-check/NimboScenarioTools.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/styles/NimboRandomAppearance.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QScopeGuard>

using NimboScenarioTools::failsWith;
using NimboScenarioTools::resultIs;

namespace Sections = NimboRestAutomationSections;

// Runs the numbered steps as one chain, in which later steps read settings left by earlier ones:
// the status report in step 17 depends on steps 9 to 15. The first failed step returns false, and
// so does a stop requested between two steps. Everything goes through one restore guard, so a new
// step that changes a setting not yet covered must add it there or to the saved keys.
bool Nimbrella::testRestAutomation()
{
    // 1.
    clearNimbos(std::nullopt);
    // These values are copied before the guard is set up and before any tool runs, so that they
    // hold the person's settings and not those of a step.
    const NimboStyle savedStyle = nimboStyle;
    const NimboClockConfiguration savedClock = nimboClock;
    const NimboRestPowerPreferences savedRestPower = restPower().preferences();
    if (NimboPreviewStop::requested(*this))
        return false;
    // The keys the steps change, kept so that a failure part-way leaves
    // them as they were: the rest schedules, the icon, the keep-awake start,
    // the restore button's auto-hide and the rest scope.
    const NimboSavedSettings saved(defaults, {NimboRestScheduleStore::settingsKey(), QStringLiteral("showMenuBarIcon"),
                                              NimboKeepAwakeStartup::defaultsKey, QStringLiteral("restoreButtonAutoHide"),
                                              QStringLiteral("selectedDisplayIdentifiers")});
    const bool wasRunning = automationRunning;
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    const QString plantedCode = QStringLiteral("914203");
    // Runs on every return below, after the returned value has been worked out. It is declared
    // after the saved values it refers to and is therefore destroyed before them. Inside it the
    // order counts: the live settings are set back first, then the raw keys, and only then are the
    // objects that read those keys refreshed.
    const auto restore = qScopeGuard([&] {
        setKeepAwakeMode(NimboRestPowerMode::system);
        automationRunning = wasRunning;
        // A test code that was not used up must not stay valid.
        if (tools.connectionTest() && tools.connectionTest()->code == plantedCode)
            tools.clearConnectionTest();
        defaults.remove(QLatin1String(NimboRandomAppearance::kDefaultsKey));
        setNimboStyle(savedStyle);
        setNimboClock(savedClock);
        restPower().apply(savedRestPower);
        saved.restore();
        // Loading has to follow the restored keys, otherwise the schedule made in step 16 would
        // stay in memory; rescheduling then plans from the loaded rules and the current time.
        restSchedule().load();
        restSchedule().reschedule(Clock::referenceSeconds(m_platform.clock().now()));
        // The icon setting is back in place by now, so the status item can be brought in line with
        // it; the item may be absent.
        if (m_statusItem)
            m_statusItem->obtain();
        refreshMenu();
    });
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.
    automationRunning = true;
    // The arguments default to an empty object for tools called without any, such as get_status.
    auto tool = [this](const char *name, const QJsonObject &arguments = {}) {
        return NimboPreviewStop::tool(*this, QLatin1String(name), arguments);
    };
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3.
    if (!testDisplayAutomationControls() || !testHealthReminderText() || !testRestHistoryAutomation())
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 4. The restore button's auto-hide.
    if (!resultIs(tool("get_status"), QStringLiteral("restore_button_auto_hide"), true)
        || !tool("set_appearance", {{QStringLiteral("restore_button_auto_hide"), false}}).isSuccess()
        || !resultIs(tool("get_status"), QStringLiteral("restore_button_auto_hide"), false))
        return false;
    // Drops the value written by the tool so that the later steps run without a stored one; the
    // person's own value comes back through the saved keys at the end.
    defaults.remove(QStringLiteral("restoreButtonAutoHide"));

    if (NimboPreviewStop::requested(*this))
        return false;
    // 5. The connection test: a wrong code fails, the right one serves once.
    tools.setConnectionTest(NimboAutomationConnectionTest{plantedCode, m_platform.clock().now().addSecs(120),
                                                          NimboAutomationClient::codexDesktop});
    const QJsonObject planted{{QStringLiteral("code"), plantedCode}};
    // The operands run from left to right, and that order is the test: the wrong code must not use
    // up the planted one, the planted one then succeeds, and its second use fails because the
    // first consumed it.
    if (tool("test_connection", {{QStringLiteral("code"), QStringLiteral("380517")}}).isSuccess()
        || !tool("test_connection", planted).isSuccess() || tool("test_connection", planted).isSuccess())
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 6, 7.
    if (!Sections::statusMenuLayout(*this) || !Sections::restDisplayScope(*this))
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 8. The menu-bar icon; the settings shortcut leads back without it.
    if (!tool("set_menu_bar_icon", {{QStringLiteral("enabled"), false}}).isSuccess()
        || NimboStatusItem::showsMenuBarIcon(defaults) || !m_statusItem || m_statusItem->isVisible())
        return false;
    // Looked up while the icon is hidden, as the shortcut must be configured at exactly that time;
    // only the binding's code is compared.
    const std::optional<ShortcutBinding> openSettings = configuredShortcut(QStringLiteral("openSettings"));
    if (!openSettings || openSettings->code != 43)
        return false;
    // Checks the stored setting and the item's real visibility separately, since either could
    // change without the other.
    if (!tool("set_menu_bar_icon", {{QStringLiteral("enabled"), true}}).isSuccess()
        || !NimboStatusItem::showsMenuBarIcon(defaults) || !m_statusItem || !m_statusItem->isVisible())
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 9. Random appearance; a fixed style turns it off.
    const QString stylesKey = QStringLiteral("styles");
    // A style listed twice is refused as invalid instead of being reduced to one entry; the same
    // style given once is accepted.
    if (!failsWith(tool("set_random_appearance", {{QStringLiteral("enabled"), true},
                                                  {stylesKey, QJsonArray{QStringLiteral("solid"), QStringLiteral("solid")}}}),
                   "invalid_arguments")
        || !tool("set_random_appearance", {{QStringLiteral("enabled"), true}, {stylesKey, QJsonArray{QStringLiteral("solid")}}})
                .isSuccess())
        return false;
    // Read back from the settings, where the choice must be exactly the one style sent, with
    // nothing left over from an earlier selection.
    NimboRandomAppearance random = NimboRandomAppearance::fromDefaults(defaults);
    if (!random.enabled || random.selectedStyles != QSet<NimboStyle>{NimboStyle::solid})
        return false;
    // Frosted is not the style chosen for random appearance, so this shows that the fixed style
    // took effect as well as that random appearance went off.
    if (!tool("set_appearance", {{QStringLiteral("style"), QStringLiteral("frosted")}}).isSuccess()
        || NimboRandomAppearance::fromDefaults(defaults).enabled || nimboStyle != NimboStyle::frosted)
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 10, 11.
    if (!tool("set_rest_schedules_enabled", {{QStringLiteral("enabled"), false}}).isSuccess() || restSchedule().state().isEnabled)
        return false;
    // Whatever this sub-check and step 16 do with schedules, the switch must be off by step 17,
    // which expects it so.
    if (!testSkipNextRestSchedule())
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 12-14.
    if (!Sections::restPowerMode(*this) || !Sections::keepAwakeFromMenu(*this) || !Sections::keepAwakeTools(*this))
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 15. Weights given for one clock style stay with it.
    const QString styleKey = QStringLiteral("style");
    // Flip gets its date and both weights, digital gets neither, and the last call names flip
    // alone. Flip must then still have date on, black and light, which shows that switching styles
    // and leaving out options does not reset them.
    if (!tool("set_clock_style", {{styleKey, QStringLiteral("flip")}, {QStringLiteral("shows_date"), true},
                                  {QStringLiteral("clock_weight"), QStringLiteral("black")},
                                  {QStringLiteral("date_weight"), QStringLiteral("light")}})
             .isSuccess()
        || !tool("set_clock_style", {{styleKey, QStringLiteral("digital")}, {QStringLiteral("shows_date"), false}}).isSuccess()
        || !tool("set_clock_style", {{styleKey, QStringLiteral("flip")}}).isSuccess())
        return false;
    // Digital was given no weights, so both must be unset; a set one would mean that flip's choice
    // had leaked over.
    const NimboClockStyleOptions digital = nimboClock.optionsFor(NimboClockStyle::digital);
    if (!nimboClock.optionsFor(NimboClockStyle::flip).showsDate || digital.showsDate || digital.clockWeight || digital.dateWeight)
        return false;
    // Decoded from the saved dictionary and not from the configuration in memory, which shows that
    // the weights were stored too.
    const NimboClockStyleOptions storedFlip = NimboClockConfiguration::fromSaved(defaults.dictionaryValue(QStringLiteral("nimboOverlayClock")))
                                                  .optionsFor(NimboClockStyle::flip);
    if (storedFlip.clockWeight != NimboTextWeight::black || storedFlip.dateWeight != NimboTextWeight::light)
        return false;
    // An unknown weight is refused. Flip stays the current style with its date on, which step 17
    // reads as clock_shows_date.
    if (!failsWith(tool("set_clock_style", {{styleKey, QStringLiteral("flip")}, {QStringLiteral("date_weight"), QStringLiteral("unknown")}}),
                   "invalid_arguments"))
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 16. A rest schedule for one display on weekends.
    const QList<NimboDisplay> connected = NimboDisplay::connected(m_platform.displays());
    // Needed before first(), which must not be called on an empty list; without a connected
    // display the scenario fails here.
    if (connected.isEmpty())
        return false;
    const QString c = connected.first().identifier;
    // Days 1 and 7 are Sunday and Saturday, and are compared below with the weekend set.
    if (!tool("create_rest_schedule", {{QStringLiteral("time"), QStringLiteral("18:00")},
                                       {QStringLiteral("weekdays"), QJsonArray{1, 7}},
                                       {QStringLiteral("scope"), QStringLiteral("specific")},
                                       {QStringLiteral("display_ids"), QJsonArray{c}},
                                       {QStringLiteral("appearance"), QStringLiteral("solid")},
                                       {QStringLiteral("text_mode"), QStringLiteral("custom")},
                                       {QStringLiteral("text"), QStringLiteral("Weekend test")}})
             .isSuccess())
        return false;
    const QList<NimboRestScheduleRule> &rules = restSchedule().state().rules;
    if (rules.isEmpty())
        return false;
    // The new rule is expected at the end of the list, behind any rules the person already had.
    const NimboRestScheduleRule &created = rules.last();
    // The display selection is optional and is tested before it is dereferenced. The text is
    // compared together with its kind, so the same words stored under another kind would fail.
    if (created.scope != NimboRestScheduleScope::specific || created.days != NimboRestScheduleRule::weekend()
        || !created.selectedDisplays || !created.selectedDisplays->contains(c) || created.appearance() != NimboStyle::solid
        || created.textOverride != NimboRestScheduleText{NimboRestScheduleText::Kind::custom, QStringLiteral("Weekend test")})
        return false;
    if (!tool("list_rest_schedules").isSuccess())
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 17.
    const NimboAutomationResult status = tool("get_status");
    if (!status.isSuccess() || !resultIs(status, QStringLiteral("random_appearance"), false)
        || !resultIs(status, QStringLiteral("rest_schedules_enabled"), false)
        || !resultIs(status, QStringLiteral("rest_power_mode"), QStringLiteral("keepMacAwake"))
        || !resultIs(status, QStringLiteral("clock_shows_date"), true))
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 18.
    return testSystemScheduleAutomation() && testSystemSchedulePauseMenu();
}
