/*
 * Exercises the value rules of a single reminder without a scheduler: which texts, kinds and JSON
 * it accepts, how normalized() repairs stored numbers, when two schedules match, and which instant
 * an interval reminder picks next. A case usually takes a fresh reminder from a helper, writes its
 * stored fields directly, and then asks an accessor or method what it makes of them. The stored
 * fields may hold values that the accessors ignore, and several checks look at both sides.
 * Instants are plain seconds; the calendar cases get theirs from Berlin wall time through at() and
 * mon().
 */
#include "ReminderTestSupport.h"

#include "main/reminders/HealthReminderState.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Returns a copy, so a test can change the reminder and leave the built-in list alone.
HealthReminder builtIn(int index) { return HealthReminderState::builtInReminders().at(index); }
// Returns a reference, unlike builtIn(); a test that wants to change the reminder takes its own
// copy first.
const HealthReminder &standing() { return HealthReminderState::builtInReminders().at(0); }
} // namespace

TEST(HealthReminder, MindfulnessIsAHealthReminderWhateverItsStoredKind)
{
    // The stored kind is custom, yet the category is health, so category() cannot rest on
    // storedKind alone. The second half of the test shows the reverse: an ordinary custom reminder
    // becomes a health reminder once its stored kind says mindfulness.
    HealthReminder m = HealthReminder::mindfulness();
    EXPECT_EQ(m.storedKind, HealthReminderKind::custom);
    EXPECT_EQ(m.category(), NimboReminderCategory::health);
    EXPECT_EQ(m.displayTitle(), QStringLiteral("Mindfulness reminder"));
    EXPECT_EQ(m.symbolName(), QStringLiteral("leaf"));
    // This is a delivery name in real use, so it is the reminder that rules out an override here,
    // not an unreadable string.
    m.storedDelivery = QStringLiteral("systemNotification");
    EXPECT_FALSE(m.deliveryOverride().has_value());
    // The two text setters split the reminders between them: setCustomBody() refuses this one and
    // setHealthText() takes it. The limits test below shows the opposite pair for a custom
    // reminder.
    EXPECT_FALSE(m.setCustomBody(QStringLiteral("x")));
    EXPECT_TRUE(m.setHealthText(QStringLiteral("Breathe"), std::nullopt));
    EXPECT_EQ(m.displayTitle(), QStringLiteral("Breathe"));

    HealthReminder other = HealthReminder::newCustomReminder(0);
    other.storedKind = HealthReminderKind::mindfulness;
    EXPECT_EQ(other.category(), NimboReminderCategory::health);
    EXPECT_EQ(other.symbolName(), QStringLiteral("leaf"));
    // The preset text does not depend on overrides: m carries its own title by now and still
    // reports the same preset subtitle.
    EXPECT_EQ(other.presetSubtitle(), m.presetSubtitle());
}

TEST(HealthReminder, HealthTextLimitsAndPresetComparison)
{
    HealthReminder water = builtIn(1);
    // One character over the limit of 80 refuses the whole call. The subtitle "ok" would fit, but
    // it is not stored either, so a refused call leaves no half-applied change.
    EXPECT_FALSE(water.setHealthText(QString(81, QLatin1Char('a')), QStringLiteral("ok")));
    EXPECT_FALSE(water.storedTitleOverride || water.storedSubtitleOverride);
    // Trimming comes before counting: two spaces, 80 letters and a line break make 83 characters,
    // and the 80 that remain are accepted and stored.
    EXPECT_TRUE(water.setHealthText(QStringLiteral("  ") + QString(80, QLatin1Char('a')) + QStringLiteral("\n"), std::nullopt));
    EXPECT_EQ(water.storedTitleOverride, QString(80, QLatin1Char('a')));
    // The preset title (in the interface language) removes the override.
    EXPECT_TRUE(water.setHealthText(water.presetTitle(), QString()));
    EXPECT_FALSE(water.storedTitleOverride.has_value());
    EXPECT_FALSE(water.storedSubtitleOverride.has_value());
    // Grapheme clusters count as one character: 80 family emoji fit.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // One family is three emoji and two joiners, 8 UTF-16 units, so 80 of them give a QString of
    // size 640. A limit based on size() would refuse this text.
    EXPECT_TRUE(water.setHealthText(family.repeated(80), std::nullopt));
    EXPECT_FALSE(water.setHealthText(family.repeated(81), std::nullopt));

    HealthReminder custom = HealthReminder::newCustomReminder(0);
    EXPECT_FALSE(custom.setHealthText(QStringLiteral("x"), std::nullopt));
    // The body of a custom reminder has its own limit of 500, again counted after trimming. It is
    // kept in storedSubtitleOverride, and the size check at the end shows that the refused text of
    // 501 did not replace it.
    EXPECT_TRUE(custom.setCustomBody(QString(500, QLatin1Char('b')) + QStringLiteral("   ")));
    EXPECT_FALSE(custom.setCustomBody(QString(501, QLatin1Char('b'))));
    EXPECT_EQ(custom.storedSubtitleOverride->size(), 500);
}

TEST(HealthReminder, DraftFromSelection)
{
    // An empty title means that no draft is expected at all; the two flags are then not looked at.
    struct Case { QString text; std::optional<QString> title; bool hasBody; bool shortened; };
    const QString longLine(100, QLatin1Char('x'));
    const Case cases[] = {
        {QStringLiteral("  Call Anna  "), QStringLiteral("Call Anna"), false, false},
        {longLine + QStringLiteral("\r\nsecond"), QString(79, QLatin1Char('x')) + QChar(0x2026), true, false},
        {QString(600, QLatin1Char('y')), QString(79, QLatin1Char('y')) + QChar(0x2026), true, true},
        {QStringLiteral(" \n\r\n\u2028 "), std::nullopt, false, false},
        {QStringLiteral("\n\nfirst\u2029second"), QStringLiteral("first"), true, false},
    };
    for (const Case &c : cases) {
        // The title is the first line that has text, cut to 79 characters plus an ellipsis when it
        // is longer than 80. A body appears when the title could not hold everything, so 600
        // letters on a single line have one too. Only a cut body sets bodyWasShortened: the row
        // with 100 letters loses part of its title and still reports false.
        const auto draft = HealthReminder::draftFromSelection(c.text, 1000);
        ASSERT_EQ(draft.has_value(), c.title.has_value()) << c.text.toStdString();
        if (!draft)
            continue;
        EXPECT_EQ(draft->reminder.title, *c.title);
        EXPECT_EQ(draft->reminder.storedSubtitleOverride.has_value(), c.hasBody);
        EXPECT_EQ(draft->bodyWasShortened, c.shortened);
        // The draft is due one hour after the moment passed in: 1000 + 3600.
        EXPECT_EQ(draft->reminder.date, 4600);
        EXPECT_EQ(draft->reminder.storedDelivery, QStringLiteral("floatingWindow"));
    }
    const auto shortened = HealthReminder::draftFromSelection(QString(600, QLatin1Char('y')), 0);
    EXPECT_EQ(shortened->reminder.storedSubtitleOverride->size(), 500);
}

TEST(HealthReminder, IconDeliveryAndContinuousUseFlags)
{
    HealthReminder custom = HealthReminder::newCustomReminder(0);
    // Unknown names fall back when read, here to the bell and to no delivery override, but the
    // stored strings stay. The JSON round trip must return them unchanged, or saving would lose a
    // value this build does not know.
    custom.storedIcon = QStringLiteral("unicorn");
    EXPECT_EQ(custom.symbolName(), QStringLiteral("bell"));
    custom.storedDelivery = QStringLiteral("pigeon");
    EXPECT_FALSE(custom.deliveryOverride().has_value());
    const auto back = HealthReminder::fromJson(custom.toJson());
    EXPECT_EQ(back->storedIcon, QStringLiteral("unicorn"));
    EXPECT_EQ(back->storedDelivery, QStringLiteral("pigeon"));

    HealthReminder s = standing();
    s.setCountsContinuousUse(true);
    EXPECT_EQ(s.storedContinuousUse, true);
    // Switching the flag off removes it instead of storing false, so an untouched reminder and one
    // switched on and off again look the same. On the water reminder even true is not stored.
    s.setCountsContinuousUse(false);
    EXPECT_FALSE(s.storedContinuousUse.has_value());
    HealthReminder water = builtIn(1);
    water.setCountsContinuousUse(true);
    EXPECT_FALSE(water.storedContinuousUse.has_value());

    HealthReminder a = builtIn(0), b = builtIn(0);
    // A missing set and a full set both mean every day, but equality compares what is stored and
    // tells them apart. normalized() turns the full set into the missing one.
    a.storedWeekdays.reset();
    b.storedWeekdays = HealthReminder::allWeekdays();
    EXPECT_FALSE(a == b);
    // Canonically equivalent texts compare equal.
    HealthReminder c1 = custom, c2 = custom;
    // The accented letter is one code point here and a letter plus a combining accent in c2, 4
    // units against 5, so a plain QString comparison would find them different.
    c1.title = QStringLiteral("Caf\u00e9");
    c2.title = QStringLiteral("Cafe\u0301");
    EXPECT_TRUE(c1 == c2);
}

TEST(HealthReminder, JsonRejectsWhatCannotBeRead)
{
    const QJsonObject good = standing().toJson();
    EXPECT_TRUE(HealthReminder::fromJson(good).has_value());
    // Both helpers change a copy of the good object, so every case differs from readable JSON in
    // exactly one key.
    const auto without = [&good](const char *key) { QJsonObject o = good; o.remove(QLatin1String(key)); return o; };
    const auto with = [&good](const char *key, const QJsonValue &v) { QJsonObject o = good; o.insert(QLatin1String(key), v); return o; };
    EXPECT_FALSE(HealthReminder::fromJson(without("date")));
    EXPECT_FALSE(HealthReminder::fromJson(with("kind", QStringLiteral("walking"))));
    // Types are strict: the number 1 is not taken for true, and an hour of 9.5 is refused, not
    // rounded.
    EXPECT_FALSE(HealthReminder::fromJson(with("enabled", 1)));
    EXPECT_FALSE(HealthReminder::fromJson(with("hour", 9.5)));
    EXPECT_FALSE(HealthReminder::fromJson(with("id", QStringLiteral("not-a-uuid"))));
    // For an optional key null counts as absent, whereas a required key such as the date makes the
    // whole reminder unreadable when it is missing.
    const auto nulls = HealthReminder::fromJson(with("icon", QJsonValue::Null));
    ASSERT_TRUE(nulls.has_value());
    EXPECT_FALSE(nulls->storedIcon.has_value());
    const auto duplicates = HealthReminder::fromJson(with("weekdays", QJsonArray({2, 2, 3})));
    EXPECT_EQ(duplicates->storedWeekdays, (QSet<int>{2, 3}));
    // The identifier is written in upper case without braces; QUuid::toString() on its own gives
    // lower case with braces.
    EXPECT_EQ(good.value(QStringLiteral("id")).toString(), QStringLiteral("F6ACCCE2-F7DA-408B-9D9A-A5321C19517A"));
}

TEST(HealthReminder, NormalizationBounds)
{
    // Each field gets a value outside its range. Numbers are clamped, not wrapped: hour 30 becomes
    // 23 and not 6, minute -4 becomes 0, and an interval of 0 becomes 1.
    HealthReminder r = intervalReminder(QStringLiteral("  t  "), 0);
    r.hour = 30;
    r.minute = -4;
    // Nine values, two more than a week has. Once the impossible ones are dropped every day is
    // left, which is stored as no set at all.
    r.storedWeekdays = QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    r.storedIntervalStartMinute = 600;
    r.storedIntervalEndMinute = 600;
    r.storedContinuousUse = true;
    // A date that is not a number is replaced by one hour after the moment given: 100 + 3600 =
    // 3700.
    r.date = std::numeric_limits<double>::quiet_NaN();
    const HealthReminder n = r.normalized(100);
    EXPECT_EQ(n.title, QStringLiteral("t"));
    EXPECT_EQ(n.intervalMinutes, 1);
    EXPECT_EQ(n.hour, 23);
    EXPECT_EQ(n.minute, 0);
    EXPECT_FALSE(n.storedWeekdays.has_value());
    EXPECT_FALSE(n.storedIntervalStartMinute || n.storedIntervalEndMinute);
    EXPECT_FALSE(n.storedContinuousUse.has_value());
    EXPECT_EQ(n.date, 3700);

    // A day has the minutes 0 to 1439, so both starts are impossible. The valid end of 700 goes
    // with them, because a window is kept as a pair or not at all.
    for (qint64 start : {-5, 1500}) {
        HealthReminder w = intervalReminder(QStringLiteral("w"), 30);
        w.storedIntervalStartMinute = start;
        w.storedIntervalEndMinute = 700;
        EXPECT_FALSE(w.normalized(0).storedIntervalEndMinute.has_value());
    }
    HealthReminder only = intervalReminder(QStringLiteral("w"), 30);
    only.storedIntervalStartMinute = 1080;
    EXPECT_FALSE(only.normalized(0).storedIntervalStartMinute.has_value());
}

TEST(HealthReminder, ScheduleMatching)
{
    HealthReminder a = intervalReminder(QStringLiteral("a"), 30);
    HealthReminder b = a;
    b.title = QStringLiteral("other");
    b.storedIcon = QStringLiteral("star");
    // 540 and 1080 are 09:00 and 18:00. Writing this window out leaves the schedule matching a
    // reminder that stores none, and title, icon and date do not count for an interval either.
    b.storedIntervalStartMinute = 540;
    b.storedIntervalEndMinute = 1080;
    b.date += 99;
    EXPECT_TRUE(a.matchesSchedule(b));
    b.intervalMinutes = 45;
    EXPECT_FALSE(a.matchesSchedule(b));
    HealthReminder off = a;
    off.enabled = false;
    EXPECT_FALSE(a.matchesSchedule(off));

    HealthReminder once = onceReminder(QStringLiteral("o"), 10);
    // A reminder that is already on has nothing to enable. A disabled one is enabled for 20
    // against 10, but not for 10 against 10, so an equal moment is not enough.
    EXPECT_FALSE(once.enablesOnSave(HealthReminderSchedule::once, 20, 10));
    once.enabled = false;
    EXPECT_TRUE(once.enablesOnSave(HealthReminderSchedule::once, 20, 10));
    EXPECT_FALSE(once.enablesOnSave(HealthReminderSchedule::once, 10, 10));
    EXPECT_FALSE(HealthReminder::mindfulness().canPostponeToDate());
}

TEST(HealthReminder, TomorrowAtReminderTime)
{
    HealthReminder once = onceReminder(QStringLiteral("o"), at(2026, 2, 20, 18, 45));
    // Only the time of day is taken from the stored date in February; the day is the one after the
    // moment passed in, even at 23:30.
    EXPECT_EQ(once.tomorrowAtReminderTime(mon(23, 30), berlin()), at(2026, 1, 6, 18, 45));
    EXPECT_FALSE(intervalReminder(QStringLiteral("i"), 30).tomorrowAtReminderTime(mon(9, 0), berlin()));
    EXPECT_FALSE(HealthReminder::mindfulness().tomorrowAtReminderTime(mon(9, 0), berlin()));
}

TEST(HealthReminder, IntervalWindows)
{
    const CalendarMath &c = berlin();
    // 22:00 to 06:00 on working days. 2026-01-09 is a Friday.
    HealthReminder night = intervalReminder(QStringLiteral("n"), 60);
    night.storedWeekdays = HealthReminder::workdays();
    // 1320 is 22:00 and 360 is 06:00. An end before the start puts the end on the next day, and
    // the window belongs to the day on which it begins.
    night.storedIntervalStartMinute = 1320;
    night.storedIntervalEndMinute = 360;
    const auto friday = night.intervalWindow(at(2026, 1, 9, 0, 0), c);
    ASSERT_TRUE(friday);
    EXPECT_EQ(friday->first, at(2026, 1, 9, 22, 0));
    EXPECT_EQ(friday->second, at(2026, 1, 10, 6, 0));
    // No window begins on a Saturday, although Friday's runs until 06:00 that morning.
    // intervalWindowContaining() therefore has to look at the previous day as well, and on Monday
    // at 03:00 it finds only Sunday, which has no window.
    EXPECT_FALSE(night.intervalWindow(at(2026, 1, 10, 0, 0), c));
    EXPECT_EQ(night.intervalWindowContaining(at(2026, 1, 10, 3, 0), c), friday);
    EXPECT_FALSE(night.intervalWindowContaining(at(2026, 1, 12, 3, 0), c));
    EXPECT_EQ(night.nextIntervalDate(at(2026, 1, 12, 3, 0), c, true), at(2026, 1, 12, 22, 0));
    // From 01:00 the grid of the previous evening continues.
    EXPECT_EQ(night.nextIntervalDate(at(2026, 1, 13, 0, 30), c, true), at(2026, 1, 13, 1, 0));

    HealthReminder allDay = intervalReminder(QStringLiteral("d"), 60);
    allDay.storedIntervalStartMinute = 0;
    allDay.storedIntervalEndMinute = 1439;
    EXPECT_EQ(allDay.intervalWindow(mon(0, 0), c)->second, mon(23, 59));
    // The end is 23:59:00 sharp, so the last minute of the day lies outside even the longest
    // window.
    EXPECT_FALSE(allDay.intervalWindowContaining(mon(23, 59, 30), c));

    HealthReminder same = intervalReminder(QStringLiteral("s"), 60);
    same.storedIntervalStartMinute = 600;
    same.storedIntervalEndMinute = 600;
    // Equal start and end give no window until normalized() clears the pair; the reminder then
    // uses the default window, which begins at 09:00.
    EXPECT_FALSE(same.intervalWindow(mon(0, 0), c));
    EXPECT_EQ(same.normalized(0).intervalWindow(mon(0, 0), c)->first, mon(9, 0));

    HealthReminder none = intervalReminder(QStringLiteral("e"), 60);
    // An empty set means no day at all, in contrast to a missing one. It stops an interval
    // reminder, while a one-time reminder does not look at weekdays.
    none.storedWeekdays = QSet<int>();
    EXPECT_FALSE(none.canSchedule());
    EXPECT_FALSE(none.nextIntervalDate(mon(9, 0), c, true));
    HealthReminder onceNoDays = onceReminder(QStringLiteral("o"), 10);
    onceNoDays.storedWeekdays = QSet<int>();
    EXPECT_TRUE(onceNoDays.canSchedule());
}

TEST(HealthReminder, NextIntervalDateTable)
{
    struct Case { qint64 minutes; double from; bool aligned; double expected; };
    const Case cases[] = {
        {45, mon(10, 10), true, mon(10, 30)},
        {45, mon(10, 10), false, mon(10, 10)},
        {45, mon(8, 0), true, mon(9, 0)},
        {45, mon(8, 0), false, mon(9, 0)},
        {45, mon(18, 0), true, at(2026, 1, 6, 9, 0)},
        {45, mon(18, 0), false, at(2026, 1, 6, 9, 0)},
        {120, mon(17, 30), true, at(2026, 1, 6, 9, 0)},
        {1440, mon(9, 0, 1), true, at(2026, 1, 6, 9, 0)},
        {30, mon(9, 0), true, mon(9, 0)},
    };
    for (const Case &c : cases) {
        const HealthReminder r = intervalReminder(QStringLiteral("r"), c.minutes);
        // Aligned results lie on a grid counted from the start of the window: for 45 minutes that
        // is 09:00, 09:45, 10:30, so 10:10 gives 10:30. Unaligned, a moment inside the window is
        // returned as it is. For 120 minutes the point after 17:00 would be 19:00, outside the
        // window, so the next day's start is taken.
        EXPECT_EQ(r.nextIntervalDate(c.from, berlin(), c.aligned), c.expected) << c.minutes;
    }
}

TEST(HealthReminder, WindowsAcrossDaylightSavingChanges)
{
    HealthReminder spring = intervalReminder(QStringLiteral("s"), 30);
    spring.storedIntervalStartMinute = 150; // 02:30
    spring.storedIntervalEndMinute = 360;
    // Berlin clocks jump from 02:00 to 03:00 that night, so 02:30 does not exist. The window opens
    // at the first moment after the gap, 03:00, and not at 03:30.
    EXPECT_EQ(spring.intervalWindow(at(2026, 3, 29, 0, 0), berlin())->first, at(2026, 3, 29, 3, 0));

    HealthReminder autumn = intervalReminder(QStringLiteral("a"), 30);
    autumn.storedIntervalStartMinute = 0;
    autumn.storedIntervalEndMinute = 90; // 01:30 exists once; 02:30 twice
    autumn.storedIntervalEndMinute = 150;
    const auto w = autumn.intervalWindow(at(2026, 10, 25, 0, 0), berlin());
    // The window ends at the second 02:30 (CET): the first one (CEST, 00:30 UTC) plus an hour.
    const double firstHalfPast = Clock::referenceSeconds(QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC));
    ASSERT_TRUE(w);
    // The window therefore lasts three and a half hours of real time, from 00:00 CEST to 02:30
    // CET, though the wall clock suggests two and a half.
    EXPECT_EQ(w->second, firstHalfPast + 3600);
}
