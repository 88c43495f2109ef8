/*
 * Tests for the reminder list, its window and the reminder editor, driven through their real
 * widgets. The helpers at the top build reminders, read labels by object name and flush queued
 * events; the three fixtures add a FakeClock and record what the widgets report. Content tests
 * hand a snapshot to the list, act on a row and compare the reported actions, since the list asks
 * its owner for a change and then waits for a new snapshot. Window and editor tests put up sheets,
 * which must be ended and flushed before another can take their place or the fixture goes away.
 * Expected texts go through the same L() lookup as the widgets, so they follow the language in
 * use.
 */
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/settings/HealthReminderEditor.h"
#include "main/settings/NimboHistoryList.h"
#include "main/settings/NimboReminderListWindow.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/ReminderDeliveryChoices.h"
#include "main/settings/ReminderScheduleSummary.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/fake/FakeClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using Kind = NimboReminderListAction::Kind;

// The daily schedule keeps tests on a plain repeating reminder unless they set another one. The id
// comes from newCustomReminder; tests look up rows and fill maps by it, so two reminders made here
// must not share one.
HealthReminder custom(const QString &title, bool enabled = true)
{
    HealthReminder r = HealthReminder::newCustomReminder(0);
    r.title = title;
    r.enabled = enabled;
    r.schedule = HealthReminderSchedule::daily;
    return r;
}

// Built field by field, with the id set by hand because rows, maps and actions are keyed by it.
// Title, icon and weekdays stay unset, so what a test sees for them comes from the built-in kind.
HealthReminder builtIn(HealthReminderKind kind)
{
    HealthReminder r;
    r.id = QUuid::createUuid();
    r.storedKind = kind;
    r.enabled = true;
    r.schedule = HealthReminderSchedule::interval;
    return r;
}

// Keeps the list's order, so one comparison checks both which reminders are present and how they
// are sorted.
QStringList titles(const QList<HealthReminder> &list)
{
    QStringList t;
    for (const HealthReminder &r : list)
        t << r.title;
    return t;
}

// The whole text of a row's label (one-line labels may show it cut).
QString labelText(QWidget *row, const char *name)
{
    // A missing row or label gives an empty string, so a comparison with a real text fails as an
    // expectation instead of crashing on a null pointer. The accessible name wins over the visible
    // text when there is one, because the visible text may be shortened to fit.
    auto *label = row ? row->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
    return label ? label->accessibleName().isEmpty() ? label->text() : label->accessibleName() : QString();
}

// How far a symbol label's most opaque pixel lies from `color` in its
// largest red, green or blue step (alpha aside: the antialiased edges and a
// translucent text colour only change coverage).
int inkDistance(const QLabel *label, const QColor &color)
{
    // ARGB32 holds colours that are not multiplied by their alpha, so a half-covered edge pixel
    // still reads as the ink's own colour.
    const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    // Keeps the first pixel with the highest alpha: a later one replaces it on a strictly greater
    // alpha. The validity test lets the very first pixel in, whatever its alpha.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); !ink.isValid() || c.alpha() > ink.alpha())
                ink = c;
    // An empty or wholly transparent image has no ink to judge. 255 is the largest step a channel
    // can differ by, so callers that allow a distance of 2 fail on a blank symbol.
    if (!ink.isValid() || ink.alpha() == 0)
        return 255;
    // The largest single channel step, not a sum: ink (238, 236, 238) against (238, 238, 238) is 2
    // away, and so would be (236, 236, 236).
    return std::max({std::abs(ink.red() - color.red()), std::abs(ink.green() - color.green()),
                     std::abs(ink.blue() - color.blue())});
}

// Lets closed sheets and rebuilt rows really go away and lets pending layout and palette events
// arrive. Call it after closing a sheet and before checking that it is gone, or before opening the
// next one on the same parent.
void settle()
{
    // Handling one round's events can queue new ones, such as a deletion asked for by a close
    // handler, so the flush is repeated.
    for (int i = 0; i < 3; ++i) {
        // Deferred deletions are sent by name because processEvents() on its own leaves them
        // queued when no event loop is running, as is the case in a test body.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

// Switched-on reminders sort by their next due time, equal times keep the list's order, and those
// with no due time come last, also in list order. Switched-off ones come out in reverse list
// order, so the one added last leads.
TEST(ReminderListSnapshot, ListsSwitchedOnByDueDateAndSwitchedOffNewestFirst)
{
    NimboReminderListSnapshot s;
    const HealthReminder ten = custom(QStringLiteral("ten")), nine = custom(QStringLiteral("nine")),
                         none = custom(QStringLiteral("none")), nine2 = custom(QStringLiteral("nine2")),
                         none2 = custom(QStringLiteral("none2"));
    const HealthReminder a = custom(QStringLiteral("A"), false), b = custom(QStringLiteral("B"), false),
                         c = custom(QStringLiteral("C"), false);
    // Switched-on and switched-off reminders are interleaved on purpose: neither result can come
    // out right by copying a run of the input.
    s.reminders = {ten, a, none, nine, b, nine2, none2, c};
    // 32400 is 09:00 and 36000 is 10:00 in seconds. Both nines share 32400, so "nine" stays ahead
    // of "nine2", and "ten" follows although it stands first in the list.
    s.nextDueByID = {{ten.id, 36000}, {nine.id, 32400}, {nine2.id, 32400}};
    EXPECT_EQ(titles(s.enabled()), (QStringList{"nine", "nine2", "ten", "none", "none2"}));
    EXPECT_EQ(titles(s.disabled()), (QStringList{"C", "B", "A"}));

    // Equality has to cover the fields beside the reminders too. Each change below is made to a
    // fresh copy, so each inequality is down to a single field.
    NimboReminderListSnapshot same = s;
    EXPECT_TRUE(same == s);
    same.pendingPostponementIDs.insert(ten.id);
    EXPECT_FALSE(same == s);
    same = s;
    same.pauseMessage = QStringLiteral("paused");
    EXPECT_FALSE(same == s);
}

// The date itself counts as past: a reminder for 1000 is expired at 1000 and not yet at 999. Being
// switched on, or being a built-in kind, rules expiry out even when the date lies well behind,
// here 1000 against 2000.
TEST(ReminderListSnapshot, OnlySwitchedOffCustomOneTimeRemindersThatArePastExpire)
{
    HealthReminder once = custom(QStringLiteral("once"), false);
    once.schedule = HealthReminderSchedule::once;
    once.date = 1000;
    EXPECT_TRUE(isExpiredOneTimeReminder(once, 1000));
    EXPECT_FALSE(isExpiredOneTimeReminder(once, 999));
    HealthReminder on = once;
    on.enabled = true;
    EXPECT_FALSE(isExpiredOneTimeReminder(on, 2000));
    HealthReminder water = builtIn(HealthReminderKind::water);
    water.enabled = false;
    water.schedule = HealthReminderSchedule::once;
    water.date = 1000;
    EXPECT_FALSE(isExpiredOneTimeReminder(water, 2000));
}

// The content height is rounded up, held between 90 and 420, and limited by the screen. The lower
// bound wins over the screen, so a list on a tiny display keeps a usable height; an unknown screen
// height leaves just the two bounds.
TEST(ReminderListWindow, FitsTheContentHeightWithinTheScreen)
{
    struct Case
    {
        // The height the content asks for. It may be fractional: 250.2 becomes 251, since rounding
        // down would cut the last line of pixels.
        double measured;
        // The screen height on offer, or nothing when it is not known; then 800 is held to 420 by
        // the upper bound alone.
        std::optional<int> available;
        // Height taken by the window around the content. With 300 available and 28 here, 272 would
        // remain, yet 240 is expected, so a further 32 stays free.
        int chrome;
        int expected;
    };
    const Case cases[] = {
        {250, 900, 28, 250}, {800, 900, 28, 420}, {40, 900, 28, 90},       {800, 300, 28, 240},
        {250.2, 900, 28, 251}, {800, 100, 28, 90}, {800, std::nullopt, 28, 420},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NimboReminderListWindow::fittedContentHeight(c.measured, c.available, c.chrome), c.expected)
            << c.measured << " on " << c.available.value_or(-1);
}

// A summary joins cadence, time window and days with a middle dot. Days are numbered 1 to 7 with
// the weekend at both ends: {1, 7} is the weekend and {2, 3, 4, 5, 6} the workdays.
TEST(ReminderScheduleSummary, DescribesCadenceWindowAndDays)
{
    const QString j = QStringLiteral(" · ");
    // No window or weekdays are set here, so this case also pins the defaults: 09:00 to 18:00 on
    // every day.
    HealthReminder interval = custom(QStringLiteral("x"));
    interval.schedule = HealthReminderSchedule::interval;
    interval.intervalMinutes = 60;
    EXPECT_EQ(reminderScheduleSummary(interval), L("每 %@ 分钟", QStringLiteral("60")) + j + QStringLiteral("09:00–18:00") + j + L("每天"));

    HealthReminder standing = builtIn(HealthReminderKind::standing);
    standing.intervalMinutes = 60;
    // Counting continuous use changes the wording of the cadence; the window and day parts stay as
    // they are for a plain interval.
    standing.setCountsContinuousUse(true);
    EXPECT_EQ(reminderScheduleSummary(standing),
              L("连续使用 %@ 分钟", QStringLiteral("60")) + j + QStringLiteral("09:00–18:00") + j + L("每天"));

    HealthReminder night = interval;
    night.intervalMinutes = 30;
    // Minutes of the day: 1320 / 60 is 22:00 and 360 / 60 is 06:00. An end before the start means
    // the window runs past midnight, and the text has to say that the end falls on the next day.
    night.storedIntervalStartMinute = 1320;
    night.storedIntervalEndMinute = 360;
    night.storedWeekdays = QSet<int>{2, 3, 4, 5, 6};
    EXPECT_EQ(reminderScheduleSummary(night), L("每 %@ 分钟", QStringLiteral("30")) + j
                                                  + L("%@ 至次日 %@", QStringLiteral("22:00"), QStringLiteral("06:00")) + j
                                                  + L("工作日"));

    HealthReminder daily = custom(QStringLiteral("d"));
    daily.hour = 8;
    daily.minute = 0;
    // An empty set differs from an unset one: unset reads as every day, while an empty set drops
    // the day part and its separator, leaving the bare "08:00".
    daily.storedWeekdays = QSet<int>();
    EXPECT_EQ(reminderScheduleSummary(daily), QStringLiteral("08:00"));
    daily.storedWeekdays = QSet<int>{1, 7};
    EXPECT_EQ(reminderScheduleSummary(daily), QStringLiteral("08:00") + j + L("周末"));

    HealthReminder once = custom(QStringLiteral("o"));
    once.schedule = HealthReminderSchedule::once;
    // Weekdays left over from an earlier repeating schedule must not show up for a one-time
    // reminder, whose summary holds just the date and time.
    once.storedWeekdays = QSet<int>{2};
    const QDateTime at(QDate(2026, 3, 5), QTime(14, 0));
    once.date = Clock::referenceSeconds(at);
    EXPECT_EQ(reminderScheduleSummary(once), L("单次 · %@", QStringLiteral("2026/03/05  14:00")));

    EXPECT_EQ(reminderWeekdayPattern({1, 2, 3, 4, 5, 6, 7}), ReminderWeekdayPattern::everyDay);
    EXPECT_EQ(reminderWeekdayPattern({2, 3, 4, 5, 6}), ReminderWeekdayPattern::workdays);
    EXPECT_EQ(reminderWeekdayPattern({1, 7}), ReminderWeekdayPattern::weekend);
    // A set that misses one workday, or holds no day at all, is not rounded to the nearest named
    // pattern; both fall back to custom.
    EXPECT_EQ(reminderWeekdayPattern({2, 3, 4, 5}), ReminderWeekdayPattern::custom);
    EXPECT_EQ(reminderWeekdayPattern({}), ReminderWeekdayPattern::custom);
}

// ---- The list's content --------------------------------------------------------------

class ReminderListContentTest : public ::testing::Test
{
protected:
    // Current fake time in the same reference seconds that reminder dates and due times use, so
    // tests can place them before or after it by plain arithmetic.
    double now() const { return Clock::referenceSeconds(clock.now()); }
    // The callback captures the fixture and appends to its list, so the content must be destroyed
    // before the fixture. The tests hold it in a local unique_ptr, which goes at the end of the
    // test body. The snapshot is handed over once; later changes to a test's own snapshot reach
    // the list through setSnapshot().
    std::unique_ptr<NimboReminderListContent> make(const NimboReminderListSnapshot &snapshot)
    {
        return std::make_unique<NimboReminderListContent>(clock, snapshot,
                                                          [this](const NimboReminderListAction &a) { actions << a; });
    }
    // Shared with the content, so advancing it here moves the list's idea of the present too.
    FakeClock clock;
    // Requests from the list in the order they were made. Nothing here carries them out, so the
    // list goes on showing the old snapshot after each one.
    QList<NimboReminderListAction> actions;
};

// With no switched-off reminder there is no section to open, so its toggle must be missing rather
// than merely disabled. Creating concerns no existing reminder, hence the null id in the reported
// action.
TEST_F(ReminderListContentTest, EmptySnapshotShowsTheHeaderAndTheEmptyText)
{
    NimboReminderListSnapshot s;
    s.allowsChanges = true;
    auto content = make(s);
    EXPECT_TRUE(content->findChild<QLabel *>(QStringLiteral("emptyText")));
    EXPECT_FALSE(content->findChild<QWidget *>(QStringLiteral("disabledToggle")));
    content->createButton()->click();
    EXPECT_EQ(actions, (QList<NimboReminderListAction>{{Kind::create, {}, false}}));
}

// The move is worth naming when the detail would otherwise hide it. If the next due time equals
// the postponed time, the summary stands alone; if it is later, or there is none at all, the
// postponed time is put in front of the summary.
TEST_F(ReminderListContentTest, DetailLineNamesAMoveOnlyWhenTheNextDateDiffers)
{
    HealthReminder r = custom(QStringLiteral("moved"));
    NimboReminderListSnapshot s;
    s.reminders = {r};
    s.postponedByID = {{r.id, now() + 3600}};
    s.nextDueByID = {{r.id, now() + 3600}};
    auto content = make(s);
    const QString summary = reminderScheduleSummary(r);
    EXPECT_EQ(labelText(content->rowFor(r.id), "detail"), summary);
    // The reminder stays postponed to one hour from now while the next due time becomes two hours
    // from now. The two differ, so the label has to name the one-hour date.
    s.nextDueByID = {{r.id, now() + 7200}};
    content->setSnapshot(s);
    const QString moved = NimboHistoryEntry::relativeLabel(Clock::fromReferenceSeconds(now() + 3600), clock.now());
    EXPECT_EQ(labelText(content->rowFor(r.id), "detail"), L("已改期至 %@", moved) + QStringLiteral(" · ") + summary);
    s.nextDueByID.clear();
    content->setSnapshot(s);
    EXPECT_EQ(labelText(content->rowFor(r.id), "detail"), L("已改期至 %@", moved) + QStringLiteral(" · ") + summary);
}

// Covers four kinds of row at once: one with a move still pending, a custom one without a title,
// and a built-in and a custom one that are switched off.
TEST_F(ReminderListContentTest, RowsOfferWhatTheirReminderAllows)
{
    HealthReminder pending = custom(QStringLiteral("pending"));
    HealthReminder untitled = custom(QString());
    HealthReminder offBuiltIn = builtIn(HealthReminderKind::water);
    offBuiltIn.enabled = false;
    HealthReminder offCustom = custom(QStringLiteral("off"), false);
    NimboReminderListSnapshot s;
    s.reminders = {pending, untitled, offBuiltIn, offCustom};
    s.pendingPostponementIDs = {pending.id};
    s.allowsChanges = true;
    auto content = make(s);
    // Rows of switched-off reminders do not exist until their section is open; rowFor() would give
    // null for them and the lookups below would go through a null pointer.
    content->setShowsDisabled(true);

    // A pending move: only the note, then the custom reminder's delete.
    auto *more = content->rowFor(pending.id)->findChild<QToolButton *>(QStringLiteral("more"));
    ASSERT_TRUE(more);
    // Separators are written as "-", so a single list comparison checks the entries, their order
    // and their grouping.
    QStringList items;
    for (QAction *a : more->menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{L("已有改期尚未结束"), QStringLiteral("-"), L("删除…")}));
    // Deletion sits last in the menu. Triggering it reports a removal with the row's id; the
    // reminder stays in place until the owner sends a snapshot without it.
    more->menu()->actions().last()->trigger();
    EXPECT_EQ(actions.last(), (NimboReminderListAction{Kind::remove, pending.id, false}));

    // Unschedulable custom reminders get the trash button; built-in ones nothing.
    EXPECT_TRUE(content->rowFor(untitled.id)->findChild<QToolButton *>(QStringLiteral("delete")));
    EXPECT_TRUE(content->rowFor(offCustom.id)->findChild<QToolButton *>(QStringLiteral("delete")));
    EXPECT_FALSE(content->rowFor(offBuiltIn.id)->findChild<QToolButton *>(QStringLiteral("delete")));
    EXPECT_FALSE(content->rowFor(offBuiltIn.id)->findChild<QToolButton *>(QStringLiteral("more")));
    EXPECT_FALSE(content->rowFor(offCustom.id)->findChild<QLabel *>(QStringLiteral("nextDue")));

    // A switch reports the wish and keeps showing the snapshot's value.
    auto *toggle = content->rowFor(offCustom.id)->findChild<QAbstractButton *>(QStringLiteral("switch"));
    // A click flips a checkable button by itself, so the row has to put it back: the snapshot
    // still says the reminder is off, and the owner may refuse the change.
    toggle->click();
    EXPECT_EQ(actions.last(), (NimboReminderListAction{Kind::setEnabled, offCustom.id, true}));
    EXPECT_FALSE(toggle->isChecked());
}

// When changes are not allowed, creating, clearing and the row's actions are disabled but stay in
// place. Reading remains possible: a body can be unfolded and the section of switched-off
// reminders opened.
TEST_F(ReminderListContentTest, WithoutChangesOnlyDisclosureAndSectionToggleWork)
{
    HealthReminder r = custom(QStringLiteral("body"));
    r.storedSubtitleOverride = QStringLiteral("Some body text");
    HealthReminder off = custom(QStringLiteral("off"), false);
    off.schedule = HealthReminderSchedule::once;
    // One minute in the past makes this reminder expired, which is what brings up the clear button
    // whose disabled state is checked below.
    off.date = now() - 60;
    NimboReminderListSnapshot s;
    s.reminders = {r, off};
    s.allowsChanges = false;
    auto content = make(s);
    EXPECT_FALSE(content->createButton()->isEnabled());
    ASSERT_TRUE(content->clearButton());
    EXPECT_FALSE(content->clearButton()->isEnabled());
    EXPECT_FALSE(content->rowFor(r.id)->findChild<QWidget *>(QStringLiteral("actions"))->isEnabled());
    content->toggleExpanded(r.id);
    EXPECT_EQ(labelText(content->rowFor(r.id), "body"), QStringLiteral("Some body text"));
    auto *section = content->findChild<QToolButton *>(QStringLiteral("disabledToggle"));
    EXPECT_EQ(section->text(), L("已关闭的提醒 · %@", QStringLiteral("1")));
    EXPECT_TRUE(section->isEnabled());

    // Expansion survives a new snapshot.
    s.allowsChanges = true;
    // A snapshot may rebuild the rows, so which ones are unfolded has to be remembered by reminder
    // id and not by the row widget.
    content->setSnapshot(s);
    EXPECT_EQ(labelText(content->rowFor(r.id), "body"), QStringLiteral("Some body text"));
    // A row without a body cannot open.
    EXPECT_FALSE(content->rowFor(off.id));
    // Opening the section creates the row that was null just before.
    content->setShowsDisabled(true);
    EXPECT_FALSE(content->rowFor(off.id)->findChild<QToolButton *>(QStringLiteral("disclosure")));
}

// Expiry comes from time passing and not from new data: no snapshot is set between the checks, so
// the list must react to the clock by itself.
TEST_F(ReminderListContentTest, TheClearButtonAppearsOnceAReminderExpires)
{
    HealthReminder off = custom(QStringLiteral("soon"), false);
    off.schedule = HealthReminderSchedule::once;
    off.date = now() + 60;
    NimboReminderListSnapshot s;
    s.reminders = {off};
    s.allowsChanges = true;
    auto content = make(s);
    EXPECT_FALSE(content->clearButton());
    clock.advance(30);
    EXPECT_FALSE(content->clearButton());
    // The two advances add up to 90 seconds, which takes the time past the date 60 seconds ahead;
    // after the first 30 it still lay in the future.
    clock.advance(60);
    ASSERT_TRUE(content->clearButton());
    content->clearButton()->click();
    EXPECT_EQ(actions.last().kind, Kind::clearExpired);
}

// Colours worked out when the list was built would go stale on an appearance change, so the
// background, the section heading and the detail lines are compared with the palette after each
// switch.
TEST_F(ReminderListContentTest, FollowsALightDarkSwitchWhileOpen)
{
    HealthReminder on = custom(QStringLiteral("on")), off = custom(QStringLiteral("off"), false);
    NimboReminderListSnapshot s;
    s.reminders = {on, off};
    auto content = make(s);
    content->setShowsDisabled(true);
    content->show();
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x9e));
    // Dark first, then light: both directions are covered, and the last pass puts the original
    // palette back for the tests that follow.
    for (const bool isDark : {true, false}) {
        const QPalette &palette = isDark ? dark : light;
        SCOPED_TRACE(isDark ? "dark" : "light");
        QApplication::setPalette(palette);
        // Palette changes reach the widgets as events, and rows may be replaced in answer to them.
        // Look widgets up after this point, as the loop does, and do not carry pointers from one
        // pass to the next.
        settle();
        EXPECT_EQ(content->palette().color(QPalette::Window), SettingsPalette::canvas().resolved(isDark));
        const QColor secondary = palette.color(QPalette::PlaceholderText);
        QLabel *heading = nullptr;
        // The heading is recognised by its accessible description, which also ties the test to
        // what a screen reader is told.
        for (QLabel *label : content->findChildren<QLabel *>())
            if (label->accessibleDescription() == QLatin1String("heading"))
                heading = label;
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), secondary);
        for (const HealthReminder &r : {on, off}) {
            auto *detail = content->rowFor(r.id)->findChild<QWidget *>(QStringLiteral("detail"));
            ASSERT_TRUE(detail);
            EXPECT_EQ(detail->palette().color(QPalette::WindowText), secondary);
        }
    }
}

// Symbols are rendered to pixmaps, which do not recolour with the palette as text does. They have
// to be drawn again on a switch, so the test reads their actual pixels.
TEST_F(ReminderListContentTest, SymbolsTakeTheColourOfTheirTextInEitherAppearance)
{
    const HealthReminder bell = custom(QStringLiteral("bell")), drop = builtIn(HealthReminderKind::water);
    NimboReminderListSnapshot s;
    s.reminders = {bell, drop};
    s.pauseMessage = QStringLiteral("Paused");
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x9e));
    // Puts the application's palette back however the test ends; a failed ASSERT returns from the
    // body early, and the palette is shared by the whole process.
    const auto restore = qScopeGuard([&light] { QApplication::setPalette(light); });
    // Opened dark, then switched while open, both ways.
    QApplication::setPalette(dark);
    auto content = make(s);
    content->show();
    // The first pass repeats the palette the list was opened with and so checks the symbols as
    // first drawn; the next two switch to light and back.
    for (const bool isDark : {true, false, true}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        const QPalette &palette = isDark ? dark : light;
        QApplication::setPalette(palette);
        settle();
        for (const HealthReminder &r : {bell, drop}) {
            auto *symbol = content->rowFor(r.id)->findChild<QLabel *>(QStringLiteral("symbol"));
            ASSERT_TRUE(symbol) << qPrintable(r.displayTitle());
            ASSERT_FALSE(symbol->pixmap().isNull()) << qPrintable(r.displayTitle());
            // A distance of 2 leaves room for rounding when a colour passes through a translucent
            // pixmap. The light and dark text colours lie much further apart, so a stale symbol
            // still fails.
            EXPECT_LE(inkDistance(symbol, palette.color(QPalette::WindowText)), 2) << qPrintable(r.displayTitle());
        }
        auto *pause = content->findChild<QLabel *>(QStringLiteral("pauseMessage"));
        ASSERT_TRUE(pause);
        // The symbol is taken to be the other label beside the message, so this lookup depends on
        // the two sharing a parent widget.
        QLabel *pauseSymbol = nullptr;
        for (QLabel *label : pause->parentWidget()->findChildren<QLabel *>())
            if (label != pause)
                pauseSymbol = label;
        ASSERT_TRUE(pauseSymbol);
        EXPECT_LE(inkDistance(pauseSymbol, palette.color(QPalette::PlaceholderText)), 2);
    }
}

// ---- The window's sheets ---------------------------------------------------------------

class ReminderListWindowTest : public ::testing::Test
{
protected:
    // Starts with an empty snapshot and no action callback, as these tests deal with sheets and
    // closing. The window is shown at once so that a sheet has a visible parent.
    ReminderListWindowTest() : window(clock, NimboReminderListSnapshot(), {}) { window.show(); }
    // A test may end with a sheet still up, either on purpose or after a failed ASSERT. It is
    // ended and its deletion flushed here, while the window and the clock are still alive.
    ~ReminderListWindowTest() override
    {
        if (QDialog *sheet = window.attachedSheet())
            SettingsSheet::end(sheet, 0);
        settle();
    }
    // Declared before the window, which is constructed with it: members are destroyed in reverse
    // order, so the clock outlives the window.
    FakeClock clock;
    NimboReminderListWindow window;
};

// Escape and the desktop's close keys close the list as its close button
// does; it ignored both.
TEST_F(ReminderListWindowTest, EscapeAndCtrlWCloseTheWindow)
{
    // The first shortcut closes the window, so each pass has to show it again before trying its
    // own keys.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        window.show();
        window.activateWindow();
        // Shortcuts are delivered to the active window, and activation can take a while on a real
        // desktop; sending the keys earlier could lose them.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keySequence(&window, keys);
        EXPECT_FALSE(window.isVisible()) << keys.toString().toStdString();
    }
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// The callback's result decides: false keeps the sheet up so that another date can be chosen, true
// closes it. Until then the same sheet object stays attached.
TEST_F(ReminderListWindowTest, DateSheetClosesOnlyWhenTheOwnerAcceptsTheDate)
{
    // Ten minutes ahead of the fake time, a future date, so the save button is enabled without any
    // editing.
    const double start = Clock::referenceSeconds(clock.now()) + 600;
    QList<double> offered;
    // Captured by reference, so turning it to true further down changes the answer of the callback
    // the sheet already holds.
    bool accepts = false;
    window.presentDatePicker(start, [&](double date) {
        offered << date;
        return accepts;
    });
    QDialog *sheet = window.attachedSheet();
    ASSERT_TRUE(sheet);
    QList<QAbstractButton *> buttons = sheet->findChildren<QAbstractButton *>();
    // The sheet's buttons are told apart by their translated text, so a new label for saving has
    // to be changed here too.
    QAbstractButton *saveButton = nullptr;
    for (QAbstractButton *b : buttons)
        if (b->text() == L("保存"))
            saveButton = b;
    ASSERT_TRUE(saveButton);
    EXPECT_TRUE(saveButton->isEnabled());
    saveButton->click();
    EXPECT_EQ(offered, QList<double>{start});
    EXPECT_EQ(window.attachedSheet(), sheet);
    accepts = true;
    saveButton->click();
    settle();
    EXPECT_FALSE(window.attachedSheet());

    // A second request while a sheet is up is dropped; closing cancels the sheet.
    window.presentDatePicker(start, [&](double) { return true; });
    QDialog *first = window.attachedSheet();
    window.presentDatePicker(start, [&](double) { return true; });
    EXPECT_EQ(window.attachedSheet(), first);
    window.closeList();
    settle();
    EXPECT_FALSE(window.attachedSheet());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(offered.size(), 2);
}

// A second request must neither replace the open editor, which could hold unsaved input, nor queue
// up behind it. Once the first is cancelled and deleted, a new request opens again.
TEST_F(ReminderListWindowTest, OneEditorAtATime)
{
    int edits = 0;
    window.presentEditor(custom(QStringLiteral("a")), NimboReminderDelivery::floatingWindow, false, false,
                         [&](const HealthReminderEditor::Change &) { ++edits; });
    // A QPointer turns null when the editor is deleted, so holding on to it past cancel() leaves
    // no dangling pointer.
    QPointer<HealthReminderEditor> first = window.editor;
    ASSERT_TRUE(first);
    window.presentEditor(custom(QStringLiteral("b")), NimboReminderDelivery::floatingWindow, false, false, {});
    EXPECT_EQ(window.editor, first);
    first->cancel();
    settle();
    EXPECT_FALSE(window.editor);
    // Cancelling closes the editor without reporting a change.
    EXPECT_EQ(edits, 0);
    window.presentEditor(custom(QStringLiteral("c")), NimboReminderDelivery::floatingWindow, false, false, {});
    EXPECT_TRUE(window.editor);
}

// ---- The reminder editor --------------------------------------------------------------

class ReminderEditorTest : public ::testing::Test
{
protected:
    ReminderEditorTest() { host.show(); }
    // An editor that was neither saved nor ended by its test is closed here, because its callback
    // writes into this fixture and must not outlive it.
    ~ReminderEditorTest() override
    {
        if (QDialog *sheet = SettingsSheet::attachedSheet(&host))
            SettingsSheet::end(sheet, 0);
        settle();
    }
    double now() const { return Clock::referenceSeconds(clock.now()); }
    // Gives a presented editor whose reports land in `changes`. The test does not delete it: a
    // successful save closes the sheet, otherwise SettingsSheet::end() does, and settle() then
    // carries out the deletion. Do not use the pointer after that.
    HealthReminderEditor *open(const HealthReminder &reminder, bool isNew = false, bool allowsUnchangedPastDate = false)
    {
        auto *editor = new HealthReminderEditor(clock, reminder, NimboReminderDelivery::systemNotification, isNew, false,
                                                allowsUnchangedPastDate);
        editor->onEdit = [this](const HealthReminderEditor::Change &change) { changes << change; };
        editor->present(&host, {});
        return editor;
    }
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice made by the
    // user, so it is emitted by hand to make the editor react. Data that the box lacks gives index
    // -1, which clears the choice.
    static void choose(QComboBox *box, const QString &data)
    {
        box->setCurrentIndex(box->findData(data));
        emit box->activated(box->currentIndex());
    }
    HealthReminderEditor *openOneTime()
    {
        HealthReminder once = custom(QStringLiteral("Call"));
        once.schedule = HealthReminderSchedule::once;
        return open(once);
    }
    // Shows `text` in a focused date field with a part chosen: selected, or
    // the cursor alone at `at` when `length` is 0.
    static void choosePart(QLineEdit *field, const QString &text, int at, int length)
    {
        // The text goes first because setText() drops any selection and moves the cursor, which
        // would undo the part chosen below.
        field->setText(text);
        field->setFocus();
        if (length)
            field->setSelection(at, length);
        else
            field->setCursorPosition(at);
    }
    FakeClock clock;
    QWidget host;
    QList<HealthReminderEditor::Change> changes;
};

// Each case changes one thing in an otherwise valid daily reminder and saves. A refusal must leave
// the sheet open, show its message and report nothing; a success closes the sheet and reports one
// change. The limits are tried on both sides: 80 and 81 for the title, 1 and 0, 1440 and 1441 for
// the minutes.
TEST_F(ReminderEditorTest, SaveChecksEachFieldInTurn)
{
    struct Case
    {
        const char *name;
        std::function<void(HealthReminderEditor *)> edit;
        QString message; // empty: saved
    };
    const QString minutes = L("请输入 %@ 到 %@ 之间的分钟数", QStringLiteral("1"), QStringLiteral("1440"));
    const QString time = L("请输入有效的时间（HH:mm）。");
    // Returns the edit as a function that holds its own copy of the text, since it runs later,
    // when the table is walked. The schedule is switched to interval first: the reminder starts
    // out daily, where the minutes are not in use.
    const auto setInterval = [](const QString &text) {
        return [text](HealthReminderEditor *e) {
            choose(e->schedule(), QStringLiteral("interval"));
            e->interval()->setText(text);
        };
    };
    const Case cases[] = {
        {"title of 81", [](HealthReminderEditor *e) { e->titleField()->setText(QString(81, QLatin1Char('a'))); },
         L("请输入不超过 %@ 个字符的提醒名称", QStringLiteral("80"))},
        {"title of 80", [](HealthReminderEditor *e) { e->titleField()->setText(QString(80, QLatin1Char('a'))); }, {}},
        {"blank title", [](HealthReminderEditor *e) { e->titleField()->setText(QStringLiteral("   ")); },
         L("请输入不超过 %@ 个字符的提醒名称", QStringLiteral("80"))},
        {"body of 501", [](HealthReminderEditor *e) { e->bodyEditor()->setPlainText(QString(501, QLatin1Char('b'))); },
         L("提醒正文最多 %@ 个字符", QStringLiteral("500"))},
        {"interval 0", setInterval(QStringLiteral("0")), minutes},
        {"interval 1441", setInterval(QStringLiteral("1441")), minutes},
        {"interval empty", setInterval(QString()), minutes},
        {"interval 1", setInterval(QStringLiteral("1")), {}},
        {"interval 1440", setInterval(QStringLiteral("1440")), {}},
        {"same window ends",
         [](HealthReminderEditor *e) {
             // The window starts at 09:00 by default, so setting the end to 09:00 makes both
             // equal. An end before the start would be fine, as that is a window running
             // overnight.
             choose(e->schedule(), QStringLiteral("interval"));
             e->intervalEnd()->field()->setText(QStringLiteral("09:00"));
         },
         L("开始时间和结束时间需不同。")},
        {"window end unreadable",
         [](HealthReminderEditor *e) {
             choose(e->schedule(), QStringLiteral("interval"));
             e->intervalEnd()->field()->setText(QStringLiteral("nine"));
         },
         time},
        {"no weekday", [](HealthReminderEditor *e) { e->weekdays()->setSelectedDays({}); }, L("请至少选择一个重复日期")},
        {"once in the past",
         [](HealthReminderEditor *e) {
             // The one-time field appears with its own schedule. The text has the right form, two
             // spaces included, so it is turned down for its date and not for its shape.
             choose(e->schedule(), QStringLiteral("once"));
             e->singleTime()->field()->setText(QStringLiteral("2020/01/01  09:00"));
         },
         L("请选择未来的提醒时间")},
        {"once unreadable",
         [](HealthReminderEditor *e) {
             choose(e->schedule(), QStringLiteral("once"));
             e->singleTime()->field()->setText(QStringLiteral("soon"));
         },
         L("请输入有效的日期和时间（YYYY/MM/DD HH:mm）。")},
    };
    for (const Case &c : cases) {
        // Reports from the case before would otherwise be counted in this one.
        changes.clear();
        HealthReminder reminder = custom(QStringLiteral("Tea"));
        HealthReminderEditor *editor = open(reminder);
        c.edit(editor);
        editor->saveReminder();
        if (c.message.isEmpty()) {
            EXPECT_EQ(changes.size(), 1) << c.name;
            EXPECT_FALSE(SettingsSheet::attachedSheet(&host)) << c.name;
        } else {
            EXPECT_TRUE(changes.isEmpty()) << c.name;
            EXPECT_FALSE(editor->feedback()->isHidden()) << c.name;
            EXPECT_EQ(editor->feedback()->text(), c.message) << c.name;
            // A refused save leaves the editor attached, and the host takes one sheet at a time,
            // so it has to be ended before the next case opens its own.
            SettingsSheet::end(editor, 0);
        }
        settle();
    }
}

// An error line under the form grows the editor rather than scroll it: the
// editor scrolled to the line and cut its heading off at the top.
TEST_F(ReminderEditorTest, AnErrorLineKeepsTheHeadingInView)
{
    const struct
    {
        const char *name;
        HealthReminder reminder;
        QString schedule;
    } cases[] = {
        {"built-in, by interval", builtIn(HealthReminderKind::water), QStringLiteral("interval")},
        {"custom, by interval", custom(QStringLiteral("Tea")), QStringLiteral("interval")},
        {"custom, daily", custom(QStringLiteral("Tea")), QStringLiteral("daily")},
    };
    for (const auto &c : cases) {
        HealthReminderEditor *editor = open(c.reminder);
        settle();
        choose(editor->schedule(), c.schedule);
        // Picks the time field that the chosen schedule puts on show: the daily time, or the start
        // of the interval window. "0" is not a time in the HH:mm form, so saving stops there with
        // the error line.
        NimboDateTimePicker *time = c.schedule == QLatin1String("daily") ? editor->dailyTime() : editor->intervalStart();
        time->field()->setText(QStringLiteral("0"));
        editor->saveReminder();
        // The sheet grows through layout events, so the scroll position and the line's place are
        // final only after they have run.
        settle();
        ASSERT_FALSE(editor->feedback()->isHidden()) << c.name;
        EXPECT_EQ(editor->feedback()->text(), L("请输入有效的时间（HH:mm）。")) << c.name;
        auto *scroll = editor->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll) << c.name;
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << c.name << ": the heading scrolled out of view";
        // The line's rectangle is moved into the viewport's coordinates, and contains() asks for
        // the whole of it, so a line cut at the lower edge fails even with the scroll bar at 0.
        const QRect line(editor->feedback()->mapTo(scroll->viewport(), QPoint()), editor->feedback()->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(line)) << c.name << ": the error line is cut";
        SettingsSheet::end(editor, 0);
        settle();
    }
}

// Fills in the whole form at once and checks what each field turns into. Blanks around the title
// go, the times become minutes of the day, and the enabled state, which the form does not change
// here, is carried over.
TEST_F(ReminderEditorTest, SavedReminderCarriesTheFormsValues)
{
    HealthReminder reminder = custom(QStringLiteral("Tea"));
    HealthReminderEditor *editor = open(reminder);
    editor->titleField()->setText(QStringLiteral("  Green tea "));
    editor->bodyEditor()->setPlainText(QStringLiteral("with honey"));
    editor->iconPicker()->setCurrentIndex(editor->iconPicker()->findData(QStringLiteral("cup")));
    // The last delivery button stands for screenOverlay, and clicking it turns the choice into the
    // reminder's own override.
    editor->deliveryChoices()->buttons().last()->click();
    choose(editor->schedule(), QStringLiteral("interval"));
    editor->interval()->setText(QStringLiteral("45"));
    editor->intervalStart()->field()->setText(QStringLiteral("22:00"));
    editor->intervalEnd()->field()->setText(QStringLiteral("06:00"));
    // Choosing all seven days is stored as no weekday set at all, the same as a reminder whose
    // days were never narrowed.
    editor->weekdays()->setSelectedDays(HealthReminder::allWeekdays());
    editor->saveReminder();
    ASSERT_EQ(changes.size(), 1);
    const HealthReminder &saved = changes[0].reminder;
    EXPECT_EQ(saved.title, QStringLiteral("Green tea"));
    EXPECT_EQ(saved.storedSubtitleOverride, QStringLiteral("with honey"));
    EXPECT_EQ(saved.storedIcon, QStringLiteral("cup"));
    EXPECT_EQ(saved.deliveryOverride(), NimboReminderDelivery::screenOverlay);
    EXPECT_EQ(saved.schedule, HealthReminderSchedule::interval);
    EXPECT_EQ(saved.intervalMinutes, 45);
    // 22 * 60 is 1320 and 6 * 60 is 360; the end before the start is kept as entered and means the
    // next morning.
    EXPECT_EQ(saved.storedIntervalStartMinute, 1320);
    EXPECT_EQ(saved.storedIntervalEndMinute, 360);
    EXPECT_FALSE(saved.storedWeekdays);
    EXPECT_EQ(saved.enabled, reminder.enabled);
    // The change carries the fake time of saving, so the owner can work out the next due date from
    // the same instant.
    EXPECT_EQ(changes[0].at, now());
}

// Parts that a built-in reminder lacks are null, not hidden, so code that reads the form has to
// check these pointers before using them.
TEST_F(ReminderEditorTest, BuiltInRemindersOfferTitlesButNoCustomParts)
{
    HealthReminder mindfulness = HealthReminder::mindfulness();
    HealthReminderEditor *editor = open(mindfulness);
    EXPECT_TRUE(editor->subtitleField());
    EXPECT_FALSE(editor->bodyEditor());
    EXPECT_FALSE(editor->iconPicker());
    EXPECT_FALSE(editor->deliveryChoices());
    EXPECT_FALSE(editor->deleteButton());
    EXPECT_EQ(editor->schedule()->itemText(0), L("按间隔"));
    // findData() gives -1 for a missing entry: counting continuous use is not on offer for this
    // kind, while the standing reminder has it.
    EXPECT_EQ(editor->schedule()->findData(QStringLiteral("continuousUse")), -1);
    // An empty title goes back to the preset one.
    editor->titleField()->setText(QStringLiteral("  "));
    editor->saveReminder();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0].reminder.storedTitleOverride);
}

// Switching to continuous use puts 50 in place of the untouched 30, while a value entered before
// the switch, here 25, is kept.
TEST_F(ReminderEditorTest, ContinuousUseStartsAtFiftyMinutesUnlessTyped)
{
    HealthReminder standing = builtIn(HealthReminderKind::standing);
    standing.intervalMinutes = 30;
    HealthReminderEditor *editor = open(standing);
    EXPECT_EQ(editor->schedule()->itemText(0), L("固定间隔"));
    choose(editor->schedule(), QStringLiteral("continuousUse"));
    EXPECT_EQ(editor->interval()->text(), QStringLiteral("50"));
    EXPECT_EQ(editor->intervalLabel()->text(), L("使用时长"));
    EXPECT_FALSE(editor->continuousHint()->isHidden());
    // The daily window applies to continuous use as well, so its rows stay on show.
    EXPECT_FALSE(editor->intervalWindowRows().first()->isHidden());
    editor->saveReminder();
    ASSERT_EQ(changes.size(), 1);
    // Continuous use is a choice of its own in the box but not a schedule of its own in the data:
    // it is saved as an interval with a flag beside it.
    EXPECT_EQ(changes[0].reminder.schedule, HealthReminderSchedule::interval);
    EXPECT_TRUE(changes[0].reminder.countsContinuousUse());

    changes.clear();
    editor = open(standing);
    editor->interval()->setText(QStringLiteral("25"));
    choose(editor->schedule(), QStringLiteral("continuousUse"));
    EXPECT_EQ(editor->interval()->text(), QStringLiteral("25"));
}

// Each part of the one-time date takes its own digits, as a date field does:
// the digits typed into a chosen part make its new value, a part that can
// take no further digit hands on to the next, and a digit that no value of
// the part allows is refused. Letters change nothing; a separator moves on.
TEST_F(ReminderEditorTest, EachPartOfTheDateFieldTakesItsOwnDigits)
{
    // Positions in "2026/12/18  07:30": year 0 to 3, month 5 and 6, day 8 and 9, hour 12 and 13,
    // minute 15 and 16. The two spaces make the hour start at 12 and not at 11.
    HealthReminderEditor *editor = openOneTime();
    NimboDateTimePicker *picker = editor->singleTime();
    QLineEdit *field = picker->field();
    // Collects each report of the picker; an entry is empty when the text at that moment is not a
    // date.
    QList<std::optional<QDateTime>> reported;
    picker->onDateChange = [&reported](const std::optional<QDateTime> &d) { reported.append(d); };
    const struct
    {
        const char *name;
        int at, length; // the part chosen: a selection, or the cursor alone
        const char *typed;
        // The whole text after typing. For "945" the 9 fills the hour as 09, since no hour starts
        // with 9, and 45 goes to the minute; for "13" the 1 gives month 01 and the 3 is refused.
        const char *shown;
        // The selection after typing, which tells which part is next: "29" completes the day and
        // moves on to the hour 07, while a single 3 leaves the day chosen because 30 and 31 are
        // still possible.
        const char *chosenAfter;
    } cases[] = {
        {"the day 28 chosen, 29 typed", 8, 2, "29", "2026/12/29  07:30", "07"},
        {"the day chosen, 3 typed", 8, 2, "3", "2026/12/03  07:30", "03"},
        {"the hour chosen, 05 typed", 12, 2, "05", "2026/12/18  05:30", "30"},
        {"the hour chosen, 9 typed, then the minutes", 12, 2, "945", "2026/12/18  09:45", "45"},
        {"hour and minute typed from the cursor", 12, 0, "1211", "2026/12/18  12:11", "11"},
        {"the year, then the month", 0, 4, "20275", "2027/05/18  07:30", "18"},
        {"a separator moves on", 0, 4, "/6", "2026/06/18  07:30", "18"},
        {"letters and signs", 12, 0, "ab+*", "2026/12/18  07:30", ""},
        {"no 13th month", 5, 2, "13", "2026/01/18  07:30", "01"},
        {"no hour 27", 12, 2, "27", "2026/12/18  02:30", "02"},
        {"no day 32", 8, 2, "32", "2026/12/03  07:30", "03"},
        {"no month 00", 5, 2, "00", "2026/00/18  07:30", "00"},
    };
    for (const auto &c : cases) {
        choosePart(field, QStringLiteral("2026/12/18  07:30"), c.at, c.length);
        // Cleared after the starting text is set, so that only reports caused by the typing are
        // looked at.
        reported.clear();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(field->selectedText(), QString::fromLatin1(c.chosenAfter)) << c.name;
        // A case that leaves the text alone need not report anything. For the others, the last
        // report must agree with what the field's own format makes of the text shown.
        if (QString::fromLatin1(c.shown) != QStringLiteral("2026/12/18  07:30")) {
            ASSERT_FALSE(reported.isEmpty()) << c.name;
            EXPECT_EQ(reported.last(), picker->format().parse(QString::fromLatin1(c.shown))) << c.name;
        }
    }
    // Text that is not in the field's form (cleared, typed over) is plain
    // text again: the shape is checked when the sheet is saved.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("2026/1/5 9:3"));
    EXPECT_EQ(field->text(), QStringLiteral("2026/1/5 9:3"));
    // Single digits are accepted when parsed: the unpadded text means the same moment as
    // 2026/01/05  09:03.
    EXPECT_EQ(picker->dateValue(), picker->format().parse(QStringLiteral("2026/01/05  09:03")));
    SettingsSheet::end(editor, 0);
}

// The arrow keys and the stepper move the chosen part, carrying into the
// larger ones; the minute is moved until another part is chosen.
TEST_F(ReminderEditorTest, ArrowsAndStepperMoveTheChosenPart)
{
    // The key tests below use the same field positions, and a bare cursor chooses the part it
    // touches: 9 lies within the day, 17 after the minute.
    HealthReminderEditor *editor = openOneTime();
    NimboDateTimePicker *picker = editor->singleTime();
    QLineEdit *field = picker->field();
    const struct
    {
        const char *name;
        const char *from;
        int at, length;
        // Pressed in turn without choosing the part again, so a second key shows that the first
        // left the same part chosen.
        QList<Qt::Key> keys; // Key_PageUp and Key_PageDown stand for the stepper's arrows
        const char *shown;
        // The part that was moved stays selected with its new value, even when the carry changed
        // larger parts: 23:30 with the hour moved up becomes 00:30 on the next day, with "00"
        // selected.
        const char *chosenAfter;
    } cases[] = {
        {"the day up", "2026/12/18  07:30", 8, 2, {Qt::Key_Up}, "2026/12/19  07:30", "19"},
        {"the day down twice", "2026/12/18  07:30", 9, 0, {Qt::Key_Down, Qt::Key_Down}, "2026/12/16  07:30", "16"},
        {"the month up into the next year", "2026/12/18  07:30", 5, 2, {Qt::Key_Up}, "2027/01/18  07:30", "01"},
        {"a month without the day ends on its last", "2026/01/31  07:30", 5, 2, {Qt::Key_Up}, "2026/02/28  07:30", "02"},
        {"the year down", "2026/12/18  07:30", 0, 4, {Qt::Key_Down}, "2025/12/18  07:30", "2025"},
        {"the hour up into the next day", "2026/12/18  23:30", 12, 2, {Qt::Key_Up}, "2026/12/19  00:30", "00"},
        {"the minute, the cursor at the end", "2026/12/18  07:30", 17, 0, {Qt::Key_Up}, "2026/12/18  07:31", "31"},
        {"the stepper moves the hour chosen", "2026/12/18  07:30", 12, 2, {Qt::Key_PageUp, Qt::Key_PageUp}, "2026/12/18  09:30", "09"},
        {"the stepper moves the day chosen", "2026/12/18  07:30", 8, 2, {Qt::Key_PageDown}, "2026/12/17  07:30", "17"},
        {"typing, then an arrow", "2026/12/18  07:30", 12, 2, {Qt::Key_1, Qt::Key_Up}, "2026/12/18  02:30", "02"},
    };
    for (const auto &c : cases) {
        choosePart(field, QString::fromLatin1(c.from), c.at, c.length);
        for (const Qt::Key key : c.keys) {
            if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
                QTest::mouseClick(key == Qt::Key_PageUp ? picker->stepUp() : picker->stepDown(), Qt::LeftButton);
            else
                QTest::keyClick(field, key);
        }
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(field->selectedText(), QString::fromLatin1(c.chosenAfter)) << c.name;
        // Clicking the stepper must not take the focus from the field, or the chosen part would be
        // lost for further typing.
        EXPECT_EQ(field->window()->focusWidget(), field) << c.name;
    }
    // A time-only field: the hour and the minute, each with its own arrows.
    NimboDateTimePicker *daily = editor->dailyTime();
    daily->field()->setText(QStringLiteral("07:30"));
    daily->field()->setSelection(0, 2);
    QTest::keyClick(daily->field(), Qt::Key_Down);
    EXPECT_EQ(daily->field()->text(), QStringLiteral("06:30"));
    // The arrow left the hour chosen, so 18 replaces 06 and hands on to the minute. The colon
    // typed next leaves the minute in place, and 05 goes into it.
    QTest::keyClicks(daily->field(), QStringLiteral("18:05"));
    EXPECT_EQ(daily->field()->text(), QStringLiteral("18:05"));
    EXPECT_EQ(daily->minuteOfDay(), 18 * 60 + 5);
    SettingsSheet::end(editor, 0);
}

// An unchanged past date is accepted with the flag set and refused without it. The same reminder
// is opened twice, so the flag alone makes the difference.
TEST_F(ReminderEditorTest, AMovedOneTimeReminderMayKeepItsPastDate)
{
    HealthReminder once = custom(QStringLiteral("Call"));
    once.schedule = HealthReminderSchedule::once;
    // The field shows whole minutes, so a date read back from its text would lose the 17 seconds.
    // The exact comparison below proves that the stored date is kept when the text was not
    // touched.
    once.date = now() - 3600 + 17; // seconds kept
    HealthReminderEditor *editor = open(once, false, true);
    editor->saveReminder();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].reminder.date, once.date);

    changes.clear();
    editor = open(once, false, false);
    editor->saveReminder();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(editor->feedback()->text(), L("请选择未来的提醒时间"));
}

// The hint shows while a switched-off reminder has a one-time date in the future, and hides when
// that date is past or the schedule repeats.
TEST_F(ReminderEditorTest, ActivationHintFollowsTheDateOfASwitchedOffOneTimeReminder)
{
    HealthReminder once = custom(QStringLiteral("Call"), false);
    once.schedule = HealthReminderSchedule::once;
    once.date = now() - 3600;
    HealthReminderEditor *editor = open(once);
    EXPECT_TRUE(editor->activationHint()->isHidden());
    editor->singleTime()->field()->setText(QStringLiteral("2099/01/01  09:00"));
    // setText() does not emit textEdited(), which Qt keeps for typing, so it is emitted by hand to
    // make the editor look at the new date.
    emit editor->singleTime()->field()->textEdited(editor->singleTime()->field()->text());
    EXPECT_FALSE(editor->activationHint()->isHidden());
    choose(editor->schedule(), QStringLiteral("daily"));
    EXPECT_TRUE(editor->activationHint()->isHidden());
    // A new reminder never shows it, nor the delete button.
    HealthReminderEditor *fresh = new HealthReminderEditor(clock, HealthReminder::newCustomReminder(now()),
                                                           NimboReminderDelivery::floatingWindow, true, false, false);
    EXPECT_TRUE(fresh->activationHint()->isHidden());
    EXPECT_FALSE(fresh->deleteButton());
    EXPECT_EQ(fresh->titleField()->placeholderText(), L("提醒名称"));
    // This editor was never presented, so no sheet will close and delete it.
    delete fresh;
}

// The question is a sheet on the editor, which is itself a sheet on the host. Cancelling closes
// the inner one alone; confirming reports a single removal and closes both.
TEST_F(ReminderEditorTest, DeletingAsksFirstAndCancellingKeepsTheEditor)
{
    HealthReminderEditor *editor = open(custom(QStringLiteral("Old")));
    editor->removeReminder();
    auto *question = qobject_cast<SettingsActionConfirmation *>(SettingsSheet::attachedSheet(editor));
    ASSERT_TRUE(question);
    // A second request while the question is up must not stack another one: the same object stays
    // attached.
    editor->removeReminder();
    EXPECT_EQ(SettingsSheet::attachedSheet(editor), question);
    question->cancelConfirmation();
    settle();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(SettingsSheet::attachedSheet(&host), editor);
    editor->removeReminder();
    // Looked up afresh, because the first question was closed by cancelling and may be deleted by
    // now.
    question = qobject_cast<SettingsActionConfirmation *>(SettingsSheet::attachedSheet(editor));
    ASSERT_TRUE(question);
    question->confirm();
    settle();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, HealthReminderEditor::Change::Kind::remove);
    EXPECT_FALSE(SettingsSheet::attachedSheet(&host));
}

// The choices form a ring: right from the last, screenOverlay, goes to the first,
// systemNotification, and left from there goes back.
TEST(ReminderDeliveryChoices, ArrowKeysWrapAndOneButtonIsSelected)
{
    ReminderDeliveryChoices choices;
    choices.setSelection(NimboReminderDelivery::screenOverlay);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Sent straight to the button, so the test needs neither a shown window nor keyboard focus.
    QApplication::sendEvent(choices.buttons().last(), &right);
    EXPECT_EQ(choices.selection(), NimboReminderDelivery::systemNotification);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(choices.buttons().first(), &left);
    EXPECT_EQ(choices.selection(), NimboReminderDelivery::screenOverlay);
    // Counts the selected buttons by adding up bools; a move that forgot to clear the old button
    // would give 2.
    int selected = 0;
    for (ReminderDeliveryButton *b : choices.buttons())
        selected += b->isSelected();
    EXPECT_EQ(selected, 1);
}
