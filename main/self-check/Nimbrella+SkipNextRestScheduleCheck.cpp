// Check: the next occurrence of a rest schedule is skipped from the status
// menu and through the tool with a token that serves once; each skip is
// recorded, and clearing that record keeps the skips.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/self-check/NimboScenarioTools.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>

// Two one-time rules are skipped in turn, the first by a click on the menu entry and the second
// through the tool. The store is reloaded after each step, so the results are read from what was
// saved. Phase 1 reads the menu as it stands and expects no occurrence to be pending.
bool Nimbrella::testSkipNextRestSchedule()
{
    // Phase 1: the submenu's layout, before anything changes.
    if (!statusMenu())
        return false;
    const NimboStatusMenu::Items &items = statusMenu()->items();
    QAction *skip = items.skipNextRestScheduleItem;
    // The submenu is reached through the action's parent; the cast gives null if that parent is
    // not a menu.
    QMenu *m = skip ? qobject_cast<QMenu *>(skip->parent()) : nullptr;
    if (!m || !items.restScheduleSummary || !m->actions().contains(skip))
        return false;
    const QList<QAction *> entries = m->actions();
    // With nothing to skip the entry is hidden, yet it keeps its place directly below the summary.
    if (skip->isVisible() || entries.indexOf(skip) != entries.indexOf(items.restScheduleSummary) + 1)
        return false;
    QAction *history = items.restScheduleHistoryItem;
    QAction *settings = items.restScheduleSettingsItem;
    if (!history || !settings || history->text() != L("执行记录"))
        return false;
    if (entries.constLast() != history || entries.indexOf(history) != entries.indexOf(settings) + 1)
        return false;
    if (!statusMenu()->isBound(history))
        return false;

    // Phase 2: two one-time rules, 5 and 10 minutes ahead.
    NimboRestScheduleStore &store = restSchedule();
    Clock &clock = m_platform.clock();
    auto now = [&clock] { return Clock::referenceSeconds(clock.now()); };
    // Loading replaces what is in memory by what was stored, and rescheduling then works out the
    // next run from the current time. Both are needed before nextRun() is read.
    auto reload = [&] {
        store.load();
        store.reschedule(now());
    };
    const NimboSavedSettings saved(defaults, {NimboRestScheduleStore::settingsKey()});
    const std::function<void()> savedOnChange = store.onChange;
    // The settings go back before the reload, so the store picks up the user's rules and not the
    // test's. The menu is refreshed last, from that restored state.
    const auto restore = qScopeGuard([&] {
        saved.restore();
        reload();
        store.onChange = savedOnChange;
        refreshRestScheduleMenu();
    });
    // The callback sits in the store, so it holds a guarded pointer and does nothing once this
    // object is gone.
    QPointer<Nimbrella> self(this);
    store.onChange = [self] {
        if (self)
            self->refreshRestScheduleMenu();
    };
    // Starts from no rules; one of the user's own could otherwise be the next occurrence.
    defaults.remove(NimboRestScheduleStore::settingsKey());
    reload();
    // Read once, so both dates share a base and nextRun() can be compared exactly with start +
    // 600.
    const double start = now();
    auto rule = [](double date) {
        NimboRestScheduleRule made;
        made.id = QUuid::createUuid();
        made.frequency = NimboRestScheduleRule::Repeat::once;
        made.scope = NimboRestScheduleScope::selected;
        made.date = date;
        // 1080 minutes is 18:00. Since the rule runs once, its date is what counts: the expected
        // next run is start + 600, whatever this says.
        made.minuteOfDay = 1080;
        made.days = NimboRestScheduleRule::weekdays();
        return made;
    };
    store.saveRule(rule(start + 300));
    store.saveRule(rule(start + 600));
    if (!store.isEnabled()) {
        store.setEnabled(true);
        store.reschedule(now());
    }

    // Phase 3.
    // 3.1, 3.2. The click skips the earliest occurrence only.
    const QVariant token = skip->data();
    if (!skip->isVisible() || !skip->isEnabled() || token.typeId() != QMetaType::QString)
        return false;
    const QString t1 = token.toString();
    m->actions().at(m->actions().indexOf(skip))->trigger();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3.3, 3.4.
    reload();
    // The skip was recorded as manual, and the next run moved from start + 300 to start + 600.
    if (!store.lastSkip() || store.lastSkip()->reason != NimboRestScheduleSkipReason::manuallySkipped
        || store.nextRun() != start + 600)
        return false;
    // 3.5-3.7. A used token is refused; the list hands out the next one.
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    if (!NimboScenarioTools::failsWith(
            tools.performAutomation(QStringLiteral("skip_next_rest_schedule"), {{QStringLiteral("occurrence_token"), t1}}),
            "rest_schedule_skip_unavailable"))
        return false;
    const NimboAutomationResult listed = tools.performAutomation(QStringLiteral("list_rest_schedules"), {});
    const QJsonValue t2 = listed.result().value(QStringLiteral("next_skip_token"));
    // The new token must differ from the used one, since it names the second occurrence.
    if (!listed.isSuccess() || !t2.isString() || t2.toString() == t1)
        return false;
    if (!tools.performAutomation(QStringLiteral("skip_next_rest_schedule"), {{QStringLiteral("occurrence_token"), t2}}).isSuccess())
        return false;
    // 3.8, 3.9.
    reload();
    if (store.nextRun() || skip->isVisible())
        return false;
    // 3.10.
    auto skippedByHand = [](const NimboRestScheduleExecution &record) {
        return record.skipReason == NimboRestScheduleSkipReason::manuallySkipped;
    };
    const QList<NimboRestScheduleExecution> records = store.executionHistory();
    // Skipping uses up occurrences, not rules: both rules remain, with one manual record for each
    // skip.
    if (store.state().rules.size() != 2 || records.size() != 2 || !std::all_of(records.cbegin(), records.cend(), skippedByHand))
        return false;
    // 3.11.
    store.clearExecutionHistory();
    reload();
    // Even with the records gone after a reload, nextRun() stays empty, so neither skipped
    // occurrence comes back.
    return store.executionHistory().isEmpty() && store.state().rules.size() == 2 && !store.nextRun();
}
