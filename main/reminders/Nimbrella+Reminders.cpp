// The health-reminder members of the application controller.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminder.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/SystemHealthReminderNotifications.h"
#include "main/settings/NimboHealthPage.h"
#include "main/settings/NimbrellaSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <algorithm>

// Builds the engine on first use and returns the same one afterwards. The transport is made first
// because the scheduler is handed a reference to it.
HealthReminderScheduler &Nimbrella::healthReminders()
{
    if (!m_healthReminders) {
        NotificationCenter &center = m_platform.notifications();
        m_reminderTransport = std::make_unique<SystemHealthReminderNotifications>(center);
        m_healthReminders = std::make_unique<HealthReminderScheduler>(defaults, *m_reminderTransport, &center,
                                                                      m_platform.clock(), &m_platform.input());
    }
    return *m_healthReminders;
}

void Nimbrella::bindHealthPageSettings(NimbrellaSettings &window)
{
    // The callbacks are stored in the window and may run after the controller is gone. The
    // QPointer then reads as null and they do nothing.
    QPointer<Nimbrella> self(this);
    window.onHealthEnabledChange = [self](bool enabled) {
        if (self)
            self->setHealthRemindersEnabled(enabled);
    };
    window.onHealthSnoozeChange = [self](int minutes) {
        if (self)
            self->setHealthSnoozeMinutes(minutes);
    };
    window.onHealthNotificationsSettings = [self] {
        if (!self)
            return;
        HealthReminderScheduler &engine = self->healthReminders();
        // The permission question is asked while the user has not yet decided. Once there is an
        // answer, granted or refused, the button opens the notification settings instead.
        if (engine.authorizationStatus() == NotificationAuthorizationStatus::notDetermined)
            engine.requestAuthorization(true, self->returnFocusAfterSettingsPermission(false));
        else
            engine.openNotificationSettings();
    };
    window.onOpenSystemNotifications = [self] {
        if (self)
            self->healthReminders().openNotificationSettings();
    };
    if (m_healthPage)
        m_healthPage->canOpenSystemNotifications = m_platform.notifications().hasSettings();
}

void Nimbrella::setHealthRemindersEnabled(bool enabled)
{
    HealthReminderScheduler &engine = healthReminders();
    // 1.
    const bool wasEnabled = engine.isEnabled();
    engine.setEnabled(enabled);
    // 2, 3. Switching on asks for notifications only when one would use them.
    if (wasEnabled || !enabled || engine.authorizationStatus() != NotificationAuthorizationStatus::notDetermined)
        return;
    const auto &reminders = engine.state().reminders;
    // Looks for a reminder that is both enabled and delivered by the system. If the enabled ones
    // all use the floating window or the overlay, no permission question appears.
    const bool usesSystem = std::any_of(reminders.cbegin(), reminders.cend(), [&](const HealthReminder &r) {
        return r.enabled && engine.effectiveDelivery(r) == NimboReminderDelivery::systemNotification;
    });
    if (usesSystem)
        engine.requestAuthorization(false, returnFocusAfterSettingsPermission(false));
}

void Nimbrella::setHealthSnoozeMinutes(int minutes)
{
    HealthReminderScheduler &engine = healthReminders();
    // Keeps the stored value within 1 to 120 minutes: 0 becomes 1 and 500 becomes 120.
    defaults.setValue(QStringLiteral("healthReminderSnoozeMinutes"), qint64(std::clamp(minutes, 1, 120)));
    // The setting goes straight into the defaults and not through the engine, so its listener, if
    // one is set, has to be told here.
    if (engine.onChange)
        engine.onChange();
}
