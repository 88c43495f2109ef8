// The player card on the covers: which displays show it and when, what it
// shows, how its buttons and presentation reach the engine, and the card's
// rows of the settings window.
#include "covers/CoversTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/media/NimboPlayer.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "platform/fake/FakePlayerTransport.h"
#include "platform/fake/FakeSessionMonitor.h"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The one player process the fakes report, used both by play() and by the settings test that needs
// a player with nothing to read.
const NimboPlayerProcess kMusic{NimboPlayerSource::music, 4242};

// Runs a real controller against a fake platform. A test sets up a player with play(), covers the
// displays with coverAll() and then looks at the panels the controller keeps by display
// identifier. Events are delivered only when settle() runs, so a check placed before it sees the
// state while an answer is still under way.
class PlayerCardTest : public ::testing::Test
{
public:
    // The stored settings are wiped before the controller is built, so it starts from an empty
    // domain whatever an earlier test wrote. The player switch is turned on last, since defaults()
    // goes through the controller.
    void SetUp() override
    {
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
        first = platform.fakeDisplays->addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        second = platform.fakeDisplays->addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
        controller = std::make_unique<Nimbrella>(platform, QStringList());
        // Replaced by a no-op, so nothing that calls it can end the test run.
        controller->terminateProcess = [] {};
        // A fixed point on the first display, which makes the automatic target predictable. The
        // pointer tests at the end put their own function here, or none.
        controller->pointerLocation = [] { return QPoint(10, 10); };
        defaults().setValue(QStringLiteral("nimboPlayerEnabled"), true);
    }
    void TearDown() override
    {
        // The controller goes first, while the platform it was built on still exists; then the
        // events left behind by its destruction are delivered. The settings are wiped last, so
        // that values written during either step do not reach the next test.
        controller.reset();
        settle();
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    }

    // Valid only between SetUp and TearDown, because the reference belongs to the controller.
    // Those two use UserDefaults::standard() directly for the wiping.
    UserDefaults &defaults() { return controller->defaults; }
    // An unchecked cast: it holds as long as CoversTestPlatform hands out the fake transport. The
    // same goes for session() below.
    FakePlayerTransport &transport() { return static_cast<FakePlayerTransport &>(platform.playerTransport()); }
    FakeSessionMonitor &session() { return static_cast<FakeSessionMonitor &>(platform.sessionMonitor()); }
    // The id must be one that addDisplay returned, since the display is used without a null check.
    QString identifier(quint32 id) { return platform.fakeDisplays->display(id)->identifier; }
    // A handled event may post another one, so a single pass can stop halfway through a chain such
    // as command, answer, panel update. The passes do not wait for time to go by; work that
    // depends on the fake clock needs fakeClock->advance() as well.
    void settle()
    {
        for (int i = 0; i < 60; ++i)
            QCoreApplication::processEvents();
    }
    // Replaces the whole player list with one player whose access is granted. Nothing is announced
    // to the controller: the new track counts from the next time the transport is read, which is
    // why the tests call this before coverAll(). The volume of 0.4 differs from the 0.55 of the
    // preview sample.
    void play(const QString &title, bool playing = true)
    {
        NimboPlayerPlayback reading;
        reading.state.source = NimboPlayerSource::music;
        reading.state.title = title;
        reading.state.artist = QStringLiteral("A");
        reading.state.isPlaying = playing;
        reading.state.volume = 0.4;
        transport().players = {{kMusic, reading, NimboPlayerAccess::granted, true}};
    }
    // Covers every display and lets the card follow the engine.
    void coverAll()
    {
        // The first settle() lets the covers come up before the engine is refreshed, the second
        // lets its reading reach the panels. Called with no covers up; a test that rests several
        // times clears each rest first.
        controller->toggleAllDisplays();
        settle();
        controller->refreshNimboPlayer();
        settle();
    }
    // A panel can be in the map without being shown, so isShown() decides and not the key alone.
    // Sorting makes the result independent of the map's order; an expected list of several
    // displays has to be sorted too.
    QStringList shownDisplays() const
    {
        QStringList ids;
        for (auto it = controller->nimboPlayerPanels.cbegin(); it != controller->nimboPlayerPanels.cend(); ++it)
            if (it.value()->isShown())
                ids.append(it.key());
        ids.sort();
        return ids;
    }
    // With several cards up this is whichever comes first in the map, so it suits tests with a
    // single target display. It returns null when no card shows.
    NimboPlayerPanel *shownPanel() const
    {
        for (NimboPlayerPanel *panel : controller->nimboPlayerPanels)
            if (panel->isShown())
                return panel;
        return nullptr;
    }
    // Keeps only the kind of each command, in the order sent, so a comparison with a list also
    // proves that nothing else was sent.
    QList<NimboPlayerCommand::Kind> sentKinds()
    {
        QList<NimboPlayerCommand::Kind> kinds;
        for (const auto &sent : transport().sentCommands)
            kinds.append(sent.first.kind);
        return kinds;
    }

    // Declared before the controller: members are destroyed in reverse order, so the platform
    // outlives it in any case.
    CoversTestPlatform platform;
    quint32 first = 0, second = 0;
    std::unique_ptr<Nimbrella> controller;
};

} // namespace

TEST_F(PlayerCardTest, TheCardShowsWhatPlaysAndItsButtonsReachThePlayer)
{
    play(QStringLiteral("T"));
    coverAll();
    ASSERT_FALSE(controller->covers.isEmpty());
    EXPECT_TRUE(controller->nimboPlayer().isActive());
    // Automatic: one covered display, the one under the pointer.
    EXPECT_EQ(shownDisplays(), QStringList{identifier(first)});
    NimboPlayerPanel *panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("T"));
    EXPECT_EQ(controller->automaticPlayerDisplay, identifier(first));

    // The click travels from the panel through the engine to the transport. The fake carries the
    // command out on its own reading, so isPlaying turns from true to false.
    panel->playPauseButton()->click();
    settle();
    EXPECT_EQ(sentKinds(), QList<NimboPlayerCommand::Kind>{NimboPlayerCommand::Kind::playPause});
    EXPECT_FALSE(transport().players.first().reading->state.isPlaying);

    // The player goes away: no card anywhere, the agenda is laid out again.
    transport().players.clear();
    // Emptying the transport's list does not touch the card by itself, so the missing state is
    // handed over directly. There is no settle() before the checks: the panels have to be gone
    // when the call returns.
    controller->showNimboPlayer(std::nullopt);
    EXPECT_TRUE(shownDisplays().isEmpty());
    EXPECT_TRUE(controller->nimboPlayerPanels.isEmpty());
}

// The card lies on its display's cover, above it, asked before it first
// shows: it goes wherever the cover goes, onto every workspace, and no
// compositor stacks it beneath the covers or places it elsewhere.
TEST_F(PlayerCardTest, TheCardStaysThroughAWorkspaceSwitch)
{
    play(QStringLiteral("T"));
    coverAll();
    NimboPlayerPanel *panel = shownPanel();
    // The window handle exists only once the native window has been created, and without it the
    // stacking check below would have nothing to look up.
    ASSERT_TRUE(panel && panel->panel()->windowHandle());
    const CoverWindow *cover = controller->covers.value(first);
    ASSERT_TRUE(cover);
    EXPECT_EQ(platform.fakeDisplays->shownAbove(panel->panel()->windowHandle()), cover->windowHandle());
}

TEST_F(PlayerCardTest, DisplayTargetChoosesTheDisplaysAndIsStoredOnlyOnChange)
{
    play(QStringLiteral("T"));
    coverAll();
    // Both displays are covered at this point, so the scope of the rest means both of them.
    controller->setNimboPlayerDisplayTarget(NimboRestReminderDisplayTarget::restScope());
    settle();
    EXPECT_EQ(defaults().stringValue(QStringLiteral("nimboPlayerDisplayTarget")), QStringLiteral("restScope"));
    QStringList both{identifier(first), identifier(second)};
    both.sort();
    EXPECT_EQ(shownDisplays(), both);

    controller->setNimboPlayerDisplayTarget(NimboRestReminderDisplayTarget::specificDisplay(identifier(second)));
    settle();
    // The mode and the identifier are stored under separate keys, which is why going back to
    // automatic has to remove this one.
    EXPECT_EQ(defaults().stringValue(QStringLiteral("nimboPlayerTargetDisplayID")), identifier(second));
    EXPECT_EQ(shownDisplays(), QStringList{identifier(second)});
    // A display that stops being a target loses its panel.
    EXPECT_FALSE(controller->nimboPlayerPanels.contains(identifier(first)));

    // Only a specific display keeps an identifier.
    controller->setNimboPlayerDisplayTarget(NimboRestReminderDisplayTarget::automatic());
    EXPECT_EQ(defaults().stringValue(QStringLiteral("nimboPlayerDisplayTarget")), QStringLiteral("automatic"));
    EXPECT_FALSE(defaults().contains(QStringLiteral("nimboPlayerTargetDisplayID")));
}

TEST_F(PlayerCardTest, CardLeavesWhenItMayNotShowAndTheEngineStops)
{
    play(QStringLiteral("T"));
    // One reason for the card to leave, with the way back. The functions take the fixture as a
    // parameter and reach into it, which compiles because its members are public; a test body may
    // not use protected members through a reference to its base class.
    struct Case
    {
        const char *name;
        std::function<void(PlayerCardTest &)> change;
        std::function<void(PlayerCardTest &)> undo;
    };
    const std::vector<Case> cases{
        {"screen locked", [](PlayerCardTest &t) { t.controller->screenIsLocked = true; },
         [](PlayerCardTest &t) { t.controller->screenIsLocked = false; }},
        {"black screen", [](PlayerCardTest &t) { t.controller->operationMode = Nimbrella::OperationMode::blackScreen; },
         [](PlayerCardTest &t) { t.controller->operationMode = Nimbrella::OperationMode::daily; }},
        {"switched off", [](PlayerCardTest &t) { t.controller->setNimboPlayerEnabled(false); },
         [](PlayerCardTest &t) { t.controller->setNimboPlayerEnabled(true); }},
        {"protected rest hiding the track",
         [](PlayerCardTest &t) {
             // The controls stay allowed and only the track is hidden, so this case proves that
             // hiding the track is enough to keep the whole card away.
             NimboProtectedRestOptions options;
             options.showsPlayerControls = true;
             options.showsTrackInfo = false;
             options.save(t.defaults());
             t.defaults().setValue(QStringLiteral("verifyRestore"), true);
         },
         // Only the verified switch lifts the protection a rest runs under.
         [](PlayerCardTest &t) { t.controller->applyRestoreVerification(false); }},
    };
    coverAll();
    ASSERT_FALSE(shownDisplays().isEmpty());
    // All cases run within the same rest, so each undo must bring the card back before the next
    // change; otherwise the next case would pass without testing anything. The refresh is needed
    // because some changes only set a field or a stored value.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        controller->refreshNimboPlayer();
        settle();
        // Checked at three levels: the rule says no, the engine has stopped and no panel is left
        // on a display.
        EXPECT_FALSE(controller->canPresentNimboPlayer());
        EXPECT_FALSE(controller->nimboPlayer().isActive());
        EXPECT_TRUE(shownDisplays().isEmpty());
        // Actions that arrive now are ignored.
        c.undo(*this);
        controller->refreshNimboPlayer();
        settle();
        EXPECT_EQ(shownDisplays().size(), 1);
    }
}

TEST_F(PlayerCardTest, AProtectedRestKeepsItsCardRulesWhenTheSettingsFileChanges)
{
    play(QStringLiteral("T"));
    NimboProtectedRestOptions options;
    options.showsPlayerControls = true;
    options.showsTrackInfo = false;
    options.save(defaults());
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    // The options and the protection are stored before the covers come up, so the rest starts out
    // protected. The edit further down then meets a rest that is already running.
    coverAll();
    // Without covers there would be no card either, and the next check would pass for the wrong
    // reason.
    ASSERT_FALSE(controller->covers.isEmpty());
    EXPECT_TRUE(shownDisplays().isEmpty());
    // The file is edited behind the running rest: the track stays hidden.
    defaults().setValue(QStringLiteral("verifyRestore"), false);
    controller->refreshNimboPlayer();
    settle();
    EXPECT_FALSE(controller->canPresentNimboPlayer());
    EXPECT_TRUE(shownDisplays().isEmpty());
}

TEST_F(PlayerCardTest, SessionAndSleepChangesFollowTheFlags)
{
    play(QStringLiteral("T"));
    coverAll();
    ASSERT_EQ(shownDisplays().size(), 1);
    // Unlike the cases above, no refresh is called in this test: the controller has to react to
    // the session monitor on its own.
    session().resignSession();
    settle();
    EXPECT_FALSE(controller->playerSessionActive);
    EXPECT_TRUE(shownDisplays().isEmpty());
    EXPECT_FALSE(controller->nimboPlayer().isActive());
    session().activateSession();
    settle();
    EXPECT_EQ(shownDisplays().size(), 1);

    session().sleepDisplays();
    settle();
    EXPECT_FALSE(controller->playerDisplaysAwake);
    EXPECT_TRUE(shownDisplays().isEmpty());
    session().wakeDisplays();
    // The system goes to sleep before the waking of the displays is settled. The two flags are
    // kept apart: the displays count as awake again, yet the sleeping system alone keeps the card
    // away.
    session().sleepSystem();
    settle();
    EXPECT_TRUE(controller->playerDisplaysAwake);
    EXPECT_FALSE(controller->systemAwake);
    EXPECT_TRUE(shownDisplays().isEmpty());
    session().wakeSystem();
    settle();
    EXPECT_TRUE(controller->systemAwake);
    EXPECT_EQ(shownDisplays().size(), 1);
}

TEST_F(PlayerCardTest, PresentationSwitchesOnlyWhileACardShows)
{
    play(QStringLiteral("T"));
    // The track is there but no display is covered, so no card shows and the switch is refused.
    EXPECT_FALSE(controller->setPlayerPresentation(NimboPlayerPresentation::album));
    coverAll();
    EXPECT_TRUE(controller->setPlayerPresentation(NimboPlayerPresentation::album));
    settle();
    EXPECT_EQ(controller->playerPresentation, NimboPlayerPresentation::album);
    EXPECT_TRUE(controller->nimboPlayer().artworkEnabled());
    // The current presentation again: true, nothing changes.
    EXPECT_TRUE(controller->setPlayerPresentation(NimboPlayerPresentation::album));

    // The card's own menu goes the same way.
    NimboPlayerPanel *panel = shownPanel();
    ASSERT_TRUE(panel);
    panel->selectPresentation(QStringLiteral("compact"));
    settle();
    EXPECT_EQ(controller->playerPresentation, NimboPlayerPresentation::compact);
    EXPECT_FALSE(controller->nimboPlayer().artworkEnabled());

    // The rest ends: back to compact with the artwork off.
    EXPECT_TRUE(controller->setPlayerPresentation(NimboPlayerPresentation::album));
    settle();
    // The album style was chosen again just before, so the compact style found below can only come
    // from the end of the rest and not from the earlier menu choice.
    controller->clearNimbos();
    platform.fakeClock->advance(5);
    settle();
    ASSERT_TRUE(controller->covers.isEmpty());
    EXPECT_EQ(controller->playerPresentation, NimboPlayerPresentation::compact);
    EXPECT_FALSE(controller->nimboPlayer().artworkEnabled());
    EXPECT_TRUE(shownDisplays().isEmpty());
}

TEST_F(PlayerCardTest, APreviewShowsTheSampleAndItsButtonsDoNothing)
{
    // A real player is running with a title of its own, so finding the sample's title on the card
    // shows that the preview does not read the transport.
    play(QStringLiteral("Real track"));
    const NimboPlayerState sample = Nimbrella::nimboPlayerSampleState();
    EXPECT_EQ(sample.title, L("播放器控制"));
    EXPECT_TRUE(sample.isPlaying);
    EXPECT_EQ(sample.volume, 0.55);
    EXPECT_FALSE(sample.artwork);
    EXPECT_EQ(sample.shownPlayerName(), QStringLiteral("Rhythmbox")) << "a player that runs here";

    controller->editPosition(NimboPositionTarget::player, nullptr);
    settle();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    controller->refreshNimboPlayer();
    settle();
    EXPECT_FALSE(controller->nimboPlayer().isActive());
    // Editing: the edited display alone, with the sample, compact, no style menu.
    ASSERT_EQ(shownDisplays(), QStringList{controller->positionEditor->display});
    NimboPlayerPanel *panel = shownPanel();
    EXPECT_EQ(panel->titleLabel()->text(), L("播放器控制"));
    EXPECT_TRUE(panel->presentationButton()->isHidden());
    panel->playPauseButton()->click();
    settle();
    EXPECT_TRUE(transport().sentCommands.isEmpty());
    // Refused although a card is showing: a preview's card does not count.
    EXPECT_FALSE(controller->setPlayerPresentation(NimboPlayerPresentation::album));
}

TEST_F(PlayerCardTest, SettingsRowsFollowTheSwitchAndTheAccessState)
{
    using Access = NimboPlayerAccess;
    struct Case
    {
        bool requesting, checking;
        std::optional<Access> access;
        const char *text;
    };
    // The rows also fix the order of precedence. In the first one requesting, checking and a
    // granted access are all present and requesting wins; in the second checking wins over the
    // access.
    const std::vector<Case> cases{
        {true, true, Access::granted, "正在请求播放器授权…"},
        {false, true, Access::granted, "正在检查播放器权限…"},
        {false, false, Access::needsAuthorization, "尚未授权控制播放器。"},
        {false, false, Access::granted, "已允许控制播放器。"},
        {false, false, Access::denied, "请在系统设置的「自动化」中允许控制播放器。"},
        {false, false, Access::unavailable, "暂时无法连接播放器。请确认播放器已打开。"},
        {false, false, Access::noRunningPlayer, "请先打开 Apple Music 或 Spotify，再授权控制。"},
        {false, false, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString expected = *c.text ? L(QString::fromUtf8(c.text)) : QString();
        EXPECT_EQ(NimboPlayerCardOptions::statusText(c.requesting, c.checking, c.access), expected);
    }

    // The player runs but has no reading, which is enough for a permission check.
    transport().players = {{kMusic, std::nullopt, NimboPlayerAccess::granted, true}};
    controller->openSettings(Nimbrella::SettingsPage::current, false);
    NimbrellaSettings &window = controller->settings();
    NimboPlayerCardOptions &options = window.playerCardOptions();
    EXPECT_TRUE(options.nimboPlayerToggle->isChecked());
    // Opening checks the permission; the answer comes back through the engine.
    EXPECT_TRUE(window.isCheckingNimboPlayerAccess);
    // Checked before settle(), while the answer is still pending; after it the button is enabled
    // again.
    EXPECT_FALSE(options.nimboPlayerAccessButton->isEnabled());
    settle();
    EXPECT_FALSE(window.isCheckingNimboPlayerAccess);
    EXPECT_EQ(window.nimboPlayerAccess, NimboPlayerAccess::granted);
    EXPECT_EQ(options.nimboPlayerStatus->text(), L("已允许控制播放器。"));
    EXPECT_TRUE(options.nimboPlayerAccessButton->isEnabled());

    // The display pop-up: three modes, then the displays; a choice is stored.
    EXPECT_EQ(window.nimboPlayerDisplayChoices.size(), 5);
    EXPECT_EQ(options.nimboPlayerDisplayPicker->itemText(0), L("自动选择"));
    options.changeNimboPlayerDisplayTarget(2);
    EXPECT_EQ(controller->nimboPlayerDisplayTarget(), NimboRestReminderDisplayTarget::allDisplays());
    EXPECT_EQ(options.nimboPlayerDisplayPicker->currentIndex(), 2);

    // The switch goes off from the controller: pickers follow, nothing is chosen then.
    controller->setNimboPlayerEnabled(false);
    EXPECT_FALSE(options.nimboPlayerToggle->isChecked());
    EXPECT_FALSE(options.nimboPlayerPositionPicker->isEnabled());
    // Index 0 would mean automatic. With the switch off the choice is dropped, so the target stays
    // at all displays.
    options.changeNimboPlayerDisplayTarget(0);
    EXPECT_EQ(controller->nimboPlayerDisplayTarget(), NimboRestReminderDisplayTarget::allDisplays());
    // The user's switch stores the global choice; switching on checks the permission again.
    options.nimboPlayerToggle->click();
    EXPECT_TRUE(defaults().boolValue(QStringLiteral("nimboPlayerEnabled")));
    EXPECT_TRUE(window.isCheckingNimboPlayerAccess);
    settle();
    EXPECT_FALSE(window.isCheckingNimboPlayerAccess);
    // The same value again changes nothing: no new check.
    controller->setNimboPlayerEnabled(true);
    EXPECT_FALSE(window.isCheckingNimboPlayerAccess);

    // Asking while a check runs does nothing; otherwise it asks the players.
    window.isCheckingNimboPlayerAccess = true;
    options.requestNimboPlayerAccess();
    EXPECT_FALSE(window.isRequestingNimboPlayerAccess);
    window.isCheckingNimboPlayerAccess = false;
    // Opening the window and switching on have already run checks. The list is emptied so that its
    // first entry is the request made by the button.
    transport().accessRequests.clear();
    options.requestNimboPlayerAccess();
    EXPECT_TRUE(window.isRequestingNimboPlayerAccess);
    settle();
    EXPECT_FALSE(window.isRequestingNimboPlayerAccess);
    ASSERT_FALSE(transport().accessRequests.isEmpty());
    EXPECT_TRUE(transport().accessRequests.first().second) << "the button asks the user";

    // With no player running the answer is an alert, wide enough for its
    // title in the title bar.
    window.window()->show();
    window.isRequestingNimboPlayerAccess = true;
    // The requesting flag was set by hand above, so this answer arrives as if the button had been
    // pressed.
    options.syncNimboPlayer(true, NimboPlayerAccess::noRunningPlayer);
    // The box is looked up among the window's direct children, whatever its name. Reaching this
    // line also shows that the alert does not block its caller.
    auto *alert = window.window()->findChild<QMessageBox *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), L("请先打开播放器"));
    // The title is measured in bold, wider than the dialog's own text. With a title 120 wide, the
    // box would have to ask for more than 270.
    QFont bold = alert->font();
    bold.setBold(true);
    EXPECT_GT(alert->sizeHint().width(), QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + 150);
    alert->close();
    window.window()->hide();
}

// A player card dragged to the top of a cover pushes the short rest's
// countdown below it: the countdown and its extend button stay in view.
TEST_F(PlayerCardTest, TheRestCountdownStepsBelowACardAtTheTop)
{
    // A display that is the screen Qt knows, resting alone with the card.
    DisplayInfo info;
    info.identifier = QStringLiteral("SCREEN");
    info.name = QStringLiteral("Screen");
    info.screenName = QGuiApplication::primaryScreen()->name();
    info.frame = info.visibleFrame = QGuiApplication::primaryScreen()->geometry();
    platform.fakeDisplays->addDisplay(info);
    // The two displays from SetUp are still there; selecting this one alone keeps the rest off
    // them.
    defaults().setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{info.identifier});
    controller->setNimboPlayerDisplayTarget(NimboRestReminderDisplayTarget::specificDisplay(info.identifier));
    controller->setOverlayCardPosition(NimboOverlayCardPosition::custom, Nimbrella::OverlayCard::player);
    // The point is a fraction of the free space with y counted from the bottom, so 1 is the top.
    // On a 1000 x 800 area, a 200 x 100 card with the 24-point inset has a slack of 752 x 652: x
    // is 24 + 376 = 400 and the card's top edge lies 24 below the area's. The point has an effect
    // only with the custom position set above.
    controller->setOverlayCardPoint(QPointF(0.5, 1), Nimbrella::OverlayCard::player);
    play(QStringLiteral("T"));
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::fifteen, std::nullopt));
    settle();
    controller->refreshNimboPlayer();
    settle();
    platform.fakeClock->advance(1);
    settle();
    NimboPlayerPanel *panel = shownPanel();
    ASSERT_TRUE(panel);
    CoverWindow *cover = nullptr;
    // The id of the added display was not kept, so the cover is found by its identifier.
    for (CoverWindow *c : std::as_const(controller->covers))
        if (c->displayIdentifier == info.identifier)
            cover = c;
    ASSERT_TRUE(cover);
    const std::optional<QRectF> countdown = cover->restCountdownFrame();
    ASSERT_TRUE(countdown);
    // Both frames must be in the same coordinates for this to mean anything. Edges that merely
    // touch do not count as intersecting.
    EXPECT_FALSE(countdown->intersects(panel->frame()))
        << "countdown at y " << countdown->top() << " under a card from " << panel->frame().top() << " to " << panel->frame().bottom();
    controller->clearNimbos();
}

// Without a test's stand-in, the card of an automatic target goes to the
// covered display the system pointer is on.
TEST_F(PlayerCardTest, AnAutomaticTargetFollowsTheSystemPointer)
{
    controller->pointerLocation = nullptr;
    const QPoint onSecond = platform.fakeDisplays->display(second)->frame.center();
    QCursor::setPos(onSecond);
    // Some platforms ignore a request to move the pointer; then the test stops here instead of
    // blaming the controller.
    ASSERT_EQ(QCursor::pos(), onSecond);
    play(QStringLiteral("T"));
    coverAll();
    EXPECT_EQ(shownDisplays(), QStringList{identifier(second)});
    EXPECT_EQ(controller->automaticPlayerDisplay, identifier(second));
}

// An automatic target keeps its display while that display stays covered,
// and each new rest follows the pointer again.
TEST_F(PlayerCardTest, AnAutomaticTargetFollowsThePointerAtEachRest)
{
    QPoint pointer = platform.fakeDisplays->display(second)->frame.center();
    // Captured by reference, so assigning to the local variable in the loop moves the pointer for
    // the controller.
    controller->pointerLocation = [&pointer] { return pointer; };
    play(QStringLiteral("T"));
    // The order matters: away from the first display, over to it, the same one again, and back. A
    // display remembered from the previous rest would fail in the second and the fourth row.
    const struct
    {
        quint32 pointerOn;
        quint32 cardOn;
    } rests[] = {{second, second}, {first, first}, {first, first}, {second, second}};
    for (const auto &rest : rests) {
        SCOPED_TRACE(identifier(rest.pointerOn).toStdString());
        pointer = platform.fakeDisplays->display(rest.pointerOn)->frame.center();
        coverAll();
        EXPECT_EQ(shownDisplays(), QStringList{identifier(rest.cardOn)});
        // Moving the pointer during the rest does not move the card.
        pointer = platform.fakeDisplays->display(rest.pointerOn == first ? second : first)->frame.center();
        // The pointer is now on the other display, so a refresh that chose afresh would move the
        // card.
        controller->refreshNimboPlayer();
        settle();
        EXPECT_EQ(shownDisplays(), QStringList{identifier(rest.cardOn)});
        controller->clearNimbos();
        settle();
        // The next round must start with no covers, because coverAll() goes through a toggle.
        ASSERT_TRUE(controller->covers.isEmpty());
        EXPECT_TRUE(shownDisplays().isEmpty());
    }
}
