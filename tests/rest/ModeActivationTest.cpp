// Entering custom modes: the checks and failure codes, covers and policy,
// keep-awake, and entry scripts before and after covering.
#include "rest/ModesTestSupport.h"

#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboRestorePIN.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/system-schedules/NimboSystemScheduleRunner.h"

#include <QJsonArray>
#include <QThread>

#include <atomic>

namespace {

using Kind = NimboModeScript::Result::Kind;

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class ModeActivation : public ModesControllerTest
{
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(ModeActivation, CoveringModeCoversItsConnectedDisplaysWithTheirStyles)
{
    // Both displays are connected, but the second has no style. A display without a style is left
    // uncovered, so display_ids and covers hold the first one alone.
    const NimboRestScene scene = saveScene("Focus", {{first, calmStyle}, {second, std::nullopt}});
    const NimboAutomationResult result = controller->startRestSceneIfAvailable(scene);
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(result.result().value("display_ids").toArray(), QJsonArray({identifier(first)}));
    // No script was saved for this mode, which is reported as "disabled", not as a missing value.
    EXPECT_EQ(result.result().value("entry_script").toObject().value("state").toString(), "disabled");
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::covered);
    EXPECT_EQ(controller->covers.keys(), QList<quint32>({first}));
    ASSERT_TRUE(controller->activeRestScene);
    EXPECT_TRUE(controller->isRestSceneActive(scene));

    // Restoring the displays leaves the mode.
    controller->clearNimbos();
    EXPECT_FALSE(controller->activeRestScene);
    // The active mode is held both by the controller and by coverLook, and leaving has to clear
    // the two together.
    EXPECT_FALSE(controller->coverLook.activeRestScene);
}

TEST_F(ModeActivation, BehaviourOnlyModeAppliesItsPolicyWithoutCovers)
{
    NimboRestScene::Policy policy;
    policy.pausesReminders = true;
    const NimboRestScene scene = saveScene("Quiet", {{first, std::nullopt}}, policy);
    // With no style set for any display the mode needs no connected display, so entering succeeds
    // even with both removed. A mode that does have a style is refused with "no_display" in the
    // same position, as the next test shows.
    displays().removeDisplay(first);
    displays().removeDisplay(second);
    const NimboAutomationResult result = controller->startRestSceneIfAvailable(scene);
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_TRUE(result.result().value("display_ids").toArray().isEmpty());
    // Without covers there is no display session and the mode value stays clear, so
    // activeRestScene is what shows that the custom mode is in force.
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_FALSE(controller->restDisplaySession);
    EXPECT_TRUE(controller->pausesReminderPresentation());
    // Leaving it releases the pause.
    controller->exitCustomMode();
    EXPECT_FALSE(controller->activeRestScene);
    EXPECT_FALSE(controller->pausesReminderPresentation());
}

TEST_F(ModeActivation, RefusalsCarryTheirCodes)
{
    const NimboRestScene disconnected = saveScene("Away", {{second, calmStyle}});
    displays().removeDisplay(second);
    EXPECT_EQ(controller->startRestSceneIfAvailable(disconnected).code(), "no_display");

    // This mode uses the display that is still connected, so the refusal can come from the removed
    // style alone.
    NimboRestScene deleted = saveScene("Gone", {{first, darkStyle}});
    controller->displayStyles().remove(darkStyle);
    EXPECT_EQ(controller->startRestSceneIfAvailable(deleted).code(), "style_unavailable");
    // restSceneProblem gives the same code without trying to enter the mode.
    EXPECT_EQ(controller->restSceneProblem(deleted)->first, "style_unavailable");

    const NimboRestScene fine = saveScene("Fine", {{first, calmStyle}});
    session().lockScreen();
    EXPECT_EQ(controller->startRestSceneIfAvailable(fine).code(), "scene_unavailable");
    session().unlockScreen();
    // The mode refused under the lock screen starts after unlocking, so a refusal leaves nothing
    // behind that blocks a later request.
    EXPECT_TRUE(controller->startRestSceneIfAvailable(fine).isSuccess());
}

TEST_F(ModeActivation, OneKeepAwakeAssertionWhileModesKeepTheComputerAwake)
{
    int created = 0;
    QList<quint32> released;
    bool fails = false;
    // These hooks take the place of the platform's power calls. Identifiers count up from 1, so
    // both the number of holds and the one released can be checked.
    controller->createCustomModePowerAssertion = [&]() -> std::optional<quint32> {
        if (fails)
            return std::nullopt;
        return quint32(++created);
    };
    controller->releaseCustomModePowerAssertion = [&](quint32 id) { released.append(id); };
    NimboRestScene::Policy awake;
    awake.keepsMacAwake = true;
    const NimboRestScene a = saveScene("A", {{first, calmStyle}}, awake);
    const NimboRestScene b = saveScene("B", {{second, calmStyle}}, awake);
    const NimboRestScene plain = saveScene("Plain", {{first, darkStyle}});
    ASSERT_TRUE(controller->startRestSceneIfAvailable(a).isSuccess());
    ASSERT_TRUE(controller->startRestSceneIfAvailable(b).isSuccess());
    // Switching from one keep-awake mode to another carries the hold over: a second request would
    // make this 2, and letting go in between would fill the released list.
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(released.isEmpty());
    ASSERT_TRUE(controller->startRestSceneIfAvailable(plain).isSuccess());
    EXPECT_EQ(released, QList<quint32>({1}));
    EXPECT_FALSE(controller->customModePowerAssertion);

    // A failed assertion changes nothing.
    fails = true;
    // The plain mode holds no assertion, so entering A needs a new one. It is requested before the
    // current mode is given up, which is why a failure leaves the plain mode active.
    EXPECT_EQ(controller->startRestSceneIfAvailable(a).code(), "power_unavailable");
    EXPECT_EQ(controller->activeRestScene->id, plain.id);
}

TEST_F(ModeActivation, ScriptWithoutDelayRunsBeforeCoveringAndTheModeFollowsItsSuccess)
{
    const NimboRestScene scene = saveScene("Script", {{first, calmStyle}});
    // A delay of 0 makes the script run before the displays are covered, and its result then
    // decides whether the mode is entered at all.
    saveScript(scene, "touch marker", 0);
    std::optional<bool> entered;
    const NimboAutomationResult result =
        controller->startRestSceneIfAvailable(scene, std::nullopt, {}, [&](bool ok) { entered = ok; });
    ASSERT_TRUE(result.isSuccess());
    // Success here means that the request was accepted. Whether the mode was entered is told later
    // through the callback.
    EXPECT_EQ(result.result().value("state").toString(), "transitioning");
    EXPECT_EQ(result.result().value("entry_script").toObject().value("state").toString(), "running");
    EXPECT_TRUE(controller->covers.isEmpty());
    // A second request waits for the script.
    EXPECT_EQ(controller->startRestSceneIfAvailable(scene).code(), "mode_script_running");
    // qWaitFor runs the event loop while it waits, so the script's completion can reach the
    // controller.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.has_value(); }, 5000));
    EXPECT_TRUE(*entered);
    EXPECT_EQ(lastRun(scene), (NimboModeScript::Result{Kind::completed}));
    EXPECT_EQ(controller->covers.size(), 1);
    EXPECT_TRUE(controller->isRestSceneActive(scene));

    // Entering the active mode again runs nothing.
    const qsizetype launched = scripts().launched().size();
    EXPECT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
    // The request succeeds for a mode already in force, but the count of launched processes must
    // not grow.
    EXPECT_EQ(scripts().launched().size(), launched);
}

TEST_F(ModeActivation, FailedOrOvertakenBeforeCoverScriptsLeaveTheDesktopUncovered)
{
    const NimboRestScene scene = saveScene("Script", {{first, calmStyle}});
    saveScript(scene, "exit 4", 0);
    scripts().queue({0});
    // The 4 queued second is the exit code found in the recorded failure below.
    scripts().queue({4});
    std::optional<bool> entered;
    controller->startRestSceneIfAvailable(scene, std::nullopt, {}, [&](bool ok) { entered = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.has_value(); }, 5000));
    EXPECT_FALSE(*entered);
    EXPECT_EQ(lastRun(scene), (NimboModeScript::Result{Kind::failed, 4}));
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->activeRestScene);

    // The person covered the displays meanwhile: the mode is not entered.
    entered.reset();
    controller->startRestSceneIfAvailable(scene, std::nullopt, {}, [&](bool ok) { entered = ok; });
    // No events are processed between the start and this call, so the covers appear while the
    // script is still pending. When it ends, the controller finds the displays covered and reports
    // false.
    controller->toggleCover();
    ASSERT_FALSE(controller->covers.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.has_value(); }, 5000));
    EXPECT_FALSE(*entered);
    EXPECT_FALSE(controller->activeRestScene);

    // With the displays covered the script is skipped and the request refused.
    EXPECT_EQ(controller->startRestSceneIfAvailable(scene).code(), "entry_script_requires_visible_desktop");
    // The skipped run is recorded too, so the last result changes even though the request was
    // refused.
    EXPECT_EQ(lastRun(scene)->kind, Kind::skippedWhileCovered);
}

TEST_F(ModeActivation, HotKeyCancelsARunningBeforeCoverScriptAndItsOwnScriptWaitsForTheKilledRun)
{
    const NimboRestScene slow = saveScene("Slow", {{first, calmStyle}});
    saveScript(slow, "sleep 60", 0);
    const NimboRestScene other = saveScene("Other", {{second, calmStyle}});
    // A one-second delay, so that the checks below see nothing started before it is due
    // (with none the run would begin on a pool thread at once).
    saveScript(other, "true", 1);
    scripts().queue({0});
    scripts().queue({std::nullopt}); // runs until killed
    std::optional<bool> slowEntered;
    controller->startRestSceneIfAvailable(slow, std::nullopt, {}, [&](bool ok) { slowEntered = ok; });
    // Waiting for a real process group makes sure there is something to kill when the hot key
    // arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->pendingModeScript->execution->processGroup() > 0; }, 5000));

    // The hot key wins: the slow script is killed, the other mode entered, its script delayed.
    controller->pressedModeHotKeys.insert(7);
    // The same request without a hot key is refused with "mode_script_running" while a script
    // runs; coming from a key, it cancels the script instead.
    const NimboAutomationResult result = controller->startRestSceneIfAvailable(other, 7u);
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    // The cancelled result is recorded before the start call returns. The callback of the slow
    // mode comes later, so it is waited for below.
    EXPECT_EQ(lastRun(slow)->kind, Kind::cancelled);
    EXPECT_TRUE(controller->isRestSceneActive(other));
    EXPECT_EQ(result.result().value("entry_script").toObject().value("state").toString(), "scheduled");
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowEntered.has_value(); }, 5000));
    EXPECT_FALSE(*slowEntered);
    EXPECT_FALSE(controller->cancellingPreCoverScript);

    // Held hot key, then a held modifier: nothing starts until both are let go.
    const qsizetype launched = scripts().launched().size();
    // Five seconds are well past the one-second delay, yet nothing may start, as the delay doesn't
    // run while the key is held.
    clock().advance(5);
    // The key is still in the pressed set, so this release is ignored. It counts once 7 has been
    // taken out.
    controller->modeHotKeyReleased(7);
    EXPECT_TRUE(controller->delayedModeScript); // still held
    controller->pressedModeHotKeys.remove(7);
    modifiers = Qt::ShiftModifier;
    controller->modeHotKeyReleased(7);
    clock().advance(0.2);
    EXPECT_EQ(scripts().launched().size(), launched);
    modifiers = Qt::NoModifier;
    // Gives the controller time to notice that the modifier was let go. The delay can begin no
    // earlier than this step: 0.05 + 0.9 is 0.95 s at most, too early, and the last 0.2 s brings
    // it to at least 1.1 s, past the delay.
    clock().advance(0.05);
    // Now the one-second delay counts from the release.
    clock().advance(0.9);
    EXPECT_EQ(scripts().launched().size(), launched);
    clock().advance(0.2);
    // Moving the clock makes the script due, but its run ends through the event loop, hence the
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastRun(other).has_value(); }, 5000));
    EXPECT_EQ(lastRun(other)->kind, Kind::completed);
    EXPECT_EQ(controller->modeScriptState(other.id).value("state").toString(), "completed");
}

// A held mode key whose shortcut goes away never sends its release: the
// script waiting for it is cancelled instead of waiting for the mode's end.
TEST_F(ModeActivation, UnregisteringAHeldModeKeyCancelsTheScriptWaitingForItsRelease)
{
    const NimboRestScene scene = saveScene("Held", {{first, calmStyle}});
    saveScript(scene, "true", 0);
    // Mode shortcuts are registered under "mode." followed by the mode's identifier. The same form
    // is needed here for refreshHotKeys to find the entry.
    const QString id = "mode." + NimboRestScene::uuidString(scene.id);
    // The first pass enters through key 8, so dropping key 7 must leave the script waiting. The
    // second enters through 7 itself, and the script must go.
    for (const bool sameKey : {false, true}) {
        SCOPED_TRACE(sameKey);
        controller->hotKeys.insert(id, {7, {32, 0xB00}});
        controller->pressedModeHotKeys.insert(7);
        controller->pressedModeHotKeys.insert(8); // another mode key, also held
        ASSERT_TRUE(controller->startRestSceneIfAvailable(scene, sameKey ? 7u : 8u).isSuccess());
        // Although its delay is 0, the script doesn't hold up the covers here: entered through a
        // held key, the mode is active at once and the script waits for the release.
        ASSERT_TRUE(controller->delayedModeScript);
        controller->refreshHotKeys(); // the mode's key is not configured: unregistered
        EXPECT_FALSE(controller->hotKeys.contains(id));
        EXPECT_FALSE(controller->pressedModeHotKeys.contains(7));
        EXPECT_EQ(bool(controller->delayedModeScript), !sameKey) << "only the script entered through that key";
        // Losing the shortcut drops the script, not the mode it belongs to.
        EXPECT_TRUE(controller->isRestSceneActive(scene));
        if (sameKey)
            EXPECT_EQ(lastRun(scene)->kind, Kind::cancelled);
        // Leaves the mode so that the second pass really enters it again, since entering an active
        // mode starts no script. Key 8 is still marked as held and has to be cleared as well.
        controller->clearNimbos();
        controller->pressedModeHotKeys.clear();
    }
}

TEST_F(ModeActivation, DelayedScriptsAreCancelledWhenTheModeIsLeftOrTheScriptChanges)
{
    const NimboRestScene scene = saveScene("Later", {{first, calmStyle}});
    saveScript(scene, "true", 30);
    ASSERT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
    // Compares the whole object, so an added or missing field fails too.
    EXPECT_EQ(controller->modeScriptState(scene.id),
              QJsonObject({{"enabled", true}, {"delay_seconds", 30}, {"state", "scheduled"}}));
    controller->clearNimbos();
    EXPECT_FALSE(controller->delayedModeScript);
    EXPECT_EQ(lastRun(scene)->kind, Kind::cancelled);

    // A script changed behind the scheduled one is caught at its start.
    ASSERT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
    // Saving does not touch the run already scheduled. At 31 s, past the 30 s delay, the
    // controller sees that the saved script is no longer the one it scheduled and records a
    // cancelled run instead of starting either text.
    saveScript(scene, "echo changed", 30);
    clock().advance(31);
    EXPECT_FALSE(controller->delayedModeScript);
    EXPECT_EQ(lastRun(scene)->kind, Kind::cancelled);

    // A disabled script reads "disabled" whatever ran before.
    NimboModeScript off = NimboModeScript::load(scene.id, defaults());
    off.enabled = false;
    off.save(scene.id, defaults());
    // The last run on record is a cancelled one, but the disabled setting takes precedence over
    // it.
    EXPECT_EQ(controller->modeScriptState(scene.id).value("state").toString(), "disabled");
}

// Taking covers away drops a mode's delayed entry script, also when only some
// of the mode's displays are restored or the restore check is then cancelled:
// the script was meant to run behind the mode's covers.
TEST_F(ModeActivation, RestoringCoversCancelsTheDelayedScript)
{
    const NimboRestScene scene = saveScene("Later", {{first, calmStyle}, {second, calmStyle}});
    saveScript(scene, "true", 30);
    const QList<NimboDisplay> connected = controller->restDisplays();
    // toggleNimbos takes displays, not identifiers, so the entry for the first display is looked
    // up and copied.
    const auto found =
        std::find_if(connected.begin(), connected.end(), [&](const NimboDisplay &d) { return d.displayID == first; });
    ASSERT_NE(found, connected.end());
    const NimboDisplay left = *found;
    struct Case
    {
        const char *name;
        // Empty means that restoring needs no check. The PIN case has to come second, because the
        // settings it writes stay in force for the rest of the test.
        std::optional<QString> pin;
    };
    for (const Case &c :
         {Case{"one display restored", std::nullopt}, Case{"PIN check cancelled", QStringLiteral("2580")}}) {
        SCOPED_TRACE(c.name);
        if (c.pin) {
            defaults().setValue(QStringLiteral("verifyRestore"), true);
            defaults().setValue(QStringLiteral("nimbrellaRestorePINLength"), qint64(c.pin->size()));
            // save gives a true value on failure, hence ASSERT_FALSE. The record, the length
            // setting and the saved length all come from the same PIN, here 4 digits, so they
            // agree.
            ASSERT_FALSE(controller->restorePINStore().save(
                {NimboRestorePIN::record(*c.pin, int(c.pin->size())).bytes, {}}, int(c.pin->size())));
        }
        ASSERT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
        ASSERT_TRUE(controller->delayedModeScript);
        const qsizetype launched = scripts().launched().size();
        // The display is covered at this point, so toggling it asks for its restore and leaves the
        // second display alone.
        controller->toggleNimbos({left});
        if (c.pin) {
            ASSERT_TRUE(controller->activePINChallenge);
            controller->activePINChallenge->cancelPressed();
            // Cancelling the check keeps both covers, yet the script is gone: asking for the
            // restore is enough to drop it.
            EXPECT_EQ(controller->covers.size(), 2);
        } else {
            clock().advance(1);
            EXPECT_EQ(controller->covers.keys(), QList<quint32>({second}));
        }
        // In both cases at least one cover remains, and the mode stays active without its script.
        EXPECT_TRUE(controller->isRestSceneActive(scene));
        EXPECT_FALSE(controller->delayedModeScript);
        EXPECT_EQ(lastRun(scene)->kind, Kind::cancelled);
        // Moves past the 30 s delay to show that no timer is left that could still launch the
        // script.
        clock().advance(31);
        EXPECT_EQ(scripts().launched().size(), launched);
        // The next case needs a fresh entry, as a mode already active would schedule nothing.
        controller->clearNimbos();
    }
}

TEST_F(ModeActivation, VerifiedSwitchIsDroppedWhenTheCoversChangedMeanwhile)
{
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    const NimboRestScene a = saveScene("A", {{first, calmStyle}});
    const NimboRestScene b = saveScene("B", {{second, calmStyle}});
    // Nothing covered: no verification.
    int asked = 0;
    std::function<void(Nimbrella &)> pending;
    // Takes the place of asking the person: it counts the requests and keeps the continuation, so
    // the test decides when the check succeeds.
    auto verify = [&](std::function<void(Nimbrella &)> continuation) {
        ++asked;
        pending = continuation;
    };
    controller->activateRestScene(a, std::nullopt, verify);
    // The setting is on, but with no cover there is nothing to protect, so the mode is entered
    // directly.
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(controller->isRestSceneActive(a));

    controller->activateRestScene(b, std::nullopt, verify);
    ASSERT_EQ(asked, 1);
    // Until the continuation is called, the old mode stays in force.
    EXPECT_TRUE(controller->isRestSceneActive(a));
    pending(*controller);
    EXPECT_TRUE(controller->isRestSceneActive(b));

    // A continuation after the covers changed does nothing.
    controller->activateRestScene(a, std::nullopt, verify);
    // A new session identifier is how the controller sees that the covers are not the ones the
    // check was made for. The continuation then leaves mode B as it is.
    controller->restDisplaySession->id = QUuid::createUuid();
    pending(*controller);
    EXPECT_EQ(controller->activeRestScene->id, b.id);
}

// Work the controller leaves in the background uses the platform's clock and
// processes, which go right after it: it ends before the controller does.
TEST_F(ModeActivation, NothingTheControllerStartedRunsOnAfterIt)
{
    // A mode script that runs until killed.
    const NimboRestScene slow = saveScene("Slow", {{first, calmStyle}});
    saveScript(slow, "sleep 60", 0);
    // An outcome without an exit code keeps the process running until it is killed, so it can't
    // end by itself before the controller goes.
    scripts().queue({std::nullopt});
    controller->startRestSceneIfAvailable(slow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts().runningCount() == 1; }, 5000));
    // A system-schedule reconciliation still queued behind a slow block.
    std::atomic<bool> blockDone = false;
    // The block keeps the queue busy for 300 ms, so the reconciliation requested next is still
    // waiting when the controller is destroyed. It writes to a local of this test, which holds as
    // long as the queue is drained before the test returns.
    NimboSystemScheduleRunner::reconciliationQueue().async([&blockDone] {
        QThread::msleep(300);
        blockDone = true;
    });
    controller->reconcileSystemSchedules(false);

    // Destroying the controller has to kill the script and wait for the queue. No event loop runs
    // between this line and the checks, so the work must have ended inside the destructor.
    controller.reset();
    EXPECT_EQ(scripts().runningCount(), 0) << "the mode script runs on";
    EXPECT_TRUE(blockDone) << "system-schedule work is still queued";
}
