/*
 * Feeds models to a ReminderNoticeStack and checks which rows it shows, its height, its foreground
 * reminder, its scroll position and what it announces to a screen reader. Expected heights are not
 * fixed numbers: a separate probe stack measures the rows with ample room, and the tests add up
 * gaps and button height from there. The fixture keeps one stack for a whole test, so a second
 * build() checks a change of model on a live stack, not a fresh start. Foreground reports from the
 * stack collect in a list shared by the tests.
 */
#include "NoticesTestSupport.h"

#include "main/notices/AdvanceNoticeViewModel.h"
#include "main/notices/ReminderNoticeView.h"
#include "main/shell/Localization.h"

#include <QAccessible>
#include <QLocale>
#include <QScopeGuard>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

using Arrangement = ReminderNoticeStack::Arrangement;

namespace {

class StackTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The stack has to go first: its callback appends to `reported`, which is declared after
        // `stack` and would otherwise be destroyed before it.
        stack.reset();
        settle();
    }

    ReminderNoticeStack::Model model(int countdowns, int reminders, double heightLimit, bool expanded = false)
    {
        ReminderNoticeStack::Model m;
        for (int i = 0; i < countdowns; ++i) {
            // Each countdown gets an id of its own and a date one later than the one before, so no
            // two rows share a key.
            const SystemNoticeKey key{QUuid::createUuid(), platform.now() + 600 + i};
            m.countdowns.append({key, std::make_shared<AdvanceNoticeViewModel>(NimboSystemAction::displaySleep, key.date,
                                                                               platform.clock(), nullptr, nullptr,
                                                                               nullptr, nullptr)});
        }
        for (int i = 0; i < reminders; ++i)
            m.reminders.append(customReminder(QStringLiteral("Reminder %1").arg(i + 1)));
        m.width = 320;
        m.heightLimit = heightLimit;
        m.messageHeight = 160;
        m.snoozeMinutes = 9;
        m.expanded = expanded;
        // Also records an empty id, so a test can tell "reported that nothing is in front" from
        // "reported nothing".
        m.onForegroundChange = [this](std::optional<QUuid> id) { reported.append(id); };
        return m;
    }

    ReminderNoticeStack &build(ReminderNoticeStack::Model m)
    {
        // Only the first call in a test constructs the stack. Later calls hand the same object a
        // new model, so every reference returned earlier in that test refers to it and shows the
        // newest state.
        if (!stack)
            stack = std::make_unique<ReminderNoticeStack>(NoticeCardContext{});
        stack->setModel(std::move(m), NoticeCardContext{});
        return *stack;
    }

    // Heights of the rows of a model, measured with room for everything.
    QList<int> heights(int countdowns, int reminders)
    {
        // A stack apart from the fixture's, so measuring leaves no scroll position or arrangement
        // behind. Its reminders have fresh ids; only the heights carry over to the models under
        // test.
        ReminderNoticeStack probe(NoticeCardContext{});
        probe.setModel(model(countdowns, reminders, 100000), NoticeCardContext{});
        // The probe's model reports into the same list. Clearing it keeps those reports out of a
        // test's count, so call heights() before the build() whose reports matter.
        reported.clear();
        return probe.rowHeights();
    }

    NoticesTestPlatform platform;
    std::unique_ptr<ReminderNoticeStack> stack;
    QList<std::optional<QUuid>> reported;
};

} // namespace

TEST_F(StackTest, OneRowShowsAloneWhateverTheExpandedFlag)
{
    // The second round changes the flag on the stack left by the first, with a new reminder.
    for (bool expanded : {false, true}) {
        ReminderNoticeStack &s = build(model(0, 1, 800, expanded));
        EXPECT_EQ(s.arrangement(), Arrangement::allRows);
        EXPECT_EQ(s.hiddenRowCount(), 0);
        EXPECT_TRUE(s.disclosureTitle().isEmpty());
        EXPECT_EQ(s.idealHeight(), s.rowHeights().first());
    }
    EXPECT_EQ(build(model(0, 0, 800)).arrangement(), Arrangement::empty);
}

TEST_F(StackTest, CollapsedShowsTheFrontCardsThatFitAndCountsTheRest)
{
    const QList<int> h = heights(0, 11);
    // Room for one card and the button with its edges.
    const double oneCard = h[0] + 8 + ReminderNoticeStack::disclosureHeight(10, true);
    // One of eleven rows fits, so ten are hidden; the height limit was computed with that same
    // ten.
    ReminderNoticeStack &s = build(model(0, 11, oneCard));
    EXPECT_EQ(s.arrangement(), Arrangement::frontRows);
    EXPECT_EQ(s.visibleRowCount(), 1);
    EXPECT_EQ(s.hiddenRowCount(), 10);
    // The edges drawn behind the front card do not grow with the hidden count: ten hidden rows
    // give three.
    EXPECT_EQ(s.fanEdgeCount(), 3);
    EXPECT_EQ(s.disclosureTitle(), L("另外 %@ 条提醒", QLocale().toString(10)));
    EXPECT_EQ(s.idealHeight(), int(oneCard));
    EXPECT_EQ(s.reminderCards().size(), 1);

    // Room for everything.
    ReminderNoticeStack &all = build(model(0, 3, 100000));
    EXPECT_EQ(all.arrangement(), Arrangement::allRows);
    // The heights measured for eleven reminders serve here because the first three carry the same
    // titles. Two gaps of 8 between three cards make the 16.
    EXPECT_EQ(all.idealHeight(), h[0] + h[1] + h[2] + 16);
}

TEST_F(StackTest, BelowOneCardEstimateTheFrontCardScrolls)
{
    ReminderNoticeStack &s = build(model(0, 3, 60));
    EXPECT_EQ(s.arrangement(), Arrangement::scrollingFront);
    EXPECT_EQ(s.visibleRowCount(), 1);
    EXPECT_EQ(s.hiddenRowCount(), 2);
    EXPECT_EQ(s.fanEdgeCount(), 0);
    // The stack takes the whole limit of 60 and scrolls the front card inside it, without fan
    // edges.
    EXPECT_EQ(s.idealHeight(), 60);
    EXPECT_NE(s.scrollArea(), nullptr);
}

TEST_F(StackTest, CountdownsComeFirstAndDecideTheForeground)
{
    const QList<int> h = heights(2, 3);
    ASSERT_EQ(h.size(), 5);
    // Two countdowns and one reminder fit: 16 for the two gaps between three cards, 8 before the
    // button, and two of five rows hidden.
    const int threeCards = h[0] + h[1] + h[2] + 16 + 8 + ReminderNoticeStack::disclosureHeight(2, true);
    ReminderNoticeStack::Model m = model(2, 3, threeCards);
    const QUuid first = m.reminders.first().id;
    // Passing `m` as an lvalue copies it, so the ids read from it are those the stack shows.
    ReminderNoticeStack &s = build(m);
    EXPECT_EQ(s.visibleRowCount(), 3);
    EXPECT_EQ(s.foregroundReminder(), first);
    ASSERT_EQ(s.reminderCards().size(), 1);
    EXPECT_TRUE(s.reminderCards().first()->answersReturn());

    // With room for the two countdowns only, all three reminders are hidden, so none can be in the
    // foreground.
    const int twoCards = h[0] + h[1] + 8 + 8 + ReminderNoticeStack::disclosureHeight(3, true);
    ReminderNoticeStack &two = build(model(2, 3, twoCards));
    EXPECT_EQ(two.visibleRowCount(), 2);
    EXPECT_EQ(two.foregroundReminder(), std::nullopt);
    EXPECT_TRUE(two.reminderCards().isEmpty());
    // Every arrangement shown anew reports again.
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(reported.last(), std::nullopt);

    EXPECT_EQ(build(model(2, 0, 100000)).foregroundReminder(), std::nullopt);
}

TEST_F(StackTest, ExpandedPinsTheFirstCountdownWhenTheListStillHasRoom)
{
    const QList<int> h = heights(2, 3);
    ReminderNoticeStack &pinned = build(model(2, 3, 2000, true));
    EXPECT_EQ(pinned.arrangement(), Arrangement::expandedPinned);
    EXPECT_EQ(pinned.idealHeight(), 2000);
    EXPECT_EQ(pinned.disclosureTitle(), L("收起提醒"));
    // Every reminder is visible: the first is in front.
    EXPECT_EQ(pinned.foregroundReminder(), pinned.model().reminders.first().id);

    // Beside a pinned first countdown, the two gaps of 8 and the button, this limit leaves the
    // list just 39, and the stack does not pin.
    const double tight = h[0] + 8 + 39 + 8 + ReminderNoticeStack::disclosureHeight(0, false);
    EXPECT_EQ(build(model(2, 3, tight, true)).arrangement(), Arrangement::expanded);
    // Without a countdown there is nothing to pin, even at the height that pinned above.
    EXPECT_EQ(build(model(0, 3, 2000, true)).arrangement(), Arrangement::expanded);
}

TEST_F(StackTest, ExpandedListKeepsItsScrollPositionUntilThePreviewStateChanges)
{
    const QList<int> h = heights(0, 6);
    // Room for about two of six cards, so the expanded list has to scroll.
    const double limit = h[0] * 2 + 60;
    ReminderNoticeStack::Model m = model(0, 6, limit, true);
    ReminderNoticeStack &s = build(m);
    ASSERT_NE(s.scrollArea(), nullptr);
    // Two cards and the two gaps of 8 after them: the top edge of the third card.
    s.scrollArea()->setOffset(h[0] + h[1] + 16);
    ASSERT_TRUE(s.scrollAnchor().has_value());
    EXPECT_EQ(s.scrollAnchor()->reminder, m.reminders[2].id);
    // The third reminder is now the first at least 55 % visible.
    EXPECT_EQ(s.foregroundReminder(), m.reminders[2].id);

    // The same model with the same ids keeps the offset; below, flipping isPreview alone sends it
    // back to 0.
    build(m);
    EXPECT_EQ(s.scrollArea()->offset(), h[0] + h[1] + 16);
    m.isPreview = true;
    build(m);
    EXPECT_EQ(s.scrollArea()->offset(), 0);
}

namespace {

// The names of the notification-role objects that showed, as a screen
// reader reads them out.
QStringList *g_spoken = nullptr;
// Qt takes a plain function pointer here, which cannot capture, so the list is reached through the
// global pointer.
void recordSpoken(QAccessibleEvent *event)
{
    if (!g_spoken || event->type() != QAccessible::ObjectShow)
        return;
    // An event may have no accessible interface, hence the null check before the role is read.
    if (QAccessibleInterface *shown = event->accessibleInterface(); shown && shown->role() == QAccessible::Notification)
        g_spoken->append(shown->text(QAccessible::Name));
}

} // namespace

// The floating notice takes no focus: each reminder it brings is said once,
// as it comes, with what it reminds of.
TEST_F(StackTest, EachNewReminderIsSpokenOnceAsItComes)
{
    QStringList spoken;
    g_spoken = &spoken;
    QAccessible::installUpdateHandler(recordSpoken);
    // As with a screen reader listening.
    QPlatformAccessibility *accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_TRUE(accessibility);
    accessibility->setActive(true);
    // Runs on every later exit, a failed ASSERT included. Being declared after `spoken`, it clears
    // the pointer before that list dies, and the fixture's stack is torn down afterwards with
    // nothing listening.
    const auto restore = qScopeGuard([accessibility] {
        accessibility->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        g_spoken = nullptr;
    });
    ReminderNoticeStack::Model first = model(1, 1, 800);
    HealthReminder stretch = first.reminders.first();
    // The expected text is the title alone, or title, full stop and body when there is a body.
    const QString stretchSaid = stretch.presentationBody(false).isEmpty()
        ? stretch.displayTitle()
        : stretch.displayTitle() + QStringLiteral(". ") + stretch.presentationBody(false);
    build(first);
    EXPECT_EQ(spoken, QStringList{stretchSaid}) << "the countdown has its own card and is not a reminder";

    // Rebuilt for another reason (expanded, resized): nothing new to say.
    ReminderNoticeStack::Model again = model(0, 0, 600, true);
    // Carries the same reminder over, id included; a new one from model() would count as a
    // newcomer.
    again.reminders = {stretch};
    build(again);
    EXPECT_EQ(spoken.size(), 1);

    // A second reminder comes: only it is said.
    ReminderNoticeStack::Model two = model(0, 0, 800);
    const HealthReminder water = customReminder(QStringLiteral("Water"));
    two.reminders = {stretch, water};
    build(two);
    ASSERT_EQ(spoken.size(), 2);
    EXPECT_TRUE(spoken.last().startsWith(water.displayTitle())) << spoken.last().toStdString();

    // Answered and due again later, it comes again and is said again.
    ReminderNoticeStack::Model left = model(0, 0, 800);
    left.reminders = {water};
    // Showing water alone makes the stack drop stretch. When `two` returns, stretch is new again
    // while water has stayed, so the total goes from 2 to 3, not 4.
    build(left);
    build(two);
    EXPECT_EQ(spoken.size(), 3);
    EXPECT_EQ(spoken.last(), stretchSaid);
}
