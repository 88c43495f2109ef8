#pragma once

#include "main/reminders/HealthReminderNotificationTransport.h"
#include "main/reminders/HealthReminderState.h"
#include "main/reminders/NimboReminderDeliveries.h"
#include "platform/CalendarMath.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class InputMonitor;
class NotificationCenter;
class UserDefaults;

// The health reminder engine: keeps the persisted reminder state planned,
// keeps one dated system notification per system-delivered reminder, hands
// due reminders to the application through onPresentation, and counts
// continuous use. Main thread only. A pass runs to its end at once; the
// service's answers to immediate notifications come later, and the
// generation counters guard against what changed meanwhile.
class HealthReminderScheduler final : public QObject
{
    Q_OBJECT
public:
    struct ContinuousUseSession
    {
        std::optional<double> startedAt;
        std::optional<double> lastSample;
        std::optional<double> lastInput;
        bool operator==(const ContinuousUseSession &) const = default;
    };
    struct NextReminder
    {
        HealthReminder reminder;
        double due = 0;
    };
    // The desktop session changes the scheduler follows.
    enum class EnvironmentEvent {
        sessionDidBecomeActive, sessionDidResignActive, screensDidWake, screensDidSleep, didWake, willSleep,
        screenLocked, screenUnlocked,
    };

    static inline const QList<int> snoozePresets{1, 5, 10, 15, 30, 60, 120};
    static constexpr const char *kRegularPrefix = "nimbrella.health.";
    static constexpr const char *kFallbackPrefix = "nimbrella.health.fallback.";
    static constexpr const char *kPreviewPrefix = "nimbrella.health-preview.";
    static constexpr const char *kSummaryPrefix = "nimbrella.rest-reminder-summary.";
    static constexpr const char *kModeRulePrefix = "nimbrella.mode-rule.";
    // The one-time notice of how to get back to the settings without a tray.
    static constexpr const char *kTrayAbsenceNotice = "nimbrella.tray-absence";
    // A planned system action that failed.
    static constexpr const char *kSystemActionFailurePrefix = "nimbrella.system-action-failed.";

    HealthReminderScheduler(UserDefaults &defaults, HealthReminderNotificationTransport &transport,
                            NotificationCenter *center, Clock &clock, InputMonitor *input = nullptr,
                            QObject *parent = nullptr);
    ~HealthReminderScheduler() override;

    std::function<void()> onChange;
    std::function<bool(const HealthReminder &)> onPresentation;
    // Makes the calendar of every computation (the system zone by default);
    // called again whenever the clock or the time zone changes.
    void setCalendarProvider(std::function<CalendarMath()> provider);

    // ---- lifecycle, environment, authorisation
    void start();
    void refresh();
    int snoozeMinutes() const;
    void setDeliveries(const NimboReminderDeliveries &deliveries, bool persist);
    bool presentsInApp() const;
    bool presentsInApp(const HealthReminder &reminder) const;
    bool continuousUseEnvironmentAvailable() const;
    bool shouldRequestSystemAuthorization() const;
    void refreshAuthorization();
    void requestAuthorization(bool explicitly, std::function<void()> onCompletion);
    void openNotificationSettings();
    void cancelAllPresentations();
    bool prepareForTermination(std::function<void()> completion);
    void presentationEnvironmentChanged(EnvironmentEvent event);
    void refreshAfterSystemChange();
    // The delivery chosen for the reminder (its own, else its category's).
    NimboReminderDelivery configuredDelivery(const HealthReminder &reminder) const;
    // How it is shown now: a system notification becomes the floating notice
    // while no notification service can take it.
    NimboReminderDelivery effectiveDelivery(const HealthReminder &reminder) const;

    // ---- next reminder, timer
    std::optional<NextReminder> nextReminder() const;
    // The earliest one-time reminder shown in the program whose moment has
    // come but that nobody has answered yet (held during a rest, shown, or
    // about to be): still to remind, though no longer ahead.
    std::optional<NextReminder> waitingOneTimeReminder() const;
    HealthReminderState::Dates inAppOneTimeDates(const HealthReminderState &state) const;
    void armTimer(const QSet<QUuid> &systemIDs, double now);

    // ---- system notifications
    NotificationRequest request(const HealthReminder &reminder, double date, bool immediate, bool fromRest) const;
    void deliverSystemPresentation(const HealthReminder &reminder, bool fromRest);
    // `done` is told, once, whether the service refused the notification.
    void sendSystemFallback(const HealthReminder &reminder, double date, bool fromRest,
                            std::function<void(bool failed)> done);
    void previewSystemNotification(const HealthReminder &reminder);
    void deliverRestReminderSummary(int count);
    bool isCurrentRestSummary(int generation, int summaryRevision) const;
    NotificationPresentation willPresent(const NotificationRequest &request);

    // ---- reminder actions
    bool snooze(const QUuid &id, int minutes);
    bool postponeOneTimeReminder(const QUuid &id, double until, double now);
    bool postponeNextReminder(const QUuid &id, double until, double now);
    QSet<QUuid> pendingPostponementIDs(double at) const;
    HealthReminderState::Dates postponedReminderDates() const;
    std::optional<double> pendingInAppOneTimeDate(const HealthReminder &reminder) const;
    void acknowledgeOneTimeReminder(const QUuid &id);
    void suppressToday(const QUuid &id);
    // The repeating reminders skipped for the rest of today.
    QSet<QUuid> skippedToday() const;
    void resume();
    void pause(double until);

    // ---- list changes
    void update(const QList<HealthReminder> &reminders);
    void commit(const HealthReminderState &newState, const QList<QUuid> &cancelling);
    void setEnabled(bool enabled);
    void reset();

    // ---- gating
    void setNimboPresentationActive(bool active, bool suppressSystem);
    void setPresentationPaused(bool paused);
    bool canPresentQueuedReminder(const HealthReminder &reminder) const;
    bool allowsIntervalPresentation(const HealthReminder &reminder, double due, double now) const;
    void invalidatePendingRestSummaries();
    void cancelPendingSystemReminders();

    // ---- in-app presentation, continuous use
    bool presentDueReminders(double now, bool allowed);
    bool recordPresentation(const QUuid &id, double date);
    static double occurrenceStamp(double date);
    void updateContinuousUseTimer(bool allowed, double now);
    QList<HealthReminder> continuousUseCandidates(double now, bool systemAllowed) const;
    void requestContinuousUseSample();
    void sampleContinuousUse();
    void stopContinuousUseSampling();

    // ---- observable state
    const QString &notificationSessionID() const { return m_notificationSessionID; }
    const HealthReminderState &state() const { return m_state; }
    bool isEnabled() const { return m_isEnabled; }
    const NimboReminderDeliveries &deliveries() const { return m_deliveries; }
    NotificationAuthorizationStatus authorizationStatus() const { return m_authorizationStatus; }
    // The notification permission as last read, none until the latest read
    // asked for has come back: true when authorised or provisional.
    std::optional<bool> notificationsGranted() const
    {
        if (m_authorizationStatusGeneration != m_authorizationReadGeneration)
            return std::nullopt;
        return systemAuthorized();
    }
    bool hasSchedulingError() const { return m_hasSchedulingError; }
    bool isWorking() const { return m_isWorking; }
    int revision() const { return m_revision; }
    int disableGeneration() const { return m_disableGeneration; }
    int systemPresentationRevision() const { return m_systemPresentationRevision; }
    const QSet<QUuid> &scheduledIDs() const { return m_scheduledIDs; }
    const QMap<QUuid, double> &overlayDates() const { return m_overlayDates; }
    const QMap<QUuid, double> &lastPresented() const { return m_lastPresented; }
    const QMap<QUuid, double> &lastSystemFallbacks() const { return m_lastSystemFallbacks; }
    const QMap<QUuid, double> &presentedOneTimeDates() const { return m_presentedOneTimeDates; }
    const QMap<QUuid, ContinuousUseSession> &continuousUseSessions() const { return m_continuousUseSessions; }
    bool nimboPresentationActive() const { return m_nimboPresentationActive; }
    bool suppressesSystemPresentation() const { return m_suppressesSystemPresentation; }
    bool presentationPaused() const { return m_presentationPaused; }
    bool hasPausedPresentation() const { return m_hasPausedPresentation; }
    bool systemAwake() const { return m_systemAwake; }
    // Milliseconds until the wake-up timer fires; nullopt without one.
    std::optional<qint64> timerRemaining() const;
    bool isSamplingContinuousUse() const { return bool(m_continuousUseTimer); }

private:
    void runWorker();
    void reconcile();
    bool reusesPendingRequest(const NotificationRequest &pending, const HealthReminder &reminder, double date) const;
    void applyEnvironmentEvent(EnvironmentEvent event);
    bool addScheduledRequest(const NotificationRequest &request);
    void noteImmediateFailure();
    void saveState();
    double now() const;
    const CalendarMath &calendar() const { return m_calendar; }
    bool systemAuthorized() const;
    static QString regularIdentifier(const QUuid &id);
    static QString fallbackIdentifier(const QUuid &id);

    const QString m_notificationSessionID;
    UserDefaults &m_defaults;
    HealthReminderNotificationTransport &m_transport;
    NotificationCenter *m_center;
    Clock &m_clock;
    InputMonitor *m_input;
    std::function<CalendarMath()> m_calendarProvider;
    CalendarMath m_calendar;

    std::unique_ptr<ClockTimer> m_timer;
    std::unique_ptr<ClockTimer> m_continuousUseTimer;
    QMap<QUuid, ContinuousUseSession> m_continuousUseSessions;
    bool m_isWorking = false;
    bool m_needsRefresh = false;
    bool m_isRequestingAuthorization = false;
    int m_authorizationReadGeneration = 0;
    std::optional<int> m_authorizationStatusGeneration;
    int m_revision = 0;
    int m_disableGeneration = 0;
    QSet<QUuid> m_scheduledIDs;
    QMap<QUuid, double> m_overlayDates;
    QMap<QUuid, double> m_lastPresented;
    QMap<QUuid, double> m_lastSystemFallbacks;
    QMap<QUuid, double> m_presentedOneTimeDates;
    QSet<QString> m_pendingPreviews;
    QSet<QString> m_pendingRestSummaries;
    int m_restSummaryRevision = 0;
    bool m_nimboPresentationActive = false;
    bool m_suppressesSystemPresentation = false;
    bool m_presentationPaused = false;
    bool m_hasPausedPresentation = false;
    int m_systemPresentationRevision = 0;
    bool m_sessionActive = true;
    bool m_screenUnlocked = true;
    bool m_screenAwake = true;
    bool m_systemAwake = true;
    // Every caller of prepareForTermination that was told to wait.
    QList<std::function<void()>> m_terminationCompletions;
    bool m_started = false;
    HealthReminderState m_state;
    bool m_isEnabled = true;
    NimboReminderDeliveries m_deliveries;
    NotificationAuthorizationStatus m_authorizationStatus = NotificationAuthorizationStatus::notDetermined;
    bool m_hasSchedulingError = false;
    // An immediate notification was refused after the pass that sent it had
    // ended; the next complete pass keeps the error and arms its retry.
    bool m_lateDeliveryFailure = false;
};
