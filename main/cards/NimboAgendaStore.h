#pragma once

#include "main/cards/NimboAgendaPreferences.h"
#include "platform/AgendaSource.h"
#include "platform/CalendarMath.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class UserDefaults;

// The calendar agenda's data: the preferences, the access state and sources
// of each kind, and, while agenda cards are on screen, the rows they show.
// Events and to-dos are read on a worker away from the main thread; a newer
// refresh makes every older read's result stale. Publishes through onChange.
class NimboAgendaStore : public QObject
{
    Q_OBJECT
public:
    // `source` may be none (no calendars on this platform); it must outlive the store.
    NimboAgendaStore(UserDefaults &defaults, Clock &clock, AgendaSource *source, QObject *parent = nullptr);
    ~NimboAgendaStore() override;

    const NimboAgendaPreferences &preferences() const { return m_preferences; }
    const NimboAgendaSnapshot &snapshot() const { return m_snapshot; }
    std::function<void()> onChange;
    // An access request failed with the platform's error code.
    std::function<void(NimboAgendaKind kind, int code)> onAccessRequestFailed;

    void setPreferences(const NimboAgendaPreferences &preferences);
    // Whether cards are on screen; the overrides (none: follow the
    // preferences) say which kinds they want.
    void setPresentationActive(bool active, std::optional<bool> events, std::optional<bool> reminders);
    void requestAccess(NimboAgendaKind kind, std::function<void()> done = {});
    void refresh() { refresh(false); }
    void reloadPreferences();
    // A refresh 0.3 s after the last of a burst of changes.
    void scheduleRefresh();

    bool presentationActive() const { return m_presentationActive; }
    bool isPresentationTimerActive() const;
    bool isRefreshScheduled() const;
    // Tests: lets the reads under way finish and deliver.
    void waitForReads();
    void setCalendar(const CalendarMath &calendar) { m_calendar = calendar; }

    // Rows of events and to-dos, in the cards' order (pure; any thread).
    static QList<NimboAgendaRow> eventRows(const QList<AgendaSource::Event> &events, const QSet<QString> &sourceIDs,
                                           NimboAgendaEventFilter filter, double now, double today, double end);
    static QList<NimboAgendaRow> reminderRows(const QList<AgendaSource::Todo> &todos, const QSet<QString> &sourceIDs,
                                              NimboAgendaReminderFilter filter, double now, const CalendarMath &calendar);
    static QString rowIdentifier(const QString &uid, double start);
    static NimboAgendaAccess access(AgendaSource::Access access);

private:
    void refresh(bool preferencesChanged);
    void updatePresentationTimer();
    bool eventsWanted() const { return m_eventsOverride.value_or(m_preferences.showEvents); }
    bool remindersWanted() const { return m_remindersOverride.value_or(m_preferences.showReminders); }

    UserDefaults &m_defaults;
    Clock &m_clock;
    AgendaSource *m_source;
    CalendarMath m_calendar;
    NimboAgendaPreferences m_preferences;
    NimboAgendaSnapshot m_snapshot;
    bool m_presentationActive = false;
    std::optional<bool> m_eventsOverride, m_remindersOverride;
    std::unique_ptr<ClockTimer> m_presentationTimer;
    std::unique_ptr<ClockTimer> m_pendingRefresh;
    // Each refresh takes new tokens; a read whose token is no longer current is stale.
    quint64 m_eventGeneration = 0;
    quint64 m_reminderGeneration = 0;
    bool m_eventFetch = false;
    bool m_reminderFetch = false;
    QSet<NimboAgendaKind> m_pendingAccess;
    QThreadPool m_reader;
};
