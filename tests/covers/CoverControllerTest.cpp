/*
 * Drives one Nimbrella controller through covering, restoring, previewing and display changes on
 * fake displays, a fake clock and a fake session monitor, and reads the outcome from its cover
 * windows, its rest session and the diagnostics counters. A toggle starts a transition that moves
 * only when the fake clock is advanced, so a check right after a toggle sees its start and a check
 * after settle() sees its end. Plugging, moving or removing a fake display reaches the controller
 * within that call, so checks follow it directly. Preferences and the reduce-motion switch are
 * process-wide, so the fixture resets them before it builds a controller.
 */
#include "CoversTestSupport.h"

#include "main/covers/CoverFocusReturn.h"
#include "main/covers/CoverWindow.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboOnboarding.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestorePanel.h"
#include "main/media/NimboMediaAsset.h"
#include "main/covers/TidalGlowView.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>

#include <gtest/gtest.h>

using Event = NimboDiagnostics::Event;

namespace {

// The controller is built on the platform, so the platform has to outlive it. Declaring the
// platform first gives that order on destruction, and TearDown drops the controller earlier still.
class CoverControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stored preferences are wiped before the controller exists, so it starts on defaults
        // and not on what an earlier test saved. The displays are added before it too, so it finds
        // both of them at launch.
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        // With reduced motion on, covers appear without an entry fade, and the tests that look at
        // transitionStyle right after a toggle would find none.
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
        first = displays().addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        second = displays().addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        // Replaced by a no-op so that a path that ends the application cannot end the test program
        // with it.
        controller->terminateProcess = [] {};
    }
    void TearDown() override
    {
        // The controller goes before the preferences are wiped, so nothing it might still write
        // while being destroyed can reach the next test.
        controller.reset();
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
    }

    FakeDisplaySystem &displays() { return *platform.fakeDisplays; }
    FakeClock &clock() { return *platform.fakeClock; }
    // Looks the display up among the connected ones and dereferences the result, so it must be
    // called while the display is plugged in. Tests that unplug a display read its identifier or
    // copy its DisplayInfo first.
    QString identifier(quint32 id) { return displays().display(id)->identifier; }
    // Gives null for a display number without a cover, so EXPECT_FALSE(cover(id)) reads as "not
    // covered".
    CoverWindow *cover(quint32 id) { return controller->covers.value(id); }
    // One second of fake time is longer than the cover transitions run in these tests, so whatever
    // was animating has finished afterwards. No real time passes.
    void settle() { clock().advance(1.0); }

    CoversTestPlatform platform;
    quint32 first = 0, second = 0;
    std::unique_ptr<Nimbrella> controller;
};

} // namespace

TEST_F(CoverControllerTest, ToggleCoversTheScopeWithOneWindowPerDisplayAndRestoringRemovesThem)
{
    const int started = diagnosticsCount(Event::restStarted), ended = diagnosticsCount(Event::restEnded);
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::covered);
    for (quint32 id : {first, second}) {
        CoverWindow *c = cover(id);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->isVisible());
        EXPECT_EQ(c->geometry(), displays().display(id)->frame);
        EXPECT_EQ(c->displayIdentifier, identifier(id));
        EXPECT_TRUE(c->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(c->windowFlags() & Qt::FramelessWindowHint);
        // New covers enter by running the fade backwards.
        EXPECT_EQ(c->transitionStyle, RestoreButtonStyle::text);
        // The entry fade begins at opacity 0 and the clock has not moved yet. After settle() the
        // same window stands at 1 and transitionStyle is empty again.
        EXPECT_NEAR(c->windowOpacity(), 0, 0.01);
    }
    settle();
    EXPECT_FALSE(cover(first)->transitionStyle);
    EXPECT_NEAR(cover(first)->windowOpacity(), 1, 0.01);
    EXPECT_TRUE(controller->scopeIsCovered());
    // The session remembers displays by identifier, while the covers are keyed by display number.
    // This lets a rest recognise a display that comes back under another number.
    EXPECT_EQ(controller->restDisplaySession->targets, (QSet<QString>{identifier(first), identifier(second)}));
    EXPECT_EQ(controller->covers.size(), 2);
    EXPECT_FALSE(controller->canOpenSettings());

    controller->toggleCover();
    // The second toggle only starts the restore. Both windows stay in place at 0.2 s with some
    // reveal progress, and the covers, the session and the scope go together when the transition
    // ends. Until then no new covering may start.
    ASSERT_TRUE(controller->restoreButtonTransition);
    EXPECT_FALSE(controller->canStartCoveringDisplays());
    clock().advance(0.2);
    EXPECT_EQ(controller->covers.size(), 2);
    EXPECT_GT(cover(first)->revealProgress, 0);
    settle();
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->restDisplaySession);
    EXPECT_FALSE(controller->workDisplaySessionScope);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_TRUE(controller->canOpenSettings());
    EXPECT_EQ(diagnosticsCount(Event::restStarted), started + 1);
    EXPECT_EQ(diagnosticsCount(Event::restEnded, 2), ended + 1);
}

// After a rest the window that had the keyboard before it is asked back
// where the desktop handed the keyboard to no window; a window that became
// active meanwhile keeps it, and nothing is asked where none had it.
TEST_F(CoverControllerTest, TheKeyboardGoesBackToTheWindowThatHadItBeforeTheRest)
{
    FakeActiveWindow &desktop = *platform.fakeActiveWindow;
    const ActiveWindow::Window editor{0x42, 4242, QStringLiteral("Editor")}, other{0x77, 7777, QStringLiteral("Terminal")};
    // One run of the same rest: the window active before it, the window active after it, and the
    // window ids the desktop is expected to have been asked to activate.
    struct Case
    {
        const char *name;
        std::optional<ActiveWindow::Window> before, afterwards;
        QList<quint64> requested;
    };
    for (const Case &c : {Case{"none active afterwards", editor, std::nullopt, {editor.id}},
                          Case{"another window made active", editor, other, {}},
                          Case{"none active before", std::nullopt, std::nullopt, {}}}) {
        SCOPED_TRACE(c.name);
        // The fake desktop is shared by the three cases and keeps its list of requests, so the
        // list is emptied before each one.
        desktop.requested.clear();
        desktop.activate(c.before);
        controller->toggleCover();
        settle();
        ASSERT_EQ(controller->covers.size(), 2);
        // With the covers up the desktop reports no active window. Without this line the window
        // from before the rest would still count as active when the covers go.
        desktop.activate(std::nullopt);
        controller->toggleCover();
        settle();
        ASSERT_TRUE(controller->covers.isEmpty());
        desktop.activate(c.afterwards);
        // The wait for focus to settle runs in real time, which the fake clock does not move. The
        // extra 300 ms leave room for a late timer. For the first case the list then holds 0x42;
        // for the other two it stays empty.
        QTest::qWait(CoverFocusReturn::kSettleMs + 300);
        EXPECT_EQ(desktop.requested, c.requested);
    }
}

TEST_F(CoverControllerTest, ScopeSelectionWorkDisplayAndDisconnectedSelections)
{
    UserDefaults &d = controller->defaults;
    // One selected identifier is connected and one is not. Only the second display gets a cover,
    // while "GONE" still becomes a target of the session and is counted as the one display being
    // waited for.
    d.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{identifier(second), QStringLiteral("GONE")});
    controller->toggleCover();
    EXPECT_EQ(controller->covers.keys(), QList<quint32>{second});
    EXPECT_TRUE(controller->restDisplaySession->targets.contains(QStringLiteral("GONE")));
    EXPECT_EQ(controller->waitingRestDisplayCount(), 1);
    // A frozen scope ignores later changes of the selection.
    d.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{});
    // The selection was just emptied, yet the scope still holds the connected target. The same
    // empty selection gives no targets further down, once the rest is over.
    EXPECT_EQ(controller->targetDisplays().size(), 1);
    // The missing display arriving is covered.
    DisplayInfo info;
    // The identifier alone ties this display to the waiting target. Its name and number are new to
    // the controller, and no toggle is needed for it to be covered.
    info.identifier = QStringLiteral("GONE");
    info.name = QStringLiteral("Late");
    info.frame = QRect(3200, 0, 800, 600);
    const quint32 late = displays().addDisplay(info);
    EXPECT_TRUE(cover(late));
    controller->clearNimbos();
    EXPECT_TRUE(controller->covers.isEmpty());

    // An empty list and a missing key mean different things: the empty list selects no display,
    // while the removed key selects all three connected ones.
    d.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{});
    EXPECT_TRUE(controller->targetDisplays().isEmpty());
    d.remove(QStringLiteral("selectedDisplayIdentifiers"));
    EXPECT_EQ(controller->targetDisplays().size(), 3);
    // Keeping a work display takes it out of the scope: of the three displays, first is left free,
    // and second and "GONE" remain.
    d.setValue(QStringLiteral("keepWorkDisplay"), true);
    d.setValue(QStringLiteral("workDisplayIdentifier"), identifier(first));
    EXPECT_EQ(NimboDisplay::identifiers(controller->targetDisplays()), (QStringList{identifier(second), QStringLiteral("GONE")}));
    // When the display to be kept free is not connected, the scope is empty and does not widen to
    // all three displays. The scheduled scope follows the same rule.
    d.setValue(QStringLiteral("workDisplayIdentifier"), QStringLiteral("UNPLUGGED"));
    EXPECT_TRUE(controller->targetDisplays().isEmpty());
    const QList<NimboDisplay> all = controller->restDisplays();
    EXPECT_EQ(controller->scheduleConfiguredDisplayIDs(all).size(), 0);
    d.setValue(QStringLiteral("workDisplayIdentifier"), identifier(first));
    EXPECT_EQ(controller->scheduleConfiguredDisplayIDs(all), (QSet<QString>{identifier(second), QStringLiteral("GONE")}));
    d.setValue(QStringLiteral("workDisplayIdentifier"), QStringLiteral("UNPLUGGED"));
    displays().removeDisplay(second);
    displays().removeDisplay(late);
    // With two of the three displays removed, the missing work display no longer empties the
    // manual scope: the single display left is its own scope. The scheduled scope has no such
    // exception and stays empty.
    EXPECT_EQ(controller->targetDisplays().size(), 1); // one display is always the scope
    EXPECT_TRUE(controller->scheduleConfiguredDisplayIDs(controller->restDisplays()).isEmpty());
}

TEST_F(CoverControllerTest, AllDisplaysAndOneDisplayToggles)
{
    const NimboDisplay left = NimboDisplay::from(*displays().display(first));
    // The toggle decides by what is already covered among the displays it is given. Left is
    // uncovered here, so it is covered; the same call further down finds it covered and takes it
    // away.
    controller->toggleNimbos({left});
    EXPECT_EQ(controller->covers.keys(), QList<quint32>{first});
    settle();
    // With one of two covered, the all-displays toggle covers the other.
    controller->toggleAllDisplays();
    EXPECT_EQ(controller->covers.size(), 2);
    settle();
    // The one-display toggle takes only its display away; the rest goes on.
    controller->toggleNimbos({left});
    settle();
    EXPECT_EQ(controller->covers.keys(), QList<quint32>{second});
    EXPECT_TRUE(controller->restDisplaySession);
    // Only the right display is covered at this point, so the first call completes the set. The
    // second call finds both covered and ends the rest, session included.
    controller->toggleAllDisplays();
    settle();
    EXPECT_EQ(controller->covers.size(), 2);
    controller->toggleAllDisplays();
    settle();
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->restDisplaySession);

    // Meeting mode refuses covering; black screen turns a toggle into ending it.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->toggleCover();
    controller->toggleAllDisplays();
    EXPECT_TRUE(controller->covers.isEmpty());
    controller->operationMode = Nimbrella::OperationMode::daily;
    // A locked screen refuses a toggle in the daily mode too. The flag is set on the controller
    // directly, without a lock event from the session monitor.
    controller->screenIsLocked = true;
    controller->toggleCover();
    EXPECT_TRUE(controller->covers.isEmpty());
}

TEST_F(CoverControllerTest, HotPlugDuringARestFollowsTheSessionAndIsRecorded)
{
    controller->toggleCover();
    settle();
    // Identifier and description are copied while the display is connected, since neither can be
    // looked up after its removal. The copy is also what makes the returning display the same one:
    // it carries the same identifier.
    const QString rightID = identifier(second);
    const DisplayInfo right = *displays().display(second);
    // The counters are read first and compared by difference, so events recorded earlier do not
    // matter. The argument 1 picks the events that report one display.
    const int gone = diagnosticsCount(Event::restDisplaysDisconnected, 1);
    const int back = diagnosticsCount(Event::restDisplaysReconnected, 1);
    const int changes = diagnosticsCount(Event::displayConfigurationChanged);

    displays().removeDisplay(second);
    EXPECT_EQ(controller->covers.keys(), QList<quint32>{first});
    EXPECT_TRUE(controller->restDisplaySession->targets.contains(rightID));
    EXPECT_EQ(controller->waitingRestDisplayCount(), 1);
    EXPECT_EQ(diagnosticsCount(Event::restDisplaysDisconnected, 1), gone + 1);

    const quint32 again = displays().addDisplay(right);
    ASSERT_TRUE(cover(again));
    EXPECT_EQ(cover(again)->geometry(), right.frame);
    EXPECT_FALSE(cover(again)->transitionStyle); // no entry animation on return
    EXPECT_EQ(diagnosticsCount(Event::restDisplaysReconnected, 1), back + 1);
    // Two configuration changes were recorded: the removal and the return.
    EXPECT_EQ(diagnosticsCount(Event::displayConfigurationChanged), changes + 2);

    // Every display gone: the rest waits; the toggle then ends it.
    displays().clear();
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_TRUE(controller->restDisplaySession);
    // With no cover on screen the session alone shows that a rest is on. The toggle goes by the
    // session and ends it, where starting from an empty scope would leave it waiting.
    controller->toggleCover();
    EXPECT_FALSE(controller->restDisplaySession);
}

TEST_F(CoverControllerTest, FallbackIdentifiedDisplaysStayCoveredDuringAProtectedRest)
{
    DisplayInfo unstable;
    unstable.id = 7;
    // The identifier is made from display number 7 and not from the hardware, so it says nothing
    // reliable about which display it is once the numbers may have been handed out again.
    unstable.identifier = QStringLiteral("display-7");
    unstable.name = QStringLiteral("No EDID");
    unstable.frame = QRect(3200, 0, 1024, 768);
    displays().addDisplay(unstable);

    // Without verification a reconfiguration drops the unstable target.
    controller->toggleCover();
    settle();
    ASSERT_TRUE(cover(7));
    // Changing the size of another display is enough: any such reconfiguration puts number 7 in
    // doubt. Its target is listed under invalidatedFallbacks and its cover goes, although display
    // 7 itself did not change.
    displays().moveDisplay(first, QRect(0, 0, 1920, 1200));
    EXPECT_FALSE(cover(7));
    EXPECT_TRUE(controller->restDisplaySession->invalidatedFallbacks.contains(QStringLiteral("display-7")));
    // Covering it again by hand brings it back.
    controller->setDisplayNimbos({QStringLiteral("display-7")}, true);
    EXPECT_TRUE(cover(7));
    controller->clearNimbos();

    // A protected rest keeps covering it.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    // Restoring needs verification during this rest, so dropping the cover would open a display
    // without the check. The fallback target is therefore kept through the same kind of change,
    // and nothing is listed as invalidated.
    controller->toggleCover();
    ASSERT_TRUE(cover(7));
    displays().moveDisplay(first, QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(cover(7));
    EXPECT_TRUE(cover(7)->isVisible());
    EXPECT_TRUE(controller->restDisplaySession->invalidatedFallbacks.isEmpty());
}

TEST_F(CoverControllerTest, AProtectedRestCoversADisplayThatJoinsIt)
{
    // A plain rest leaves a display that joins it alone.
    controller->toggleCover();
    settle();
    const quint32 joining = displays().addDisplay(QStringLiteral("Joining"), QSize(1024, 768));
    EXPECT_FALSE(cover(joining));
    controller->clearNimbos();
    displays().removeDisplay(joining);

    // A protected rest over one display: the one left out stays out, also
    // when it is plugged in again; one never seen during the rest is covered.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    // The rest is started for the left display only. The right one is connected at that moment,
    // which is how the rest knows it as left out on purpose and not as new.
    controller->setDisplayNimbos({identifier(first)}, true);
    ASSERT_TRUE(cover(first));
    ASSERT_FALSE(cover(second));
    const DisplayInfo leftOut = *displays().display(second);
    displays().removeDisplay(second);
    const quint32 back = displays().addDisplay(leftOut);
    EXPECT_FALSE(cover(back)) << "the display the rest left out was covered on its return";
    // This display was not there when the rest began and has not been seen since, so it is covered
    // at once. From then on it belongs to the rest, which is why it is covered again after being
    // unplugged.
    const quint32 joined = displays().addDisplay(QStringLiteral("Joining"), QSize(1024, 768));
    ASSERT_TRUE(cover(joined));
    EXPECT_TRUE(cover(joined)->isVisible());
    // Unplugged and plugged in again, it is still one of the rest's.
    const DisplayInfo joinedInfo = *displays().display(joined);
    displays().removeDisplay(joined);
    EXPECT_FALSE(cover(joined));
    EXPECT_TRUE(cover(displays().addDisplay(joinedInfo)));
}

// The owner's password prompt open over a protected rest stays open while
// displays come and go: off a cover whose display leaves it moves to one that
// stays, with what was typed; with no cover left the check fails.
TEST_F(CoverControllerTest, APendingRestoreCheckOutlivesDisplayChanges)
{
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    settle();
    // Finds the prompt anew on each call, because the check may end between two steps. It gives
    // null when no check is pending, or when the pending one has another kind of context, since
    // the dynamic_cast then fails.
    auto prompt = [this]() -> NimboOwnerPasswordPrompt * {
        auto *context = dynamic_cast<NimboOwnerPasswordPrompt::Context *>(controller->restoreAuthentication().context());
        return context ? context->prompt() : nullptr;
    };
    controller->toggleCover();
    ASSERT_TRUE(prompt());
    // Typed but not submitted, so that a prompt rebuilt from scratch on another cover would show
    // up as an empty field.
    prompt()->passwordField()->setText(QStringLiteral("owner-pass"));
    displays().addDisplay(QStringLiteral("Joining"), QSize(1024, 768));
    ASSERT_TRUE(controller->restoreAuthenticationPending()) << "a display plugged in closed the check";
    ASSERT_TRUE(prompt());
    // Searches the covers by value for the window the prompt sits in. key() gives 0 when the
    // window is not among them, which the next line rules out, so the display removed below is
    // truly the one showing the prompt.
    const quint32 host = controller->covers.key(qobject_cast<CoverWindow *>(prompt()->window()));
    ASSERT_NE(host, 0u);
    displays().removeDisplay(host);
    ASSERT_TRUE(controller->restoreAuthenticationPending()) << "the check closed with its cover";
    ASSERT_TRUE(prompt());
    // Two of the three displays remain. The prompt has to sit in a cover that the controller still
    // holds and shows, not in the one just taken down.
    auto *movedTo = qobject_cast<CoverWindow *>(prompt()->window());
    EXPECT_TRUE(movedTo && controller->covers.values().contains(movedTo) && movedTo->isVisible());
    EXPECT_TRUE(prompt()->isVisible());
    EXPECT_EQ(prompt()->passwordField()->text(), QStringLiteral("owner-pass"));

    // With no display left there is no cover to carry the prompt, so the check ends. That is not a
    // passed check: the session stays, and the rest goes on waiting for its displays.
    displays().clear();
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_TRUE(controller->restDisplaySession);
}

TEST_F(CoverControllerTest, ADeclinedRestoreLeavesTheCoversVisible)
{
    // This style shrinks the window itself, so an abandoned restore has a geometry to put back.
    // With the text style the frame would not show whether that happened.
    controller->defaults.setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("raise"));
    controller->toggleCover();
    settle();
    const QRect frame = cover(first)->geometry();
    controller->toggleCover();
    clock().advance(0.3);
    EXPECT_LT(cover(first)->geometry().height(), frame.height());
    // The restore is under way when the lock comes. At its end the controller refuses to uncover,
    // and has to undo what the animation did so far: the style is cleared, the progress returns to
    // 0 and the window takes its full frame again.
    controller->screenIsLocked = true; // locked before the restore finished
    settle();
    ASSERT_EQ(controller->covers.size(), 2);
    EXPECT_TRUE(controller->restDisplaySession);
    EXPECT_FALSE(controller->restoreButtonTransition);
    for (CoverWindow *c : std::as_const(controller->covers)) {
        EXPECT_FALSE(c->transitionStyle);
        EXPECT_EQ(c->revealProgress, 0);
        EXPECT_TRUE(c->isVisible());
    }
    EXPECT_EQ(cover(first)->geometry(), frame);
}

TEST_F(CoverControllerTest, VerifiedRestoreNeedsTheVerifierAndCoversDoNotAnimateIn)
{
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    // A protected rest covers at once, since a fade-in would leave the screen readable while it
    // runs.
    EXPECT_FALSE(cover(first)->transitionStyle);
    EXPECT_FALSE(cover(first)->ignoresMouseEvents()); // a protected cover takes the mouse

    // Without a PIN the owner's password is asked for.
    auto prompt = [this]() -> NimboOwnerPasswordPrompt * {
        auto *context = dynamic_cast<NimboOwnerPasswordPrompt::Context *>(controller->restoreAuthentication().context());
        return context ? context->prompt() : nullptr;
    };
    // Types and submits a password, then lets queued events run so that the result has arrived
    // before the next check. An ASSERT in a lambda leaves only the lambda: a missing prompt is
    // reported, but the test goes on after the call.
    auto answer = [&](const char *password) {
        ASSERT_TRUE(prompt());
        prompt()->passwordField()->setText(QString::fromLatin1(password));
        prompt()->submit();
        QCoreApplication::processEvents();
    };
    controller->toggleCover();
    ASSERT_TRUE(prompt());
    EXPECT_TRUE(controller->restoreAuthenticationPending());
    EXPECT_FALSE(controller->canStartCoveringDisplays());
    controller->toggleCover(); // ignored while verifying
    answer("wrong");
    // A wrong answer leaves the prompt open with a message. The check stays pending until it is
    // cancelled or answered correctly.
    EXPECT_EQ(prompt()->message()->text().isEmpty(), false); // may try again
    prompt()->cancel();
    // Cancelling ends the check without starting a restore, so the covers are still there after a
    // second of fake time and a later toggle asks again.
    settle();
    EXPECT_EQ(controller->covers.size(), 2);
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    // A display change leaves the pending check open.
    controller->toggleCover();
    ASSERT_TRUE(prompt());
    displays().moveDisplay(second, QRect(1920, 0, 1280, 1024));
    EXPECT_TRUE(controller->restoreAuthenticationPending());
    // Passing time does not complete a pending check. The restore begins only after the right
    // answer below, and the covers leave when its transition ends.
    settle();
    EXPECT_EQ(controller->covers.size(), 2);
    answer("owner-password");
    settle();
    EXPECT_TRUE(controller->covers.isEmpty());
}

TEST_F(CoverControllerTest, DisplayChangeDuringARestoreCompletesItFirst)
{
    controller->toggleCover();
    settle();
    controller->toggleCover();
    clock().advance(0.1);
    ASSERT_TRUE(controller->restoreButtonTransition);
    // The restore is only 0.1 s in. The display change finishes it on the spot, so no settle() is
    // needed, and the new arrangement is not applied to covers that are half gone.
    displays().moveDisplay(second, QRect(1920, 0, 1280, 1024));
    EXPECT_FALSE(controller->restoreButtonTransition);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->restDisplaySession);
}

TEST_F(CoverControllerTest, ReduceMotionRestoresAtOnceAndRenderingFollowsTheLock)
{
    // Tidal glow is a surface that animates by itself, which makes it possible to see whether
    // rendering runs. The kind is set before the toggle because the covers take it when the rest
    // starts.
    controller->nimboStyle = NimboStyle::tidalGlow;
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
    controller->toggleCover();
    EXPECT_FALSE(cover(first)->transitionStyle);
    // Reduced motion was on only to skip the entry fade. It has to be off again here, since the
    // checks below need the glow to be moving.
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    ASSERT_TRUE(cover(first)->tidalGlowSurface());
    EXPECT_TRUE(cover(first)->tidalGlowSurface()->isAnimating());
    auto &session = static_cast<FakeSessionMonitor &>(platform.sessionMonitor());
    session.lockScreen();
    EXPECT_TRUE(controller->screenIsLocked);
    EXPECT_FALSE(cover(first)->tidalGlowSurface()->isAnimating());
    // This asks the class and not one view, so it also shows that the glow on the other display
    // has stopped. Sleeping displays stop the animation like a lock does, and waking them starts
    // it again.
    EXPECT_FALSE(TidalGlowView::isTimerRunning());
    session.unlockScreen();
    EXPECT_TRUE(cover(first)->tidalGlowSurface()->isAnimating());
    session.sleepDisplays();
    EXPECT_FALSE(cover(first)->tidalGlowSurface()->isAnimating());
    session.wakeDisplays();
    EXPECT_TRUE(cover(first)->tidalGlowSurface()->isAnimating());

    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
    controller->toggleCover();
    EXPECT_TRUE(controller->covers.isEmpty()); // no animation: the continuation ran at once
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
}

TEST_F(CoverControllerTest, LookOfExistingCoversIsReapplied)
{
    controller->defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
    controller->nimboStyle = NimboStyle::solid;
    controller->toggleCover();
    settle();
    EXPECT_TRUE(cover(first)->ignoresMouseEvents());
    EXPECT_EQ(cover(first)->appliedStyle, NimboStyle::solid);
    EXPECT_FALSE(cover(first)->textOverlay);
    // The kind drawn for the rest lasts the whole rest.
    controller->nimboStyle = NimboStyle::ribbed;
    controller->nimboText.enabled = true;
    controller->nimboText.customText = QStringLiteral("Rest");
    controller->nimboClock.enabled = true;
    // The fields above were assigned directly, so the covers learn of them only through this call.
    // The text and the clock appear, while the background stays solid.
    controller->applyNimboAppearance();
    EXPECT_EQ(cover(first)->appliedStyle, NimboStyle::solid);
    ASSERT_TRUE(cover(first)->textOverlay);
    ASSERT_TRUE(cover(first)->clockOverlay);
    // The overlays are children of the surface, not of the cover, so they are drawn over the
    // background and go when the surface is replaced.
    EXPECT_EQ(cover(first)->textOverlay->parentWidget(), cover(first)->currentSurface());
    // Black screen: solid black, no text or clock, the mouse is taken.
    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    controller->applyNimboAppearance();
    EXPECT_EQ(cover(first)->nimboBackground, QColor(Qt::black));
    EXPECT_FALSE(cover(first)->textOverlay);
    EXPECT_FALSE(cover(first)->clockOverlay);
    EXPECT_FALSE(cover(first)->ignoresMouseEvents());
}

// Saving or assigning a style during a rest reaches the covers on screen;
// a cover whose look did not change keeps its surface, so nothing restarts.
TEST_F(CoverControllerTest, StyleLibraryChangesReachTheCoversOnScreen)
{
    NimboDisplayStyleLibrary &library = controller->displayStyles();
    NimboDisplayStyle style(QStringLiteral("Evening"));
    style.background = NimboStyle::tidalGlow;
    library.save(style);
    // Neither display has a style assigned, so both covers take the default one. That is why the
    // later change to solid shows on both.
    library.setDefault(style.id);
    controller->toggleCover();
    settle();
    ASSERT_EQ(cover(first)->appliedStyle, NimboStyle::tidalGlow);
    // Kept to tell an updated surface from a new one. A new name and new text leave the glow as it
    // is, so the pointer must stay the same; new colours must replace it.
    QWidget *surface = cover(first)->currentSurface();

    style.name = QStringLiteral("Late evening");
    style.text.enabled = true;
    style.text.customText = QStringLiteral("Rest");
    library.save(style);
    EXPECT_EQ(cover(first)->currentSurface(), surface);
    EXPECT_TRUE(cover(first)->tidalGlowSurface()->isAnimating());
    ASSERT_TRUE(cover(first)->textOverlay);
    EXPECT_EQ(cover(first)->textOverlay->parentWidget(), surface);

    style.appearance.tidalColors = colors(TidalPreset::ember);
    library.save(style);
    ASSERT_TRUE(cover(first)->tidalGlowSurface());
    EXPECT_EQ(cover(first)->appliedAppearance, style.appearance);
    EXPECT_NE(cover(first)->currentSurface(), surface);

    // Saving a style changes the background kind in the middle of a rest. The kind drawn for the
    // rest holds only for the global look, not for one that comes from the style library.
    style.background = NimboStyle::solid;
    style.appearance.color = {0.2, 0.3, 0.4};
    library.save(style);
    EXPECT_EQ(cover(first)->appliedStyle, NimboStyle::solid);
    EXPECT_EQ(cover(second)->appliedStyle, NimboStyle::solid);

    NimboDisplayStyle glass(QStringLiteral("Glass"));
    glass.background = NimboStyle::ribbed;
    library.save(glass);
    QWidget *leftSurface = cover(first)->currentSurface();
    // Saving the new style alone changes nothing on screen. The assignment re-dresses the right
    // cover only, and the left one keeps the very same surface.
    library.assign(glass.id, identifier(second));
    EXPECT_EQ(cover(second)->appliedStyle, NimboStyle::ribbed);
    EXPECT_EQ(cover(first)->currentSurface(), leftSurface);
}

// A restore pauses an online video on its cover and fades the restore button
// while the other covers leave; the video's cover goes with them at the end.
TEST_F(CoverControllerTest, RestoringPausesAnOnlineVideoAndFadesTheRestoreButton)
{
    NimboDisplayStyleLibrary &library = controller->displayStyles();
    NimboDisplayStyle video(QStringLiteral("Video"));
    video.background = NimboStyle::media;
    video.appearance.mediaAsset = NimboMediaAsset::youTubeAsset(QStringLiteral("https://youtu.be/aqz-KE-bpKQ"));
    ASSERT_TRUE(video.appearance.mediaAsset);
    library.save(video);
    // Only the right display shows the video. The left cover keeps the global look, so one restore
    // is seen on both kinds of cover.
    library.assign(video.id, identifier(second));
    controller->toggleCover();
    settle();
    ASSERT_TRUE(cover(second)->usesOnlineVideo);
    ASSERT_FALSE(cover(first)->usesOnlineVideo);
    ASSERT_FALSE(cover(second)->blocksYouTubePlayback);
    ASSERT_TRUE(controller->restoreButtonVisible);

    controller->toggleCover();
    ASSERT_TRUE(controller->restoreButtonTransition);
    // The block is set as soon as the restore starts, not when the cover goes, so the video does
    // not play on through the transition. The button leaves at the same moment.
    EXPECT_TRUE(cover(second)->blocksYouTubePlayback);
    EXPECT_FALSE(controller->restoreButtonVisible);
    settle();
    EXPECT_TRUE(controller->covers.isEmpty());
}

// The covers have one owner: it holds the live covers and those waiting for
// deletion, lets go of each once deleted, and takes the rest down with the
// controller. Covers stay top-level windows without a parent.
TEST_F(CoverControllerTest, CoverWindowsHaveOneOwner)
{
    controller->toggleCover();
    settle();
    EXPECT_FALSE(cover(first)->parentWidget());
    // A QPointer turns null when its window is destroyed, so it tells a deleted cover from one
    // that is only hidden or removed from the list.
    QPointer<CoverWindow> earlier = cover(first);
    for (int i = 0; i < 5; ++i) {
        controller->toggleCover();
        settle();
        controller->toggleCover();
        settle();
    }
    // The first toggle made 2 covers. Each of the 5 rounds removes 2 and makes 2 new ones, which
    // gives 2 + 5 x 2 = 12, since no deletion has been carried out yet.
    EXPECT_EQ(controller->ownedCoverWindowCount(), 12); // two live, ten awaiting deletion
    // Removed covers wait for a DeferredDelete event. It is sent by hand because the test does not
    // return to an event loop that would deliver it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(earlier);
    EXPECT_EQ(controller->ownedCoverWindowCount(), controller->covers.size());

    QPointer<CoverWindow> pending = cover(second);
    controller->toggleCover(); // restored: removed, its deletion still pending
    settle();
    ASSERT_TRUE(pending);
    controller->toggleCover();
    settle();
    QPointer<CoverWindow> live = cover(second);
    // No events are sent after this. Both windows must already be gone, the live one and the one
    // whose deletion was still waiting, so the controller's own destruction has to delete them.
    controller.reset();
    EXPECT_FALSE(live);
    EXPECT_FALSE(pending);
}

TEST_F(CoverControllerTest, RestDiagnosticsReportStartAndEndOnceWithCappedCounts)
{
    // Two baselines for the start: all such events, and those reporting 100 displays. If both rise
    // by exactly one, the start was recorded once and under the capped number.
    const int started = diagnosticsCount(Event::restStarted), startedAtCap = diagnosticsCount(Event::restStarted, 100);
    const int ended = diagnosticsCount(Event::restEnded, 100);
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QStringLiteral("ID-%1").arg(i);
    controller->setDisplayNimbos(many, true);
    EXPECT_TRUE(controller->covers.isEmpty()); // none of them is connected
    // The waiting count is not capped: it gives all 150 targets. Only the number in the
    // diagnostics stops at 100, for the start and the end alike.
    EXPECT_EQ(controller->waitingRestDisplayCount(), 150);
    // An extra update while the rest goes on must not record the start a second time.
    controller->updateRestDiagnostics();
    EXPECT_EQ(diagnosticsCount(Event::restStarted, 100), startedAtCap + 1);
    EXPECT_EQ(diagnosticsCount(Event::restStarted), started + 1);
    controller->clearNimbos();
    EXPECT_EQ(diagnosticsCount(Event::restEnded, 100), ended + 1);
}

TEST_F(CoverControllerTest, CoversFollowDisplayNumbersAndIdentitiesAndTheDrawnKindLastsTheRest)
{
    controller->toggleCover();
    settle();
    CoverWindow *left = cover(first);
    ASSERT_TRUE(left);
    EXPECT_EQ(controller->coverLook.sessionAppearance, NimboStyle::frosted);
    // The same display back under a new number: the old cover goes, a new one comes.
    DisplayInfo moved = *displays().display(second);
    displays().removeDisplay(second);
    // The same identifier under a new number. Covers are keyed by number, so the old entry cannot
    // serve it, but the identifier is still a target and so gets a cover under 42.
    moved.id = 42;
    displays().addDisplay(moved);
    EXPECT_FALSE(cover(second));
    ASSERT_TRUE(cover(42));
    EXPECT_EQ(cover(42)->displayIdentifier, moved.identifier);
    // Another display under a number in use: its cover is replaced, not reused.
    displays().removeDisplay(42);
    DisplayInfo stranger = moved;
    stranger.identifier = QStringLiteral("STRANGER");
    displays().addDisplay(stranger);
    EXPECT_FALSE(cover(42)); // not a target of this rest
    EXPECT_EQ(cover(first), left); // untouched displays keep their cover
    controller->setDisplayNimbos({QStringLiteral("STRANGER")}, true);
    CoverWindow *strangerCover = cover(42);
    ASSERT_TRUE(strangerCover);
    // Number 42 now carries the earlier display: the stranger's cover is replaced.
    NimboDisplay back = NimboDisplay::from(moved);
    // The fake would announce a removal and an arrival one after the other, and the cover would be
    // dropped in between. Overriding the list changes the display behind number 42 in a single
    // step, so the controller has to compare identifiers to notice it.
    controller->restDisplaysForTesting = QList<NimboDisplay>{NimboDisplay::from(*displays().display(first)), back};
    controller->applicationDidChangeScreenParameters();
    ASSERT_TRUE(cover(42));
    EXPECT_NE(cover(42), strangerCover);
    // The replaced window can still be asked, because removed covers are deleted only when their
    // deferred deletion is delivered, and no events were processed since.
    EXPECT_FALSE(strangerCover->isVisible());
    EXPECT_EQ(cover(42)->displayIdentifier, moved.identifier);
    controller->restDisplaysForTesting.reset();

    // Random appearance off: the drawn kind is the global one and is not remembered.
    EXPECT_FALSE(controller->coverLook.previousRandomAppearance);
    controller->clearNimbos();
    EXPECT_FALSE(controller->coverLook.sessionAppearance);
    // The kind is drawn again for each rest. Clearing the last one emptied it, so the new global
    // kind applies from the next toggle on.
    controller->nimboStyle = NimboStyle::ribbed;
    controller->toggleCover();
    EXPECT_EQ(controller->coverLook.sessionAppearance, NimboStyle::ribbed);
    EXPECT_EQ(cover(first)->appliedStyle, NimboStyle::ribbed);
}

TEST_F(CoverControllerTest, StyleDisplaysInDisplayNumberOrderWithDistinctNames)
{
    DisplayInfo twin = *displays().display(second);
    // Zero leaves the number to the fake, which returns the one it gave. The name stays "Right"
    // from the copy, so two displays now share a name.
    twin.id = 0;
    twin.identifier = QStringLiteral("0-TWIN");
    twin.frame = QRect(3200, 0, 1280, 1024);
    const quint32 third = displays().addDisplay(twin);
    using Row = std::pair<QString, QString>;
    // No numbers (the launch handed some out): built-in first, then by identifier.
    controller->defaults.remove(QStringLiteral("displayShortcutSlots"));
    // "Left" is unique and stays as it is. The two called "Right" are told apart by their display
    // number in brackets.
    EXPECT_EQ(controller->styleDisplays(),
              (QList<Row>{{identifier(first), QStringLiteral("Left")},
                          {QStringLiteral("0-TWIN"), QStringLiteral("Right (%1)").arg(third)},
                          {identifier(second), QStringLiteral("Right (%1)").arg(second)}}));
    // Assigned numbers come first, in their order: second has 1 and the twin has 2. The left
    // display has none and moves from the first place to the last.
    controller->defaults.setValue(QStringLiteral("displayShortcutSlots"),
                                  QVariantMap{{identifier(second), 1}, {QStringLiteral("0-TWIN"), 2}});
    EXPECT_EQ(controller->styleDisplays().first().first, identifier(second));
    EXPECT_EQ(controller->styleDisplays().last().first, identifier(first));
}

// A preview whose displays are unplugged ends as its panel would end it: the
// settings window it hid comes back, an editor's commit is answered, and the
// next preview or rest is no longer refused.
TEST_F(CoverControllerTest, APreviewThatLosesItsDisplaysEndsAndGivesBackWhatItHid)
{
    // One way to start a preview that covers the left display, and how often its commit callback
    // must have run once that display is gone. Zero stands for previews that were given no
    // callback to watch.
    struct Case
    {
        const char *name;
        std::function<void(Nimbrella &, const QString &removed)> start;
        int commits = 0;
    };
    int commits = 0;
    // Starts with a point in it, so that an empty value afterwards can only come from the callback
    // having been called without one.
    std::optional<QPointF> committed = QPointF(1, 1);
    const std::vector<Case> cases{
        {"style preview with placement",
         [&](Nimbrella &c, const QString &removed) {
             // Opens the settings first, so that the preview has a window to hide and, at its end,
             // to bring back.
             c.showDisplayStyleAssignments();
             c.previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), removed, true, NimboPositionTarget::text,
                                   [&](std::optional<QPointF> point) {
                                       ++commits;
                                       committed = point;
                                   });
         },
         1},
        {"scheduled rest preview",
         [](Nimbrella &c, const QString &removed) {
             NimboRestScheduleTarget target;
             target.displayIdentifiers = {removed};
             EXPECT_FALSE(c.previewScheduledRest(target, std::nullopt, true));
         }},
        {"position editor", [](Nimbrella &c, const QString &) { c.editPosition(NimboPositionTarget::clock, nullptr); }, 0},
        // Keeping the work display free narrows the preview to the other one.
        {"scope preview",
         [this](Nimbrella &c, const QString &removed) {
             c.defaults.setValue(QStringLiteral("keepWorkDisplay"), true);
             c.defaults.setValue(QStringLiteral("workDisplayIdentifier"), identifier(second));
             c.preview(false, std::nullopt);
             EXPECT_EQ(c.workDisplaySessionScope, QSet<QString>{removed});
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Every case starts over like the fixture does. The old controller goes first, so it does
        // not react to its displays and preferences being cleared.
        controller.reset();
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
        displays().clear();
        first = displays().addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        second = displays().addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        controller->terminateProcess = [] {};
        commits = 0;

        test.start(*controller, identifier(first));
        settle();
        ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
        ASSERT_TRUE(controller->covers.contains(first));
        // settingsOpened is tested first, so settings() is not called in a case that never opened
        // them. Only a window that the preview really hid is expected back.
        const bool settingsHidden = controller->settingsOpened && !controller->settings().window()->isVisible();

        displays().removeDisplay(first);
        settle();
        EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
        EXPECT_TRUE(controller->covers.isEmpty());
        EXPECT_FALSE(controller->positionEditor);
        EXPECT_FALSE(controller->workDisplaySessionScope);
        EXPECT_FALSE(controller->coverLook.scheduledRestPreview);
        if (settingsHidden)
            EXPECT_TRUE(controller->settings().window()->isVisible());
        EXPECT_EQ(commits, test.commits);
        if (test.commits)
            EXPECT_FALSE(committed);
        // Nothing of the old preview refuses the next one.
        EXPECT_FALSE(controller->settingsPreviewUnavailableReason());
        controller->toggleCover();
        EXPECT_EQ(controller->mode, Nimbrella::NimboMode::covered);
        // This holds for the scope preview as well, though second is its work display: second is
        // the only display left, and a single display is always the scope.
        EXPECT_TRUE(controller->covers.contains(second));
    }
}

// Position editing hands the keyboard to what is edited: the arrow keys move
// it at once, without a click on the overlay first.
TEST_F(CoverControllerTest, PositionEditingGivesTheEditedOverlayTheKeyboard)
{
    NimboTextConfiguration text = controller->nimboText;
    text.enabled = true;
    text.opacity = 1;
    text.customText = QStringLiteral("Away");
    text.position = NimboTextPosition::custom;
    controller->setNimboText(text);
    controller->editPosition(NimboPositionTarget::text, nullptr);
    ASSERT_TRUE(controller->positionEditor);
    CoverWindow *edited = nullptr;
    // The editor names its display by identifier while the covers are keyed by number, so the
    // cover is found by comparing identifiers.
    for (CoverWindow *cover : std::as_const(controller->covers))
        if (cover->displayIdentifier == controller->positionEditor->display)
            edited = cover;
    ASSERT_TRUE(edited && edited->textOverlay);
    // Focus arrives through the event loop in real time, so this waits up to two seconds and goes
    // on as soon as the overlay has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edited->textOverlay.data(); }, 2000));
    EXPECT_TRUE(edited->canBecomeKey());
    const QPointF before = controller->nimboText.customPosition;
    // The key goes to whatever widget has the focus, not to the overlay by name, so the step only
    // arrives if the keyboard was really handed over. It must reach the controller's text as well
    // as the overlay.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(edited->textOverlay->editedPosition());
    EXPECT_GT(controller->nimboText.customPosition.x(), before.x());
    controller->finishPositionAdjustment();
}

// What is being placed shows while it is placed, even when it would be hidden,
// so that there is something to drag.
TEST_F(CoverControllerTest, PositionEditingShowsTheOverlayBeingPlaced)
{
    // Gives null once the editor is gone or when no cover matches its display, so it also serves
    // to check that something is being edited at all.
    const auto editedCover = [this]() -> CoverWindow * {
        for (CoverWindow *cover : std::as_const(controller->covers))
            if (controller->positionEditor && cover->displayIdentifier == controller->positionEditor->display)
                return cover;
        return nullptr;
    };
    // Text that would not be seen, by content or by opacity, and the words that must appear while
    // it is placed: blank text falls back to the localized default, and other text is kept.
    struct TextCase
    {
        const char *name;
        QString text;
        double opacity;
        QString shown;
    };
    for (const TextCase &c : {TextCase{"blank text", QStringLiteral("  "), 1, L("遮罩默认文字")},
                              TextCase{"transparent text", QStringLiteral("Away"), 0, QStringLiteral("Away")}}) {
        SCOPED_TRACE(c.name);
        NimboTextConfiguration text = controller->nimboText;
        text.enabled = true;
        text.position = NimboTextPosition::custom;
        text.customText = c.text;
        text.opacity = c.opacity;
        controller->nimboText = text;
        controller->editPosition(NimboPositionTarget::text, nullptr);
        CoverWindow *edited = editedCover();
        ASSERT_TRUE(edited);
        ASSERT_TRUE(edited->textOverlay);
        EXPECT_EQ(edited->textOverlay->configuration().customText, c.shown);
        // Opacity 0 is raised to 1 on the overlay for the time of placing, so the transparent case
        // can be seen and dragged.
        EXPECT_EQ(edited->textOverlay->configuration().opacity, 1);
        controller->restoreFromPanel();
        ASSERT_TRUE(controller->covers.isEmpty());
    }

    struct ClockCase
    {
        const char *name;
        bool enabled;
        double opacity;
    };
    for (const ClockCase &c : {ClockCase{"clock off", false, 1}, ClockCase{"transparent clock", true, 0}}) {
        SCOPED_TRACE(c.name);
        NimboDisplayStyle style(QStringLiteral("Quiet"));
        style.clock.enabled = c.enabled;
        // A clock keeps its options separately for each clock style. They are read for the current
        // style, changed, and put back under that same style; changing the copy alone would do
        // nothing.
        NimboClockStyleOptions options = style.clock.options();
        options.opacity = c.opacity;
        options.position = NimboClockPosition::custom;
        style.clock.styleOptions.insert(style.clock.style, options);
        std::optional<std::optional<QPointF>> committed;
        controller->previewDisplayStyle(style, std::nullopt, false, NimboPositionTarget::clock,
                                        [&](std::optional<QPointF> point) { committed = point; });
        CoverWindow *edited = editedCover();
        ASSERT_TRUE(edited);
        ASSERT_TRUE(edited->clockOverlay);
        EXPECT_TRUE(edited->clockOverlay->configuration().isVisible());
        controller->restoreFromPanel();
        ASSERT_TRUE(controller->covers.isEmpty());
    }
    // Outside a style preview the clock shows as it is.
    NimboClockConfiguration clock = controller->nimboClock;
    clock.enabled = true;
    NimboClockStyleOptions options = clock.options();
    options.opacity = 0;
    options.position = NimboClockPosition::custom;
    clock.styleOptions.insert(clock.style, options);
    controller->nimboClock = clock;
    controller->editPosition(NimboPositionTarget::clock, nullptr);
    ASSERT_TRUE(editedCover());
    // Opacity 0 hides the clock here although its position is being edited. The forced display
    // above belongs to previews of a library style.
    EXPECT_FALSE(editedCover()->clockOverlay);
    controller->restoreFromPanel();
}

// An online video has its own controls: no text or clock is drawn over it.
TEST_F(CoverControllerTest, NoTextOrClockOverAnOnlineVideo)
{
    NimboTextConfiguration text = controller->nimboText;
    text.enabled = true;
    text.opacity = 1;
    text.customText = QStringLiteral("Away");
    controller->setNimboText(text);
    NimboClockConfiguration clock = controller->nimboClock;
    clock.enabled = true;
    controller->setNimboClock(clock);
    NimboDisplayStyle video(QStringLiteral("Video"));
    video.background = NimboStyle::media;
    video.appearance.mediaAsset = NimboMediaAsset::youTubeAsset(QStringLiteral("https://youtu.be/aqz-KE-bpKQ"));
    // The video style asks for text and clock itself, so their absence on the right cover is due
    // to the video and not to settings that are off. The left cover shows that the global ones are
    // on.
    video.text = text;
    video.clock = clock;
    controller->displayStyles().save(video);
    controller->displayStyles().assign(video.id, identifier(second));
    controller->toggleCover();
    settle();
    ASSERT_TRUE(cover(second)->usesOnlineVideo);
    EXPECT_TRUE(cover(first)->textOverlay);
    EXPECT_TRUE(cover(first)->clockOverlay);
    EXPECT_FALSE(cover(second)->textOverlay);
    EXPECT_FALSE(cover(second)->clockOverlay);
    controller->toggleCover();
    settle();
}

// Quick Setup gives way to covers that a shortcut or a schedule starts; its
// own previews only hide it for as long as they show.
TEST_F(CoverControllerTest, QuickSetupClosesBeneathCoversButNotForItsOwnPreview)
{
    controller->presentOnboarding();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->onboarding && controller->onboarding->window());
    ASSERT_TRUE(controller->onboarding->window()->isVisible());

    controller->previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), identifier(first), true);
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    // Hidden is not closed: the same window is still there and comes back when its preview ends.
    EXPECT_FALSE(controller->onboarding->hasClosed());
    controller->closePreviewFromPanel(false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->onboarding);
    EXPECT_TRUE(controller->onboarding->window()->isVisible());

    controller->toggleCover();
    QCoreApplication::processEvents();
    ASSERT_FALSE(controller->covers.isEmpty());
    // A closed Quick Setup may already have been let go or may still be waiting for it, so either
    // state is accepted, as long as no window remains visible.
    EXPECT_TRUE(!controller->onboarding || controller->onboarding->hasClosed());
    EXPECT_TRUE(!controller->onboarding || !controller->onboarding->window() || !controller->onboarding->window()->isVisible());
}

// The clocks of Quick Setup and of its style editor follow a time-zone
// change as the covers' clocks do, instead of keeping the old zone's time.
TEST_F(CoverControllerTest, PreviewClocksFollowTheTimeZone)
{
    // qgetenv gives a null array when TZ is not set, which differs from an empty value. The helper
    // then unsets the variable again, so the environment is left as it was found.
    const QByteArray savedZone = qgetenv("TZ");
    const auto setZone = [](const QByteArray &zone) {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        // Makes the C library read TZ again; without it, a changed variable may go unnoticed by
        // local time conversions.
        tzset();
    };
    // German time uses 24 hours, so the first digits are the hour as it stands, with no 12-hour
    // form to allow for.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setZone("UTC");
    // 10:15 in UTC is 19:15 in Tokyo, nine hours ahead. The hour must therefore go from "10" to
    // "19" while the fake wall clock stands still.
    clock().setWallClock(QDateTime(QDate(2026, 1, 5), QTime(10, 15, 42), Qt::UTC));
    NimboClockConfiguration shown = controller->nimboClock;
    shown.enabled = true;
    NimboClockStyleOptions options = shown.options();
    options.position = NimboClockPosition::custom;
    shown.styleOptions.insert(shown.style, options);
    controller->setNimboClock(shown);
    controller->presentOnboarding();
    ASSERT_TRUE(controller->onboarding);
    controller->onboarding->createCustomStyle();
    ASSERT_TRUE(controller->onboarding->styleEditor());
    const QList<NimboClockView *> clocks{controller->onboarding->canvas()->clockView(),
                                         controller->onboarding->styleEditor()->livePreview()->clockView()};
    for (NimboClockView *view : clocks) {
        ASSERT_TRUE(view);
        ASSERT_EQ(view->reading()->digits.first(), "10");
    }
    setZone("Asia/Tokyo");
    // The views learn of the new zone from this notification. They are the same two objects as
    // before, so they have to refresh themselves and are not created anew.
    static_cast<FakeSessionMonitor &>(platform.sessionMonitor()).changeTimeZone();
    for (NimboClockView *view : clocks)
        EXPECT_EQ(view->reading()->digits.first(), "19");
    setZone(savedZone);
    QLocale::setDefault(QLocale::c());
}

// A look changed during a rest re-dresses the restore button with it: over
// an online video it takes the high-contrast style at once.
TEST_F(CoverControllerTest, TheRestorePanelFollowsALookChangeDuringARest)
{
    controller->setNimboStyle(NimboStyle::solid);
    controller->toggleCover();
    settle();
    ASSERT_TRUE(controller->restoreButton());
    ASSERT_FALSE(controller->restoreButton()->usesHighContrastStyle());

    NimboAppearance appearance = controller->nimboAppearance;
    appearance.mediaAsset = NimboMediaAsset::youTubeAsset(QStringLiteral("https://youtu.be/aqz-KE-bpKQ"));
    ASSERT_TRUE(appearance.mediaAsset);
    // The video is set while the look is still solid, so the change of kind on the next line
    // already finds something to show.
    controller->setNimboAppearance(appearance);
    // Unlike assigning nimboStyle directly, this setter changes the kind on covers already up, so
    // they all show the video before the rest is over.
    controller->setNimboStyle(NimboStyle::media);
    ASSERT_TRUE(std::all_of(controller->covers.cbegin(), controller->covers.cend(),
                            [](const CoverWindow *c) { return c->usesOnlineVideo; }));
    ASSERT_TRUE(controller->restoreButton());
    EXPECT_TRUE(controller->restoreButton()->usesHighContrastStyle());
    controller->restore();
}

// A text set at the bottom ends above the restore button there, whatever
// the screen's height puts the button at.
TEST_F(CoverControllerTest, TextAtTheBottomEndsAboveTheRestoreButton)
{
    NimboTextConfiguration text = controller->nimboText;
    text.enabled = true;
    text.customText = QStringLiteral("Rest");
    text.position = NimboTextPosition::bottom;
    controller->setNimboText(text);
    // A display that is the screen Qt knows, covered alone.
    DisplayInfo info;
    info.identifier = QStringLiteral("SCREEN");
    info.name = QStringLiteral("Screen");
    // Ties the fake display to the screen Qt really has, with the same geometry, so that the
    // restore panel and the cover are placed in the same coordinates. Selecting it alone keeps the
    // two invented displays out of the rest.
    info.screenName = QGuiApplication::primaryScreen()->name();
    info.frame = info.visibleFrame = QGuiApplication::primaryScreen()->geometry();
    displays().addDisplay(info);
    controller->defaults.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{info.identifier});
    controller->toggleCover();
    settle();
    RestorePanel *panel = controller->restorePanel();
    ASSERT_TRUE(panel && panel->isOnScreen());
    CoverWindow *shown = panel->cover();
    ASSERT_TRUE(shown);
    const QList<QRect> artwork = shown->textAndClockArtwork();
    ASSERT_FALSE(artwork.isEmpty());
    // QRect::bottom() is the last row inside the rectangle: a text from row 100 with a height of
    // 50 ends at 149. The text may thus reach the panel's first row but go no further.
    EXPECT_LE(artwork.first().bottom(), panel->screenFrame().top())
        << artwork.first().bottom() << " over a button from " << panel->screenFrame().top();
    controller->clearNimbos();
}

// Dropping the date after the global clock switched style stores nothing:
// the point was found on the other style's face.
TEST_F(CoverControllerTest, ADateDroppedAfterTheClockChangedStyleStoresNothing)
{
    NimboClockConfiguration shown = controller->nimboClock;
    shown.enabled = true;
    NimboClockStyleOptions options = shown.options();
    options.showsDate = true;
    shown.styleOptions.insert(shown.style, options);
    controller->setNimboClock(shown);
    controller->editPosition(NimboPositionTarget::date, nullptr);
    ASSERT_TRUE(controller->positionEditor);
    CoverWindow *edited = nullptr;
    // The cover is found by its clock being in position editing, since the date is drawn by the
    // clock's own view and is moved there.
    for (CoverWindow *c : std::as_const(controller->covers))
        if (c->clockOverlay && c->clockOverlay->isPositionEditing())
            edited = c;
    ASSERT_TRUE(edited);
    // Becomes null if the view is deleted, which is checked before the second key press below.
    QPointer<NimboClockView> clockView = edited->clockOverlay;
    // Unchanged, a step of the date is stored.
    settle();
    const QVariant before = controller->defaults.value(QStringLiteral("nimboOverlayClock"));
    // A step before the switch has to be stored. Without this proof, the unchanged value at the
    // end could also mean that key presses never reach the preferences.
    QTest::keyClick(clockView.data(), Qt::Key_Left);
    const QVariant stored = controller->defaults.value(QStringLiteral("nimboOverlayClock"));
    ASSERT_NE(stored, before) << "the date's step is stored";
    NimboClockConfiguration switched = controller->nimboClock;
    // Picks a style that differs from the current one, whichever that is. It is assigned directly
    // and not applied, so the view being edited still shows the old face.
    switched.style = switched.style == NimboClockStyle::flip ? NimboClockStyle::digital : NimboClockStyle::flip;
    controller->nimboClock = switched;
    ASSERT_TRUE(clockView);
    QTest::keyClick(clockView.data(), Qt::Key_Left);
    EXPECT_EQ(controller->defaults.value(QStringLiteral("nimboOverlayClock")), stored);
    // The refused step must not reach the clock in memory either, nor bring back the old style
    // along with the date's position.
    EXPECT_EQ(controller->nimboClock, switched);
    controller->restoreFromPanel();
}
