// The system-schedule pane: rows, status and cadence lines, the switches,
// the wake card, the row actions with their confirmations, the alerts, the
// rule editor and the execution history.
#include "SystemScheduleTestSupport.h"

#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/settings/NimboHistoryList.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/system-schedules/ImportedMorvitRuleEditor.h"
#include "main/system-schedules/ImportedMorvitRuleRow.h"
#include "main/system-schedules/NimboSystemSchedulePane.h"
#include "main/system-schedules/SystemScheduleEditor.h"
#include "main/system-schedules/SystemScheduleRuleSwitch.h"
#include "platform/fake/FakeClock.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>

namespace {

using Outcome = NimboMorvitExecutionOutcome;
using Plans = NimboSystemSchedulePane::SystemPlans;
using Wake = NimboWakemondStatus;

// Takes the UTF-8 literal as the lookup key, so an expectation compares with whatever L returns
// for that key and not with fixed display text.
QString l(const char *key) { return L(QString::fromUtf8(key)); }

// The process's zone for one test: the rows show dates in the user's zone.
class BerlinZone
{
public:
    // The old value is read in the initialisers, before the body overwrites it. qgetenv returns an
    // empty array both for an unset and for an empty variable, so m_had has to record the
    // difference.
    BerlinZone() : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it parsed last; tzset makes it read TZ again.
        tzset();
    }
    ~BerlinZone()
    {
        // An unset TZ must become unset again. Putting back an empty value would leave the
        // variable defined, which is a different setting from the system default.
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// Fixture with a real store on a scratch folder, a fake clock and a pane inside a shown window.
// Tests call the pane's methods directly, then compare three things: the widgets, what the store
// holds and how often the pane reported a change.
class SystemSchedulePaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Noon on Monday, 1 June 2026 in Berlin. A rule at 22:30 is still ahead today, while one
        // at 08:00 has its next run tomorrow; several expectations depend on this split.
        clock.setWallClock(Clock::fromReferenceSeconds(at(2026, 6, 1, 12, 0)));
        // The store asks the fake clock on each call of this function, so moving the clock in a
        // test moves the store's time too, without building a new store.
        store = std::make_unique<NimboSystemScheduleStore>(folder, berlin(), [this] {
            return Clock::referenceSeconds(clock.now());
        });
        // Tests begin with the master switch on. Those that need it off click it or pause the
        // store themselves.
        store->setPaused(false);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // The pane holds on to the store and the clock, so both must outlive it. Adding it to the
        // layout makes the window its parent, and the raw pointer is valid only as long as the
        // window.
        pane = new NimboSystemSchedulePane(*store, clock);
        pane->onChanged = [this] { ++changes; };
        layout->addWidget(pane);
        window->resize(640, 700);
        window->show();
    }
    void TearDown() override
    {
        // Asks again after each sheet, because ending one can bring up an alert that was waiting
        // behind it. Events run in between so that the next sheet can attach.
        while (QDialog *sheet = SettingsSheet::attachedSheet(window.get())) {
            SettingsSheet::end(sheet, 0);
            QApplication::processEvents();
        }
        // The window takes the pane with it while the store and clock still exist.
        window.reset();
    }

    // Saves straight to the store, past the editor, and returns the rule so that the caller has
    // its id. The reload(false) does not call onChanged: a test that adds two rules and then moves
    // one still expects a count of 1.
    NimboSystemRule add(NimboSystemRule rule)
    {
        store->save(rule, false);
        pane->reload(false);
        return rule;
    }
    // Status texts from top to bottom, read from the labels and not computed again through
    // status().
    QStringList statuses() const
    {
        QStringList list;
        for (ImportedMorvitRuleRow *row : pane->ruleRows())
            list << row->statusLabel()->text();
        return list;
    }
    QDialog *sheet() const { return SettingsSheet::attachedSheet(window.get()); }
    // Null both when no sheet is attached and when the attached one is of another kind, such as an
    // alert.
    SettingsActionConfirmation *confirmation() const { return qobject_cast<SettingsActionConfirmation *>(sheet()); }
    void answer(bool confirmed)
    {
        SettingsActionConfirmation *question = confirmation();
        // In a helper, ASSERT leaves only the helper: the test records the failure and carries on
        // after the call.
        ASSERT_TRUE(question);
        if (confirmed)
            question->confirm();
        else
            question->cancelConfirmation();
        // The answer closes the sheet through the event loop. A second pass lets work queued by
        // the first one finish before the test looks at the result.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Reads the order from the store and not from the rows, so it proves that a move was saved and
    // not merely drawn.
    QList<QUuid> order() const
    {
        QList<QUuid> ids;
        for (const NimboSystemRule &rule : store->snapshot().rules)
            ids << rule.id;
        return ids;
    }

    // Members are destroyed in reverse order. The zone comes first so that TZ is set before the
    // clock and store are used and is restored only after they are gone.
    BerlinZone zone;
    FakeClock clock;
    QString folder = TestSupport::scratchDirectory() + QStringLiteral("/SystemActions");
    std::unique_ptr<NimboSystemScheduleStore> store;
    std::unique_ptr<QWidget> window;
    NimboSystemSchedulePane *pane = nullptr;
    // Number of onChanged calls since SetUp.
    int changes = 0;
};

// Each case switches on conditions of lower rank together with the one it tests, so the expected
// text also proves the ranking. From the top: waiting for take-over, switched off, Wi-Fi conflict,
// master off, mirroring, meeting, other mode, and last the plain next run.
TEST_F(SystemSchedulePaneTest, StatusLinesFollowTheirPrecedence)
{
    NimboSystemRule rule = weeklyRule(NimboSystemAction::disconnectWifi, 22, 30);
    const double next = at(2026, 6, 1, 22, 30);
    const QString date = QStringLiteral("2026/06/01  22:30");
    struct Case
    {
        // The conflict and master flags are passed to status() as arguments; mirrored, policy and
        // meeting reach the pane through syncModePolicy.
        bool imported, enabled, conflicted, masterPaused, mirrored;
        Plans policy;
        bool meeting;
        std::optional<double> next;
        QString expected;
    };
    // With the master off, the fourth case still shows the date but under a different label than a
    // normal next run. Mirroring is on in that case and does not win. With no next time, the fifth
    // and the last case share one text, whether the master is off or on.
    const QList<Case> cases = {
        {true, false, true, true, true, Plans::paused, true, next, l("等待接管 Morvit 规则")},
        {false, false, true, true, false, Plans::normal, false, next, l("此计划已关闭")},
        {false, true, true, true, true, Plans::paused, false, next, l("同一时间有冲突的 Wi-Fi 规则")},
        {false, true, false, true, true, Plans::paused, false, next, L(QStringLiteral("下次排期 · %@"), date)},
        {false, true, false, true, false, Plans::normal, false, std::nullopt, l("没有即将执行的系统动作")},
        {false, true, false, false, true, Plans::paused, true, next, l("屏幕镜像中 · 提醒和自动操作已暂停")},
        {false, true, false, false, false, Plans::paused, true, next, l("会议期间暂停")},
        {false, true, false, false, false, Plans::paused, false, next, l("当前模式中暂停")},
        {false, true, false, false, false, Plans::normal, false, next, L(QStringLiteral("下次执行 · %@"), date)},
        {false, true, false, false, false, Plans::normal, false, std::nullopt, l("没有即将执行的系统动作")},
    };
    for (const Case &c : cases) {
        rule.importedFromMorvit = c.imported;
        rule.enabled = c.enabled;
        // All three values are set for each case, as the pane keeps them and would otherwise carry
        // them over from the case before.
        pane->syncModePolicy(c.policy, c.meeting, c.mirrored);
        // The expected text is printed on failure because it is the only thing that identifies the
        // case.
        EXPECT_EQ(pane->status(rule, c.conflicted, c.next, c.masterPaused), c.expected) << c.expected.toStdString();
    }
}

TEST_F(SystemSchedulePaneTest, CadenceLines)
{
    // A weekly rule's clock time never moves with the zone; a one-time rule's date is the user's.
    EXPECT_EQ(NimboSystemSchedulePane::cadence(weeklyRule(NimboSystemAction::lockScreen, 7, 5)),
              l("每天") + QStringLiteral(" · 07:05"));
    // Weekdays count from Sunday as 1, so 2 to 6 is Monday to Friday and is shortened to one word.
    // The rule above names no days and reads as daily.
    EXPECT_EQ(NimboSystemSchedulePane::cadence(weeklyRule(NimboSystemAction::lockScreen, 22, 30, {2, 3, 4, 5, 6})),
              l("工作日") + QStringLiteral(" · 22:30"));
    // The helper takes the day as its midnight and the clock time separately: 1 March 2025 with 7
    // and 30 must read 07:30 on that day.
    EXPECT_EQ(NimboSystemSchedulePane::cadence(oneTimeRule(NimboSystemAction::shutdown, at(2025, 3, 1, 0, 0), 7, 30)),
              l("单次") + QStringLiteral(" · 2025/03/01  07:30"));
    // A wall time that day skips reads as the first moment after the gap.
    EXPECT_EQ(NimboSystemSchedulePane::cadence(oneTimeRule(NimboSystemAction::shutdown, at(2025, 3, 30, 0, 0), 2, 30)),
              l("单次") + QStringLiteral(" · 2025/03/30  03:00"));

    NimboSystemRule noticed = weeklyRule(NimboSystemAction::systemSleep, 22, 30, {2, 3, 4, 5, 6});
    // The notice is a third part after the day and the time. It is checked on the row's label, so
    // this case also covers the way from the store to the widget.
    noticed.advanceNoticeMinutes = 10;
    add(noticed);
    ASSERT_EQ(pane->ruleRows().size(), 1);
    EXPECT_EQ(pane->ruleRows()[0]->cadenceLabel()->text(),
              l("工作日") + QStringLiteral(" · 22:30 · ") + L(QStringLiteral("提前 %@ 分钟提醒"), QStringLiteral("10")));
}

TEST_F(SystemSchedulePaneTest, RowsShowEachRuleAndItsMenu)
{
    // Created first but added last, so it ends up in the third row.
    NimboSystemRule off = weeklyRule(NimboSystemAction::displaySleep, 8, 0);
    off.enabled = false;
    // Connecting and disconnecting at the same time on the same days contradict each other. Both
    // rows carry the conflict text, not just the later one.
    const NimboSystemRule wifiOff = add(weeklyRule(NimboSystemAction::disconnectWifi, 9, 0));
    const NimboSystemRule wifiOn = add(weeklyRule(NimboSystemAction::connectWifi, 9, 0));
    add(off);
    const QList<ImportedMorvitRuleRow *> rows = pane->ruleRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(statuses(), (QStringList{l("同一时间有冲突的 Wi-Fi 规则"), l("同一时间有冲突的 Wi-Fi 规则"), l("此计划已关闭")}));
    EXPECT_TRUE(rows[0]->showsWarning());
    // A rule that is switched off is no cause for a warning; only the conflict marks the row.
    EXPECT_FALSE(rows[2]->showsWarning());
    EXPECT_EQ(rows[0]->ruleSwitch()->ruleID, wifiOff.id);
    EXPECT_TRUE(rows[0]->ruleSwitch()->isChecked());
    EXPECT_FALSE(rows[2]->ruleSwitch()->isChecked());

    // Without a parent the menu belongs to the caller, hence the unique_ptr. Separators are left
    // out so that a position in the list is the position among the real entries.
    const auto enabledEntries = [](ImportedMorvitRuleRow *row) {
        std::unique_ptr<QMenu> menu(row->actionMenu(nullptr));
        QList<bool> enabled;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                enabled << action->isEnabled();
        return enabled;
    };
    // The third entry is off in the first row and the fourth is off in the last row, since a rule
    // at an end of the list cannot move further. The middle row has both.
    EXPECT_EQ(enabledEntries(rows[0]), (QList<bool>{true, true, false, true, true}));
    EXPECT_EQ(enabledEntries(rows[1]), (QList<bool>{true, true, true, true, true}));
    // The first entry, running now, stays available for a rule that is switched off: being
    // disabled only stops the schedule.
    EXPECT_EQ(enabledEntries(rows[2]), (QList<bool>{true, true, true, false, true}));

    // A mode that holds schedules disables running now.
    pane->syncModePolicy(Plans::paused, true, false);
    // The rows are fetched again, because a change of mode may rebuild them and leave the pointers
    // in the older list dangling.
    EXPECT_EQ(enabledEntries(pane->ruleRows()[1]), (QList<bool>{false, true, true, true, true}));
    EXPECT_EQ(pane->ruleRows()[1]->fields().rule.id, wifiOn.id);
}

TEST_F(SystemSchedulePaneTest, ImportedRuleOffersTheTakeOverAndNoSwitch)
{
    NimboSystemRule imported = weeklyRule(NimboSystemAction::shutdown, 23, 0);
    imported.enabled = false;
    imported.importedFromMorvit = true;
    add(imported);
    // value(0) gives null on an empty list, so a missing row fails the check below instead of
    // reading past the end.
    ImportedMorvitRuleRow *row = pane->ruleRows().value(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusLabel()->text(), l("等待接管 Morvit 规则"));
    // The switch is there but locked: an imported rule can be enabled only after it was taken
    // over.
    EXPECT_FALSE(row->ruleSwitch()->isEnabled());
    std::unique_ptr<QMenu> menu(row->actionMenu(nullptr));
    EXPECT_EQ(menu->actions().value(0)->text(), l("接管此规则…"));

    QList<QUuid> takenOver;
    // Installed after the menu was built and still expected to receive the id, so the callback has
    // to be looked up when the entry is used, not when the menu is made.
    pane->onTakeover = [&](const QUuid &id) { takenOver << id; };
    menu->actions().value(0)->trigger();
    ASSERT_TRUE(confirmation());
    // Taking over asks first, but is not presented as destructive.
    EXPECT_FALSE(confirmation()->isDestructive());
    answer(true);
    EXPECT_EQ(takenOver, QList<QUuid>{imported.id});

    // Switching it on anyway is refused by the store and said in an alert.
    pane->changeRule(imported.id, true);
    // Alerts are attached as sheets too, so the same accessor finds them.
    auto *alert = qobject_cast<QMessageBox *>(sheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), l("无法保存系统计划"));
    EXPECT_EQ(alert->informativeText(), l("请先从 Morvit 接管这条规则。"));
    // The refused change must leave the stored rule as it was.
    EXPECT_FALSE(store->snapshot().rules[0].enabled);
}

TEST_F(SystemSchedulePaneTest, RunNowConfirmsByAction)
{
    QList<std::pair<QUuid, NimboSystemAction>> runs;
    pane->onRunNow = [&](const QUuid &id, NimboSystemAction action) { runs.append({id, action}); };
    struct Case
    {
        NimboSystemAction action;
        bool asks, destructive;
    };
    // Only connecting to Wi-Fi runs without a question. Disconnecting and shutting down ask in the
    // destructive style; display sleep, locking and system sleep ask in the plain one.
    for (const Case &c : QList<Case>{{NimboSystemAction::connectWifi, false, false},
                                     {NimboSystemAction::disconnectWifi, true, true},
                                     {NimboSystemAction::shutdown, true, true},
                                     {NimboSystemAction::displaySleep, true, false},
                                     {NimboSystemAction::lockScreen, true, false},
                                     {NimboSystemAction::systemSleep, true, false}}) {
        // Each pass adds one more rule at 10:00, so the list grows to six. Rules are run by id,
        // and the conflict between the two Wi-Fi rules does not keep either from being run by
        // hand.
        const NimboSystemRule rule = add(weeklyRule(c.action, 10, 0));
        runs.clear();
        pane->runRule(rule.id);
        if (!c.asks) {
            EXPECT_FALSE(sheet());
            EXPECT_EQ(runs.size(), 1);
            continue;
        }
        ASSERT_TRUE(confirmation());
        EXPECT_EQ(confirmation()->isDestructive(), c.destructive);
        // While the question is open nothing has run; the callback comes only with the
        // confirmation.
        EXPECT_TRUE(runs.isEmpty());
        answer(true);
        EXPECT_EQ(runs, (QList<std::pair<QUuid, NimboSystemAction>>{{rule.id, c.action}}));
    }
    // Held by a mode: nothing, not even a question.
    runs.clear();
    pane->syncModePolicy(Plans::paused, false, false);
    // The first stored rule is the Wi-Fi connection, which normally runs without asking. That
    // makes the empty run list the real proof here, as a missing sheet alone would be normal for
    // it.
    pane->runRule(store->snapshot().rules[0].id);
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(SystemSchedulePaneTest, MovesDeletionsAndSwitchesAreStored)
{
    const NimboSystemRule first = add(weeklyRule(NimboSystemAction::lockScreen, 8, 0));
    const NimboSystemRule second = add(weeklyRule(NimboSystemAction::displaySleep, 9, 0));
    // At an end nothing moves, yet the pane reloads and reports the change.
    pane->moveRule(first.id, -1);
    EXPECT_EQ(order(), (QList<QUuid>{first.id, second.id}));
    EXPECT_EQ(changes, 1);
    // Moving by 1 swaps the two rules, so the second rule stands at index 0 in the checks that
    // follow.
    pane->moveRule(first.id, 1);
    EXPECT_EQ(order(), (QList<QUuid>{second.id, first.id}));

    pane->changeRule(second.id, false);
    EXPECT_FALSE(store->snapshot().rules[0].enabled);
    EXPECT_FALSE(pane->ruleRows()[0]->ruleSwitch()->isChecked());

    pane->removeRule(first.id);
    ASSERT_TRUE(confirmation());
    EXPECT_TRUE(confirmation()->isDestructive());
    // Cancelling keeps both rules and reports no change.
    answer(false);
    EXPECT_EQ(order().size(), 2);
    pane->removeRule(first.id);
    answer(true);
    EXPECT_EQ(order(), QList<QUuid>{second.id});
    // Two moves, one switch and one confirmed deletion make 4. The blocked move counts, the
    // cancelled deletion does not.
    EXPECT_EQ(changes, 4);
}

TEST_F(SystemSchedulePaneTest, MasterSwitchStoresOrAsksTheOwner)
{
    add(weeklyRule(NimboSystemAction::lockScreen, 8, 0));
    // With no onPausedChange set, the pane writes the new state to the store itself.
    pane->master()->click();
    EXPECT_TRUE(store->snapshot().paused);
    EXPECT_EQ(changes, 1);
    // Master off: the note leads the list and the summary is hidden.
    EXPECT_FALSE(pane->summary()->isVisibleTo(pane));
    // The search returns the labels in child order, so the first one is the note that stands above
    // the rows.
    const QList<QLabel *> labels = pane->rows()->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), l("系统计划已关闭。打开上方总开关后，已启用的计划才会运行。"));
    // The text is formatted without a date, which leaves the part before it. The check thus covers
    // the label used while the master is off without fixing the time.
    EXPECT_TRUE(pane->ruleRows()[0]->statusLabel()->text().startsWith(L(QStringLiteral("下次排期 · %@"), QString())));

    QList<bool> asked;
    // Once the owner listens, the pane only passes the wish on. The click asks for paused = false,
    // yet the store stays paused because this callback does not change it.
    pane->onPausedChange = [&](bool paused) { asked << paused; };
    pane->master()->click();
    EXPECT_EQ(asked, QList<bool>{false});
    EXPECT_TRUE(store->snapshot().paused);
}

TEST_F(SystemSchedulePaneTest, WakeCardFollowsPreferenceAndAuthorisation)
{
    add(weeklyRule(NimboSystemAction::lockScreen, 8, 0));
    add(weeklyRule(NimboSystemAction::displaySleep, 9, 0));
    // The callbacks below capture these locals by reference. The test changes the answers and
    // reloads, and the pane sees the new values.
    std::optional<Wake> authorization;
    QList<QUuid> asked;
    QHash<QUuid, Wake> reservations;
    pane->wakeAuthorization = [&] { return authorization; };
    pane->wakeStatus = [&](const QUuid &id) -> std::optional<Wake> {
        // Records which rules the pane asks about, so the test can also prove that it did not ask.
        asked << id;
        return reservations.contains(id) ? std::optional(reservations[id]) : std::nullopt;
    };
    pane->onWakePreferenceChange = [](bool) {};

    authorization = Wake::unavailable;
    pane->reload(false);
    EXPECT_FALSE(pane->wakeSwitch()->isEnabled());
    EXPECT_EQ(pane->wakeNotice()->text(), l("此版本不支持预约唤醒"));
    // When waking is unavailable altogether, no single rule is asked about.
    EXPECT_TRUE(asked.isEmpty());

    // Authorisation is missing, but the wake preference is still off. The switch can be used, and
    // there is no notice or action button for something the user has not asked for.
    authorization = Wake::needsAuthorization;
    pane->reload(false);
    EXPECT_TRUE(pane->wakeSwitch()->isEnabled());
    EXPECT_FALSE(pane->wakeNotice()->isVisibleTo(pane));
    EXPECT_FALSE(pane->wakeActions()->isVisibleTo(pane));

    store->setWakeBeforeExecution(true);
    const QList<NimboSystemRule> rules = store->snapshot().rules;
    // The first rule's problem is the one the card already states, so its row stays without a
    // label. The second has a problem of its own, being too close to its run, and shows it in its
    // row.
    reservations[rules[0].id] = Wake::needsAuthorization;
    reservations[rules[1].id] = Wake::tooSoon;
    pane->reload(false);
    EXPECT_TRUE(pane->wakeSwitch()->isChecked());
    EXPECT_EQ(pane->wakeNotice()->text(), l("预约唤醒需要管理员授权"));
    EXPECT_TRUE(pane->wakeActions()->isVisibleTo(pane));
    EXPECT_FALSE(pane->ruleRows()[0]->wakeLabel());
    ASSERT_TRUE(pane->ruleRows()[1]->wakeLabel());
    EXPECT_EQ(pane->ruleRows()[1]->wakeLabel()->text(), l("距执行时间太近，无法预约唤醒"));

    // Without the owner's callback the switch cannot be used.
    pane->onWakePreferenceChange = nullptr;
    pane->reload(false);
    EXPECT_FALSE(pane->wakeSwitch()->isEnabled());
    // Paused: no reservation is asked for.
    store->setPaused(true);
    // Cleared so that only questions from the next reload count.
    asked.clear();
    pane->reload(false);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(SystemSchedulePaneTest, SummaryAndUnreadableFile)
{
    // Mirroring and a meeting hold at once; the summary names mirroring. When mirroring ends, the
    // same policy falls back to the meeting text.
    pane->syncModePolicy(Plans::paused, true, true);
    EXPECT_EQ(pane->summary()->text(), l("屏幕镜像中 · 提醒和自动操作已暂停"));
    pane->syncModePolicy(Plans::paused, true, false);
    EXPECT_EQ(pane->summary()->text(), l("会议期间暂停"));

    QFile file(store->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    // Closing writes the buffered bytes out, so the reload finds the broken content on disk.
    file.close();
    // Has to exist before the reload that logs the warning. The text is a regular expression,
    // which is why the opening parenthesis is escaped.
    TestSupport::ExpectWarning unreadable(QStringLiteral("System schedule file .* could not be read \\(it is not valid JSON"));
    pane->reload(false);
    // With an unreadable file there is no known state to switch, so both switches are locked and
    // the wake texts are hidden.
    EXPECT_FALSE(pane->master()->isEnabled());
    EXPECT_FALSE(pane->wakeSwitch()->isEnabled());
    EXPECT_FALSE(pane->wakeNotice()->isVisibleTo(pane));
    EXPECT_FALSE(pane->wakeActions()->isVisibleTo(pane));
    EXPECT_EQ(pane->summary()->text(), l("无法读取系统计划"));
    const QList<QLabel *> labels = pane->rows()->findChildren<QLabel *>();
    // One label takes the place of the rows. Only its being non-empty is checked, not its wording.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_FALSE(labels[0]->text().isEmpty());
    // One reload logs the problem exactly once.
    EXPECT_EQ(unreadable.matches(), 1);
}

TEST_F(SystemSchedulePaneTest, UnchangedRowsStayAndFocusFollowsARebuild)
{
    const NimboSystemRule rule = add(weeklyRule(NimboSystemAction::lockScreen, 8, 0));
    // Kept to compare by address: the same pointer later means the row was left alone, another one
    // means it was rebuilt.
    ImportedMorvitRuleRow *row = pane->ruleRows()[0];
    pane->refreshTick();
    EXPECT_EQ(pane->ruleRows()[0], row);
    // These calls repeat the state the pane already has and must not cause a rebuild, which would
    // disturb focus or an open menu for nothing.
    pane->setExecuting(std::nullopt);
    pane->syncModePolicy(Plans::normal, false, false);
    EXPECT_EQ(pane->ruleRows()[0], row);

    row->ruleSwitch()->setFocus();
    // Asks the window and not the application, because a window remembers its focus widget even
    // while it is not active.
    ASSERT_EQ(window->focusWidget(), row->ruleSwitch());
    pane->setExecuting(rule.id);
    ImportedMorvitRuleRow *executing = pane->ruleRows()[0];
    EXPECT_NE(executing, row);
    // A running rule shows progress in place of its menu button. That is a visible difference, so
    // the row has to be rebuilt.
    EXPECT_TRUE(executing->progress());
    EXPECT_FALSE(executing->menuButton());
    // The focused switch went with the old row; focus must land on the switch of the same rule in
    // the new one.
    EXPECT_EQ(window->focusWidget(), executing->ruleSwitch());
    // A new next occurrence rebuilds on a tick.
    clock.setWallClock(Clock::fromReferenceSeconds(at(2026, 6, 2, 9, 0)));
    // The rule runs at 08:00. At noon on 1 June its next run was 2 June; at 09:00 on 2 June it is
    // 3 June, so the row's text is out of date.
    pane->refreshTick();
    EXPECT_NE(pane->ruleRows()[0], executing);
}

TEST_F(SystemSchedulePaneTest, AlertsWaitForTheSheetInFront)
{
    pane->showHistory();
    ASSERT_TRUE(pane->historyPanel());
    // Reported while the history sheet is open: the alert must neither replace that sheet nor get
    // lost.
    pane->report(QStringLiteral("Run failed"), QStringLiteral("detail"));
    EXPECT_EQ(sheet(), pane->historyPanel());
    SettingsSheet::end(pane->historyPanel(), 0);
    // Two passes, as the closing sheet has to go before the waiting alert can attach.
    QApplication::processEvents();
    QApplication::processEvents();
    auto *alert = qobject_cast<QMessageBox *>(sheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Run failed"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("detail"));
}

// The title stands in the window's title bar too: the alert leaves room for it whole.
TEST_F(SystemSchedulePaneTest, AnAlertIsWideEnoughForItsTitle)
{
    // Two texts joined to get a title longer than the body, so that the title and not the detail
    // sets the width.
    const QString title = l("无法更新系统动作") + QStringLiteral(" — ") + l("系统动作未能执行");
    pane->report(title, QStringLiteral("x"));
    QApplication::processEvents();
    auto *alert = qobject_cast<QMessageBox *>(sheet());
    ASSERT_TRUE(alert);
    QFont bold = alert->font();
    bold.setBold(true);
    // Measured in bold, with 100 pixels on top for what shares the line with the title.
    EXPECT_GT(alert->sizeHint().width(), QFontMetrics(bold).horizontalAdvance(title) + 100);
    SettingsSheet::end(alert, 0);
}

TEST_F(SystemSchedulePaneTest, TheHistorySheetIsNamedForSystemSchedulesAndEscapeClosesIt)
{
    pane->showHistory();
    QDialog *history = pane->historyPanel();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->windowTitle(), L("%@ · %@", L("系统计划"), L("执行记录")));
    QApplication::setActiveWindow(history);
    // Sent to the window handle and not to the widget, so the key takes the route of a real key
    // press, including shortcut handling.
    QTest::keyClick(history->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(pane->historyPanel());
    EXPECT_FALSE(sheet());
}

TEST_F(SystemSchedulePaneTest, SheetsOpenOneAtATime)
{
    pane->showHistory();
    pane->openNewRule();
    // A request to open the editor while another sheet is in front is turned down.
    EXPECT_FALSE(pane->editor());
    SettingsSheet::end(pane->historyPanel(), 0);
    QApplication::processEvents();
    pane->openNewRule();
    SystemScheduleEditor *editor = pane->editor();
    ASSERT_TRUE(editor);
    pane->openNewRule();
    pane->showHistory();
    // The same pointer proves that the second request neither replaced nor rebuilt the open form,
    // which would throw away the user's input.
    EXPECT_EQ(pane->editor(), editor);
    EXPECT_FALSE(pane->historyPanel());
}

TEST_F(SystemSchedulePaneTest, NewRuleDefaults)
{
    // The default time is one hour ahead with the minute kept. From 23:20 the hour wraps from 24
    // to 0, giving 00:20.
    const NimboSystemRule rule = NimboSystemSchedulePane::defaultRule(at(2026, 6, 1, 23, 20), berlin());
    EXPECT_EQ(rule.action, NimboSystemAction::lockScreen);
    EXPECT_EQ(rule.hour, 0);
    EXPECT_EQ(rule.minute, 20);
    EXPECT_EQ(rule.weekdays, (QSet<int>{2, 3, 4, 5, 6}));
    EXPECT_TRUE(rule.enabled);
    EXPECT_FALSE(rule.oneTimeDate || rule.advanceNoticeMinutes || rule.importedFromMorvit);
}

// ---- Editor -----------------------------------------------------------------------------------------

class SystemRuleEditorTest : public SystemSchedulePaneTest
{
protected:
    // Opens the form the way the pane does, with isNew telling a fresh rule from an edited one.
    // Returns null when no editor came up, so callers check the result first.
    ImportedMorvitRuleEditor *open(const NimboSystemRule &rule, bool isNew)
    {
        pane->showEditor(rule, isNew);
        return pane->editor() ? pane->editor()->form() : nullptr;
    }
};

TEST_F(SystemRuleEditorTest, WarningsAndSaveFollowOneTable)
{
    // Monday is the only chosen day, so a single click on it leaves none.
    ImportedMorvitRuleEditor *form = open(weeklyRule(NimboSystemAction::lockScreen, 8, 0, {2}), true);
    ASSERT_TRUE(form);
    NimboWeekdayButton *monday = nullptr;
    // Looked up by tag and not by position, as the order of the buttons may depend on the first
    // day of the week.
    for (NimboWeekdayButton *button : form->weekdayPicker()->buttons())
        if (button->tag() == 2)
            monday = button;
    ASSERT_TRUE(monday);
    // Setting the text from code does not count as an edit by the user, so the picker's change
    // handler is called by hand with the value parsed from that text.
    const auto type = [&](const char *text) {
        form->timePicker()->field()->setText(QString::fromUtf8(text));
        form->timePicker()->onDateChange(form->timePicker()->dateValue());
    };
    // The steps build on one another: each starts from the form the step before left behind, so
    // their order cannot be changed freely.
    struct Step
    {
        const char *what;
        std::function<void()> change;
        std::optional<QString> warning;
    };
    // The clock stands at 1 June 2026, 12:00 in Berlin.
    const QList<Step> steps = {
        {"as opened", [] {}, std::nullopt},
        {"no day left", [&] { monday->click(); }, l("至少选择一天。")},
        {"a day again", [&] { monday->click(); }, std::nullopt},
        {"unparsable time", [&] { type("7.30"); }, l("请输入有效的时间（HH:mm）。")},
        // Switching the frequency clears the typed mistake; today at 08:00 has passed.
        {"once", [&] { form->setOneTime(true); }, l("请选择将来的时间。")},
        {"unparsable date", [&] { type("2026/13/01 10:00"); }, l("请输入有效的日期和时间（YYYY/MM/DD HH:mm）。")},
        {"a future date", [&] { type("2026/06/03 09:00"); }, std::nullopt},
        {"weekly again", [&] { form->setOneTime(false); }, std::nullopt},
    };
    for (const Step &step : steps) {
        step.change();
        EXPECT_EQ(form->scheduleWarning(), step.warning) << step.what;
        // The warning, the save button and the warning label must agree at each step: saving is
        // possible exactly when there is no warning.
        EXPECT_EQ(form->saveButton()->isEnabled(), !step.warning) << step.what;
        EXPECT_EQ(form->warningLabel()->isVisibleTo(form), step.warning.has_value()) << step.what;
    }
    // Hour, minute and the day survive the switches.
    form->setOneTime(true);
    // 3 June 09:00 was typed before the form went back to weekly, and it returns when one-time is
    // chosen again.
    EXPECT_EQ(form->selectedDate(), QDateTime(QDate(2026, 6, 3), QTime(9, 0), QTimeZone("Europe/Berlin")));
}

TEST_F(SystemRuleEditorTest, ATimeTheDayDoesNotHaveCannotBeSaved)
{
    // 28 March 2027 skips 02:00-03:00 in Berlin.
    clock.setWallClock(QDateTime(QDate(2027, 3, 28), QTime(0, 30), QTimeZone("Europe/Berlin")));
    // The rule's 02:30 is valid for a weekly rule. It becomes a problem only when one-time is
    // chosen, which takes the current day, the one with the gap.
    ImportedMorvitRuleEditor *form = open(weeklyRule(NimboSystemAction::systemSleep, 2, 30), true);
    ASSERT_TRUE(form);
    form->setOneTime(true);
    // The form gives no date instead of moving to 03:00. Only the cadence line of an existing rule
    // reads such a time as the moment after the gap.
    EXPECT_FALSE(form->selectedDate());
    EXPECT_EQ(form->scheduleWarning(), l("该日期没有这个时间，请重新选择。"));
    EXPECT_FALSE(form->saveButton()->isEnabled());
    // Called directly, past the disabled button: save() must check for itself, show the reason,
    // keep the sheet open and store nothing.
    form->save();
    EXPECT_EQ(form->validationLabel()->text(), l("该日期没有这个时间，请重新选择。"));
    EXPECT_TRUE(pane->editor());
    EXPECT_TRUE(store->snapshot().rules.isEmpty());
}

TEST_F(SystemRuleEditorTest, AOneTimeRuleSavesAndKeepsItsFlags)
{
    // A disabled one-time rule may keep a past date.
    NimboSystemRule past = oneTimeRule(NimboSystemAction::displaySleep, at(2026, 5, 1, 0, 0), 9, 0);
    past.enabled = false;
    // No pane reload is needed, since the editor is handed the rule itself.
    store->save(past, false);
    ImportedMorvitRuleEditor *form = open(past, false);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->scheduleWarning());
    form->noticeSwitch()->click();
    // Switching the notice on starts it at 5 minutes.
    EXPECT_EQ(form->noticeMinutes, 5);
    // Weekly and back keeps the day.
    form->setOneTime(false);
    form->setOneTime(true);
    EXPECT_EQ(form->selectedDate(), QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone("Europe/Berlin")));
    form->save();
    QApplication::processEvents();
    EXPECT_FALSE(pane->editor());
    const NimboSystemRule saved = store->snapshot().rules[0];
    // Saving an edited rule keeps its id, so it replaces the stored one. It also stays disabled,
    // which is what allows the past date.
    EXPECT_EQ(saved.id, past.id);
    EXPECT_FALSE(saved.enabled);
    EXPECT_EQ(saved.advanceNoticeMinutes, 5);
    // The saved moment is the day together with the clock time, 09:00, not the midnight the rule
    // was made from.
    EXPECT_EQ(saved.oneTimeDate, at(2026, 5, 1, 9, 0));
    EXPECT_EQ(changes, 1);
}

TEST_F(SystemRuleEditorTest, StoreRefusalsStayInTheSheet)
{
    // Fills the store to its limit. The pairs of hour and minute would repeat only after 120
    // rules, so all 100 times differ.
    for (int i = 0; i < NimboSystemScheduleStore::kRuleLimit; ++i)
        store->save(weeklyRule(NimboSystemAction::lockScreen, i % 24, i % 60), false);
    pane->reload(false);
    ImportedMorvitRuleEditor *form = open(NimboSystemSchedulePane::defaultRule(at(2026, 6, 1, 12, 0)), true);
    ASSERT_TRUE(form);
    // The form itself has nothing to object to; the refusal comes from the store and must appear
    // in the open sheet.
    form->save();
    ASSERT_TRUE(pane->editor());
    EXPECT_EQ(form->validationLabel()->text(), l("最多可保存 100 条系统动作。"));
    EXPECT_TRUE(form->validationLabel()->isVisibleTo(form));
    EXPECT_EQ(store->snapshot().rules.size(), NimboSystemScheduleStore::kRuleLimit);
    // Cancel ends the sheet and saves nothing.
    form->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(pane->editor());
    // Neither the refused save nor the cancel counts as a change.
    EXPECT_EQ(changes, 0);
}

TEST_F(SystemRuleEditorTest, ShutdownAsksWhetherItMay)
{
    QList<bool> asks;
    std::function<void(SystemActions::Access)> pending;
    // Stores the reply function instead of calling it, so the test decides when the answer arrives
    // and can look at the form while a query is still open.
    pane->editorPermissions.shutdownAccess = [&](bool asking, std::function<void(SystemActions::Access)> answer) {
        asks << asking;
        pending = std::move(answer);
    };
    ImportedMorvitRuleEditor *form = open(weeklyRule(NimboSystemAction::lockScreen, 8, 0), true);
    ASSERT_TRUE(form);
    // Opening the form with another action does not query the shutdown permission.
    EXPECT_TRUE(asks.isEmpty());
    form->selectAction(NimboSystemAction::shutdown);
    // The flag is false: choosing the action only looks up the permission and does not prompt for
    // it.
    EXPECT_EQ(asks, QList<bool>{false});
    form->selectAction(NimboSystemAction::shutdown);
    EXPECT_EQ(asks.size(), 1); // one query at a time
    pending(SystemActions::Access::denied);
    EXPECT_TRUE(form->shutdownHint()->isVisibleTo(form));
    // No place to change it here: no button that leads nowhere.
    EXPECT_FALSE(form->shutdownHint()->findChild<QPushButton *>()->isVisibleTo(form));
    // The earlier query has been answered, so choosing the action again starts a new one.
    form->selectAction(NimboSystemAction::shutdown);
    // logind would ask for a password: nothing asked now holds when the rule
    // runs, so the hint says what the administrator must allow and the
    // button only checks again.
    pending(SystemActions::Access::requestable);
    ASSERT_TRUE(form->shutdownHint()->isVisibleTo(form));
    EXPECT_TRUE(form->shutdownHint()->findChild<QLabel *>()->text().contains(QLatin1String("org.freedesktop.login1.power-off")));
    auto *button = form->shutdownHint()->findChild<QPushButton *>();
    EXPECT_EQ(button->text(), l("重新检查"));
    // The hint informs but does not block: the rule can be saved while the permission is missing.
    EXPECT_TRUE(form->saveButton()->isEnabled());
    button->click();
    // The first choice, the choice after the denial and the button make three queries, none of
    // them prompting.
    EXPECT_EQ(asks, (QList<bool>{false, false, false}));
    pending(SystemActions::Access::granted);
    EXPECT_FALSE(form->shutdownHint()->isVisibleTo(form));
    EXPECT_TRUE(form->saveButton()->isEnabled());
}

// ---- History ----------------------------------------------------------------------------------------

TEST(SystemHistoryTest, RecordsBecomeEntries)
{
    struct Case
    {
        Outcome outcome;
        std::optional<QString> detail;
        QStringList details;
        const char *symbol;
        NimboHistoryEntry::Tint tint;
    };
    // The first detail line is the outcome; a reason, where there is one, follows as the second.
    // Each outcome has its own symbol and tint.
    const QList<Case> cases = {
        {Outcome::success, std::nullopt, {l("成功")}, "checkmark.circle.fill", NimboHistoryEntry::Tint::green},
        {Outcome::failed, QStringLiteral("No permission"), {l("失败"), QStringLiteral("No permission")}, "xmark.circle.fill",
         NimboHistoryEntry::Tint::red},
        {Outcome::skipped, QString(), {l("已跳过")}, "minus.circle.fill", NimboHistoryEntry::Tint::secondary},
        {Outcome::missed, std::nullopt, {l("已错过")}, "clock.badge.xmark", NimboHistoryEntry::Tint::orange},
    };
    for (const Case &c : cases) {
        NimboSystemHistory record;
        record.id = QUuid::createUuid();
        record.action = NimboSystemAction::lockScreen;
        record.executedAt = 1000;
        record.outcome = c.outcome;
        record.detail = c.detail;
        const NimboHistoryEntry entry = NimboSystemSchedulePane::historyEntry(record);
        EXPECT_EQ(entry.id, record.id);
        // The title comes from the action, not from the outcome.
        EXPECT_EQ(entry.title, NimboSystemActions::title(NimboSystemAction::lockScreen));
        EXPECT_EQ(entry.details, c.details);
        EXPECT_EQ(entry.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(entry.tint, c.tint);
    }

    // Builds a list with the plain records first and the detailed ones after them; only the detail
    // matters for the height.
    const auto records = [](int plain, int detailed) {
        QList<NimboSystemHistory> list;
        for (int i = 0; i < plain + detailed; ++i) {
            NimboSystemHistory record;
            if (i >= plain)
                record.detail = QStringLiteral("why");
            list << record;
        }
        return list;
    };
    // An empty list is as tall as one plain row: 108 + 54 = 162. A row with a detail takes 80, so
    // three give 108 + 240 = 348. Six would need 588 and are cut to 420.
    EXPECT_EQ(NimboSystemSchedulePane::historySheetHeight(records(0, 0)), 162);
    EXPECT_EQ(NimboSystemSchedulePane::historySheetHeight(records(1, 0)), 162);
    EXPECT_EQ(NimboSystemSchedulePane::historySheetHeight(records(0, 3)), 348);
    EXPECT_EQ(NimboSystemSchedulePane::historySheetHeight(records(0, 6)), 420);
}

TEST(SystemHistoryTest, RelativeLabels)
{
    // The date-times below name no zone and are therefore local, so the zone is fixed for the
    // test.
    BerlinZone zone;
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    EXPECT_EQ(NimboHistoryEntry::relativeLabel(QDateTime(QDate(2026, 6, 1), QTime(7, 5)), now),
              L(QStringLiteral("今天 %@"), QStringLiteral("07:05")));
    EXPECT_EQ(NimboHistoryEntry::relativeLabel(QDateTime(QDate(2026, 5, 31), QTime(7, 5)), now), l("昨天") + QStringLiteral(" 07:05"));
    EXPECT_EQ(NimboHistoryEntry::relativeLabel(QDateTime(QDate(2026, 5, 2), QTime(7, 5)), now), QStringLiteral("2026/05/02  07:05"));
    // Only today and yesterday get a word. Tomorrow is written as a full date, just like a day
    // further back.
    EXPECT_EQ(NimboHistoryEntry::relativeLabel(QDateTime(QDate(2026, 6, 2), QTime(7, 5)), now), QStringLiteral("2026/06/02  07:05"));
}

TEST_F(SystemSchedulePaneTest, HistorySheetShowsNewestFirstAndClearsAfterAsking)
{
    NimboSystemScheduleSnapshot snapshot = store->snapshot();
    for (int i = 0; i < 3; ++i) {
        NimboSystemHistory record;
        record.id = QUuid::createUuid();
        record.action = NimboSystemAction::displaySleep;
        // Appended from oldest to newest, at 09:00, 09:01 and 09:02, so the sheet has to reverse
        // them.
        record.executedAt = at(2026, 6, 1, 9, i);
        record.outcome = Outcome::success;
        snapshot.records.append(record);
    }
    StoreFixture writer;
    writer.store.setPaused(false);
    // QFile::copy does not overwrite an existing file, so the old one is removed first.
    QFile::remove(store->filePath());
    QFile::copy(writer.store.filePath(), store->filePath());
    {
        // The inner block ends the file's life, which flushes and closes it before the pane reads
        // the records.
        QFile file(store->filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(snapshot.encoded());
    }
    pane->showHistory();
    ASSERT_TRUE(pane->historyPanel());
    EXPECT_EQ(pane->historyPanel()->height(), 108 + 3 * 54);
    auto *list = pane->historyPanel()->findChild<NimboHistoryList *>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowTexts().size(), 3);
    // The last text of a row is its time; 09:02 in the first row belongs to the record appended
    // last.
    EXPECT_EQ(list->rowTexts()[0].last(), L(QStringLiteral("今天 %@"), QStringLiteral("09:02")));

    list->clearButton()->click();
    QApplication::processEvents();
    // The history sheet closes first, since the question is a sheet as well and only one can be in
    // front.
    EXPECT_FALSE(pane->historyPanel());
    answer(false);
    EXPECT_EQ(store->snapshot().records.size(), 3);
    pane->showHistory();
    pane->historyPanel()->findChild<NimboHistoryList *>()->clearButton()->click();
    QApplication::processEvents();
    answer(true);
    EXPECT_TRUE(store->snapshot().records.isEmpty());
    // Only the confirmed clearing is reported; opening the history and cancelling are not.
    EXPECT_EQ(changes, 1);
}

} // namespace
