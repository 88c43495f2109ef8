// Switching between daily, meeting and black-screen operation and what each
// switch brings along: covers, the display-sleep assertion, pauses, menus.
#include "rest/ModesTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/fake/FakePowerAssertions.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QThreadPool>

namespace {

using OperationMode = Nimbrella::OperationMode;

class OperationModeTest : public ModesControllerTest
{
protected:
    void SetUp() override
    {
        // Reduced motion is set before the base fixture starts. The options object is shared by
        // the whole process, so TearDown has to put the value back for the tests that follow.
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
        ModesControllerTest::SetUp();
    }
    void TearDown() override
    {
        // A stopped entry script finishes on its pool thread, which must not outlive the fakes.
        QThreadPool::globalInstance()->waitForDone(10000);
        // An alert left open by one test would be counted by failureAlerts in the next.
        // topLevelWidgets returns a list of its own, so widgets can be deleted while it is being
        // walked.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("blackScreenFailure"))
                delete widget;
        ModesControllerTest::TearDown();
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    }
    // The cast is unchecked and relies on the fixture's platform handing out the fake.
    FakePowerAssertions &assertions() { return static_cast<FakePowerAssertions &>(platform.powerAssertions()); }
    // Picks assertions by name, because others may be held at the same time for other reasons and
    // must not be counted.
    QList<FakePowerAssertions::Held> blackScreenAssertions()
    {
        QList<FakePowerAssertions::Held> found;
        for (const FakePowerAssertions::Held &held : assertions().held())
            if (held.name == QStringLiteral("Nimbrella — Black Screen Mode"))
                found.append(held);
        return found;
    }
    // An alert that was closed but not yet deleted is still a top-level widget, so visibility is
    // checked as well as the name.
    int failureAlerts()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += widget->objectName() == QLatin1String("blackScreenFailure") && widget->isVisible();
        return count;
    }
    // Runs an automation tool directly on the controller, with its arguments given as JSON text.
    // Text that does not parse to an object is passed on as an empty object.
    NimboAutomationResult call(const char *tool, const char *arguments = "{}")
    {
        controller->automationRunning = true;
        return controller->automationFrontEnd().performAutomation(QString::fromLatin1(tool),
                                                                  QJsonDocument::fromJson(arguments).object());
    }
    // Lists the modes of the mode-change entries logged from index from onwards. The log is shared
    // by the whole process and may already hold entries, so a test takes diagnosticsCount first
    // and passes it here.
    QList<NimboDiagnostics::Mode> modeEvents(int from)
    {
        QList<NimboDiagnostics::Mode> modes;
        const QList<NimboDiagnostics::Entry> entries = NimboDiagnostics::shared().entries();
        for (int i = from; i < entries.size(); ++i)
            if (entries[i].event == NimboDiagnostics::Event::modeChanged && entries[i].mode)
                modes.append(*entries[i].mode);
        return modes;
    }
    int diagnosticsCount() { return int(NimboDiagnostics::shared().entries().size()); }
    // Null when no authentication context exists or when the context is not the owner-password
    // kind.
    NimboOwnerPasswordPrompt *passwordPrompt()
    {
        auto *context = dynamic_cast<NimboOwnerPasswordPrompt::Context *>(controller->restoreAuthentication().context());
        return context ? context->prompt() : nullptr;
    }
    // Answers the open password prompt and then processes events, so that what the answer sets off
    // has happened when this returns. A failed ASSERT leaves just this helper, and the calling
    // test goes on.
    void enterOwnerPassword()
    {
        ASSERT_TRUE(passwordPrompt());
        passwordPrompt()->passwordField()->setText(QStringLiteral("owner-password"));
        passwordPrompt()->submit();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(OperationModeTest, BlackScreenCoversEveryDisplayAndHoldsTheDisplaysAwakeUntilDaily)
{
    const int before = diagnosticsCount();
    controller->setOperationMode(OperationMode::blackScreen, true, false);
    EXPECT_EQ(controller->operationMode, OperationMode::blackScreen);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::covered);
    EXPECT_EQ(controller->covers.size(), 2);
    ASSERT_TRUE(controller->restDisplaySession);
    // The session must name both displays, not merely have the right number of covers.
    EXPECT_EQ(controller->restDisplaySession->targets, (QSet<QString>{identifier(first), identifier(second)}));
    const QList<FakePowerAssertions::Held> held = blackScreenAssertions();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().kind, PowerAssertions::Kind::preventIdleDisplaySleep);
    EXPECT_EQ(held.first().timeoutSeconds, 0);
    // The controller has to remember the id of the very assertion that is held, since that is what
    // it can release later.
    EXPECT_EQ(controller->blackScreenPowerAssertion, held.first().id);

    controller->setOperationMode(OperationMode::daily, true, false);
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->restDisplaySession);
    EXPECT_TRUE(blackScreenAssertions().isEmpty());
    EXPECT_FALSE(controller->blackScreenPowerAssertion);
    // Daily is logged as normal. Comparing the whole list also shows that neither switch was
    // logged twice.
    EXPECT_EQ(modeEvents(before), (QList{NimboDiagnostics::Mode::blackScreen, NimboDiagnostics::Mode::normal}));
}

TEST_F(OperationModeTest, TheRestoreButtonEndsBlackScreenAndEveryAssertionItHeld)
{
    controller->setOperationMode(OperationMode::blackScreen, true, false);
    // Without this check the empty list at the end would prove nothing.
    ASSERT_FALSE(assertions().held().isEmpty());
    // The cover's restore button: no menu refresh follows.
    controller->restoreFromPanel();
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    EXPECT_TRUE(controller->covers.isEmpty());
    // Looks at every held assertion, not just the one named for black screen, because a restore
    // must leave none behind.
    EXPECT_TRUE(assertions().held().isEmpty());
}

TEST_F(OperationModeTest, BlackScreenIsDroppedSilentlyWithoutAwakeDisplays)
{
    struct Case
    {
        const char *name;
        std::function<void(Nimbrella &)> set;
    };
    const QList<Case> cases{
        {"system asleep", [](Nimbrella &c) { c.systemAwake = false; }},
        {"session inactive", [](Nimbrella &c) { c.playerSessionActive = false; }},
        {"displays asleep", [](Nimbrella &c) { c.playerDisplaysAwake = false; }},
        {"no display", [](Nimbrella &c) { c.restDisplaysForTesting = QList<NimboDisplay>(); }},
        {"screen locked", [](Nimbrella &c) { c.screenIsLocked = true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old controller has to go first. Assigning directly would build the new one while the
        // old one still existed on the same platform.
        controller.reset();
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        // The condition is set on a fresh controller before the switch, so each case tests a start
        // that is prevented and not a black screen that is interrupted.
        c.set(*controller);
        controller->setOperationMode(OperationMode::blackScreen, true, false);
        EXPECT_EQ(controller->operationMode, OperationMode::daily);
        EXPECT_TRUE(controller->covers.isEmpty());
        EXPECT_TRUE(blackScreenAssertions().isEmpty());
        EXPECT_EQ(failureAlerts(), 0);
    }
}

// A black screen the displays could sleep through is not started: a person
// is told why, automation gets a failure, and the rest on screen goes on.
TEST_F(OperationModeTest, ARefusedAssertionAlertsOnlyAPersonAndChangesNothing)
{
    assertions().setRefusing(true);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    // Kept so that the test can tell the same session from a new one started in its place.
    const QUuid session = controller->restDisplaySession->id;

    // Both ways in meet the same refusal. The tool reports it in its result and shows nothing,
    // while the menu path below raises one alert.
    EXPECT_EQ(call("set_operation_mode", R"({"mode":"black_screen"})").code(), QStringLiteral("mode_unavailable"));
    EXPECT_EQ(failureAlerts(), 0);
    controller->selectOperationMode(QStringLiteral("black_screen"));
    EXPECT_EQ(failureAlerts(), 1);
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *alert = qobject_cast<QMessageBox *>(widget); alert && alert->objectName() == "blackScreenFailure") {
            EXPECT_EQ(alert->text(), L("无法开启黑屏模式"));
            EXPECT_EQ(alert->informativeText(), L("暂时无法保持唤醒"));
            alert->close();
        }
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    EXPECT_TRUE(blackScreenAssertions().isEmpty());
    ASSERT_TRUE(controller->restDisplaySession);
    // The assertion has to be obtained before the running rest is taken down. In the other order a
    // refusal would cost the user the rest without giving a black screen.
    EXPECT_EQ(controller->restDisplaySession->id, session);
    EXPECT_TRUE(controller->timedRest);

    assertions().setRefusing(false);
    // The same request works as soon as the assertion is granted, so the refusal left nothing
    // behind that blocks a second try.
    controller->selectOperationMode(QStringLiteral("black_screen"));
    EXPECT_EQ(controller->operationMode, OperationMode::blackScreen);
    EXPECT_EQ(blackScreenAssertions().size(), 1);
}

TEST_F(OperationModeTest, BlackScreenDuringAProtectedRestAsksOnceAndNotInAPreview)
{
    // With this setting on, ending a rest needs the owner's password, and a switch to black screen
    // ends the rest.
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    controller->setOperationMode(OperationMode::blackScreen, true, false);
    // While the prompt is open nothing has changed yet: the mode is still daily and no assertion
    // is held.
    EXPECT_TRUE(controller->restoreAuthenticationPending());
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    EXPECT_TRUE(blackScreenAssertions().isEmpty());
    enterOwnerPassword();
    // One password is enough. Starting the black screen after the rest has ended does not ask
    // again.
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_EQ(controller->operationMode, OperationMode::blackScreen);
    EXPECT_EQ(blackScreenAssertions().size(), 1);
    EXPECT_FALSE(controller->timedRest);

    // Leaving black screen is a restore like any other.
    controller->setOperationMode(OperationMode::meeting, true, false);
    EXPECT_TRUE(controller->restoreAuthenticationPending());
    // The black screen stays until the password is accepted, and then the requested meeting mode
    // follows without being asked for again.
    EXPECT_EQ(controller->operationMode, OperationMode::blackScreen);
    enterOwnerPassword();
    EXPECT_EQ(controller->operationMode, OperationMode::meeting);
    EXPECT_TRUE(blackScreenAssertions().isEmpty());
    EXPECT_TRUE(controller->covers.isEmpty());
}

TEST_F(OperationModeTest, DailyEndsACustomModeAndTheCurrentModeOnlyStopsAWaitingScript)
{
    // The scene styles one display, which is why there is one cover and not two.
    const NimboRestScene scene = saveScene(QStringLiteral("Focus"), {{first, calmStyle}});
    ASSERT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
    ASSERT_TRUE(controller->activeRestScene);
    ASSERT_EQ(controller->covers.size(), 1);

    // A custom mode runs on top of daily operation, so asking for daily has to end it even though
    // the operation mode itself stays the same.
    controller->setOperationMode(OperationMode::daily, true, false);
    EXPECT_FALSE(controller->activeRestScene);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->restDisplaySession);

    // A script that runs before covering is stopped even though nothing switches.
    const NimboRestScene scripted = saveScene(QStringLiteral("Scripted"), {{second, calmStyle}});
    saveScript(scripted, QStringLiteral("sleep 60"), 0);
    scripts().queue({std::nullopt}); // runs until stopped
    controller->startRestSceneIfAvailable(scripted);
    // Waits up to five seconds for the script's process group to exist, so that what gets stopped
    // is a running process and not one still about to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->pendingModeScript->execution->processGroup() > 0; }, 5000));
    const int before = diagnosticsCount();
    controller->setOperationMode(OperationMode::daily, true, false);
    EXPECT_FALSE(controller->pendingModeScript);
    // Nothing was switched, so nothing is logged, and the scene that waited for its script is not
    // started afterwards either.
    EXPECT_TRUE(modeEvents(before).isEmpty());
    EXPECT_FALSE(controller->activeRestScene);
}

TEST_F(OperationModeTest, ChangingToTheSameCustomModeKeepsItsScriptAndItsKeepAwake)
{
    NimboRestScene::Policy awake;
    awake.keepsMacAwake = true;
    const NimboRestScene a = saveScene(QStringLiteral("A"), {}, awake);
    const NimboRestScene b = saveScene(QStringLiteral("B"), {}, awake);
    const NimboRestScene plain = saveScene(QStringLiteral("Plain"), {});
    controller->changeOperationMode(OperationMode::daily, a);
    // Plants an assertion id and replaces the release hook with a counter, so the test can see
    // whether the assertion is kept or given up.
    controller->customModePowerAssertion = 41;
    int released = 0;
    controller->releaseCustomModePowerAssertion = [&](quint32) { ++released; };
    // The waiting script belongs to mode a, whose id is its first field.
    controller->delayedModeScript = Nimbrella::DelayedModeScript{a.id, QUuid::createUuid(), {}, {}, {}, false, {}};

    int before = diagnosticsCount();
    controller->changeOperationMode(OperationMode::daily, a);
    // Changing to the mode already in force must not cancel its script or log a change.
    EXPECT_TRUE(controller->delayedModeScript);
    EXPECT_TRUE(modeEvents(before).isEmpty());

    controller->changeOperationMode(OperationMode::daily, b);
    EXPECT_FALSE(controller->delayedModeScript);
    EXPECT_EQ(modeEvents(before), QList{NimboDiagnostics::Mode::custom});
    // Mode b drops a's script but also keeps the computer awake, so it takes over assertion 41.
    // Releasing it and asking again would leave a gap in which the computer could sleep.
    EXPECT_EQ(controller->customModePowerAssertion, 41u);
    EXPECT_EQ(released, 0);

    controller->changeOperationMode(OperationMode::daily, plain);
    EXPECT_FALSE(controller->customModePowerAssertion);
    // The plain mode does not ask to stay awake, so the assertion is released here, exactly once.
    EXPECT_EQ(released, 1);
}

TEST_F(OperationModeTest, MeetingPausesRestSchedulesAndScheduledSystemActions)
{
    int reconciled = 0;
    // Counts how often the system schedules are worked out again; no real schedule is involved.
    controller->reconcileSystemSchedulesAfterInterruption = [&] { ++reconciled; };
    controller->restSchedule();
    // The fake clock does not move by itself, so the start of the meeting can be compared for
    // equality.
    const QDateTime entered = now();
    controller->setOperationMode(OperationMode::meeting, true, false);
    EXPECT_EQ(controller->operationMode, OperationMode::meeting);
    EXPECT_TRUE(controller->restSchedule().isMeetingPaused);
    EXPECT_EQ(controller->meetingStartedAt, entered);
    // The generation goes up on entering a meeting and stays at 1 on leaving, while the schedules
    // are reconciled at both ends.
    EXPECT_EQ(controller->meetingSystemScheduleGeneration, 1);
    EXPECT_EQ(reconciled, 1);
    EXPECT_TRUE(controller->pausesReminderPresentation());

    clock().advance(60);
    controller->setOperationMode(OperationMode::daily, true, false);
    EXPECT_FALSE(controller->restSchedule().isMeetingPaused);
    EXPECT_FALSE(controller->meetingStartedAt);
    EXPECT_EQ(controller->meetingSystemScheduleGeneration, 1);
    EXPECT_EQ(reconciled, 2);
    EXPECT_FALSE(controller->pausesReminderPresentation());

    // Black screen leaves scheduled system actions running.
    controller->setOperationMode(OperationMode::blackScreen, true, false);
    EXPECT_FALSE(controller->meetingStartedAt);
    // Still 2, so entering black screen did not reconcile the schedules.
    EXPECT_EQ(reconciled, 2);
}

TEST_F(OperationModeTest, TheSwitchModeMenuTicksTheModeAndItsItemsSwitch)
{
    controller->installStatusMenu();
    NimboStatusMenu *menu = controller->statusMenu();
    const auto &items = menu->items().modeMenuItems;
    using MenuMode = NimboStatusMenuState::OperationMode;
    // Unbound items are menu entries without an action behind them; none may be left under the
    // switch-mode submenu.
    for (const NimboStatusMenu::UnboundItem &unbound : menu->unboundItems())
        EXPECT_FALSE(unbound.path.contains(L("切换模式"))) << unbound.path.toStdString();
    EXPECT_TRUE(items[MenuMode::daily]->isChecked());
    EXPECT_TRUE(items[MenuMode::meeting]->isEnabled());
    EXPECT_TRUE(items[MenuMode::blackScreen]->isEnabled());

    items[MenuMode::meeting]->trigger();
    // The ticks are read after a refresh, which brings the menu in line with the new mode.
    controller->refreshMenu();
    EXPECT_EQ(controller->operationMode, OperationMode::meeting);
    EXPECT_TRUE(items[MenuMode::meeting]->isChecked());
    EXPECT_FALSE(items[MenuMode::daily]->isChecked());
    EXPECT_TRUE(menu->items().meetingStatusItem->isVisible());
    // During a meeting the toggle item changes its meaning and leads back to daily.
    ASSERT_EQ(menu->toggleAction(), NimboStatusMenu::ToggleAction::exitMeetingMode);
    EXPECT_TRUE(menu->items().toggleItem->isEnabled());
    menu->items().toggleItem->trigger();
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    EXPECT_FALSE(menu->items().meetingStatusItem->isVisible());

    // The shortcuts do what the items do.
    controller->performShortcut(QStringLiteral("mode.black_screen"), 7);
    EXPECT_EQ(controller->operationMode, OperationMode::blackScreen);
    controller->performShortcut(QStringLiteral("mode.daily"), 7);
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    // The shortcut of the mode in force goes back to daily.
    controller->performShortcut(QStringLiteral("mode.meeting"), 7);
    EXPECT_EQ(controller->operationMode, OperationMode::meeting);
    controller->performShortcut(QStringLiteral("mode.meeting"), 7);
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    controller->performShortcut(QStringLiteral("mode.black_screen"), 7);
    controller->refreshMenu();
    // Black screen holds the computer awake, and the status item says so.
    EXPECT_TRUE(controller->statusItem()->toolTip().contains(L("正在保持 Mac 唤醒")));
    // The second press of the same shortcut leaves black screen, so the covers must go too and,
    // after a refresh, the tooltip text as well.
    controller->performShortcut(QStringLiteral("mode.black_screen"), 7);
    EXPECT_EQ(controller->operationMode, OperationMode::daily);
    EXPECT_TRUE(controller->covers.isEmpty());
    controller->refreshMenu();
    EXPECT_FALSE(controller->statusItem()->toolTip().contains(L("正在保持 Mac 唤醒")));
}

TEST_F(OperationModeTest, ModeShortcutsDoNothingBehindADialogOrALockedScreen)
{
    const NimboRestScene focus = saveScene(QStringLiteral("Focus"), {});
    // The shortcut of a custom mode is "mode." followed by the id of its scene.
    const QString custom = "mode." + NimboRestScene::uuidString(focus.id);
    QMessageBox dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    // Each shortcut starts from a mode that it would change, so an unchanged mode shows that it
    // was held back. The picker switches nothing by itself, which is why the open menu is checked
    // too.
    const struct
    {
        const char *shortcut;
        OperationMode from;
    } cases[] = {{"mode.daily", OperationMode::meeting},
                 {"mode.meeting", OperationMode::daily},
                 {"mode.black_screen", OperationMode::daily},
                 {"mode.picker", OperationMode::daily}};
    for (const auto &c : cases)
        for (bool locked : {false, true}) {
            // The starting mode is set before the lock or the dialog is in place, so that neither
            // can get in the way of the setup.
            controller->setOperationMode(c.from, true, false);
            controller->screenIsLocked = locked;
            // The dialog is shown just in the unlocked round, so each of the two obstacles is
            // tested alone.
            if (!locked)
                dialog.show();
            controller->performShortcut(QString::fromLatin1(c.shortcut), 7);
            EXPECT_EQ(controller->operationMode, c.from) << c.shortcut << " locked " << locked;
            EXPECT_FALSE(controller->isModeMenuOpen) << c.shortcut;
            dialog.hide();
            controller->screenIsLocked = false;
        }
    controller->setOperationMode(OperationMode::daily, true, false);
    dialog.show();
    controller->performShortcut(custom, 7);
    EXPECT_FALSE(controller->activeRestScene) << "a custom mode waits too";
    // Covers still answer their key behind the dialog.
    controller->performShortcut(controller->scopeShortcutID, 7);
    EXPECT_FALSE(controller->covers.isEmpty());
    dialog.hide();
    // The same shortcut works once the dialog is gone, so the dialog was what had held it back.
    controller->performShortcut(custom, 7);
    EXPECT_TRUE(controller->activeRestScene);
}

TEST_F(OperationModeTest, TheOperationModeToolSwitchesAndRefuses)
{
    NimboAutomationResult r = call("set_operation_mode", R"({"mode":"daily"})");
    ASSERT_TRUE(r.isSuccess());
    // Daily was already in force, and the tool still answers "applied": asking for the current
    // mode is a success, not an error.
    EXPECT_EQ(r.result(), (QJsonObject{{"mode", "daily"}, {"requested_mode", "daily"}, {"state", "applied"}}));
    r = call("set_operation_mode", R"({"mode":"meeting"})");
    EXPECT_EQ(r.result(), (QJsonObject{{"mode", "meeting"}, {"requested_mode", "meeting"}, {"state", "applied"}}));

    struct Case
    {
        const char *arguments;
        const char *code;
        std::function<void(Nimbrella &)> set;
    };
    // An empty set means that the case needs no preparation, as with bad arguments. The mode names
    // are matched exactly, so "Daily" is refused.
    const QList<Case> cases{
        {R"({})", "invalid_arguments", {}},
        {R"({"mode":"Daily"})", "invalid_arguments", {}},
        {R"({"mode":1})", "invalid_arguments", {}},
        {R"({"mode":"daily"})", "screen_locked", [](Nimbrella &c) { c.screenIsLocked = true; }},
        {R"({"mode":"black_screen"})", "display_unavailable", [](Nimbrella &c) { c.playerDisplaysAwake = false; }},
        {R"({"mode":"black_screen"})", "display_unavailable",
         [](Nimbrella &c) { c.restDisplaysForTesting = QList<NimboDisplay>(); }},
        {R"({"mode":"daily"})", "transition_pending",
         [](Nimbrella &c) { c.restoreButtonTransition = Nimbrella::RestoreButtonTransition{QUuid::createUuid(), {}}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const bool lockedBefore = controller->screenIsLocked;
        // Calling an empty std::function would throw, so it is tested first.
        if (c.set)
            c.set(*controller);
        EXPECT_EQ(call("set_operation_mode", c.arguments).code(), QLatin1String(c.code));
        // The meeting started above must survive each refusal, which also gives the next case the
        // same starting point.
        EXPECT_EQ(controller->operationMode, OperationMode::meeting);
        // The state is put back after each case. Otherwise a lock left over from one case could
        // decide the error code of the next.
        controller->screenIsLocked = lockedBefore;
        controller->playerDisplaysAwake = true;
        controller->restDisplaysForTesting.reset();
        controller->restoreButtonTransition.reset();
    }

    r = call("set_operation_mode", R"({"mode":"black_screen"})");
    EXPECT_EQ(r.result().value("state"), QStringLiteral("applied"));
    EXPECT_EQ(r.result().value("mode"), QStringLiteral("black_screen"));
    EXPECT_EQ(controller->covers.size(), 2);
    // Protected black screen is left from the menu, not by automation.
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    // Protection is switched on after the black screen has started, so it applies to leaving. The
    // tool gets an error code and the mode stays as it was.
    EXPECT_EQ(call("set_operation_mode", R"({"mode":"daily"})").code(), QStringLiteral("protected_rest"));
    EXPECT_EQ(controller->operationMode, OperationMode::blackScreen);
}
