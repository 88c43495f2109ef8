/*
 * Holds the rules for what the agenda shows and converts the user's choices to and from a stored
 * property list. load() and decode() check the types of a record and fall back to defaults when it
 * is unusable, while save() and encoded() write the form that decode() accepts. The day count
 * passes through normalizedEventDays() on reading, on writing and before eventRange() turns it
 * into instants. The filter functions and the title collator are also what the store uses to
 * choose and order its rows.
 */
#include "main/cards/NimboAgendaPreferences.h"

#include "main/shell/Localization.h"
#include "platform/CalendarMath.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QVariantMap>

#include <algorithm>

QCollator agendaTitleCollator()
{
    // The C locale's collation knows no numeric order; English stands in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    // Digits compare as numbers, so "Week 2" comes before "Week 10"; plain text order would
    // reverse them.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

namespace NimboAgendaFilters {

bool includesEvent(NimboAgendaEventFilter filter, bool isAllDay)
{
    switch (filter) {
    case NimboAgendaEventFilter::all: return true;
    case NimboAgendaEventFilter::timed: return !isAllDay;
    case NimboAgendaEventFilter::allDay: return isAllDay;
    }
    return true;
}

bool includesReminder(NimboAgendaReminderFilter filter, std::optional<double> dueDate, double now,
                      const CalendarMath &calendar)
{
    switch (filter) {
    case NimboAgendaReminderFilter::all: return true;
    // The optional is tested before it is dereferenced, so a reminder without a due date never
    // matches a day filter.
    case NimboAgendaReminderFilter::dueToday: return dueDate && calendar.isSameDay(*dueDate, now);
    case NimboAgendaReminderFilter::dueTomorrow:
        return dueDate && calendar.isSameDay(*dueDate, calendar.addingDays(now, 1).value_or(now));
    case NimboAgendaReminderFilter::withDueDate: return dueDate.has_value();
    case NimboAgendaReminderFilter::withoutDueDate: return !dueDate.has_value();
    }
    return true;
}

} // namespace NimboAgendaFilters

int NimboAgendaPreferences::normalizedEventDays(int days)
{
    // -1 is a mode of its own and must escape the clamp, which would turn it into 1. Other values
    // are pulled into range: 0 and -5 become 1, 20 becomes 14.
    return days == -1 ? -1 : std::clamp(days, 1, 14);
}

NimboAgendaPreferences NimboAgendaPreferences::normalized() const
{
    NimboAgendaPreferences copy = *this;
    copy.eventDays = normalizedEventDays(eventDays);
    return copy;
}

namespace {

QVariantList idList(const QSet<QString> &ids)
{
    // A QSet has no fixed iteration order; sorting makes equal selections produce the same list.
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    QVariantList list;
    for (const QString &id : std::as_const(sorted))
        list.append(id);
    return list;
}

// Absent key: none; anything but an array of text: the record is unreadable.
bool readIDs(const QVariantMap &map, const QString &key, std::optional<QSet<QString>> &ids)
{
    // The absent key has to stay distinct from an empty array: the first selects every source, the
    // second selects none.
    if (!map.contains(key)) {
        ids.reset();
        return true;
    }
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    QSet<QString> set;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return false;
        set.insert(item.toString());
    }
    // Assigned only once every item has proved to be text, so a bad item leaves the caller's value
    // as it was.
    ids = set;
    return true;
}

} // namespace

QByteArray NimboAgendaPreferences::encoded() const
{
    QVariantMap map;
    map.insert(QStringLiteral("enabled"), enabled);
    map.insert(QStringLiteral("showEvents"), showEvents);
    map.insert(QStringLiteral("showReminders"), showReminders);
    // A selection of "every calendar" is stored by leaving the key out, which readIDs() turns back
    // into an empty optional. An empty set still writes its key, with an empty array.
    if (calendarIDs)
        map.insert(QStringLiteral("calendarIDs"), idList(*calendarIDs));
    if (reminderListIDs)
        map.insert(QStringLiteral("reminderListIDs"), idList(*reminderListIDs));
    // Written as a 64-bit integer because decode() accepts no other type for the day count.
    map.insert(QStringLiteral("eventDays"), qint64(normalizedEventDays(eventDays)));
    map.insert(QStringLiteral("eventFilter"), NimboEnum::rawValue(eventFilter));
    map.insert(QStringLiteral("reminderFilter"), NimboEnum::rawValue(reminderFilter));
    return PropertyList::encode(map, PropertyList::Format::Binary);
}

std::optional<NimboAgendaPreferences> NimboAgendaPreferences::decode(const QByteArray &data)
{
    const PropertyList::DecodeResult result = PropertyList::decode(data, 1 << 20);
    if (!result.ok() || result.value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = result.value.toMap();
    auto boolean = [&](const char *key) -> std::optional<bool> {
        const QVariant v = map.value(QLatin1String(key));
        return v.typeId() == QMetaType::Bool ? std::optional(v.toBool()) : std::nullopt;
    };
    const auto enabled = boolean("enabled"), showEvents = boolean("showEvents"), showReminders = boolean("showReminders");
    const QVariant days = map.value(QStringLiteral("eventDays"));
    const auto eventFilter = NimboEnum::fromRawValue<NimboAgendaEventFilter>(
        map.value(QStringLiteral("eventFilter")).typeId() == QMetaType::QString ? map.value(QStringLiteral("eventFilter")).toString() : QString());
    const auto reminderFilter = NimboEnum::fromRawValue<NimboAgendaReminderFilter>(
        map.value(QStringLiteral("reminderFilter")).typeId() == QMetaType::QString ? map.value(QStringLiteral("reminderFilter")).toString() : QString());
    // One missing or mistyped required value rejects the whole record, so no mix of stored and
    // default settings results. The optionals are dereferenced only after this check.
    if (!enabled || !showEvents || !showReminders || days.typeId() != QMetaType::LongLong || !eventFilter || !reminderFilter)
        return std::nullopt;
    NimboAgendaPreferences p;
    p.enabled = *enabled;
    p.showEvents = *showEvents;
    p.showReminders = *showReminders;
    if (!readIDs(map, QStringLiteral("calendarIDs"), p.calendarIDs)
        || !readIDs(map, QStringLiteral("reminderListIDs"), p.reminderListIDs))
        return std::nullopt;
    const qint64 stored = days.toLongLong();
    // Clamped while still 64 bits wide, because narrowing first could change the meaning:
    // 4294967295 would typically become -1, "tomorrow only". Here it becomes 1000 and then 14.
    p.eventDays = normalizedEventDays(int(std::clamp<qint64>(stored, -1000, 1000)));
    p.eventFilter = *eventFilter;
    p.reminderFilter = *reminderFilter;
    return p;
}

NimboAgendaPreferences NimboAgendaPreferences::load(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QLatin1String(kDefaultsKey));
    if (value.typeId() != QMetaType::QByteArray)
        return {};
    return decode(value.toByteArray()).value_or(NimboAgendaPreferences());
}

void NimboAgendaPreferences::save(UserDefaults &defaults) const
{
    const QByteArray data = encoded();
    // An empty encoding is not written, so an earlier record stays in place.
    if (!data.isEmpty())
        defaults.setValue(QLatin1String(kDefaultsKey), data);
}

std::optional<std::pair<double, double>> NimboAgendaPreferences::eventRange(double now, const CalendarMath &calendar) const
{
    const int days = normalizedEventDays(eventDays);
    const double today = calendar.startOfDay(now);
    // Both ends are counted from the start of today. With 3 days the range runs from today to the
    // start of the fourth day; with -1 it runs from the start of tomorrow to the start of the day
    // after.
    const auto from = calendar.addingDays(today, days == -1 ? 1 : 0);
    const auto to = calendar.addingDays(today, days == -1 ? 2 : days);
    if (!from || !to || !(*from < *to))
        return std::nullopt;
    return std::pair(*from, *to);
}

QList<NimboAgendaSource> NimboAgendaSource::sorted(QList<NimboAgendaSource> sources)
{
    const QCollator collator = agendaTitleCollator();
    std::stable_sort(sources.begin(), sources.end(), [&](const NimboAgendaSource &a, const NimboAgendaSource &b) {
        if (const int c = collator.compare(a.title, b.title))
            return c < 0;
        if (const int c = collator.compare(a.accountTitle, b.accountTitle))
            return c < 0;
        // The identifier settles equal titles and accounts, so sources with distinct identifiers
        // keep one order whatever order they arrive in.
        return a.id < b.id;
    });
    return sources;
}

QString NimboAgendaRow::displayTitle(const QString &title)
{
    // Trimming comes first so that a title made only of spaces also gets the untitled text.
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? L("无标题日程") : trimmed;
}
