// Idle mode on a fake clock and fake input idleness: when it enters its
// custom mode, when it leaves it, and what may change its preferences.
#include "rest/ModesTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/modes/NimboIdleModeClock.h"
#include "main/modes/NimboIdleModePreferences.h"
#include "main/restore/NimboKeyboardGuard.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/PropertyList.h"
#include "platform/fake/FakeInputMonitor.h"

#include <QJsonDocument>

namespace {

// Checks idle mode by moving a fake clock and a fake idle counter by hand, so whole minutes pass
// at once. Two plain tests cover the countdown arithmetic and the stored preferences; the rest
// drive a real controller on the fake platform. There, a saved scene covering two displays is the
// target: enable() switches idle mode on, away() lets idle time pass, and touch() stands for
// input. The controller sees a touch when its next check runs, so tests advance the clock before
// looking at the result. What matters throughout is who owns the running mode, since idle mode may
// end just what it started itself.
class IdleModeTest : public ModesControllerTest
{
protected:
    void SetUp() override
    {
        // This object is shared by the whole process, so TearDown has to set it back or later
        // tests would run with reduced motion. It is set before the base set-up so that whatever
        // is built there already sees it.
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
        ModesControllerTest::SetUp();
        // The scene names both displays, which is why the tests below expect two covers once idle
        // mode has entered it.
        scene = saveScene(QStringLiteral("Away"), {{first, calmStyle}, {second, darkStyle}});
        input().setIdleSeconds(0);
    }
    void TearDown() override
    {
        // The base is taken down first, so reduced motion still holds while the fixture's own
        // objects go away.
        ModesControllerTest::TearDown();
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    }
    FakeInputMonitor &input() { return static_cast<FakeInputMonitor &>(platform.input()); }
    // Time passes with nobody at the computer.
    void away(double seconds)
    {
        // Idleness is raised before the clock in each quarter-second step, so a check that fires
        // inside advance() reads the idleness of that moment. A length that is not a multiple of
        // 0.25 is rounded up: 0.3 takes two steps and passes 0.5 seconds.
        for (double passed = 0; passed < seconds; passed += 0.25) {
            input().setIdleSeconds(*input().idleSeconds() + 0.25);
            clock().advance(0.25);
        }
    }
    // Resets the idle counter without moving the clock.
    void touch() { input().setIdleSeconds(0); }
    void enable(int minutes)
    {
        // A failed ASSERT in a helper returns from the helper alone; the test that called it goes
        // on.
        ASSERT_TRUE(controller->setIdleModePreferences({true, minutes, scene.id}));
    }
    // Compares the scene's ID and not who started it, so it is also true when the same scene was
    // started by hand or by automation. Ownership has to be checked through idleModeSession.
    bool entered() { return controller->activeRestScene && controller->activeRestScene->id == scene.id; }
    NimboAutomationResult call(const char *tool, const char *arguments)
    {
        controller->automationRunning = true;
        // Text that is not valid JSON becomes an empty object here, so a typing mistake in a
        // test's arguments would look like a call with none.
        return controller->automationFrontEnd().performAutomation(QString::fromLatin1(tool),
                                                                  QJsonDocument::fromJson(arguments).object());
    }

    NimboRestScene scene;
};

} // namespace

TEST(IdleModeClock, IdlenessCountsOnlyFromWhenItBecameEligible)
{
    NimboIdleModeClock clock;
    // Four idle minutes before the countdown began are not credited.
    EXPECT_EQ(clock.remaining(100, 240, 300), 300);
    // The first call marks the start of eligibility, and later calls measure from it.
    EXPECT_EQ(clock.eligibleSince, 100);
    // Idle for 300 seconds but eligible for 60 (160 - 100): the smaller counts, so 300 - 60 = 240
    // remain.
    EXPECT_EQ(clock.remaining(160, 300, 300), 240);
    // Input during the countdown holds it back.
    EXPECT_EQ(clock.remaining(200, 10, 300), 290);
    // Here 400 seconds count (500 - 100), more than the 300 asked for, and the result stops at 0
    // instead of going to -100.
    EXPECT_EQ(clock.remaining(500, 1000, 300), 0);
    // A clock running backwards counts nothing rather than a negative time.
    EXPECT_EQ(clock.remaining(50, 20, 300), 300);
}

TEST(IdleModePreferences, StoredFormAndRepairs)
{
    UserDefaults &store = UserDefaults::standard();
    // The standard store is shared with other tests, so it is emptied here and again at the end.
    store.removePersistentDomain(store.domainName());
    EXPECT_EQ(NimboIdleModePreferences::load(store), NimboIdleModePreferences());

    const QUuid target = QUuid::createUuid();
    const NimboIdleModePreferences saved{true, 30, target};
    store.setValue(NimboIdleModePreferences::storageKey, saved.encode());
    EXPECT_EQ(NimboIdleModePreferences::load(store), saved);
    // Decoding the raw bytes checks the stored form itself: the ID is written in upper case
    // without braces. A round trip through load() would not notice a change of spelling.
    const QVariantMap stored = PropertyList::decode(saved.encode()).value.toMap();
    EXPECT_EQ(stored.value("targetID").toString(), target.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(saved.encode().startsWith("bplist00"));
    // Without a target the key is left out altogether, not written as an empty value.
    EXPECT_FALSE(PropertyList::decode(NimboIdleModePreferences{}.encode()).value.toMap().contains("targetID"));

    struct Case
    {
        const char *name;
        QVariantMap map;
        NimboIdleModePreferences expected;
    };
    // A number of minutes that is not on offer is repaired alone: 7 becomes 5 and enabled stays
    // true. A missing key or an unreadable target instead drops the whole record to the defaults,
    // including the values that were good.
    const QList<Case> cases{
        {"minutes not a choice", {{"enabled", true}, {"minutes", qint64(7)}}, {true, 5, std::nullopt}},
        {"enabled missing", {{"minutes", qint64(10)}}, {}},
        {"minutes missing", {{"enabled", true}}, {}},
        {"target not a UUID", {{"enabled", true}, {"minutes", qint64(10)}, {"targetID", "nope"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.setValue(NimboIdleModePreferences::storageKey, PropertyList::encode(c.map, PropertyList::Format::Binary));
        EXPECT_EQ(NimboIdleModePreferences::load(store), c.expected);
    }
    // Bytes that are no property list at all also give the defaults.
    store.setValue(NimboIdleModePreferences::storageKey, QByteArray("garbage"));
    EXPECT_EQ(NimboIdleModePreferences::load(store), NimboIdleModePreferences());
    store.removePersistentDomain(store.domainName());
}

TEST_F(IdleModeTest, EntersAfterTheChosenMinutesCountedFromSwitchingOn)
{
    // The person has already been idle for four minutes when idle mode is switched on.
    input().setIdleSeconds(240);
    enable(5);
    // Idleness is now 240 + 299 = 539 seconds, well over five minutes, but just 299 of them lie
    // after switching on. The next 1.5 seconds carry the count past 300.
    away(299);
    EXPECT_FALSE(entered());
    away(1.5);
    ASSERT_TRUE(entered());
    EXPECT_EQ(controller->covers.size(), 2);
    EXPECT_TRUE(controller->ownsIdleModeSession());
    EXPECT_TRUE(controller->idleModeAutomationSummary().value("active").toBool());
}

TEST_F(IdleModeTest, InputDuringTheCountdownPushesTheStartLater)
{
    enable(1);
    away(40);
    touch();
    // 90 seconds have passed since switching on, but 50 since the touch; 11 more make 61 and cross
    // the minute.
    away(50);
    EXPECT_FALSE(entered());
    away(11);
    EXPECT_TRUE(entered());
}

TEST_F(IdleModeTest, AnIneligibleMomentStartsTheCountdownAfresh)
{
    enable(1);
    away(50);
    controller->isModeMenuOpen = true;
    // Idleness keeps growing while the menu is open. By the next expectation it is 50 + 6 + 50 =
    // 106 seconds, so a countdown that looked at idleness alone would have entered by then.
    away(6);
    controller->isModeMenuOpen = false;
    // Idleness goes on, but the minute counts from the end of the menu.
    away(50);
    EXPECT_FALSE(entered());
    away(12);
    EXPECT_TRUE(entered());
}

TEST_F(IdleModeTest, FirstInputRestoresAndCountingResumes)
{
    enable(1);
    away(61);
    ASSERT_TRUE(entered());
    // Further idle time must not end the session; it takes input.
    away(5);
    ASSERT_TRUE(entered());
    touch();
    // The touch is noticed by a check, so the clock has to move a little before the covers can be
    // gone.
    clock().advance(0.3);
    EXPECT_FALSE(controller->activeRestScene);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->idleModeSession);
    // A fresh minute later it starts again.
    away(60.5);
    // More than a minute of idleness has built up since the touch, but the new countdown starts
    // after the restore, not at the touch itself. The three seconds that follow leave room for
    // that.
    EXPECT_FALSE(entered());
    away(3);
    EXPECT_TRUE(entered());
}

TEST_F(IdleModeTest, ASwallowedKeyEndsTheIdleSessionAtOnce)
{
    enable(1);
    away(61);
    ASSERT_TRUE(entered());
    // The guard's handler has to be in place while the covers are up; calling it directly stands
    // for a key press that was swallowed.
    ASSERT_TRUE(controller->keyboardGuard().onSuppressedKeyDown);
    controller->keyboardGuard().onSuppressedKeyDown();
    // The clock is not advanced and idleness is not reset, so the end can come from the handler
    // alone and not from a later check that sees input.
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->activeRestScene);
    EXPECT_TRUE(controller->covers.isEmpty());
}

TEST_F(IdleModeTest, AModeChosenByThePersonIsNotIdleModesToEnd)
{
    const NimboRestScene other = saveScene(QStringLiteral("Reading"), {{second, calmStyle}});
    enable(1);
    away(61);
    ASSERT_TRUE(entered());
    // The second scene is started over the one idle mode entered. It covers a single display, so
    // the cover count at the end also shows which scene is running.
    ASSERT_TRUE(controller->startRestSceneIfAvailable(other).isSuccess());
    touch();
    clock().advance(0.5);
    EXPECT_FALSE(controller->idleModeSession);
    ASSERT_TRUE(controller->activeRestScene);
    EXPECT_EQ(controller->activeRestScene->id, other.id);
    EXPECT_EQ(controller->covers.size(), 1);
}

// Automation asking for the very mode idle mode entered takes it over: the
// next input leaves it on.
TEST_F(IdleModeTest, TheModeAskedForAgainIsNotIdleModesToEnd)
{
    enable(1);
    away(61);
    ASSERT_TRUE(entered());
    ASSERT_TRUE(controller->ownsIdleModeSession());
    // The tool takes the ID as text, so the JSON is put together around the spelling that
    // uuidString gives.
    const QByteArray arguments = "{\"scene_id\":\"" + NimboRestScene::uuidString(scene.id).toLatin1() + "\"}";
    const NimboAutomationResult result = call("start_rest_scene", arguments.constData());
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    // Ownership is given up by the request itself, before any input arrives. Otherwise the touch
    // below would end a mode that automation has just asked for.
    EXPECT_FALSE(controller->idleModeSession);
    touch();
    clock().advance(0.5);
    EXPECT_TRUE(entered());
    EXPECT_EQ(controller->covers.size(), 2);
}

// Covers set by hand are the person's: the first input must not take away
// the one still covered.
TEST_F(IdleModeTest, CoversSetByHandAreNotIdleModesToEnd)
{
    enable(1);
    away(61);
    ASSERT_TRUE(entered());
    ASSERT_EQ(controller->covers.size(), 2);
    // The order of a hashed container's values is not fixed, so sorting makes each run uncover the
    // same display.
    QStringList targets = controller->restDisplaySession->targets.values();
    targets.sort();
    // Taking one of the two covers away by hand hands the rest to the person: idle mode's session
    // goes, and the other cover outlives the touch.
    controller->setDisplayNimbos({targets.first()}, false);
    EXPECT_FALSE(controller->idleModeSession);
    touch();
    clock().advance(0.5);
    EXPECT_EQ(controller->covers.size(), 1);
    EXPECT_TRUE(controller->restDisplaySession);
}

// A preview takes over the covers: idle mode must not end later what it no
// longer owns.
TEST_F(IdleModeTest, APreviewEndsTheIdleSession)
{
    // The session is planted by hand, without a display session, so the test needs no countdown
    // before the preview.
    controller->idleModeSession = Nimbrella::IdleModeSession{scene.id, std::nullopt, clock().uptime()};
    controller->preview();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    EXPECT_FALSE(controller->idleModeSession);
    // Leaves the preview so that the fixture is not taken down in the middle of it.
    controller->finishPreview();
}

TEST_F(IdleModeTest, SwitchedOffWhileRunningInputStillEndsIt)
{
    enable(1);
    away(61);
    ASSERT_TRUE(entered());
    // The settings refuse changes while covered, so the switch-off comes from storage.
    NimboIdleModePreferences off = controller->idleModePreferences();
    off.enabled = false;
    // Covers are up, so the setter says no and the stored preferences still have idle mode on.
    EXPECT_FALSE(controller->setIdleModePreferences(off));
    defaults().setValue(NimboIdleModePreferences::storageKey, off.encode());
    // The old controller is destroyed before the new one is built. Assigning the new one directly
    // would build it first, and two controllers would share one platform for a moment.
    controller.reset();
    controller = std::make_unique<Nimbrella>(platform, QStringList{});
    ASSERT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
    // Rebuilds what a running idle session looks like: it names both the scene and the display
    // session now on screen, so the controller can tell that these covers are idle mode's own.
    controller->idleModeSession = Nimbrella::IdleModeSession{scene.id, controller->restDisplaySession->id,
                                                             clock().uptime()};
    controller->refreshIdleMode(true);
    away(1);
    // Being switched off does not end the session by itself; the covers stay until input comes.
    EXPECT_TRUE(entered());
    touch();
    clock().advance(0.3);
    EXPECT_FALSE(controller->activeRestScene);
    // With the session over and idle mode off there is nothing left to wait for, so no check
    // remains scheduled.
    EXPECT_FALSE(controller->idleModeCheckDue());
}

TEST_F(IdleModeTest, NothingRunsAsleepLockedOrWithoutATarget)
{
    enable(1);
    controller->screenIsLocked = true;
    controller->refreshIdleMode(true);
    // While locked there is no check waiting at all, rather than one that runs and does nothing;
    // unlocking followed by a refresh brings it back.
    EXPECT_FALSE(controller->idleModeCheckDue());
    controller->screenIsLocked = false;
    controller->refreshIdleMode(true);
    EXPECT_TRUE(controller->idleModeCheckDue());

    // A deleted target stops the checks once the countdown ends.
    NimboRestScene::save({}, defaults());
    away(61);
    EXPECT_FALSE(controller->activeRestScene);
    // A target that cannot be found must not lead to endless retries.
    EXPECT_FALSE(controller->idleModeCheckDue());
    const QJsonObject summary = controller->idleModeAutomationSummary();
    EXPECT_EQ(summary.value("target_available"), false);
    EXPECT_TRUE(summary.value("target_name").isNull());
    // The preferences still hold the deleted scene's ID, so the summary reports it beside a null
    // name and target_available false.
    EXPECT_EQ(summary.value("target_mode_id"), NimboRestScene::uuidString(scene.id));
}

TEST_F(IdleModeTest, ChecksWaitAtLeastATenthOfASecond)
{
    // The lower limit keeps a tiny remaining time from turning into a rush of checks: 0.05 becomes
    // 0.1, while 4 is left as it is.
    controller->scheduleIdleModeCheck(0.05);
    EXPECT_EQ(controller->idleModeCheckDue(), 0.1);
    controller->scheduleIdleModeCheck(4);
    EXPECT_EQ(controller->idleModeCheckDue(), 4);
}

TEST_F(IdleModeTest, PreferencesAreRefusedWhileCoveredAndUnchangedOnesWriteNothing)
{
    enable(5);
    away(10);
    // Kept for comparison: saving equal preferences must not restart the countdown, or ten seconds
    // already counted would be lost.
    const std::optional<double> since = controller->idleModeClock.eligibleSince;
    ASSERT_TRUE(since);
    // The same preferences again: accepted, countdown kept.
    EXPECT_TRUE(controller->setIdleModePreferences({true, 5, scene.id}));
    EXPECT_EQ(controller->idleModeClock.eligibleSince, since);
    // The setter refuses 7 minutes outright, whereas load() repairs a stored 7 to 5.
    EXPECT_FALSE(controller->setIdleModePreferences({true, 7, scene.id}));

    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    EXPECT_FALSE(controller->setIdleModePreferences({true, 10, scene.id}));
    // Read from storage, not from the controller, to show that the refused 10 was not written
    // either.
    EXPECT_EQ(NimboIdleModePreferences::load(defaults()).minutes, 5);
}

TEST_F(IdleModeTest, TheIdleModeToolChangesWhatItIsGivenAndRefusesTheRest)
{
    NimboAutomationResult r = call("set_idle_mode", R"({"enabled":true,"minutes":10})");
    ASSERT_TRUE(r.isSuccess());
    // The whole object is compared, so an added or missing key fails too. Without a target, its ID
    // and name are null rather than absent.
    EXPECT_EQ(r.result(), (QJsonObject{{"enabled", true}, {"minutes", 10}, {"target_mode_id", QJsonValue()},
                                       {"target_name", QJsonValue()}, {"target_available", false}, {"active", false}}));
    const QByteArray target = QByteArray(R"({"target_mode_id":")") + NimboRestScene::uuidString(scene.id).toLatin1() + "\"}";
    r = call("set_idle_mode", target.constData());
    EXPECT_EQ(r.result().value("target_name"), QStringLiteral("Away"));
    EXPECT_EQ(r.result().value("target_available"), true);
    // The second call gave the target alone; enabled and the 10 minutes from the first call are
    // kept.
    EXPECT_EQ(NimboIdleModePreferences::load(defaults()), (NimboIdleModePreferences{true, 10, scene.id}));

    // Each names what is wrong after the general text.
    const QList<std::pair<const char *, const char *>> refusals{
        {R"({})", "Give at least one of \"enabled\", \"minutes\", \"target_mode_id\", \"clear_target\"."},
        {R"({"minutes":7})", "Argument \"minutes\" must be one of the integers 1, 5, 10, 15, 30, 60, 120, 360."},
        {R"({"target_mode_id":"not-a-uuid"})", "Argument \"target_mode_id\" must be a custom mode ID from list_rest_scenes."},
        {R"({"target_mode_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})",
         "Argument \"target_mode_id\" must be a custom mode ID from list_rest_scenes."},
        {R"({"target_mode_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","clear_target":true})",
         "Give either \"target_mode_id\" or \"clear_target\" true, not both."},
    };
    // A well-formed ID that belongs to no custom mode gets the same answer as text that is no ID.
    // Given together with clear_target, the same unknown ID gets the message about the pair, so
    // that check comes first.
    for (const auto &[arguments, message] : refusals) {
        SCOPED_TRACE(arguments);
        const NimboAutomationResult refused = call("set_idle_mode", arguments);
        EXPECT_EQ(refused.code(), QStringLiteral("invalid_arguments"));
        EXPECT_EQ(refused.message(), QStringLiteral("Check the workplace or mode rule arguments. ") + QString::fromUtf8(message));
    }
    // None of the refused calls may have changed a part of the preferences.
    EXPECT_EQ(NimboIdleModePreferences::load(defaults()), (NimboIdleModePreferences{true, 10, scene.id}));
    // Minutes given as text are passed over and not refused: the target is cleared and the minutes
    // stay at 10.
    r = call("set_idle_mode", R"({"clear_target":true,"minutes":"60"})");
    EXPECT_TRUE(r.result().value("target_mode_id").isNull());
    EXPECT_EQ(r.result().value("minutes"), 10);

    controller->screenIsLocked = true;
    // The lock has its own code, different from the one given while covers are up, so a caller can
    // tell the two apart.
    EXPECT_EQ(call("set_idle_mode", R"({"enabled":false})").code(), QStringLiteral("workplace_unavailable"));
    controller->screenIsLocked = false;
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    EXPECT_EQ(call("set_idle_mode", R"({"enabled":false})").code(), QStringLiteral("idle_mode_unavailable"));
    EXPECT_TRUE(NimboIdleModePreferences::load(defaults()).enabled);
}
