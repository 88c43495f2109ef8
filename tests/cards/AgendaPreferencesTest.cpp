/*
 * Checks how agenda preferences are stored and read back, and how they select events, reminders
 * and the order of sources. The storage test writes hand-made property lists under the preferences
 * key and loads them, then saves a changed object and loads that. The range and filter tests use
 * fixed local times in one named time zone, so their results do not depend on the clock or zone of
 * the machine.
 */
#include "main/cards/NimboAgendaPreferences.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds a complete valid record, applies the changes and then the removals, so a key given in
// both ends up absent. Starting from a valid record means each bad case below differs in one field
// only.
QByteArray record(const QVariantMap &changes, const QStringList &removed = {})
{
    QVariantMap map{{"enabled", true},           {"showEvents", true},         {"showReminders", false},
                    {"calendarIDs", QVariantList{"c1"}}, {"reminderListIDs", QVariantList{}}, {"eventDays", qint64(3)},
                    {"eventFilter", "timed"},    {"reminderFilter", "dueToday"}};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        map.insert(it.key(), it.value());
    for (const QString &key : removed)
        map.remove(key);
    return PropertyList::encode(map, PropertyList::Format::Binary);
}

// Takes wall-clock time in the calendar's own zone, so the offset in force on that date, summer or
// winter, is already part of the result.
double at(const CalendarMath &calendar, int year, int month, int day, int hour, int minute)
{
    return Clock::referenceSeconds(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone(calendar.timeZoneId().toUtf8())));
}

} // namespace

TEST(AgendaPreferences, StoredRecordsReadBackOrFallBackWhole)
{
    auto defaults = TestSupport::freshDefaults();
    const QString key = QStringLiteral("nimboAgendaPreferences");
    // Nothing stored: off, both kinds wanted, nothing chosen.
    const NimboAgendaPreferences none = NimboAgendaPreferences::load(*defaults);
    EXPECT_EQ(none, NimboAgendaPreferences());
    EXPECT_FALSE(none.enabled);
    // An empty set means nothing is chosen, while no value at all means every calendar. The two
    // must not be merged.
    EXPECT_EQ(none.calendarIDs, QSet<QString>());

    defaults->setValue(key, record({}));
    NimboAgendaPreferences p = NimboAgendaPreferences::load(*defaults);
    EXPECT_TRUE(p.enabled);
    EXPECT_FALSE(p.showReminders);
    EXPECT_EQ(p.calendarIDs, QSet<QString>({"c1"}));
    EXPECT_EQ(p.reminderListIDs, QSet<QString>());
    EXPECT_EQ(p.eventDays, 3);
    EXPECT_EQ(p.eventFilter, NimboAgendaEventFilter::timed);
    EXPECT_EQ(p.reminderFilter, NimboAgendaReminderFilter::dueToday);

    // Without the selection keys: every calendar and list.
    defaults->setValue(key, record({}, {"calendarIDs", "reminderListIDs"}));
    p = NimboAgendaPreferences::load(*defaults);
    EXPECT_FALSE(p.calendarIDs);
    EXPECT_FALSE(p.reminderListIDs);

    // The day range in normal form.
    for (const auto &[stored, read] : QList<std::pair<qint64, int>>{{0, 1}, {99, 14}, {-7, 1}, {-1, -1}, {5, 5}}) {
        // The range is kept within 1 to 14, so 0 and -7 become 1 and 99 becomes 14. Only -1 is
        // exempt, since it stands for tomorrow alone.
        defaults->setValue(key, record({{"eventDays", stored}}));
        EXPECT_EQ(NimboAgendaPreferences::load(*defaults).eventDays, read) << stored;
    }

    // Anything unreadable: the defaults as a whole.
    const QList<QByteArray> unreadable{QByteArray("not a plist"), record({{"eventFilter", "someday"}}),
                                       record({}, {"showEvents"}), record({{"enabled", "yes"}}),
                                       record({{"calendarIDs", QVariantList{qint64(3)}}})};
    // One bad field discards the good ones too: an unknown filter name, a missing showEvents, text
    // for a switch or a number among the ids each give the plain defaults. Only the two selection
    // keys may be absent.
    for (const QByteArray &data : unreadable) {
        defaults->setValue(key, data);
        EXPECT_EQ(NimboAgendaPreferences::load(*defaults), NimboAgendaPreferences());
    }

    // Saved records read back; the range is written in normal form.
    NimboAgendaPreferences saved;
    saved.enabled = true;
    saved.calendarIDs.reset();
    saved.reminderListIDs = QSet<QString>({"r1", "r2"});
    saved.eventDays = 30;
    saved.reminderFilter = NimboAgendaReminderFilter::withoutDueDate;
    saved.save(*defaults);
    // Compared with the normalized form because the object still holds 30 days, while 14 come
    // back.
    EXPECT_EQ(NimboAgendaPreferences::load(*defaults), saved.normalized());
    EXPECT_EQ(NimboAgendaPreferences::load(*defaults).eventDays, 14);
}

TEST(AgendaPreferences, EventRangesAndReminderFilters)
{
    const CalendarMath calendar(QStringLiteral("Europe/Berlin"));
    NimboAgendaPreferences p;
    const double afternoon = at(calendar, 2026, 3, 28, 15, 0);
    // The range covers the whole local day from its midnight, not from the moment asked about.
    EXPECT_EQ(p.eventRange(afternoon, calendar), std::pair(at(calendar, 2026, 3, 28, 0, 0), at(calendar, 2026, 3, 29, 0, 0)));
    p.eventDays = -1;
    // Tomorrow alone, 23 hours long across the clock change.
    const auto tomorrow = p.eventRange(afternoon, calendar);
    EXPECT_EQ(tomorrow, std::pair(at(calendar, 2026, 3, 29, 0, 0), at(calendar, 2026, 3, 30, 0, 0)));
    // The clocks go forward that night, so adding 24 hours to the start would run an hour into the
    // following day; both ends have to be computed as midnights.
    EXPECT_EQ(tomorrow->second - tomorrow->first, 23 * 3600);
    p.eventDays = 1;
    const double midnight = at(calendar, 2026, 3, 28, 0, 0);
    // The exact moment of midnight already belongs to the new day and not to the one just ended.
    EXPECT_EQ(p.eventRange(midnight, calendar)->first, midnight);

    using F = NimboAgendaReminderFilter;
    // Half an hour before midnight separates calendar days from elapsed time: 8:00 is only eight
    // and a half hours away yet counts as tomorrow, while 23:45 is still today.
    const double late = at(calendar, 2026, 5, 4, 23, 30);
    const double nextMorning = at(calendar, 2026, 5, 5, 8, 0), sameNight = at(calendar, 2026, 5, 4, 23, 45);
    struct Case { F filter; std::optional<double> due; bool passes; };
    const QList<Case> cases{
        {F::dueTomorrow, nextMorning, true}, {F::dueTomorrow, sameNight, false}, {F::dueToday, sameNight, true},
        {F::dueToday, std::nullopt, false},  {F::withoutDueDate, std::nullopt, true}, {F::withoutDueDate, sameNight, false},
        {F::withDueDate, sameNight, true},   {F::all, std::nullopt, true}};
    for (const Case &c : cases)
        EXPECT_EQ(NimboAgendaFilters::includesReminder(c.filter, c.due, late, calendar), c.passes)
            << NimboEnum::rawValue(c.filter).toStdString();
    // The second argument says whether the event lasts all day: such an event fails the timed
    // filter and passes the allDay one.
    EXPECT_FALSE(NimboAgendaFilters::includesEvent(NimboAgendaEventFilter::timed, true));
    EXPECT_TRUE(NimboAgendaFilters::includesEvent(NimboAgendaEventFilter::allDay, true));
}

TEST(AgendaPreferences, SourcesInDisplayOrder)
{
    // Names are compared without regard to case and with numbers by value, so "Work 10" follows
    // "Work 2". "work 2" and "Work 2" then tie, and b comes before y.
    const QList<NimboAgendaSource> sources{{"z", "Work 10", "Mail"}, {"b", "work 2", "Mail"}, {"a", "Home", "Mail"},
                                           {"y", "Work 2", "Mail"}};
    QStringList ids;
    for (const NimboAgendaSource &s : NimboAgendaSource::sorted(sources))
        ids << s.id;
    EXPECT_EQ(ids, QStringList({"a", "b", "y", "z"}));
}
