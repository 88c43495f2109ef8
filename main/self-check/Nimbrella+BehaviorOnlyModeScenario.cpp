// Scenario: a custom mode that covers nothing but pauses reminders and keeps
// the computer awake. A short rest started during it ends idle mode's hold
// on the session, entering the mode again leaves the rest alone, editing the
// running mode renames it at once but keeps the behaviour it was entered
// with, and deleting it lifts its policy while the short rest goes on.
#include "main/Nimbrella.h"

#include "main/shell/menu/NimboStatusItem.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

namespace {

// Settings put back after the run. The scenario writes the first three itself; the shortcut
// bindings are only saved and restored.
const QStringList kBehaviorOnlyKeys{QStringLiteral("selectedDisplayIdentifiers"), QStringLiteral("keepWorkDisplay"),
                                    QStringLiteral("verifyRestore"), QStringLiteral("modeShortcutBindings")};

} // namespace

// The steps run inside a lambda, so a failure at any of them still reaches the clean-up at the
// end, and the result is returned only after it.
bool Nimbrella::testBehaviorOnlyMode(const NimboDisplay &display)
{
    // 1.
    std::map<QString, std::optional<QVariant>> saved;
    // An absent key is kept as nullopt, so that it can be removed again later instead of being
    // stored with a default value.
    for (const QString &key : kBehaviorOnlyKeys)
        saved[key] = defaults.containsPersistent(key) ? std::optional(defaults.value(key)) : std::nullopt;
    // The rest is limited to the given display, whose cover the steps below look for.
    defaults.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{display.identifier});
    defaults.setValue(QStringLiteral("keepWorkDisplay"), false);
    defaults.setValue(QStringLiteral("verifyRestore"), false);

    NimboRestScene quiet;
    quiet.id = QUuid::createUuid();
    quiet.name = QStringLiteral("QA quiet mode");
    NimboRestScene::Policy policy;
    policy.pausesReminders = true;
    policy.keepsMacAwake = true;
    quiet.setPolicy(policy);
    // The copy is made after the identifier is set, so both stand for the same mode before and
    // after an edit. They differ in name, icon and the handling of system plans.
    NimboRestScene renamed = quiet;
    renamed.name = QStringLiteral("QA renamed mode");
    renamed.setIcon(NimboRestScene::Icon::moon);
    policy.systemPlans = NimboRestScene::Policy::SystemPlans::paused;
    renamed.setPolicy(policy);

    auto run = [&]() -> bool {
        // 2, 3.
        NimboRestScene::save({quiet}, defaults);
        // Reminders must be paused while notices of system actions stay allowed, and the mode must
        // hold its power assertion from the moment it is entered.
        if (!startRestSceneIfAvailable(quiet).isSuccess() || !pausesReminderPresentation() || !canShowSystemActionNotices()
            || !customModePowerAssertion)
            return false;
        // 4.
        idleModeSession = IdleModeSession{quiet.id, std::nullopt, m_platform.clock().uptime()};
        if (!ownsIdleModeSession())
            return false;
        // 5.
        if (!startRestSession(NimboRestDuration::five, std::nullopt) || ownsIdleModeSession())
            return false;
        // 6.
        if (!timedRest)
            return false;
        const QDateTime deadline = timedRest->deadline;
        // Compares the exact end time, so a rest that was restarted with the same length fails, as
        // does one that has ended.
        auto sameDeadline = [&] { return timedRest && timedRest->deadline == deadline; };
        if (!covers.contains(display.displayID) || !isRestSceneActive(quiet))
            return false;
        // 7, 8.
        if (!startRestSceneIfAvailable(quiet).isSuccess() || !sameDeadline() || !covers.contains(display.displayID))
            return false;
        // 9.
        NimboRestScene::save({renamed}, defaults);
        syncRestSceneMetadata(renamed);
        refreshMenu();
        // Name, icon and tool tip follow the edit, but the policy does not: system plans stay
        // normal although the edited mode pauses them. The edited mode therefore does not count as
        // active, while the one that was entered does.
        if (!activeRestScene || activeRestScene->name != renamed.name || activeRestScene->icon() != NimboRestScene::Icon::moon
            || !statusItem() || !statusItem()->toolTip().contains(renamed.name) || isRestSceneActive(renamed)
            || !isRestSceneActive(quiet) || systemPlansMode() != NimboRestScene::Policy::SystemPlans::normal)
            return false;
        // 10.
        removeRestScene(quiet.id);
        // Deleting the mode must release the power assertion and the pause of reminders, while the
        // rest keeps its deadline and its cover.
        if (activeRestScene || customModePowerAssertion || pausesReminderPresentation() || !sameDeadline()
            || !covers.contains(display.displayID))
            return false;
        // 11.
        return NimboRestScene::load(defaults).isEmpty();
    };
    const bool passed = run();
    // The short rest is still running after a full pass, so the app returns to daily mode before
    // the settings it used are put back.
    clearNimbos(OperationMode::daily);
    for (const QString &key : kBehaviorOnlyKeys) {
        if (const std::optional<QVariant> &value = saved[key])
            defaults.setValue(key, *value);
        else
            defaults.remove(key);
    }
    // Comes after the loop, so that the hot keys are refreshed with the restored shortcut bindings
    // in place.
    refreshHotKeys();
    return passed;
}
