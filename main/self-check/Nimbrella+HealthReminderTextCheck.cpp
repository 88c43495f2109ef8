// Check: a built-in reminder's title and subtitle set through automation are
// reported back and stored at once, and empty texts bring the built-in ones back.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboScenarioTools.h"

#include <QScopeGuard>

using NimboScenarioTools::resultIs;

// Works on the user's own water reminder and fails if there is none. Everything runs
// synchronously, so the result is final on return.
bool Nimbrella::testHealthReminderText()
{
    // 1.
    HealthReminderScheduler &scheduler = healthReminders();
    const QList<HealthReminder> saved = scheduler.state().reminders;
    const auto water = std::find_if(saved.cbegin(), saved.cend(), [](const HealthReminder &reminder) {
        return !reminder.isMindfulness() && reminder.storedKind == HealthReminderKind::water;
    });
    if (water == saved.cend())
        return false;
    const HealthReminder original = *water;
    // Writes the whole saved list back on every return from here on, including the failures
    // halfway through.
    const auto restore = qScopeGuard([&] { scheduler.update(saved); });
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    const QString title = QStringLiteral("title"), subtitle = QStringLiteral("subtitle");
    // Sends both texts in one call, so neither field is left at the value of an earlier step.
    auto setText = [&](const QString &newTitle, const QString &newSubtitle) {
        return tools.performAutomation(QStringLiteral("set_health_reminder_text"),
                                       {{QStringLiteral("reminder_id"), original.id.toString(QUuid::WithoutBraces)},
                                        {title, newTitle},
                                        {subtitle, newSubtitle}});
    };

    // Asked before the first change, so a stop leaves the reminder texts untouched.
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.
    const NimboAutomationResult set = setText(QStringLiteral("Water break"), QStringLiteral("Finish one glass."));
    if (!resultIs(set, title, QStringLiteral("Water break")) || !resultIs(set, subtitle, QStringLiteral("Finish one glass.")))
        return false;
    // 3. What the tool stored, not only what the scheduler holds.
    const HealthReminderState stored = HealthReminderState::load(defaults);
    const HealthReminder *persisted = stored.reminder(original.id);
    // Without a stored override the preset subtitle is compared instead, so a subtitle that was
    // never saved shows up as a mismatch.
    if (!persisted || persisted->displayTitle() != QLatin1String("Water break")
        || persisted->storedSubtitleOverride.value_or(persisted->presetSubtitle()) != QLatin1String("Finish one glass."))
        return false;
    // 4.
    const NimboAutomationResult cleared = setText(QString(), QString());
    // The expected texts are the presets, not the titles shown before the test: the user may have
    // had texts of their own, and clearing leads back to the built-in ones.
    return resultIs(cleared, title, original.presetTitle()) && resultIs(cleared, subtitle, original.presetSubtitle());
}
