#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class UserDefaults;

// The local log of what happened around rests: starts and ends, displays
// leaving and returning, keep-awake interruptions and skipped scheduled
// rests. Keeps 30 days and at most 200 entries in "nimboRestActivityHistory".
class NimboRestHistory
{
public:
    enum class Kind { started, ended, disconnected, reconnected, powerInterrupted, powerRestored, skipped };
    enum class PowerReason { waitingForAC, lowBattery, powerUnavailable, sessionUnavailable, displaySleeping, limitReached, failed };

    struct Power
    {
        enum class State { interrupted, inactive, holding };
        State state = State::inactive;
        PowerReason reason = PowerReason::failed; // only for interrupted
        static Power interrupted(PowerReason reason) { return {State::interrupted, reason}; }
        static Power inactive() { return {}; }
        static Power holding() { return {State::holding, PowerReason::failed}; }
        bool operator==(const Power &o) const
        {
            return state == o.state && (state != State::interrupted || reason == o.reason);
        }
    };

    struct Entry
    {
        Kind kind = Kind::started;
        QDateTime date;
        std::optional<QUuid> sessionID;
        std::optional<int> displayCount;
        std::optional<QString> detail;
        std::optional<QDateTime> occurrence;
        bool operator==(const Entry &) const = default;
    };

    static constexpr const char *kKey = "nimboRestActivityHistory";
    static constexpr int kMaximumEntries = 200;
    static constexpr qint64 kKeptSeconds = 2592000;

    explicit NimboRestHistory(UserDefaults &defaults);

    // Prunes (saving when something went), then the records newest first.
    QList<Entry> entries(const QDateTime &now);
    // Oldest first, as stored.
    const QList<Entry> &records() const { return m_records; }

    void observe(const std::optional<QUuid> &sessionID, const QSet<QString> &targets, const QHash<QString, QString> &online,
                 const QDateTime &now);
    void observePower(const Power &power, const QDateTime &now);
    void recordSkipped(const QDateTime &occurrence, const QString &reason, const std::optional<QDateTime> &now);
    // Empties the log and removes the key; a rest being followed stays followed.
    void clear();

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &raw);
    static QString rawValue(PowerReason reason);
    static std::optional<PowerReason> powerReasonFromRawValue(const QString &raw);
    // The automation form: snake-case keys, ISO 8601 UTC dates, nulls kept.
    static QJsonObject automationForm(const Entry &entry);

private:
    struct ActiveSession
    {
        QUuid id;
        QSet<QString> targets;
        QSet<QString> online;
        QHash<QString, QString> names;
        Power power;
    };

    void load();
    void prune(const QDateTime &now, bool save);
    void record(const QList<Entry> &entries, const QDateTime &now);
    void save();

    UserDefaults &m_defaults;
    QList<Entry> m_records;
    std::optional<ActiveSession> m_active;
    // The stored bytes could not be read; they are kept aside before the first save.
    bool m_unreadable = false;
};
