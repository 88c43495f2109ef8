// The mode-rules page: the sorted rule rows and what they say, rebuilding
// only on change, pop-up filling, the history sheet's rows and heights, and
// the rule editor with its defaults, notes and checks.
#include "main/modes/NimboModeRulesView.h"
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/settings/NimboHistoryList.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/fake/FakeClock.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Choice = NimboModeRulesView::Choice;

// A fixed id, so that the mode list and the rules in these tests can name the same custom mode.
const QString kFocus = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// Days 2 to 6 are Monday to Friday. The id is random, so two rules with equal times and targets
// are still different rules.
NimboModeRule rule(int minute, const QString &target = QStringLiteral("daily"))
{
    NimboModeRule r;
    r.id = QUuid::createUuid();
    r.target = target;
    r.weekdays = {2, 3, 4, 5, 6};
    r.minute = minute;
    return r;
}

// Reads a label of a row by its object name. A tooltip, where there is one, is taken in place of
// the label's own text, and a label that is not found gives an empty string.
QString textOf(QWidget *row, const char *name)
{
    auto *label = row->findChild<QLabel *>(QLatin1String(name));
    return label ? label->toolTip().isEmpty() ? label->text() : label->toolTip() : QString();
}

class ModeRulesViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(640, 600);
        // The window is the view's parent and deletes it, so the plain pointer needs no cleanup.
        view = new NimboModeRulesView(clock, &window);
        // The third field is the reason a mode cannot be previewed. Daily has one, while the
        // custom mode has none and so can be previewed.
        modes = {{QStringLiteral("daily"), L("日常模式"), L("此模式没有休息画面。")}, {kFocus, QStringLiteral("专注"), std::nullopt}};
    }
    // Opens the editor with a save callback that records each rule it is offered and answers with
    // refusal. An empty refusal accepts the rule; a text rejects it and becomes the problem shown
    // in the sheet.
    NimboModeRulesView::EditorSheet *openEditor(const std::optional<NimboModeRule> &original = std::nullopt)
    {
        return view->presentEditor(&window, original, [this](const NimboModeRule &r) -> std::optional<QString> {
            offered.append(r);
            return refusal;
        });
    }
    // Finds a pop-up by its accessible name, so these tests also fail if a pop-up loses that name.
    // Returns null when none matches.
    static QComboBox *box(NimboModeRulesView::EditorSheet *sheet, const QString &accessibleName)
    {
        for (QComboBox *b : sheet->findChildren<QComboBox *>())
            if (b->accessibleName() == accessibleName)
                return b;
        return nullptr;
    }

    // Declared before the window, so the view, which goes with the window, is destroyed while the
    // clock still exists.
    FakeClock clock;
    QWidget window;
    NimboModeRulesView *view = nullptr;
    QList<Choice> modes;
    QList<NimboModeRule> offered;
    std::optional<QString> refusal;
};

TEST_F(ModeRulesViewTest, RowsAreSortedByTimeAndSayWhatTheRuleDoes)
{
    // 390 is 06:30 and 420 is 07:00. Rules a and b share a time on purpose, to show what happens
    // to ties.
    NimboModeRule a = rule(420, kFocus), early = rule(390), b = rule(420);
    a.behavior = NimboModeRule::Behavior::automatic;
    NimboWorkplace office;
    office.id = QUuid::createUuid();
    office.name = QStringLiteral("公司");
    b.workplaceID = office.id;
    // Neither this rule's target nor its workplace is in the lists passed to sync.
    NimboModeRule gone = rule(1439, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    gone.workplaceID = QUuid::createUuid();
    view->sync({a, early, b, gone}, modes, {office}, true);

    const QList<QWidget *> rows = view->ruleRows();
    ASSERT_EQ(rows.size(), 4);
    // The rules went in as a, early, b, gone. Sorting moves early to the front, and a and b, both
    // at 420, keep the order in which they were given.
    EXPECT_EQ(view->rules().at(0).id, early.id);
    EXPECT_EQ(view->rules().at(1).id, a.id);
    EXPECT_EQ(view->rules().at(2).id, b.id);
    EXPECT_EQ(textOf(rows.at(0), "time"), QStringLiteral("06:30"));
    EXPECT_EQ(textOf(rows.at(3), "time"), QStringLiteral("23:59"));
    EXPECT_EQ(textOf(rows.at(1), "title"), QStringLiteral("专注"));
    EXPECT_EQ(textOf(rows.at(1), "detail"), L("空闲时自动切换"));
    // This rule keeps the default behaviour, which reads as a reminder, and its workplace is added
    // after a middle dot.
    EXPECT_EQ(textOf(rows.at(2), "detail"), L("提醒切换") + QStringLiteral(" · ") + L("仅在 %@", QStringLiteral("公司")));
    EXPECT_EQ(textOf(rows.at(3), "title"), L("找不到目标模式"));
    // Both the target and the workplace are missing, but the detail speaks of the target alone,
    // since that has to be chosen again first.
    EXPECT_EQ(textOf(rows.at(3), "detail"), L("请在「编辑…」中重新选择模式。"));
    // Preview only for a target that can be previewed.
    EXPECT_FALSE(rows.at(0)->findChild<QPushButton *>(QStringLiteral("preview"))->isEnabled());
    EXPECT_EQ(rows.at(0)->findChild<QPushButton *>(QStringLiteral("preview"))->toolTip(), L("此模式没有休息画面。"));
    EXPECT_TRUE(rows.at(1)->findChild<QPushButton *>(QStringLiteral("preview"))->isEnabled());
    EXPECT_FALSE(rows.at(3)->findChild<QPushButton *>(QStringLiteral("preview"))->isEnabled());
    // The tag here is one more than the row's index: the row at index 2 carries 3.
    EXPECT_EQ(rows.at(2)->findChild<QPushButton *>(QStringLiteral("edit"))->property("tag").toInt(), 3);
}

TEST_F(ModeRulesViewTest, EqualInputsRebuildNothingAndLosingEditDisablesEverything)
{
    view->sync({}, modes, {}, true);
    EXPECT_TRUE(view->ruleRows().isEmpty());
    // The search goes through all descendants, so a single label means that the empty message is
    // there and no row was left behind.
    ASSERT_EQ(view->content()->findChildren<QLabel *>().size(), 1);
    EXPECT_EQ(view->content()->findChildren<QLabel *>().first()->text(), L("还没有模式切换规则"));
    EXPECT_TRUE(view->addButton()->isEnabled());

    const NimboModeRule r = rule(600, kFocus);
    view->sync({r}, modes, {}, true);
    // A QPointer turns null when its widget is deleted, which lets the test tell a kept row from
    // one that was rebuilt.
    QPointer<QWidget> row = view->ruleRows().first();
    view->sync({r}, modes, {}, true);
    EXPECT_EQ(view->ruleRows().first(), row.data());

    view->sync({r}, modes, {}, false);
    // No event loop runs between the sync and this check, so the old row must be deleted during
    // sync itself. With deleteLater it would still be there.
    EXPECT_TRUE(row.isNull());
    QWidget *rebuilt = view->ruleRows().first();
    EXPECT_FALSE(view->addButton()->isEnabled());
    // This rule's target can be previewed, so its disabled preview button comes from the loss of
    // editing and not from the mode.
    for (const char *name : {"preview", "edit"})
        EXPECT_FALSE(rebuilt->findChild<QPushButton *>(QLatin1String(name))->isEnabled()) << name;
    EXPECT_FALSE(rebuilt->findChild<QToolButton *>(QStringLiteral("remove"))->isEnabled());
}

TEST_F(ModeRulesViewTest, PopUpsNumberRepeatedTitlesAndSelectTheGivenItem)
{
    QComboBox box;
    // The two entries with the same title get numbers in list order. Selection goes by id, so "b"
    // picks the second of them even though the titles are alike.
    NimboModeRulesView::updateChoices(&box, {{QString(), QStringLiteral("所有场景"), std::nullopt},
                                             {QStringLiteral("a"), QStringLiteral("家"), std::nullopt},
                                             {QStringLiteral("b"), QStringLiteral("家"), std::nullopt}},
                                      QStringLiteral("b"));
    EXPECT_EQ(box.itemText(1), QStringLiteral("家 (1)"));
    EXPECT_EQ(box.itemText(2), QStringLiteral("家 (2)"));
    EXPECT_EQ(box.currentIndex(), 2);
    // The second call replaces the earlier items, and an id that is not in the list falls back to
    // the first entry.
    NimboModeRulesView::updateChoices(&box, {{QStringLiteral("x"), QStringLiteral("X"), std::nullopt}}, QStringLiteral("gone"));
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(ModeRulesViewTest, HistoryRowsAndSheetHeights)
{
    // 160 is the least height and covers zero and one record. Rows are 32 high, so twelve of them
    // would need about 174 + 10 * 32 = 494; the 420 shows that growth stops at a limit and that
    // longer lists have to scroll.
    EXPECT_EQ(NimboModeRulesView::historySheetHeight(0), 160);
    EXPECT_EQ(NimboModeRulesView::historySheetHeight(1), 160);
    EXPECT_EQ(NimboModeRulesView::historySheetHeight(2), 174);
    EXPECT_EQ(NimboModeRulesView::historySheetHeight(12), 420);

    NimboModeRuleExecution skipped;
    skipped.id = QUuid::createUuid();
    skipped.modeName = QStringLiteral("专注");
    skipped.outcome = NimboModeRuleExecution::Outcome::skipped;
    skipped.reason = NimboModeRuleExecution::Reason::rest;
    // A copy of the skipped record without its reason, so the two entries differ just in the
    // outcome and what follows from it.
    NimboModeRuleExecution switched = skipped;
    switched.outcome = NimboModeRuleExecution::Outcome::switched;
    switched.reason.reset();
    const QList<NimboHistoryEntry> entries = NimboModeRulesView::historyEntries({skipped, switched});
    EXPECT_EQ(entries.at(0).title, L("已跳过"));
    // The reason comes before the mode name. Without a reason the mode name stands alone, with no
    // empty item in front of it.
    EXPECT_EQ(entries.at(0).details, (QStringList{NimboModeRuleExecution::title(NimboModeRuleExecution::Reason::rest), QStringLiteral("专注")}));
    EXPECT_EQ(entries.at(1).symbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(entries.at(1).details, QStringList{QStringLiteral("专注")});
}

TEST_F(ModeRulesViewTest, TheHistorySheetShowsEachRecordWholeOnOneLine)
{
    // These counts cover the least height and several sizes above it, all still small enough for
    // the sheet to show its rows without scrolling.
    for (const int records : {1, 3, 6, 9}) {
        SCOPED_TRACE(records);
        QList<NimboModeRuleExecution> executions;
        for (int i = 0; i < records; ++i) {
            NimboModeRuleExecution record;
            record.id = QUuid::createUuid();
            // Each record is 600 seconds, ten minutes, older than the one before it, so the newest
            // comes first.
            record.date = Clock::referenceSeconds(clock.now()) - 600 * i;
            // The first record has a very long mode name and also a reason, so its line has to be
            // cut; the others are short enough to fit.
            record.modeName = i == 0 ? QStringLiteral("A mode whose name is far too long for one line of this sheet") : QStringLiteral("专注");
            record.outcome = i == 0 ? NimboModeRuleExecution::Outcome::skipped : NimboModeRuleExecution::Outcome::switched;
            if (i == 0)
                record.reason = NimboModeRuleExecution::Reason::rest;
            executions << record;
        }
        NimboHistoryList::Content content;
        content.title = L("执行记录");
        content.emptyMessage = L("暂无执行记录");
        content.rows = NimboModeRulesView::historyEntries(executions);
        content.inlineDetails = true;
        QWidget sheet;
        sheet.resize(468, NimboModeRulesView::historySheetHeight(records));
        auto *layout = new QVBoxLayout(&sheet);
        // Margins would take height from the list and make it scroll, although historySheetHeight
        // had allowed for its rows.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *list = new NimboHistoryList(content, clock.now(), &sheet);
        layout->addWidget(list);
        sheet.show();
        // The layout has to run before the row heights and the scroll range mean anything.
        QCoreApplication::processEvents();

        const QList<NimboHistoryInlineRow *> rows = list->findChildren<NimboHistoryInlineRow *>();
        ASSERT_EQ(rows.size(), records);
        for (const NimboHistoryInlineRow *row : rows) {
            EXPECT_EQ(row->height(), 32);
            EXPECT_TRUE(row->findChildren<QWidget *>().isEmpty()) << "one element for assistive technology";
            // The accessible name begins with the full tooltip, so a line cut on screen is still
            // read out whole.
            EXPECT_TRUE(row->accessibleName().startsWith(row->toolTip()));
        }
        auto *scroll = list->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the sheet is sized for its rows";

        const NimboHistoryEntry &first = content.rows.first();
        // The tooltip holds the uncut line: the title and then the details, joined by middle dots.
        EXPECT_EQ(rows.first()->toolTip(), first.title + QStringLiteral(" \u00b7 ") + first.details.join(QStringLiteral(" \u00b7 ")));
        // U+2026 is the ellipsis.
        EXPECT_TRUE(rows.first()->shownText().endsWith(QChar(0x2026))) << "cut where the row ends";
        // With a single record the last row is also the first one, which is cut, so the comparison
        // would fail.
        if (records > 1)
            EXPECT_EQ(rows.last()->shownText(), rows.last()->toolTip());
    }
}

TEST_F(ModeRulesViewTest, ANewRuleStartsAtSixInTheEveningOnWorkdaysAndSaves)
{
    view->sync({}, modes, {}, true);
    NimboModeRulesView::EditorSheet *sheet = openEditor();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(SettingsSheet::attachedSheet(&window), sheet);
    EXPECT_EQ(box(sheet, L("目标模式"))->currentIndex(), 0);
    // 1080 is 18 * 60, or 18:00.
    EXPECT_EQ(sheet->findChild<NimboDateTimePicker *>()->minuteOfDay(), 1080);
    EXPECT_EQ(sheet->findChild<NimboWeekdayPicker *>()->selectedDays(), (QSet<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(box(sheet, L("显示器场景"))->currentText(), L("所有场景"));

    // The behaviour note follows the choice.
    QComboBox *behavior = box(sheet, L("切换方式"));
    QLabel *promptNote = nullptr, *automaticNote = nullptr;
    for (QLabel *label : sheet->findChildren<QLabel *>()) {
        if (label->text() == L("到点时发出通知，由你选择是否切换模式。"))
            promptNote = label;
        // Just the first five characters are compared. In the Chinese text they come before the
        // number of seconds, so the note may show a different number and still be found.
        if (label->text().startsWith(L("到点前至少 %@ 秒没有键盘或鼠标操作，才会自动切换。跳过后不会补切。", QStringLiteral("15")).left(5)))
            automaticNote = label;
    }
    ASSERT_TRUE(promptNote && automaticNote);
    // isHidden reads the label's own setting, so the result does not depend on whether the window
    // around it has been shown.
    EXPECT_FALSE(promptNote->isHidden());
    EXPECT_TRUE(automaticNote->isHidden());
    // A change made in code is enough to swap the notes, so they follow the index and not just a
    // user's click.
    behavior->setCurrentIndex(1);
    EXPECT_TRUE(promptNote->isHidden());
    EXPECT_FALSE(automaticNote->isHidden());

    std::optional<NimboModeRule> told;
    view->onSaved = [&](const NimboModeRule &r) { told = r; };
    QPointer<QDialog> alive(sheet);
    // The rule goes to the save callback first. Since that returns no refusal, onSaved is told
    // about the same rule and the sheet detaches from the window.
    sheet->save();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().target, QStringLiteral("daily"));
    EXPECT_EQ(offered.first().minute, 1080);
    EXPECT_EQ(offered.first().behavior, NimboModeRule::Behavior::automatic);
    EXPECT_FALSE(offered.first().workplaceID);
    ASSERT_TRUE(told);
    // The id must be the same in both places, or the listener would hear of a rule that was never
    // stored under that id.
    EXPECT_EQ(told->id, offered.first().id);
    EXPECT_FALSE(SettingsSheet::attachedSheet(&window));
}

TEST_F(ModeRulesViewTest, ChecksComeInOrderAndARefusalKeepsTheSheetOpen)
{
    // The rule starts out with an unknown target and an unknown workplace, so several checks would
    // fail at once and the message shows which of them runs first.
    NimboModeRule edited = rule(540, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    edited.workplaceID = QUuid::createUuid();
    view->sync({edited}, modes, {}, true);
    NimboModeRulesView::EditorSheet *sheet = openEditor(edited);
    ASSERT_TRUE(sheet);
    QLabel *problem = sheet->findChild<QLabel *>(QStringLiteral("problem"));
    EXPECT_EQ(problem->text(), L("找不到目标模式"));
    QComboBox *target = box(sheet, L("目标模式"));
    // The missing target is kept as an extra last entry and stays selected, so opening the sheet
    // does not quietly move the rule to another mode.
    EXPECT_EQ(target->currentIndex(), target->count() - 1);
    QComboBox *place = box(sheet, L("显示器场景"));
    EXPECT_EQ(place->currentText(), L("场景不可用"));

    // The days are checked before the target, the target before the workplace and the workplace
    // before the time. Each step below mends one problem and expects the message for the next.
    sheet->findChild<NimboWeekdayPicker *>()->setSelectedDays({});
    sheet->save();
    EXPECT_EQ(problem->text(), L("请至少选择一天。"));
    sheet->findChild<NimboWeekdayPicker *>()->setSelectedDays({2});
    sheet->save();
    EXPECT_EQ(problem->text(), L("找不到目标模式"));
    // Index 1 is the custom mode; further down, index 0 of the workplace list stands for all of
    // them.
    target->setCurrentIndex(1);
    sheet->save();
    EXPECT_EQ(problem->text(), L("场景不可用"));
    place->setCurrentIndex(0);
    sheet->findChild<NimboDateTimePicker *>()->field()->setText(QStringLiteral("25:99"));
    sheet->save();
    EXPECT_EQ(problem->text(), L("请输入有效的时间（HH:mm）。"));
    // None of the failed attempts reached the callback, so it is offered a rule only after the
    // editor's own checks have passed.
    EXPECT_TRUE(offered.isEmpty());

    sheet->findChild<NimboDateTimePicker *>()->field()->setText(QStringLiteral("09:00"));
    // From here the rule is complete and the refusal comes from the callback. Its text is shown
    // unchanged, and the same sheet stays attached.
    refusal = QStringLiteral("不行");
    sheet->save();
    EXPECT_EQ(problem->text(), QStringLiteral("不行"));
    EXPECT_EQ(SettingsSheet::attachedSheet(&window), sheet);
    refusal.reset();
    sheet->save();
    // One offer was refused and one accepted. The accepted rule keeps the id of the rule being
    // edited, so it takes that rule's place and is not a second one.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.last().id, edited.id);
    EXPECT_EQ(offered.last().target, kFocus);
    EXPECT_FALSE(offered.last().workplaceID);
}

TEST_F(ModeRulesViewTest, CancellingSavesNothing)
{
    view->sync({}, modes, {}, true);
    bool told = false;
    // Set before the sheet opens, so a save caused by closing it could not be missed.
    view->onSaved = [&](const NimboModeRule &) { told = true; };
    NimboModeRulesView::EditorSheet *sheet = openEditor();
    ASSERT_TRUE(sheet);
    sheet->reject(); // Escape
    EXPECT_FALSE(SettingsSheet::attachedSheet(&window));
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_FALSE(told);
}

} // namespace
