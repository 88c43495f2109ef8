/*
 * Keeps the reminder state as one compact JSON document and reads it back. Loading starts from a
 * default state, replaces it with the stored document if the whole of it decodes, and then puts
 * missing eye-rest and mindfulness reminders back in. Encoding and decoding share one shape for
 * maps, a flat array of identifier and value in turn, with a small encoder and decoder for each
 * value type. Decoding is all or nothing: one bad entry rejects the document, and the loader then
 * keeps the stored value aside under another key.
 */
#include "main/reminders/HealthReminderState.h"

#include "main/shell/UnreadableSettings.h"

#include "main/shell/NimboDiagnostics.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcReminderState, "nimbrella.reminders.state")

const QList<HealthReminder> &HealthReminderState::builtInReminders()
{
    // Built once, on the first call, so every later state starts from the same list and the same
    // creation moment, and the returned reference stays good for the life of the program.
    static const QList<HealthReminder> list = [] {
        const double created = Clock::referenceSeconds(QDateTime::currentDateTimeUtc());
        // The identifiers are fixed because the stored plan maps are keyed by reminder identifier;
        // a changed one would no longer match entries saved by an earlier run.
        const auto builtIn = [created](const char *id, HealthReminderKind kind, qint64 minutes) {
            HealthReminder r;
            r.id = uuidFromText(QString::fromLatin1(id));
            r.storedKind = kind;
            r.enabled = false;
            r.schedule = HealthReminderSchedule::interval;
            r.intervalMinutes = minutes;
            r.hour = 9;
            r.minute = 0;
            r.date = created + 3600;
            r.storedWeekdays = HealthReminder::workdays();
            return r;
        };
        return QList<HealthReminder>{
            builtIn("F6ACCCE2-F7DA-408B-9D9A-A5321C19517A", HealthReminderKind::standing, 60),
            builtIn("575806B9-34F0-4052-B840-57A816DC99AC", HealthReminderKind::water, 45),
            builtIn("73374D05-102B-402C-B9B6-A541A5BC7228", HealthReminderKind::eyeRest, 30),
            HealthReminder::mindfulness(),
        };
    }();
    return list;
}

// Returns a pointer into the list, or null for an unknown identifier. Adding, removing or
// replacing reminders can leave the pointer dangling, so look it up again after such a change.
const HealthReminder *HealthReminderState::reminder(const QUuid &id) const
{
    for (const HealthReminder &r : reminders)
        if (r.id == id)
            return &r;
    return nullptr;
}

HealthReminder *HealthReminderState::reminder(const QUuid &id)
{
    for (HealthReminder &r : reminders)
        if (r.id == id)
            return &r;
    return nullptr;
}

// ---- JSON ------------------------------------------------------------------

namespace {

// Maps keyed by UUID are flat arrays alternating identifier and value.
template<typename Value, typename Encode>
QJsonArray encodeMap(const QMap<QUuid, Value> &map, Encode encode)
{
    // QMap iterates in key order, so equal maps give the same array. Two entries become four
    // elements: id, value, id, value.
    QJsonArray a;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        a.append(uuidText(it.key()));
        a.append(encode(it.value()));
    }
    return a;
}

// Reverses encodeMap and fails as a whole on a value that is not an array, an odd length, an
// identifier that is not text or gives a null UUID, or a value the decoder refuses. An empty array
// is a valid empty map. If an identifier occurs twice, the later value wins.
template<typename Value, typename Decode>
std::optional<QMap<QUuid, Value>> decodeMap(const QJsonValue &value, Decode decode)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray a = value.toArray();
    if (a.size() % 2 != 0)
        return std::nullopt;
    QMap<QUuid, Value> map;
    for (qsizetype i = 0; i < a.size(); i += 2) {
        if (!a.at(i).isString())
            return std::nullopt;
        const QUuid id = uuidFromText(a.at(i).toString());
        const std::optional<Value> v = decode(a.at(i + 1));
        if (id.isNull() || !v)
            return std::nullopt;
        map.insert(id, *v);
    }
    return map;
}

std::optional<double> decodeDate(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<HealthReminderState::PostponedOccurrence> decodePostponed(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const auto original = decodeDate(o.value(QStringLiteral("original")));
    const auto target = decodeDate(o.value(QStringLiteral("target")));
    if (!original || !target)
        return std::nullopt;
    return HealthReminderState::PostponedOccurrence{*original, *target};
}

QJsonValue encodeDate(double d) { return d; }

QJsonValue encodePostponed(const HealthReminderState::PostponedOccurrence &p)
{
    return QJsonObject{{QStringLiteral("original"), p.original}, {QStringLiteral("target"), p.target}};
}

} // namespace

QByteArray HealthReminderState::toJson() const
{
    QJsonObject o;
    QJsonArray list;
    for (const HealthReminder &r : reminders)
        list.append(r.toJson());
    o.insert(QStringLiteral("reminders"), list);
    // An unset optional is left out, while one that holds an empty map is written as an empty
    // array. Reading keeps the two apart, which matters because the state's equality does as well.
    if (pausedUntil)
        o.insert(QStringLiteral("pausedUntil"), *pausedUntil);
    o.insert(QStringLiteral("nextDates"), encodeMap(nextDates, encodeDate));
    if (snoozedUntil)
        o.insert(QStringLiteral("snoozedUntil"), encodeMap(*snoozedUntil, encodeDate));
    if (postponedOccurrences)
        o.insert(QStringLiteral("postponedOccurrences"), encodeMap(*postponedOccurrences, encodePostponed));
    if (suppressedOnDate)
        o.insert(QStringLiteral("suppressedOnDate"), encodeMap(*suppressedOnDate, encodeDate));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<HealthReminderState> HealthReminderState::fromJson(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // For the optional members an explicit null counts as absent and leaves them unset. The two
    // required keys don't go through this: a null there fails the array check and rejects the
    // document.
    const auto present = [&o](const char *key) {
        const auto it = o.constFind(QLatin1String(key));
        return it != o.constEnd() && !it->isNull();
    };
    if (!o.contains(QStringLiteral("reminders")) || !o.contains(QStringLiteral("nextDates")))
        return std::nullopt;
    const QJsonValue list = o.value(QStringLiteral("reminders"));
    if (!list.isArray())
        return std::nullopt;

    HealthReminderState state;
    // A new state already holds the built-in reminders through its member initialiser. Without the
    // clear, the decoded ones would be appended after them and each load would lengthen the list.
    state.reminders.clear();
    for (const QJsonValue &v : list.toArray()) {
        auto r = HealthReminder::fromJson(v);
        if (!r)
            return std::nullopt;
        state.reminders.append(*r);
    }
    if (present("pausedUntil")) {
        // The key is known to be there with a value, so an empty result means the wrong type and
        // not a missing pause. The maps below follow the same pattern.
        state.pausedUntil = decodeDate(o.value(QStringLiteral("pausedUntil")));
        if (!state.pausedUntil)
            return std::nullopt;
    }
    auto next = decodeMap<double>(o.value(QStringLiteral("nextDates")), decodeDate);
    if (!next)
        return std::nullopt;
    state.nextDates = *next;
    if (present("snoozedUntil")) {
        state.snoozedUntil = decodeMap<double>(o.value(QStringLiteral("snoozedUntil")), decodeDate);
        if (!state.snoozedUntil)
            return std::nullopt;
    }
    if (present("postponedOccurrences")) {
        state.postponedOccurrences =
            decodeMap<PostponedOccurrence>(o.value(QStringLiteral("postponedOccurrences")), decodePostponed);
        if (!state.postponedOccurrences)
            return std::nullopt;
    }
    if (present("suppressedOnDate")) {
        state.suppressedOnDate = decodeMap<double>(o.value(QStringLiteral("suppressedOnDate")), decodeDate);
        if (!state.suppressedOnDate)
            return std::nullopt;
    }
    return state;
}

// ---- loading ---------------------------------------------------------------

HealthReminderState HealthReminderState::load(UserDefaults &defaults)
{
    HealthReminderState state;
    const QString key = QString::fromLatin1(kDefaultsKey);
    const QVariant stored = defaults.value(key);
    if (stored.isValid()) {
        // A stored value of another type is not converted. It counts as unreadable, just like
        // bytes that don't parse, and is kept aside in its own type.
        const QByteArray data = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
        if (auto read = stored.typeId() == QMetaType::QByteArray ? fromJson(data) : std::nullopt) {
            state = *read;
        } else {
            // The next save replaces the stored document with the default list;
            // keep the user's bytes where a later repair can find them.
            if (defaults.value(UnreadableSettings::asideKey(key)) != stored)
                UnreadableSettings::keepAside(defaults, key, stored);
        }
    }

    // Standing and water reminders are not restored, so a stored list without them stays that way.
    // After a failed read the state still holds the full default list.
    for (const HealthReminder &builtIn : builtInReminders()) {
        const HealthReminderKind kind = builtIn.effectiveKind();
        if (kind != HealthReminderKind::eyeRest && kind != HealthReminderKind::mindfulness)
            continue;
        // Matches by kind and not by identifier, so a reminder of that kind under another
        // identifier also prevents a second one.
        const bool present = std::any_of(state.reminders.cbegin(), state.reminders.cend(),
                                         [kind](const HealthReminder &r) { return r.effectiveKind() == kind; });
        if (present)
            continue;
        // Finds the place just after the last reminder that is not custom, or the front if there
        // is none. With two such reminders followed by a custom one, position ends at 2, so the
        // addition lands between them and the custom one.
        qsizetype position = 0;
        for (qsizetype i = 0; i < state.reminders.size(); ++i)
            if (!state.reminders.at(i).isCustom())
                position = i + 1;
        state.reminders.insert(position, builtIn);
    }
    return state;
}
