// The typed date-time format and field, the editor sheet kit, the rule
// editor and the settings pane of rest schedules.
#include "RestScheduleTestSupport.h"

#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/settings/NimboHistoryList.h"
#include "main/rest-schedules/NimboRestScheduleEditor.h"
#include "main/rest-schedules/NimboRestSchedulePane.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest-schedules/ScheduleEditorKit.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Rule = NimboRestScheduleRule;

// Looks up the text in the interface language, so the expectations hold whatever language the
// tests run in. The keys are the Chinese source strings.
QString l(const char *key) { return L(QString::fromUtf8(key)); }

TEST(DateTimeFormatTest, ParsesOnlyRealMoments)
{
    const NimboDateTimeFormat time{false, NimboDateTimeFormat::timeOfDayZone()};
    const NimboDateTimeFormat date{true, QTimeZone("Europe/Berlin")};
    struct Case
    {
        // A reference to one of the two formats above, which outlive the table.
        const NimboDateTimeFormat &format;
        QString text;
        const char *shown; // empty: refused
    };
    // Single digits are accepted and padded, and surrounding white space is ignored. Look-alikes
    // such as the full-width colon or an Arabic digit are refused. 02:30 is fine as a bare time,
    // but not on a date whose clocks skip it.
    const QList<Case> cases = {
        {time, QStringLiteral("7:5"), "07:05"},
        {time, QStringLiteral(" 07:30\n"), "07:30"},
        {time, QStringLiteral("23:59"), "23:59"},
        {time, QStringLiteral("07\uFF1A30"), ""},
        {time, QStringLiteral("7.30"), ""},
        {time, QStringLiteral("0730"), ""},
        {time, QStringLiteral("123:00"), ""},
        {time, QStringLiteral("7:300"), ""},
        {time, QStringLiteral("\u0667:30"), ""},
        {time, QStringLiteral("24:00"), ""},
        {time, QStringLiteral("12:60"), ""},
        {time, QStringLiteral("   "), ""},
        {time, QString(), ""},
        {time, QStringLiteral("02:30"), "02:30"},
        {date, QStringLiteral("2025/1/5 9:3"), "2025/01/05  09:03"},
        {date, QStringLiteral("2024/2/29 10:00"), "2024/02/29  10:00"},
        {date, QStringLiteral("2025/01/05\t09:30"), "2025/01/05  09:30"},
        {date, QStringLiteral("2025/2/29 10:00"), ""},
        {date, QStringLiteral("2025/13/01 10:00"), ""},
        {date, QStringLiteral("2025/04/31 10:00"), ""},
        {date, QStringLiteral("2025-01-05 09:30"), ""},
        {date, QStringLiteral("25/01/05 09:30"), ""},
        {date, QStringLiteral("2025/01/05"), ""},
        // Skipped by the spring-forward change in Berlin.
        {date, QStringLiteral("2025/03/30 02:30"), ""},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> parsed = c.format.parse(c.text);
        // Tests the first character: an empty string starts with the terminator, so this is false
        // for the rows to be refused.
        if (*c.shown) {
            ASSERT_TRUE(parsed) << c.text.toStdString();
            EXPECT_EQ(c.format.string(*parsed), QString::fromUtf8(c.shown)) << c.text.toStdString();
        } else {
            EXPECT_FALSE(parsed) << c.text.toStdString();
        }
    }
    // A time of day is a moment on the reference day: 07:30 is minute 450, or 27000 seconds after
    // the reference.
    EXPECT_EQ(*time.parse(QStringLiteral("07:30")), Clock::fromReferenceSeconds(450 * 60));
}

TEST(DateTimePickerTest, TimeOfDayFieldStepsAndReports)
{
    NimboDateTimePicker picker(false, std::nullopt, QStringLiteral("Start"));
    // 07:30:45. The field shows only minutes, so the picker has to keep the seconds itself to
    // return the value unchanged.
    picker.syncDate(Clock::fromReferenceSeconds(450 * 60 + 45));
    EXPECT_EQ(picker.field()->text(), QStringLiteral("07:30"));
    EXPECT_EQ(picker.minuteOfDay(), 450);
    EXPECT_EQ(picker.dateValue(), Clock::fromReferenceSeconds(450 * 60 + 45)); // seconds kept
    // The same minute with other seconds does not replace the value; lastDate still holds the 45
    // seconds.
    picker.syncDate(Clock::fromReferenceSeconds(450 * 60 + 10));
    EXPECT_EQ(picker.lastDate, Clock::fromReferenceSeconds(450 * 60 + 45));

    QList<std::optional<QDateTime>> reported;
    picker.onDateChange = [&reported](const std::optional<QDateTime> &d) { reported.append(d); };
    picker.field()->setText(QStringLiteral("7:"));
    // QLineEdit::setText() does not emit textEdited, so the test emits it to stand for typing.
    emit picker.field()->textEdited(picker.field()->text());
    ASSERT_EQ(reported.size(), 1);
    // Unfinished text is reported as no date, so the owner never goes on with the previous value
    // while the field shows something else.
    EXPECT_FALSE(reported[0]);
    // Leaving the field keeps text that cannot be read, so the user can correct it. Stepping has
    // no value to start from then, and changes and reports nothing.
    picker.editingEnded();
    EXPECT_EQ(picker.field()->text(), QStringLiteral("7:"));
    picker.stepMinute(1);
    EXPECT_EQ(reported.size(), 1);

    picker.field()->setText(QStringLiteral("7:5"));
    // Readable text is only tidied on leaving. No textEdited was emitted for it, and the number of
    // reports stays at one.
    picker.editingEnded();
    EXPECT_EQ(picker.field()->text(), QStringLiteral("07:05"));
    EXPECT_EQ(reported.size(), 1);

    // Minute 1439 is 23:59. A time of day wraps round at midnight in both directions, and the
    // count of two reports shows that the click is reported while syncDate() is not.
    picker.syncDate(Clock::fromReferenceSeconds(1439 * 60));
    picker.stepUp()->click();
    EXPECT_EQ(picker.field()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(picker.minuteOfDay(), 0);
    EXPECT_EQ(reported.size(), 2);
    picker.stepDown()->click();
    EXPECT_EQ(picker.minuteOfDay(), 1439);

    NimboDateTimePicker dated(true, QTimeZone("Europe/Berlin"), QStringLiteral("Start"));
    dated.syncDate(*dated.format().parse(QStringLiteral("2026/03/02 23:59")));
    // With a date the step carries over into the next day instead of wrapping round.
    dated.stepMinute(1);
    EXPECT_EQ(dated.field()->text(), QStringLiteral("2026/03/03  00:00"));
}

// Digits typed into the date's parts: a refused digit ends what was typed,
// and no part holds a value the others make impossible (the day follows the
// month and year shown, typed or changed after it).
TEST(DateTimePickerTest, TypedPartsNeverMakeAnImpossibleDate)
{
    struct Case
    {
        // The text before typing, in a form the picker's own format can parse; the last field is
        // the text expected afterwards.
        const char *start;
        int part; // 0 year, 1 month, 2 day
        const char *typed;
        const char *shown;
    };
    const Case cases[] = {
        {"2027/05/10  09:00", 1, "132", "2027/02/10  09:00"}, // 1, 3 refused, then 2: February
        {"2027/02/10  09:00", 2, "30", "2027/02/03  00:00"},  // no 30 February: 3 is the whole day, 0 the hour
        {"2027/01/31  09:00", 1, "02", "2027/02/28  09:00"},  // the 31st ends on February's last day
        {"2027/01/31  09:00", 1, "04", "2027/04/30  09:00"},
        {"2024/02/29  09:00", 0, "2025", "2025/02/28  09:00"},
        {"2024/01/10  09:00", 2, "29", "2024/01/29  09:00"},
        {"2024/02/29  09:00", 0, "2028", "2028/02/29  09:00"}, // not cut short by the years typed on the way
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " part " + std::to_string(c.part) + " typed " + c.typed);
        NimboDateTimePicker picker(true, QTimeZone("Europe/Berlin"), QStringLiteral("Date"));
        picker.syncDate(*picker.format().parse(QString::fromLatin1(c.start)));
        // Offsets of year, month and day in a text such as 2027/05/10. The year is selected with
        // four characters, the others with two.
        static const int starts[] = {0, 5, 8};
        picker.field()->setFocus();
        picker.field()->setSelection(starts[c.part], c.part == 0 ? 4 : 2);
        // Real key events, so each digit passes through the picker's handling one at a time;
        // setText() would bypass it. Typing 30 over a day in February gives 03 for the 3, and the
        // 0 moves on to the hour and makes it 00.
        QTest::keyClicks(picker.field(), QString::fromLatin1(c.typed));
        EXPECT_EQ(picker.field()->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(picker.dateValue()) << "the date shown is one";
    }
}

TEST(ScheduleEditorKitTest, SheetHeightAndLayout)
{
    QWidget hidden;
    // A window that is hidden or missing gives no position to measure from, so the full height of
    // 420 is used.
    EXPECT_EQ(ScheduleSheetStyle::height(&hidden), 420);
    EXPECT_EQ(ScheduleSheetStyle::height(nullptr), 420);

    QWidget window;
    window.resize(500, 300);
    window.show();
    const QRect visible = window.screen()->availableGeometry();
    // Puts the top of the window about 100 pixels above the lower edge of the screen. Hardly any
    // room is left below it, and the height stops at its minimum of 150.
    window.move(visible.left(), visible.bottom() - 100);
    // Lets the move take effect before the position is read.
    QApplication::processEvents();
    EXPECT_EQ(ScheduleSheetStyle::height(&window), 150);
    window.move(visible.topLeft());
    QApplication::processEvents();
    // The room is the visible height less 32 and less the distance from the top of the screen to
    // the window's contents. With 768 visible pixels and contents starting 30 down that is 706, so
    // the cap of 420 applies.
    EXPECT_EQ(ScheduleSheetStyle::height(&window), std::min(420, visible.height() - 32 - (window.mapToGlobal(QPoint()).y() - visible.top())));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *save = new QPushButton(QStringLiteral("Save"));
    auto *wide = new QLabel(QStringLiteral("A field"));
    ScheduleEditorContentView content(QStringLiteral("Title"), {wide}, cancel, save, nullptr);
    content.resize(468, 300);
    content.show();
    QApplication::processEvents();
    // The sheet's side margins take 44 pixels together, and the field is stretched over the
    // remaining 424.
    EXPECT_EQ(wide->width(), 468 - 44);
    // The buttons sit in the right half with Cancel before Save.
    EXPECT_GT(cancel->x(), 468 / 2);
    EXPECT_LT(cancel->x(), save->x());
}

// Gives each test a store on settings in a temporary folder, a fake clock at 08:00 on Monday
// 2026-03-02 in Berlin, and editors whose result ends up in saved.
class RestScheduleUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(QStringLiteral("rest-schedule-ui-test"), folder.path());
        clock.setWallClock(Clock::fromReferenceSeconds(at(2026, 3, 2, 8, 0)));
        store = std::make_unique<NimboRestScheduleStore>(*defaults, clock, nullptr,
                                                         [](const NimboRestScheduleTarget &) { return std::nullopt; });
        // Pins the calendar, so the results do not depend on the time zone of the machine.
        store->calendar = [] { return berlin(); };
    }
    // The editor asks for the connected displays and the time through callbacks, so it sees later
    // changes to connected and to the clock. All editors write to the same saved, so a test that
    // saves twice resets it in between.
    std::unique_ptr<NimboRestScheduleEditor> editor(const Rule &rule, bool isNew, QList<NimboDisplayStyle> styles = {})
    {
        auto made = std::make_unique<NimboRestScheduleEditor>(rule, isNew, styles, [this] { return connected; });
        made->onSave = [this](const Rule &r) { saved = r; };
        made->now = [this] { return clock.now(); };
        return made;
    }
    double now() const { return Clock::referenceSeconds(clock.now()); }

    // Declared first and so destroyed last: the folder has to outlive the settings in it, and the
    // settings and the clock have to outlive the store.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    FakeClock clock;
    std::unique_ptr<NimboRestScheduleStore> store;
    // Pairs of display identifier and name.
    QList<std::pair<QString, QString>> connected{{QStringLiteral("a"), QStringLiteral("Left")}};
    std::optional<Rule> saved;
};

TEST_F(RestScheduleUiTest, EditorOpensANewRuleAndSavesWeeklyTimes)
{
    Rule rule;
    rule.date = now() + 3600;
    auto e = editor(rule, true);
    EXPECT_EQ(e->panel()->windowTitle(), l("创建定时休息"));
    EXPECT_EQ(e->frequency()->currentIndex(), 0);
    EXPECT_EQ(e->scope()->currentText(), l("跟随显示器设置"));
    EXPECT_EQ(e->appearance()->currentText(), l("跟随显示器分配"));
    // The panel has not been shown, so isVisible() would be false for every row. isVisibleTo()
    // tells whether a row would appear together with the panel.
    EXPECT_FALSE(e->timeRow()->isVisibleTo(e->panel()));
    EXPECT_FALSE(e->daysRow()->isVisibleTo(e->panel()));
    EXPECT_FALSE(e->displayScroll()->isVisibleTo(e->panel()));
    EXPECT_EQ(*e->once()->dateValue(), Clock::fromReferenceSeconds(now() + 3600));

    e->frequency()->setCurrentIndex(1);
    // Called directly after the index is set, to swap the row for a single date for the weekly
    // rows.
    e->changeFrequency();
    EXPECT_TRUE(e->timeRow()->isVisibleTo(e->panel()));
    EXPECT_FALSE(e->onceRow()->isVisibleTo(e->panel()));
    e->time()->field()->setText(QStringLiteral("7:05"));
    // Saving reads the text of the field itself, although setText() reported no edit: 7:05 becomes
    // 7 * 60 + 5 = 425.
    e->saveAndClose();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->frequency, Rule::Repeat::weekly);
    EXPECT_EQ(saved->minuteOfDay, 425);
    EXPECT_EQ(saved->days, Rule::weekdays());
    // The date of the single break is kept when the rule turns weekly, and the identifier has to
    // stay the same for the rule to be recognised.
    EXPECT_EQ(saved->date, rule.date);
    EXPECT_EQ(saved->id, rule.id);
}

TEST_F(RestScheduleUiTest, EditorRefusesWhatCannotBeSaved)
{
    struct Case
    {
        // Spoils exactly one input of an otherwise valid rule, so the message can be tied to it.
        std::function<void(NimboRestScheduleEditor &)> edit;
        const char *message;
    };
    const QList<Case> cases = {
        {[](NimboRestScheduleEditor &e) { e.scope()->setCurrentIndex(2); }, "请至少选择一台显示器"},
        {[](NimboRestScheduleEditor &e) { e.frequency()->setCurrentIndex(1); e.time()->field()->setText(QStringLiteral("25:00")); },
         "请输入有效的时间（HH:mm）。"},
        {[](NimboRestScheduleEditor &e) { e.frequency()->setCurrentIndex(1); e.days()->setSelectedDays({}); },
         "请至少选择一个重复日期"},
        {[](NimboRestScheduleEditor &e) { e.once()->field()->setText(QStringLiteral("2026/02/30 10:00")); },
         "请输入有效的日期和时间（YYYY/MM/DD HH:mm）。"},
        // The current minute has begun already.
        {[this](NimboRestScheduleEditor &e) { e.once()->field()->setText(e.once()->format().string(clock.now().addSecs(30))); },
         "请选择未来的开始时间"},
    };
    // Makes it 08:00:20. The last case then enters 08:00:50, which the field shows as 08:00 and
    // the editor reads as 08:00:00. That is past already, although the moment before formatting
    // was not.
    clock.setWallClock(clock.now().addSecs(20));
    for (const Case &c : cases) {
        Rule rule;
        rule.date = now() + 3600;
        auto e = editor(rule, false);
        c.edit(*e);
        e->saveAndClose();
        // Nothing resets saved inside the loop, so this also fails if an earlier case got through.
        EXPECT_FALSE(saved) << c.message;
        EXPECT_FALSE(e->feedback()->isHidden()) << c.message;
        EXPECT_EQ(e->feedback()->text(), l(c.message));
        // Changing the frequency takes the message away, since it may concern a row that is no
        // longer shown.
        e->changeFrequency();
        EXPECT_TRUE(e->feedback()->isHidden());
    }
}

TEST_F(RestScheduleUiTest, EditorKeepsDisplaysAndLooksItCannotSee)
{
    Rule rule;
    rule.date = now() + 3600;
    rule.scope = NimboRestScheduleScope::specific;
    // Display a is connected under a newer name and display b is not connected. Both must be
    // offered, or opening and saving the rule would silently drop b.
    rule.selectedDisplays = QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("Old name")}, {QStringLiteral("b"), QStringLiteral("Away")}};
    // No style with this identifier is passed to the editor. The choice is labelled as deleted,
    // but saving without touching it keeps the identifier.
    rule.styleID = QUuid::createUuid();
    auto e = editor(rule, false);
    EXPECT_EQ(e->panel()->windowTitle(), l("编辑定时休息"));
    QList<QCheckBox *> boxes = e->displayChoices();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("Left"));
    EXPECT_EQ(boxes[1]->text(), L("%@（未连接）", QStringLiteral("Away")));
    EXPECT_TRUE(boxes[1]->isChecked());
    EXPECT_EQ(e->appearance()->currentText(), l("样式已删除 · 跟随显示器分配"));
    // Unticking a display that is not connected removes it for good.
    boxes[1]->click();
    QApplication::processEvents();
    // The choices are fetched again because the click has rebuilt them; the pointers in boxes are
    // not used after it.
    EXPECT_EQ(e->displayChoices().size(), 1);
    e->saveAndClose();
    ASSERT_TRUE(saved);
    // The selection is keyed by identifier, and saving refreshes the name: "Old name" has become
    // "Left".
    EXPECT_EQ(saved->selectedDisplays, (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("Left")}}));
    EXPECT_EQ(saved->styleID, rule.styleID);

    // The second editor has neither connected nor remembered displays, so choosing specific
    // displays offers no boxes.
    connected.clear();
    Rule custom;
    custom.date = now() + 3600;
    custom.appearanceID = QStringLiteral("ribbed");
    NimboDisplayStyle calm;
    calm.id = QUuid::createUuid();
    calm.name = QStringLiteral("Calm");
    auto c = editor(custom, false, {calm});
    c->scope()->setCurrentIndex(2);
    c->changeFrequency();
    ASSERT_EQ(c->displayChoices().size(), 0);
    EXPECT_EQ(e->displayScroll()->widget()->findChildren<QLabel *>().size(), 0);
    EXPECT_EQ(c->appearance()->currentText(), l("自定画面"));
    c->scope()->setCurrentIndex(0);
    // Index 0 follows the displays and index 1 is the first style passed in. Choosing a style
    // replaces the custom picture, so appearanceID has to be empty after saving.
    c->appearance()->setCurrentIndex(1);
    // Clears the result of the first editor, so the checks below can only see the second.
    saved.reset();
    c->saveAndClose();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->styleID, calm.id);
    EXPECT_FALSE(saved->appearanceID);
    EXPECT_FALSE(saved->selectedDisplays);
}

// Adds a shown window with the pane in it to the store fixture. Sheets attach to this window,
// which is why the tests look for them there.
class RestSchedulePaneTest : public RestScheduleUiTest
{
protected:
    void SetUp() override
    {
        RestScheduleUiTest::SetUp();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // The window's layout takes ownership of the pane, so the raw pointer is valid only as
        // long as the window. The callback records each preview and returns previewAnswer: a text
        // is the reason for a refusal, no value means that the preview started.
        pane = new NimboRestSchedulePane(*store, [this](const NimboRestScheduleTarget &t) {
            previews.append(t);
            return previewAnswer;
        }, clock, [this] { return connected; });
        layout->addWidget(pane);
        window->resize(640, 600);
        window->show();
    }
    void TearDown() override
    {
        // A sheet a test left open is ended while its window still exists.
        if (QDialog *sheet = SettingsSheet::attachedSheet(window.get()))
            SettingsSheet::end(sheet, 0);
        window.reset();
    }
    // Collects the labels that would appear with the pane and leaves out hidden ones.
    QStringList texts()
    {
        QStringList list;
        for (QLabel *label : pane->rows()->findChildren<QLabel *>())
            if (label->isVisibleTo(pane))
                list << label->text();
        return list;
    }

    std::unique_ptr<QWidget> window;
    NimboRestSchedulePane *pane = nullptr;
    QList<NimboRestScheduleTarget> previews;
    std::optional<QString> previewAnswer;
};

TEST_F(RestSchedulePaneTest, ListsRulesWithTheirDescriptionsAndActions)
{
    EXPECT_FALSE(pane->master()->isChecked());
    EXPECT_TRUE(pane->wakeStatus()->isHidden());
    EXPECT_TRUE(texts().contains(l("定时休息已关闭。打开上方总开关后，已启用的计划才会运行。")));
    EXPECT_TRUE(texts().contains(l("创建单次或每周重复的定时休息。")));

    Rule past;
    // A minute in the past, so the subtitle carries the note that the rule has expired.
    past.date = now() - 60;
    store->saveRule(past);
    Rule evening = weekly("", 1080, Rule::weekdays());
    store->saveRule(evening);
    Rule specific = weekly("Desk", 600);
    specific.scope = NimboRestScheduleScope::specific;
    specific.selectedDisplays = QMap<QString, QString>{{QStringLiteral("x"), QString()}};
    // Leaves a map that is present but empty, which is different from having none. With no display
    // to name, the subtitle falls back to the general text.
    specific.selectedDisplays->clear();
    store->saveRule(specific);
    QApplication::processEvents();
    EXPECT_EQ(pane->subtitle(past), NimboRestScheduleStore::summaryDate(past.date) + QStringLiteral(" · ") + l("已到期")
                                       + QStringLiteral(" · ") + l("跟随显示器设置") + QStringLiteral(" · ") + l("跟随显示器分配"));
    EXPECT_TRUE(pane->subtitle(evening).contains(NimboWeekdayPicker::summary(Rule::weekdays(), QStringLiteral(", ")) + QStringLiteral(" · 18:00")));
    EXPECT_TRUE(pane->subtitle(store->state().rules[2]).contains(l("定时休息指定显示器")));

    // One button for each rule in the order shown, so the first cannot move up and the last cannot
    // move down.
    const QList<QToolButton *> actions = pane->actionButtons();
    ASSERT_EQ(actions.size(), 3);
    // Finds an entry by its translated text; an entry that is not there counts as disabled.
    auto enabled = [](QToolButton *button, const char *title) {
        for (QAction *action : button->menu()->actions())
            if (action->text() == l(title))
                return action->isEnabled();
        return false;
    };
    EXPECT_FALSE(enabled(actions[0], "向上移"));
    EXPECT_TRUE(enabled(actions[0], "向下移"));
    EXPECT_FALSE(enabled(actions[2], "向下移"));
    for (QAction *action : actions[0]->menu()->actions())
        if (action->text() == l("向下移"))
            action->trigger();
    QApplication::processEvents();
    EXPECT_EQ(store->displayedRules().first().id, evening.id);

    // With the master off a rule's switch still toggles its rule.
    QList<QAbstractButton *> switches;
    // A row's switch carries the rule's identifier as its object name. Requiring a checkable
    // button keeps other buttons out of the result.
    for (QAbstractButton *b : pane->rows()->findChildren<QAbstractButton *>())
        if (b->objectName() == NimboRestScheduleJson::uuidString(evening.id) && b->isCheckable())
            switches << b;
    ASSERT_EQ(switches.size(), 1);
    switches[0]->click();
    EXPECT_FALSE(store->state().rules[1].isEnabled);

    // Switching the master on brings up the status line, which repeats the store's own summary of
    // what comes next.
    pane->master()->click();
    QApplication::processEvents();
    EXPECT_TRUE(store->isEnabled());
    EXPECT_FALSE(pane->wakeStatus()->isHidden());
    EXPECT_EQ(pane->wakeStatus()->text(), store->upcomingSummary());
}

TEST_F(RestSchedulePaneTest, SheetsOpenOneAtATime)
{
    pane->addRule();
    ASSERT_TRUE(pane->editor());
    NimboRestScheduleEditor *first = pane->editor();
    // While a sheet is open, requests for another are ignored and not queued: the first editor
    // stays and no history appears.
    pane->addRule();
    pane->showExecutionHistory();
    EXPECT_EQ(pane->editor(), first);
    EXPECT_FALSE(pane->historyPanel());
    first->close();
    // Closing is completed in the event loop; only then does the pane drop its editor.
    QApplication::processEvents();
    EXPECT_FALSE(pane->editor());

    pane->showExecutionHistory();
    ASSERT_TRUE(pane->historyPanel());
    // An empty history is 170 high, or higher if its contents need more than that.
    EXPECT_EQ(pane->historyPanel()->height(), std::max(170, pane->historyPanel()->minimumSizeHint().height()));
    const QPushButton *clear = pane->historyPanel()->findChild<NimboHistoryList *>()->clearButton();
    // With nothing to clear the button may be missing or hidden; both are accepted.
    EXPECT_TRUE(!clear || !clear->isVisibleTo(pane->historyPanel()));
    SettingsSheet::end(SettingsSheet::attachedSheet(window.get()), 0);
    QApplication::processEvents();

    // Ten entries one minute apart, in which those with an odd minute are recorded as skipped for
    // being late. They are enough to bring the sheet to its full height of 420.
    for (int i = 0; i < 10; ++i)
        store->recordExecution(at(2026, 3, 1, 9, i), {weekly("Tea", 540)}, i % 2 ? std::optional(NimboRestScheduleSkipReason::late) : std::nullopt, now());
    pane->showExecutionHistory();
    ASSERT_TRUE(pane->historyPanel());
    EXPECT_EQ(pane->historyPanel()->height(), 420);
    EXPECT_EQ(pane->historyPanel()->findChild<NimboHistoryList *>()->rowTexts().size(), 10);
    // Clearing asks after the history sheet has gone; cancelling keeps it.
    SettingsSheet::end(SettingsSheet::attachedSheet(window.get()), 1);
    // Ending the sheet with 1 asks for clearing, whereas 0 just closes it. The confirmation
    // follows from the event loop, once the window is free for another sheet.
    QApplication::processEvents();
    auto *confirmation = qobject_cast<SettingsActionConfirmation *>(SettingsSheet::attachedSheet(window.get()));
    ASSERT_TRUE(confirmation);
    confirmation->cancelConfirmation();
    QApplication::processEvents();
    // Cancelling leaves all ten entries in the store.
    EXPECT_EQ(store->executionHistory().size(), 10);

    // A preview that cannot start explains why and keeps the window.
    store->saveRule(weekly("Tea", 540));
    // A text as the answer plays a refusal: the preview was asked for, the window stays, and a
    // sheet with the reason is attached to it.
    previewAnswer = QStringLiteral("Not now");
    pane->previewRule(store->state().rules[0].id);
    EXPECT_EQ(previews.size(), 1);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(SettingsSheet::attachedSheet(window.get()));
    SettingsSheet::end(SettingsSheet::attachedSheet(window.get()), 0);
    QApplication::processEvents();
    // Without a reason the next preview counts as started, and the window is hidden to make way
    // for it.
    previewAnswer.reset();
    pane->previewRule(store->state().rules[0].id);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
