#pragma once

#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/styles/NimboDisplayStyle.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>

class CalendarMath;
class Clock;
class ClockTimer;
class SessionMonitor;
class UserDefaults;

// The one owner of the rest schedules: the rules with their master switch,
// run markers and history, stored under "nimboRestSchedules"; one timer for
// the next due instant, which asks the owner to start the rest or records why
// it did not. Main thread only.
class NimboRestScheduleStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 200;
    // A due instant reached later than this is recorded as late, not started.
    static constexpr double kLatenessLimit = 5.0;
    static QString settingsKey() { return QStringLiteral("nimboRestSchedules"); }

    struct State
    {
        bool isEnabled = false;
        QList<NimboRestScheduleRule> rules;
        std::optional<QList<QUuid>> displayOrder;
        QHash<QUuid, double> lastOccurrences;
        std::optional<QHash<QUuid, NimboLocalDay>> lastLocalDays;
        std::optional<NimboRestScheduleSkip> lastSkip;
        std::optional<QList<NimboRestScheduleExecution>> history;

        QByteArray encoded() const;
        // Throws NimboRestScheduleDecodingError. With `unreadableRules`, a
        // rule that cannot be read is left out and described there instead.
        static State decoded(const QByteArray &data, QStringList *unreadableRules = nullptr);
    };

    // Tries to start the rest; a reason when it did not start.
    using AttemptDue = std::function<std::optional<NimboRestScheduleSkipReason>(const NimboRestScheduleTarget &)>;

    NimboRestScheduleStore(UserDefaults &defaults, Clock &clock, SessionMonitor *session, AttemptDue attemptDue,
                           QObject *parent = nullptr);
    ~NimboRestScheduleStore() override;

    const State &state() const { return m_state; }
    bool isEnabled() const { return m_state.isEnabled; }
    QList<NimboRestScheduleRule> displayedRules() const;
    std::optional<NimboRestScheduleSkip> lastSkip() const { return m_state.lastSkip; }
    QList<NimboRestScheduleExecution> executionHistory() const { return m_state.history.value_or(QList<NimboRestScheduleExecution>()); }

    void setEnabled(bool enabled);
    void setPresentationPaused(bool paused);
    bool isPresentationPaused() const { return m_presentationPaused; }
    // The controller reschedules after changing it.
    bool isMeetingPaused = false;
    void saveRule(const NimboRestScheduleRule &rule);
    void removeRule(const QUuid &id);
    void moveDisplayedRule(const QUuid &id, int offset);
    void clearExecutionHistory();
    void load();
    void save();
    void consume(const QList<NimboRestScheduleRule> &rules, double occurrence, const NimboLocalDay &day);
    void recordExecution(double occurrence, const QList<NimboRestScheduleRule> &rules,
                         std::optional<NimboRestScheduleSkipReason> reason, double recordedAt);

    // ---- Scheduling -----------------------------------------------------------------
    void start();
    void stop();
    bool isStarted() const { return m_started; }
    bool isAwake() const { return m_awake; }
    void reschedule(double after);
    void fire(const QSet<QUuid> &ids, double occurrence, const NimboLocalDay &day);
    void recordSleepSkip(double wakeTime);
    std::optional<QString> nextSkipToken(double at) const;
    bool skipNext(const QString &token, double at);
    std::optional<double> nextRun() const { return m_nextRun; }
    const QList<NimboRestScheduleRule> &nextRules() const { return m_nextRules; }
    bool hasArmedTimer() const;
    // The user's calendar; tests give a fixed zone.
    std::function<CalendarMath()> calendar;

    // ---- Summaries --------------------------------------------------------------------
    QString upcomingSummary() const;
    std::optional<QString> lastSkipSummary() const;
    QString appearanceTitle(const NimboRestScheduleRule &rule) const;
    // "yyyy/MM/dd  HH:mm" in the system's time zone.
    static QString summaryDate(double instant);

    // The display styles the rules name were renamed or deleted: whoever shows
    // the rules hears of it as of a change of the schedule.
    void stylesDidChange() { announce(); }

    // ---- Owner's callbacks --------------------------------------------------------------
    std::function<void()> onChange;
    std::function<void(const NimboRestScheduleSkip &)> onSkip;
    std::function<std::optional<NimboRestScheduleSkipReason>(double)> interruptionAt;
    std::function<QList<NimboDisplayStyle>()> availableStyles = [] { return QList<NimboDisplayStyle>(); };
    // The settings window's pane, while it exists.
    QPointer<QObject> settingsPane;

    static QString skipToken(const QList<NimboRestScheduleRule> &rules, double at);

signals:
    // After every rescheduling, pause change and history clearing.
    void didChange();

private:
    double now() const;
    void announce();
    void dropTimer();
    void willSleep();
    void didWake();

    UserDefaults &m_defaults;
    Clock &m_clock;
    QPointer<SessionMonitor> m_session;
    AttemptDue m_attemptDue;
    State m_state;
    bool m_presentationPaused = false;
    std::unique_ptr<ClockTimer> m_timer;
    QList<QMetaObject::Connection> m_observations;
    bool m_started = false;
    bool m_awake = true;
    std::optional<double> m_sleepStartedAt;
    std::optional<double> m_nextRun;
    QList<NimboRestScheduleRule> m_nextRules;
};
