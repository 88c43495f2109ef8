// The rest schedule store: loading and saving its document, editing, the
// history, the one timer with its due instants, sleep, pauses, skip tokens and
// the summary lines.
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/CalendarMath.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeSessionMonitor.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "RestScheduleTestSupport.h"
#include "main/shell/Localization.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Rule = NimboRestScheduleRule;
using Reason = NimboRestScheduleSkipReason;


// Runs a real store against a fake clock, a fake session and settings in a temporary folder. What
// the store reports through its callbacks is collected in the members below, so a test can compare
// it with the stored history.
class RestScheduleStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(QStringLiteral("rest-schedule-test"), folder.path());
        setNow(at(2026, 3, 2, 8, 0)); // a Monday
    }

    // Builds the store on first use, so a test can write settings or set the clock before anything
    // is loaded. The callbacks are installed again for each new store.
    NimboRestScheduleStore &store()
    {
        if (!m_store) {
            // This stands in for starting a rest. An empty result means the rest started, and a
            // reason means it was refused and is recorded as a skip.
            m_store = std::make_unique<NimboRestScheduleStore>(*defaults, clock, &session, [this](const NimboRestScheduleTarget &t) {
                attempts.append(t);
                return refusal;
            });
            // A fixed zone keeps the results independent of the zone of the machine running the
            // tests.
            m_store->calendar = [] { return berlin(); };
            m_store->onChange = [this] { ++changes; };
            m_store->onSkip = [this](const NimboRestScheduleSkip &skip) { skips.append(skip); };
        }
        return *m_store;
    }
    // Imitates a restart. The store is dropped and pending events are delivered, then the next
    // store() call loads whatever was saved. Anything set on the old object alone, such as pauses
    // or hooks, is gone.
    void reopen()
    {
        m_store.reset();
        QCoreApplication::processEvents();
    }
    // This sets the wall clock directly, whereas advanceTo() moves the clock on by the difference,
    // which is how the tests let an armed timer fire.
    void setNow(double t) { clock.setWallClock(Clock::fromReferenceSeconds(t)); }
    double now() const { return Clock::referenceSeconds(clock.now()); }
    void advanceTo(double t) { clock.advance(t - now()); }
    // Outcomes run from oldest to newest. An empty entry is a rest that started, and a reason is a
    // skip.
    QList<std::optional<Reason>> outcomes()
    {
        QList<std::optional<Reason>> list;
        for (const auto &record : store().executionHistory())
            list.append(record.skipReason);
        return list;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    FakeClock clock;
    FakeSessionMonitor session;
    // Declared after the settings, clock and session it is given, so it is destroyed before them.
    std::unique_ptr<NimboRestScheduleStore> m_store;
    QList<NimboRestScheduleTarget> attempts;
    // Left empty, starts are accepted. Setting a reason makes later starts fail with it.
    std::optional<Reason> refusal;
    QList<NimboRestScheduleSkip> skips;
    int changes = 0;
};

TEST_F(RestScheduleStoreTest, LoadCleansTheDocumentAndKeepsAnUnreadableOneAside)
{
    // Both expectations stay in force until the test ends, because the unreadable documents are
    // written only in its later parts.
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboRestSchedules\" could not be read; kept aside as "));
    TestSupport::ExpectWarning notShown(QStringLiteral("^Rest schedules could not be read \\(unknown skip reason\\); none are shown$"));
    // With nothing stored, the store is switched off and empty.
    EXPECT_FALSE(store().isEnabled());
    EXPECT_TRUE(store().displayedRules().isEmpty());
    EXPECT_TRUE(store().executionHistory().isEmpty());
    EXPECT_FALSE(store().lastSkip());

    const Rule first = weekly("First", 600);
    Rule twin = weekly("Twin", 700);
    // Two rules sharing an identifier could not be told apart by the markers, which are keyed by
    // it. Loading keeps the first and drops the second.
    twin.id = first.id;
    const QUuid gone = QUuid::createUuid();
    NimboRestScheduleStore::State state;
    state.isEnabled = true;
    state.rules = {first, twin};
    // The second marker belongs to no rule in the document, so loading must discard it, and
    // likewise its local day below.
    state.lastOccurrences = {{first.id, 100.0}, {gone, 50.0}};
    state.lastLocalDays = QHash<QUuid, NimboLocalDay>{{first.id, {1, 2026, 3, 1}}, {gone, {1, 2026, 2, 1}}};
    state.lastSkip = NimboRestScheduleSkip{42.0, Reason::late};
    // The store already open has loaded its state, so the new document takes effect only after
    // reopening.
    defaults->setValue(NimboRestScheduleStore::settingsKey(), state.encoded());
    reopen();
    ASSERT_EQ(store().state().rules.size(), 1);
    EXPECT_EQ(store().state().rules[0].name, QStringLiteral("First"));
    EXPECT_EQ(store().state().lastOccurrences.keys(), QList<QUuid>{first.id});
    EXPECT_EQ(store().state().lastLocalDays->keys(), QList<QUuid>{first.id});
    // A document from before the history existed starts it with its last skip.
    ASSERT_EQ(store().executionHistory().size(), 1);
    EXPECT_EQ(store().executionHistory()[0].occurrence, 42.0);
    EXPECT_EQ(store().executionHistory()[0].skipReason, Reason::late);

    // One record with an unknown reason makes the whole document unreadable:
    // it reads as empty, and the next save keeps the old bytes aside.
    QJsonObject broken = QJsonDocument::fromJson(state.encoded()).object();
    broken.insert(QStringLiteral("lastSkip"), QJsonObject{{QStringLiteral("occurrence"), 1}, {QStringLiteral("reason"), QStringLiteral("bored")}});
    const QByteArray unreadable = QJsonDocument(broken).toJson(QJsonDocument::Compact);
    defaults->setValue(NimboRestScheduleStore::settingsKey(), unreadable);
    reopen();
    EXPECT_FALSE(store().isEnabled());
    EXPECT_TRUE(store().state().rules.isEmpty());
    EXPECT_EQ(defaults->dataValue(NimboRestScheduleStore::settingsKey()), unreadable); // loading writes nothing
    store().saveRule(weekly("New", 800));
    EXPECT_EQ(defaults->dataValue(UnreadableSettings::asideKey(NimboRestScheduleStore::settingsKey())), unreadable);
    reopen();
    // The save replaced the unreadable document with a readable one that holds just the new rule.
    // The old rules exist only in the copy set aside.
    EXPECT_EQ(store().state().rules.size(), 1);

    // A value of another type reads as no schedules too, and is kept beside
    // the first copy, which stays as it is.
    const QString aside = UnreadableSettings::asideKey(NimboRestScheduleStore::settingsKey());
    defaults->setValue(NimboRestScheduleStore::settingsKey(), QStringLiteral("not a document"));
    reopen();
    EXPECT_TRUE(store().state().rules.isEmpty());
    store().saveRule(weekly("Newer", 900));
    EXPECT_EQ(defaults->dataValue(aside), unreadable);
    // The first name is taken, so the second copy gets a numbered one. It is read as a plain value
    // because a string was stored here, not bytes.
    EXPECT_EQ(defaults->value(aside + QStringLiteral("-2")), QVariant(QStringLiteral("not a document")));
    reopen();
    EXPECT_EQ(store().state().rules.size(), 1);
}

TEST_F(RestScheduleStoreTest, EditingKeepsMarkersOrderAndHistory)
{
    Rule rule = weekly("Walk", 600);
    store().saveRule(rule);
    // Marks the rule as handled for this instant and local day without starting anything.
    store().consume({rule}, at(2026, 3, 2, 10, 0), {1, 2026, 3, 2});
    rule.name = QStringLiteral("Longer walk");
    // Renaming leaves the schedule alone, so the markers stay and today's start cannot run a
    // second time.
    store().saveRule(rule);
    EXPECT_TRUE(store().state().lastOccurrences.contains(rule.id));
    // A new time makes the old markers meaningless. If the local day were kept, the new 11:00
    // start would be passed over today as already run.
    rule.minuteOfDay = 660;
    store().saveRule(rule);
    EXPECT_FALSE(store().state().lastOccurrences.contains(rule.id));
    EXPECT_FALSE(store().state().lastLocalDays->contains(rule.id));

    const Rule second = weekly("Second", 700), third = weekly("Third", 800);
    store().saveRule(second);
    // The rule is first of two, so neither -1 nor 2 leads to a valid place. Such moves are
    // ignored, and no display order is created by them.
    store().moveDisplayedRule(rule.id, -1);
    store().moveDisplayedRule(rule.id, 2);
    EXPECT_FALSE(store().state().displayOrder.has_value());
    store().moveDisplayedRule(rule.id, 1);
    // A rule saved after an order exists goes to its end, hence "Third" comes last.
    store().saveRule(third);
    QStringList names;
    for (const Rule &r : store().displayedRules())
        names << r.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Second"), QStringLiteral("Longer walk"), QStringLiteral("Third")}));
    // Removing a rule must take it out of the display order too, leaving the remaining rules in
    // sequence.
    store().removeRule(second.id);
    EXPECT_EQ(store().displayedRules().first().id, rule.id);

    // The history holds 200 records, so of 205 the oldest five (0 to 4) fall out and 5 becomes the
    // first. Odd numbers are skips: 1 to 203 makes 102 calls to onSkip, and runs cause none.
    for (int i = 0; i < 205; ++i)
        store().recordExecution(i, {rule}, i % 2 ? std::optional(Reason::late) : std::nullopt, i);
    ASSERT_EQ(store().executionHistory().size(), 200);
    EXPECT_EQ(store().executionHistory().first().occurrence, 5);
    EXPECT_EQ(store().executionHistory().last().ruleNames, QStringList{QStringLiteral("Longer walk")});
    EXPECT_EQ(skips.size(), 102);
    store().clearExecutionHistory();
    reopen();
    EXPECT_TRUE(store().executionHistory().isEmpty());
    EXPECT_FALSE(store().lastSkip());
    // The cleared history is saved as an empty list, not as absent. An absent one marks an older
    // document, which would be seeded from its last skip on loading.
    EXPECT_TRUE(store().state().history.has_value());

    const int before = changes;
    // The store is already off, so setting the same value must not announce a change.
    store().setEnabled(false);
    EXPECT_EQ(changes, before);
}

TEST_F(RestScheduleStoreTest, OneTimerStartsDueRulesTogetherAndRecordsTheRun)
{
    store().setEnabled(true);
    store().saveRule(weekly("Tea", 9 * 60));
    store().saveRule(weekly("Stretch", 9 * 60));
    store().saveRule(weekly("Later", 10 * 60));
    store().start();
    // Starting again is allowed and must not lead to a second attempt at 09:00.
    store().start();
    ASSERT_EQ(store().nextRun(), at(2026, 3, 2, 9, 0));
    // Both 09:00 rules belong to the next run, while the 10:00 rule waits for its own.
    EXPECT_EQ(store().nextRules().size(), 2);
    EXPECT_TRUE(store().hasArmedTimer());

    advanceTo(at(2026, 3, 2, 9, 0));
    // Two due rules give one attempt with one merged target, and one history record naming both.
    ASSERT_EQ(attempts.size(), 1);
    EXPECT_TRUE(attempts[0].includesConfiguredScope);
    ASSERT_EQ(store().executionHistory().size(), 1);
    EXPECT_EQ(store().executionHistory()[0].ruleNames, (QStringList{QStringLiteral("Tea"), QStringLiteral("Stretch")}));
    EXPECT_FALSE(store().executionHistory()[0].skipReason);
    EXPECT_EQ(store().nextRun(), at(2026, 3, 2, 10, 0));
    // The instant is handled once: a second firing for it does nothing.
    const QSet<QUuid> ids{store().state().rules[0].id};
    // Called by hand with the instant just handled. The marker stops it before the start callback
    // is reached.
    store().fire(ids, at(2026, 3, 2, 9, 0), {1, 2026, 3, 2});
    EXPECT_EQ(attempts.size(), 1);

    // A refusal is recorded with its reason.
    refusal = Reason::displaysUnavailable;
    advanceTo(at(2026, 3, 2, 10, 0));
    EXPECT_EQ(outcomes().last(), Reason::displaysUnavailable);
    EXPECT_EQ(store().lastSkip()->reason, Reason::displaysUnavailable);
    // The successful run at 09:00 raised no skip, so the refusal is the first one reported.
    EXPECT_EQ(skips.size(), 1);
}

TEST_F(RestScheduleStoreTest, LatenessPausesAndInterruptionsDecideTheOutcome)
{
    const Rule rule = weekly("Nine", 9 * 60);
    store().setEnabled(true);
    store().saveRule(rule);
    store().start();
    // The same local day is passed for each case although the instant moves on. It is the later
    // instant that lets the next case through.
    const NimboLocalDay day{1, 2026, 3, 2};

    struct Case
    {
        // Seconds between the planned instant and the moment the timer fires.
        double lateBy;
        bool meeting, presentation;
        std::optional<Reason> expected;
        // A running total across the cases, not a count for one case.
        int attemptsAfter;
    };
    // Five seconds late still starts and six is late. A meeting outranks a presentation, and a
    // presentation outranks lateness, as the 60-second case shows. The total stays at 2 once
    // starts are refused.
    const Case cases[] = {
        {4, false, false, std::nullopt, 1},
        {5, false, false, std::nullopt, 2},
        {6, false, false, Reason::late, 2},
        {0, true, true, Reason::meeting, 2},
        {0, false, true, Reason::presentation, 2},
        {60, false, true, Reason::presentation, 2},
    };
    double occurrence = at(2026, 3, 2, 9, 0);
    for (const Case &c : cases) {
        setNow(occurrence + c.lateBy);
        store().isMeetingPaused = c.meeting;
        // The case is captured by value because the hook outlives this pass of the loop. A
        // reference would dangle once the loop is over.
        store().interruptionAt = [c](double) { return c.presentation ? std::optional(Reason::presentation) : std::nullopt; };
        store().fire({rule.id}, occurrence, day);
        EXPECT_EQ(outcomes().last(), c.expected) << c.lateBy;
        EXPECT_EQ(attempts.size(), c.attemptsAfter) << c.lateBy;
        occurrence += 86400; // the markers let each instant run only once
    }
    // No skip token while the meeting pauses schedules.
    store().isMeetingPaused = true;
    store().reschedule(now());
    EXPECT_FALSE(store().nextSkipToken(now()));
    store().isMeetingPaused = false;
    store().reschedule(now());
    // The hook from the last case still reports a presentation here, so an interruption of that
    // kind does not withhold the token, whereas the meeting pause did.
    EXPECT_TRUE(store().nextSkipToken(now()));

    // A timer that fires early only reschedules.
    setNow(occurrence - 10);
    const int before = int(store().executionHistory().size());
    store().fire({rule.id}, occurrence, day);
    EXPECT_EQ(store().executionHistory().size(), before);
}

TEST_F(RestScheduleStoreTest, SleepRecordsOneSkipAtTheLatestMissedInstant)
{
    store().setEnabled(true);
    store().saveRule(weekly("Nine", 9 * 60));
    store().saveRule(weekly("Ten", 10 * 60));
    // Set before start(), so that both rules are still ahead when the timer is armed.
    setNow(at(2026, 3, 2, 8, 55));
    store().start();
    // Going to sleep disarms the timer, so nothing can start in the middle of the night or right
    // at waking.
    session.sleepSystem();
    EXPECT_FALSE(store().hasArmedTimer());
    // Sleeping until 10:30 passes both 09:00 and 10:00.
    clock.sleep(at(2026, 3, 2, 10, 30) - now());
    session.wakeSystem();
    EXPECT_TRUE(attempts.isEmpty());
    ASSERT_EQ(store().executionHistory().size(), 1);
    const NimboRestScheduleExecution record = store().executionHistory()[0];
    // Two starts were missed but one record is written, at the later of them. It names no rules,
    // as it stands for the whole sleep.
    EXPECT_EQ(record.occurrence, at(2026, 3, 2, 10, 0));
    EXPECT_EQ(record.skipReason, Reason::sleeping);
    EXPECT_TRUE(record.ruleNames.isEmpty());
    // Both starts of today count as handled, so the next one is 09:00 tomorrow, and waking arms
    // the timer again.
    EXPECT_EQ(store().nextRun(), at(2026, 3, 3, 9, 0));
    EXPECT_TRUE(store().hasArmedTimer());

    // Twenty days asleep: still one record, at the last missed Monday.
    store().saveRule(weekly("Mondays", 12 * 60, {2}));
    // The list closes up after each removal, so taking index 0 twice removes "Nine" and then "Ten"
    // and leaves "Mondays".
    store().removeRule(store().state().rules[0].id);
    store().removeRule(store().state().rules[0].id);
    session.sleepSystem();
    // The sleep lasts from Monday the 2nd to Sunday the 22nd and covers the Mondays 2, 9 and 16
    // March. The last of these is the one recorded.
    clock.sleep(at(2026, 3, 22, 12, 0) - now());
    session.wakeSystem();
    ASSERT_EQ(store().executionHistory().size(), 2);
    EXPECT_EQ(store().executionHistory()[1].occurrence, at(2026, 3, 16, 12, 0));
}

TEST_F(RestScheduleStoreTest, SkipTokensNameExactlyTheNextInstant)
{
    Rule rule = weekly("Nine", 9 * 60);
    store().setEnabled(true);
    store().saveRule(rule);
    store().start();
    const std::optional<QString> token = store().nextSkipToken(now());
    ASSERT_TRUE(token);
    // The token joins the rule's identifier and the instant in seconds. It matches as long as both
    // stay the same, so a token taken earlier cannot skip a different start.
    EXPECT_EQ(*token, rule.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(':')
                          + QString::number(qint64(at(2026, 3, 2, 9, 0))) + QStringLiteral(".0"));
    rule.name = QStringLiteral("Renamed");
    store().saveRule(rule);
    EXPECT_EQ(store().nextSkipToken(now()), token);
    // Moving the rule to 09:05 changes the instant, so the old token is refused and leaves no
    // record.
    rule.minuteOfDay = 9 * 60 + 5;
    store().saveRule(rule);
    EXPECT_FALSE(store().skipNext(*token, now()));
    EXPECT_TRUE(store().executionHistory().isEmpty());

    // A fresh token works: the skip is recorded at once, and the next run moves to the following
    // day.
    EXPECT_TRUE(store().skipNext(*store().nextSkipToken(now()), now()));
    EXPECT_EQ(outcomes(), QList<std::optional<Reason>>{Reason::manuallySkipped});
    EXPECT_EQ(store().nextRun(), at(2026, 3, 3, 9, 5));
    // Time passes 09:05 on the skipped day without an attempt, so the skip really replaced the
    // start.
    advanceTo(at(2026, 3, 2, 23, 0));
    EXPECT_TRUE(attempts.isEmpty());

    // The zone moves west so that today's start comes again: it does not run twice.
    advanceTo(at(2026, 3, 3, 9, 6));
    ASSERT_EQ(attempts.size(), 1);
    // The new calendar has to be in place before the session reports the change, since the store
    // then works out the next run. At 09:06 in Berlin it is 08:06 in London, so 09:05 is still
    // ahead, and the local day marker is what moves the run to the 4th.
    store().calendar = [] { return CalendarMath(QStringLiteral("Europe/London")); };
    session.changeTimeZone();
    EXPECT_EQ(store().nextRun(), *CalendarMath(QStringLiteral("Europe/London")).date(2026, 3, 4, 9, 5, 0));
}

TEST_F(RestScheduleStoreTest, MasterSwitchOffArmsNothingButAnnounces)
{
    store().saveRule(weekly("Nine", 9 * 60));
    int notified = 0;
    QObject::connect(&store(), &NimboRestScheduleStore::didChange, [&notified] { ++notified; });
    // Counted after the rule was saved, so that the difference comes from start() alone.
    const int before = changes;
    store().start();
    EXPECT_FALSE(store().nextRun());
    EXPECT_FALSE(store().hasArmedTimer());
    // Even with nothing to arm, start() announces once through the callback and once through the
    // signal, so listeners can show the current state.
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(notified, 1);
    store().stop();
    store().setEnabled(true);
    EXPECT_TRUE(store().nextRun()); // computed while stopped, but not armed
    EXPECT_FALSE(store().hasArmedTimer());
}

TEST_F(RestScheduleStoreTest, Summaries)
{
    QList<NimboDisplayStyle> styles;
    NimboDisplayStyle calm;
    calm.id = QUuid::createUuid();
    calm.name = QStringLiteral("Calm");
    styles.append(calm);
    // The list is captured by reference, so clearing it later is seen by the store without setting
    // the hook again.
    store().availableStyles = [&styles] { return styles; };

    auto l = [](const char *key) { return L(QString::fromUtf8(key)); };
    const QString dot = QStringLiteral(" · ");
    EXPECT_EQ(store().upcomingSummary(), l("定时休息已暂停"));
    // The summary reports one state at a time. The master switch comes first, then the
    // presentation pause, then the meeting, and an empty schedule last.
    store().setPresentationPaused(true);
    EXPECT_EQ(store().upcomingSummary(), l("定时休息已暂停"));
    store().setEnabled(true);
    store().isMeetingPaused = true;
    // Both pauses are on here, and the presentation one is shown. Lifting it brings the meeting
    // text forward.
    EXPECT_EQ(store().upcomingSummary(), l("屏幕镜像中 · 提醒和自动操作已暂停"));
    store().setPresentationPaused(false);
    EXPECT_EQ(store().upcomingSummary(), l("会议期间暂停"));
    store().isMeetingPaused = false;
    EXPECT_EQ(store().upcomingSummary(), l("没有即将开始的定时"));

    Rule follow = weekly("A", 9 * 60);
    Rule styled = weekly("B", 9 * 60);
    styled.styleID = calm.id;
    styled.scope = NimboRestScheduleScope::specific;
    styled.selectedDisplays = QMap<QString, QString>{{QStringLiteral("x"), QStringLiteral("Screen 10")},
                                                     {QStringLiteral("y"), QStringLiteral("Screen 9")}};
    store().saveRule(follow);
    store().saveRule(styled);
    const QString when = L("下次开始 · %@", NimboRestScheduleStore::summaryDate(at(2026, 3, 2, 9, 0)));
    // The rules share the 09:00 start, so one line covers both scopes. Screen 9 comes before
    // Screen 10, an order by number that neither plain text order nor the map keys would give. The
    // looks differ, so no third piece follows.
    EXPECT_EQ(store().upcomingSummary(), when + dot + l("跟随显示器设置") + QStringLiteral(", Screen 9, Screen 10"));

    // The earlier rule's name of a display wins; equal looks give the third piece.
    Rule other = styled;
    other.id = QUuid::createUuid();
    other.selectedDisplays = QMap<QString, QString>{{QStringLiteral("x"), QStringLiteral("Renamed")}};
    store().removeRule(follow.id);
    store().saveRule(other);
    // Both remaining rules use the same style, so its name can be shown once. Display x keeps the
    // name "Screen 10" from the rule saved first.
    EXPECT_EQ(store().upcomingSummary(), when + QStringLiteral(" · Screen 9, Screen 10 · Calm"));
    // The rules still hold the identifier of a style that is no longer available. The summary says
    // so instead of dropping the piece.
    styles.clear();
    EXPECT_EQ(store().upcomingSummary(), when + QStringLiteral(" · Screen 9, Screen 10 · ") + l("样式已删除 · 跟随显示器分配"));
    Rule all = weekly("C", 9 * 60);
    all.scope = NimboRestScheduleScope::all;
    store().saveRule(all);
    // Covering all displays replaces the individual names. The new rule has no style while the
    // others still refer to one, so there is no common look to add.
    EXPECT_EQ(store().upcomingSummary(), when + dot + l("全部显示器"));
    // At 08:30 this rule comes before the others and makes up the summary alone. Its display has
    // an empty name, so a general phrase takes the place of the name.
    Rule nameless = weekly("", 8 * 60 + 30);
    nameless.scope = NimboRestScheduleScope::specific;
    nameless.selectedDisplays = QMap<QString, QString>{{QStringLiteral("z"), QString()}};
    store().saveRule(nameless);
    EXPECT_EQ(store().upcomingSummary(), L("下次开始 · %@", NimboRestScheduleStore::summaryDate(at(2026, 3, 2, 8, 30))) + dot
                                             + l("定时休息指定显示器") + dot + l("跟随显示器分配"));

    // Without a skip on record there is no line at all, as opposed to an empty one.
    EXPECT_FALSE(store().lastSkipSummary());
    // The summary shows the instant that was missed, 1 March at 09:00, and not the time at which
    // the skip was recorded.
    store().recordExecution(at(2026, 3, 1, 9, 0), {}, Reason::sleeping, now());
    EXPECT_EQ(store().lastSkipSummary(),
              L("上次跳过 · %@ · %@", NimboRestScheduleStore::summaryDate(at(2026, 3, 1, 9, 0)), l("Mac 正在睡眠")));
}

} // namespace
