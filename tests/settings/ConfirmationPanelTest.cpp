/*
 * Drives the two confirmation sheets of the settings, the general action question and the
 * restore-defaults question, with a fake clock, so that countdowns move by clock.advance() and not
 * in real time. ask() presents a question whose callbacks raise the fixture's counters; the tests
 * answer it by button, by confirm() or by key event and then read the counters and
 * SettingsSheet::attachedSheet(). A window takes one sheet at a time, so a question has to be
 * answered before the next one can be asked.
 */
#include "main/settings/RestoreDefaultsConfirmation.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/fake/FakeClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct ConfirmationFixture : ::testing::Test
{
    ConfirmationFixture() { window.show(); }
    // The body runs before the members are destroyed, so a sheet that a test leaves open goes
    // while the clock, the window and the counters its callbacks use still exist.
    ~ConfirmationFixture() override
    {
        if (QDialog *sheet = SettingsSheet::attachedSheet(&window))
            delete sheet;
    }

    // Keys go where the user's would: to the focused button, then up.
    static void key(QDialog *panel, int key)
    {
        // focusWidget() gives the child last chosen by setFocus() within the panel, even if the
        // panel is not the active window, so no real keyboard focus is needed.
        QWidget *target = panel->focusWidget() ? panel->focusWidget() : panel;
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the checks after key() need no event loop.
        QApplication::sendEvent(target, &event);
    }

    SettingsActionConfirmation *ask(bool destructive, double enableAfter, const QString &detail = QStringLiteral("Why"))
    {
        // Cancel comes before commit in the argument order. An enableAfter of 0 leaves the action
        // usable at once; present() returns null while another sheet is attached.
        return SettingsActionConfirmation::present(
            &window, clock, QStringLiteral("Delete?"), detail, QStringLiteral("Delete"), destructive, enableAfter,
            [this] { ++cancels; }, [this] { ++commits; });
    }

    FakeClock clock;
    QWidget window;
    int cancels = 0;
    int commits = 0;
};

TEST_F(ConfirmationFixture, DestructiveQuestionIsCancelledByReturnAndEnter)
{
    for (int k : {Qt::Key_Return, Qt::Key_Enter}) {
        QPointer<SettingsActionConfirmation> panel = ask(true, 0);
        ASSERT_TRUE(panel);
        EXPECT_EQ(SettingsSheet::attachedSheet(&window), panel);
        EXPECT_TRUE(panel->cancel()->isDefault());
        EXPECT_EQ(panel->action()->property("destructive").toBool(), true);
        key(panel, k);
        // The sheet has to be detached by the time the key returns, or the second pass would get a
        // null panel from ask().
        EXPECT_EQ(SettingsSheet::attachedSheet(&window), nullptr);
    }
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(commits, 0);

    // Even with the focus moved to the action button.
    SettingsActionConfirmation *panel = ask(true, 0);
    panel->action()->setFocus();
    key(panel, Qt::Key_Return);
    EXPECT_EQ(cancels, 3);
    EXPECT_EQ(commits, 0);
}

TEST_F(ConfirmationFixture, ActionIsClickedToConfirm)
{
    SettingsActionConfirmation *panel = ask(false, 0);
    key(panel, Qt::Key_Return); // the default button is cancel
    EXPECT_EQ(cancels, 1);

    panel = ask(false, 0);
    panel->action()->click();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 1);
}

TEST_F(ConfirmationFixture, CountdownKeepsTheActionDisabledOnTheUptimeClock)
{
    QPointer<SettingsActionConfirmation> panel = ask(false, 5);
    QPushButton *action = panel->action();
    EXPECT_FALSE(action->isEnabled());
    // The label shows the remaining seconds rounded up: 4.8 left after 0.2 s reads 5, 3.5 left
    // after 1.5 s reads 4, 0.5 left after 4.5 s reads 1.
    EXPECT_EQ(action->text(), L(QStringLiteral("%@ 秒后可开启"), QStringLiteral("5")));
    EXPECT_FALSE(panel->hasDefaultButton());

    clock.setWallClock(clock.now().addSecs(3600)); // a clock change does not shorten it
    clock.advance(0.2);
    EXPECT_EQ(action->text(), L(QStringLiteral("%@ 秒后可开启"), QStringLiteral("5")));
    clock.advance(1.3);
    EXPECT_EQ(action->text(), L(QStringLiteral("%@ 秒后可开启"), QStringLiteral("4")));
    clock.advance(3.0);
    EXPECT_EQ(action->text(), L(QStringLiteral("%@ 秒后可开启"), QStringLiteral("1")));
    // A disabled button ignores click() in Qt, so confirm() is called directly too, to show that
    // the panel itself refuses before the time is up.
    panel->confirm(); // too early: nothing
    action->click();
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(SettingsSheet::attachedSheet(&window));

    clock.advance(1.0);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->text(), QStringLiteral("Delete"));
    EXPECT_FALSE(panel->isCountingDown());

    key(panel, Qt::Key_Return); // no default button any more: nothing
    EXPECT_TRUE(SettingsSheet::attachedSheet(&window));
    EXPECT_EQ(cancels, 0);
    key(panel, Qt::Key_Escape);
    EXPECT_FALSE(SettingsSheet::attachedSheet(&window));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(commits, 0);
}

TEST_F(ConfirmationFixture, SecondQuestionWhileASheetIsAttachedIsDropped)
{
    SettingsActionConfirmation *first = ask(true, 0);
    int secondCalls = 0;
    EXPECT_EQ(SettingsActionConfirmation::present(&window, clock, QStringLiteral("Again?"), std::nullopt, QStringLiteral("Go"), false,
                                                  0, [&] { ++secondCalls; }, [&] { ++secondCalls; }),
              nullptr);
    EXPECT_EQ(RestoreDefaultsConfirmation::present(&window, clock, [&](bool) { ++secondCalls; }), nullptr);
    EXPECT_EQ(SettingsSheet::attachedSheet(&window), first);
    first->cancel()->click();
    // Checked after the first sheet has ended: a dropped question is not kept for later, and
    // neither of its callbacks runs.
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(cancels, 1);
}

TEST_F(ConfirmationFixture, EmptyDetailGivesNoDetailLabel)
{
    SettingsActionConfirmation *panel = ask(false, 0, QString());
    EXPECT_FALSE(panel->hasDetail());
    // An empty string counts as no detail, which leaves the question's title as the only label; a
    // real detail adds the second.
    EXPECT_EQ(panel->findChildren<QLabel *>().size(), 1);
    panel->cancel()->click();
    panel = ask(false, 0);
    EXPECT_TRUE(panel->hasDetail());
    EXPECT_EQ(panel->findChildren<QLabel *>().size(), 2);
}

TEST_F(ConfirmationFixture, RestoreDefaultsWaitsThreeSecondsAndReturnCancels)
{
    // Unset means not answered yet, false cancelled and true confirmed.
    std::optional<bool> answer;
    QPointer<RestoreDefaultsConfirmation> panel =
        RestoreDefaultsConfirmation::present(&window, clock, [&](bool confirmed) { answer = confirmed; });
    ASSERT_TRUE(panel);
    QPushButton *restore = panel->restore();
    EXPECT_EQ(restore->accessibleName(), L(QStringLiteral("恢复初始设置")));
    EXPECT_EQ(restore->text(), L(QStringLiteral("恢复初始设置（%@ 秒）"), QStringLiteral("3")));
    // Half a second puts each check in the middle of a displayed second: 2.5 left reads 3, 1.5
    // reads 2, 0.5 reads 1, and the last step passes the end at 3.5 s.
    clock.advance(0.5);
    for (const char *seconds : {"3", "2", "1"}) {
        EXPECT_FALSE(restore->isEnabled());
        EXPECT_EQ(restore->text(), L(QStringLiteral("恢复初始设置（%@ 秒）"), QString::fromLatin1(seconds)));
        panel->confirm();
        EXPECT_FALSE(answer.has_value());
        clock.advance(1.0);
    }
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_EQ(restore->text(), L(QStringLiteral("恢复初始设置")));
    key(panel, Qt::Key_Return);
    EXPECT_EQ(answer, false);

    answer.reset();
    panel = RestoreDefaultsConfirmation::present(&window, clock, [&](bool confirmed) { answer = confirmed; });
    // The wait starts anew with each sheet: 2.5 s is too early, 3.1 s is enough.
    clock.advance(2.5);
    panel->restore()->click();
    EXPECT_FALSE(answer.has_value());
    clock.advance(0.6);
    panel->restore()->click();
    EXPECT_EQ(answer, true);
    EXPECT_FALSE(SettingsSheet::attachedSheet(&window));
}

} // namespace
