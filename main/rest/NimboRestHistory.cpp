/*
 * Keeps a log of rest sessions in memory, in the order entries are added, and stores it as compact
 * JSON in the user defaults. observe and observePower compare each report with the active session
 * and turn the differences into entries; record appends them, prunes and saves. The active session
 * itself is not stored, so a new object logs the first session it sees as started. A stored log
 * that cannot be read in full counts as empty and is set aside before it is overwritten or
 * removed.
 */
#include "main/rest/NimboRestHistory.h"

#include "main/shell/UnreadableSettings.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// The order has to match the Kind enum, because names are found by index and indexes are cast
// back. The names are stored too, so renaming one makes logs that hold the old name unreadable.
const QStringList kKinds{"started", "ended", "disconnected", "reconnected", "powerInterrupted", "powerRestored", "skipped"};
// Indexed by PowerReason in the same way; observePower stores these names as an entry's detail.
const QStringList kReasons{"waitingForAC",    "lowBattery",   "powerUnavailable", "sessionUnavailable",
                           "displaySleeping", "limitReached", "failed"};

QString key() { return QString::fromLatin1(NimboRestHistory::kKey); }

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QJsonValue iso(const std::optional<QDateTime> &date)
{
    if (!date)
        return QJsonValue::Null;
    return date->toUTC().toString(Qt::ISODate);
}

// Kind and date are required. The other fields may be absent, but one that is present with the
// wrong type fails the entry, and with it the whole log in load.
std::optional<NimboRestHistory::Entry> decodeEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    NimboRestHistory::Entry e;
    // A kind that is not a string reads as empty text, which is not in the list, so it is refused
    // as well.
    const auto kind = NimboRestHistory::kindFromRawValue(o.value(QStringLiteral("kind")).toString());
    if (!kind || !o.value(QStringLiteral("date")).isDouble())
        return std::nullopt;
    e.kind = *kind;
    e.date = Clock::fromReferenceSeconds(o.value(QStringLiteral("date")).toDouble());
    if (o.contains(QStringLiteral("sessionID"))) {
        const QUuid id(o.value(QStringLiteral("sessionID")).toString());
        // QUuid turns text it cannot parse into the null id.
        if (id.isNull())
            return std::nullopt;
        e.sessionID = id;
    }
    if (o.contains(QStringLiteral("displayCount"))) {
        const QJsonValue count = o.value(QStringLiteral("displayCount"));
        // JSON numbers are doubles, so whole values are told by truncation: 2.0 passes, 2.5
        // becomes 2 and is refused.
        if (!count.isDouble() || count.toDouble() != double(qint64(count.toDouble())))
            return std::nullopt;
        e.displayCount = count.toInt();
    }
    if (o.contains(QStringLiteral("detail"))) {
        if (!o.value(QStringLiteral("detail")).isString())
            return std::nullopt;
        e.detail = o.value(QStringLiteral("detail")).toString();
    }
    if (o.contains(QStringLiteral("occurrence"))) {
        if (!o.value(QStringLiteral("occurrence")).isDouble())
            return std::nullopt;
        e.occurrence = Clock::fromReferenceSeconds(o.value(QStringLiteral("occurrence")).toDouble());
    }
    return e;
}

QJsonObject encodeEntry(const NimboRestHistory::Entry &e)
{
    // Missing values are left out, not written as null: decodeEntry would refuse a null in any of
    // the optional fields.
    QJsonObject o{{QStringLiteral("kind"), NimboRestHistory::rawValue(e.kind)},
                  {QStringLiteral("date"), Clock::referenceSeconds(e.date)}};
    if (e.sessionID)
        o.insert(QStringLiteral("sessionID"), uuidText(*e.sessionID));
    if (e.displayCount)
        o.insert(QStringLiteral("displayCount"), *e.displayCount);
    if (e.detail)
        o.insert(QStringLiteral("detail"), *e.detail);
    if (e.occurrence)
        o.insert(QStringLiteral("occurrence"), Clock::referenceSeconds(*e.occurrence));
    return o;
}

} // namespace

NimboRestHistory::NimboRestHistory(UserDefaults &defaults) : m_defaults(defaults) { load(); }

QString NimboRestHistory::rawValue(Kind kind) { return kKinds.at(int(kind)); }

std::optional<NimboRestHistory::Kind> NimboRestHistory::kindFromRawValue(const QString &raw)
{
    const int i = kKinds.indexOf(raw);
    return i < 0 ? std::nullopt : std::optional(Kind(i));
}

QString NimboRestHistory::rawValue(PowerReason reason) { return kReasons.at(int(reason)); }

std::optional<NimboRestHistory::PowerReason> NimboRestHistory::powerReasonFromRawValue(const QString &raw)
{
    const int i = kReasons.indexOf(raw);
    return i < 0 ? std::nullopt : std::optional(PowerReason(i));
}

void NimboRestHistory::load()
{
    // No stored value means an empty log, not an unreadable one, so nothing is set aside later.
    if (!m_defaults.containsPersistent(key()))
        return;
    const QVariant stored = m_defaults.value(key());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
    QList<Entry> entries;
    // The type is checked as well because toByteArray would also convert a stored string.
    bool readable = stored.typeId() == QMetaType::QByteArray && error.error == QJsonParseError::NoError && document.isArray();
    if (readable) {
        for (const QJsonValue &value : document.array()) {
            const auto entry = decodeEntry(value);
            if (!entry) {
                // One bad entry makes the whole log unreadable; entries decoded before it are
                // dropped with the local list.
                readable = false;
                break;
            }
            entries.append(*entry);
        }
    }
    if (readable)
        m_records = entries;
    else
        m_unreadable = true;
}

void NimboRestHistory::save()
{
    if (m_unreadable) {
        // The log reads as empty; what could not be read is kept, not overwritten.
        UnreadableSettings::keepAside(m_defaults, key(), m_defaults.value(key()));
        // From here on the stored value is this object's own, so later saves must not set it aside
        // again.
        m_unreadable = false;
    }
    QJsonArray array;
    for (const Entry &e : std::as_const(m_records))
        array.append(encodeEntry(e));
    m_defaults.setValue(key(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void NimboRestHistory::prune(const QDateTime &now, bool save)
{
    const qsizetype before = m_records.size();
    // An entry exactly at the age limit stays, and so does one dated after now, whose age is
    // negative.
    m_records.removeIf([&](const Entry &e) { return e.date.msecsTo(now) > kKeptSeconds * 1000; });
    // New entries are appended, so the surplus at the front is what was added first.
    if (m_records.size() > kMaximumEntries)
        m_records.remove(0, m_records.size() - kMaximumEntries);
    // Writes only if something was removed. record passes false because it saves in any case,
    // which keeps it to one write.
    if (save && m_records.size() != before)
        this->save();
}

void NimboRestHistory::record(const QList<Entry> &entries, const QDateTime &now)
{
    if (entries.isEmpty())
        return;
    m_records.append(entries);
    prune(now, false);
    save();
}

// Not a plain read: entries that have grown too old are removed and the shorter log is saved. The
// result is a reversed copy.
QList<NimboRestHistory::Entry> NimboRestHistory::entries(const QDateTime &now)
{
    prune(now, true);
    QList<Entry> newestFirst = m_records;
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

void NimboRestHistory::observe(const std::optional<QUuid> &sessionID, const QSet<QString> &targets,
                               const QHash<QString, QString> &online, const QDateTime &now)
{
    QSet<QString> onlineTargets;
    for (const QString &target : targets)
        if (online.contains(target))
            onlineTargets.insert(target);

    // The same rest: displays that left and came back.
    if (sessionID && m_active && *sessionID == m_active->id) {
        // Only displays that are targets in both reports count, so a change of the targets is not
        // logged as a display leaving or coming back. Ids that begin with "display-" are never
        // logged this way.
        QSet<QString> stable;
        for (const QString &id : m_active->targets)
            if (targets.contains(id) && !id.startsWith(QLatin1String("display-")))
                stable.insert(id);
        // If A and B are stable, A was online before and only B is now, then A is gone and B is
        // back.
        QStringList gone = QStringList((stable & (m_active->online - onlineTargets)).values());
        QStringList back = QStringList((stable & (onlineTargets - m_active->online)).values());
        // A QSet has no fixed order; sorting makes the order of the entries repeatable.
        gone.sort();
        back.sort();
        // Names are added before the entries are made and are not removed, so a display that has
        // just left online still gets its last known name.
        for (auto it = online.begin(); it != online.end(); ++it)
            m_active->names.insert(it.key(), it.value());
        QList<Entry> made;
        auto make = [&](Kind kind, const QString &id) {
            Entry e{kind, now, m_active->id, std::nullopt, std::nullopt, std::nullopt};
            if (m_active->names.contains(id))
                e.detail = m_active->names.value(id);
            made.append(e);
        };
        for (const QString &id : gone)
            make(Kind::disconnected, id);
        for (const QString &id : back)
            make(Kind::reconnected, id);
        m_active->online = onlineTargets;
        m_active->targets = targets;
        // With nothing gone or back the list is empty and record returns without writing.
        record(made, now);
        return;
    }
    if (!sessionID && !m_active)
        return;
    // Another rest, or none any more.
    QList<Entry> made;
    // The end is added before the start of the next rest. Both carry the same time, so only their
    // order tells them apart.
    if (m_active)
        made.append(Entry{Kind::ended, now, m_active->id, std::nullopt, std::nullopt, std::nullopt});
    m_active.reset();
    if (sessionID) {
        // Power starts as inactive, so a first report of holding adds no entry, while a first
        // interruption does.
        m_active = ActiveSession{*sessionID, targets, onlineTargets, online, Power::inactive()};
        made.append(Entry{Kind::started, now, *sessionID, int(targets.size()), std::nullopt, std::nullopt});
    }
    record(made, now);
}

// Reports outside an active rest are ignored. Restored is logged only on a direct step from
// interrupted to holding; going through inactive in between logs nothing.
void NimboRestHistory::observePower(const Power &power, const QDateTime &now)
{
    if (!m_active || m_active->power == power)
        return;
    // Copied before the new state replaces it, because the test for restored needs the old one.
    const Power previous = m_active->power;
    m_active->power = power;
    if (power.state == Power::State::interrupted)
        record({Entry{Kind::powerInterrupted, now, m_active->id, std::nullopt, rawValue(power.reason), std::nullopt}}, now);
    else if (power.state == Power::State::holding && previous.state == Power::State::interrupted)
        record({Entry{Kind::powerRestored, now, m_active->id, std::nullopt, std::nullopt, std::nullopt}}, now);
}

void NimboRestHistory::recordSkipped(const QDateTime &occurrence, const QString &reason, const std::optional<QDateTime> &now)
{
    // The same occurrence and reason are logged once, for as long as the earlier entry remains in
    // the log.
    for (const Entry &e : std::as_const(m_records))
        if (e.kind == Kind::skipped && e.occurrence == occurrence && e.detail == reason)
            return;
    // Without a current time the occurrence dates the entry and also serves as now for pruning.
    const QDateTime date = now.value_or(occurrence);
    record({Entry{Kind::skipped, date, std::nullopt, std::nullopt, reason, occurrence}}, date);
}

void NimboRestHistory::clear()
{
    // m_active is left alone, so a rest still running can later log its end into the emptied log.
    m_records.clear();
    // This has to come before remove, which would take the unreadable value away.
    if (m_unreadable)
        UnreadableSettings::keepAside(m_defaults, key(), m_defaults.value(key()));
    m_unreadable = false;
    m_defaults.remove(key());
}

QJsonObject NimboRestHistory::automationForm(const Entry &e)
{
    // For a display that left or came back, detail holds its name, so it is given as a reason only
    // for the two kinds that store one there.
    const bool hasReason = e.kind == Kind::powerInterrupted || e.kind == Kind::skipped;
    // Every key is present, with null for a missing value.
    return QJsonObject{
        {QStringLiteral("kind"), rawValue(e.kind)},
        {QStringLiteral("at"), iso(e.date)},
        {QStringLiteral("session_id"), e.sessionID ? QJsonValue(uuidText(*e.sessionID)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("display_count"), e.displayCount ? QJsonValue(*e.displayCount) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("reason"), hasReason && e.detail ? QJsonValue(*e.detail) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("occurrence_at"), iso(e.occurrence)},
    };
}
