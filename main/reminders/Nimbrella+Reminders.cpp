// The health-reminder members of the application controller.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminder.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/SystemHealthReminderNotifications.h"
#include "platform/Platform.h"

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
