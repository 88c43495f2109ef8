/*
 * Drives a launched controller over fake platform services and checks what its menu, settings
 * window, notices and stored settings show after each step. Tests often write controller fields
 * directly, so they call the matching refresh before they look at the menu. Relaunch tests end one
 * controller and build another on the same platform and settings, and the stored flags and posted
 * notices carry over. Notices depend on time: the fake clock is advanced first, then the event
 * loop runs. The onboarding tests hand over two sets of options, the edited one and the one the
 * window opened with, and what differs between them decides what is applied.
 */
#include "restore/LaunchedControllerTest.h"

#include "main/cards/NimboAgendaPreferences.h"
#include "main/covers/CoverWindow.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/ShortcutKeys.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboOnboardingOptions.h"
#include "main/style-editor/NimboOnboarding.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// The tests count on two displays, with Left at index 0 and Right at index 1 of the controller's
// order.
class CoverControlMembers : public LaunchedControllerTest
{
protected:
    // The reference belongs to the current controller's menu; fetch it again after a relaunch.
    const NimboStatusMenu::Items &items() { return controller->statusMenu()->items(); }
    // The list is a copy taken at the call, so a later change to the menu does not show in it. Ask
    // again after each refresh.
    QList<QAction *> displayItems() { return items().displayMenuItem->menu()->actions(); }
    QStringList displayTitles()
    {
        QStringList titles;
        for (QAction *item : displayItems())
            titles << item->text();
        return titles;
    }
    QString displayID(int index) { return controller->orderedDisplays().at(index).identifier; }
    // A new controller on the same settings, as the next launch.
    void launchAgain()
    {
        // The new controller is built before the assignment destroys an old one. Callers therefore
        // reset the pointer first, or two controllers would be alive on the same platform for a
        // moment.
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        // Set before the launch finishes, so that the hook does nothing from the start.
        controller->terminateProcess = [] {};
        controller->applicationDidFinishLaunching();
    }
    // The notices posted that tell the way back where no tray shows the icon.
    int trayAbsenceNotices()
    {
        int count = 0;
        // The fake center belongs to the platform, not to the controller, so the count runs over
        // all launches of a test: still 1 after a relaunch means the second launch posted none.
        const auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
        for (const FakeNotificationCenter::Posted &posted : std::as_const(center.posted))
            count += posted.request.identifier == QLatin1String(HealthReminderScheduler::kTrayAbsenceNotice);
        return count;
    }
    // Copies the present look the way the window would hold it on opening. Members not set here,
    // such as waterEnabled, keep their defaults. Without a default style ID, the options speak of
    // the global look and not of a saved style.
    NimboOnboardingOptions currentOptions()
    {
        NimboOnboardingOptions options;
        options.style = controller->nimboStyle;
        options.appearance = controller->nimboAppearance;
        options.text = controller->nimboText;
        options.clock = controller->nimboClock;
        options.scope = NimboOnboardingScope::all();
        options.defaultStyleID = std::nullopt;
        return options;
    }
};

} // namespace

TEST_F(CoverControlMembers, TheDisplayMenuListsEachDisplayInShortcutOrderAndFollowsItsCover)
{
    controller->refreshMenu();
    ASSERT_TRUE(items().displayMenuItem->isVisible());
    EXPECT_EQ(displayTitles(), QStringList({L("%@ · 开始休息", QStringLiteral("Left")), L("%@ · 开始休息", QStringLiteral("Right"))}));
    for (QAction *item : displayItems()) {
        EXPECT_TRUE(item->isEnabled());
        EXPECT_FALSE(item->shortcut().isEmpty()) << "the display's number shortcut is shown";
    }

    // Covers the Right display alone, so only the second title may switch from the start wording
    // to the restore wording.
    displayItems().at(1)->trigger();
    controller->refreshMenu();
    EXPECT_EQ(displayTitles(), QStringList({L("%@ · 开始休息", QStringLiteral("Left")), L("%@ · 恢复显示", QStringLiteral("Right"))}));
    controller->toggleDisplayFromMenu(QVariant(42));
    EXPECT_EQ(controller->covers.size(), 1) << "an item without a display identifier does nothing";
    // The same call that covers a display uncovers it when its cover is already up.
    controller->toggleDisplayFromMenu(displayID(1));
    EXPECT_TRUE(controller->covers.isEmpty());

    // One display only, or a preview: no display submenu.
    controller->restDisplaysForTesting = QList<NimboDisplay>{controller->orderedDisplays().first()};
    controller->refreshMenu();
    EXPECT_FALSE(items().displayMenuItem->isVisible());
    EXPECT_TRUE(displayItems().isEmpty());
    // Both displays must be back before the preview check, or the submenu would stay hidden for
    // want of a second display and the preview would prove nothing.
    controller->restDisplaysForTesting.reset();
    controller->mode = Nimbrella::NimboMode::preview;
    controller->refreshDisplayMenu();
    EXPECT_FALSE(items().displayMenuItem->isVisible());
    controller->mode = Nimbrella::NimboMode::clear;
}

TEST_F(CoverControlMembers, AnUncoveredDisplaysItemWaitsUntilCoveringMayStart)
{
    // The flag is written directly, which tells the menu nothing; the item changes only through
    // the refresh that follows.
    controller->screenIsLocked = true;
    controller->refreshMenu();
    ASSERT_EQ(displayItems().size(), 2);
    EXPECT_FALSE(displayItems().at(0)->isEnabled());
    controller->screenIsLocked = false;
    controller->refreshMenu();
    EXPECT_TRUE(displayItems().at(0)->isEnabled());
}

TEST(FirstSetupDefaults, AFreshStoreGetsTheStarterLookOnce)
{
    std::unique_ptr<UserDefaults> store = TestSupport::freshDefaults();
    EXPECT_TRUE(Nimbrella::isFirstSetup(*store));
    // The result tells whether the defaults were applied. What this call writes marks the store as
    // used, so the same call at the end of the test returns false.
    EXPECT_TRUE(Nimbrella::applyFirstSetupDefaults(*store));
    EXPECT_EQ(store->stringValue(QStringLiteral("nimboStyle")), QStringLiteral("frosted"));
    EXPECT_TRUE(store->containsPersistent(QStringLiteral("nimboOverlayClock")));
    EXPECT_TRUE(store->boolValue(QStringLiteral("hideAppRemindersOnRest")));
    const NimboAgendaPreferences agenda = NimboAgendaPreferences::load(*store);
    // The agenda itself starts switched on, but with both of its contents, events and reminders,
    // off.
    EXPECT_TRUE(agenda.enabled);
    EXPECT_FALSE(agenda.showEvents);
    EXPECT_FALSE(agenda.showReminders);
    EXPECT_FALSE(Nimbrella::isFirstSetup(*store));
    EXPECT_FALSE(Nimbrella::applyFirstSetupDefaults(*store));
}

TEST(FirstSetupDefaults, EarlierUseIsRecognisedAndKeptChoicesStay)
{
    struct Case
    {
        const char *key;
        QVariant value;
    };
    // Each key alone is enough to mark earlier use. Presence counts for most of them: the bytes
    // "x" need not be readable, and blackNimbo counts even as false. The case of
    // onboardingPresented stored as false comes further down and does not count.
    const Case used[] = {{"healthReminderState", QByteArray("x")}, {"onboardingPresented", true},
                         {"blackNimbo", false}, {"nimboDisplayStyleLibraryV2", QByteArray("x")}};
    for (const Case &c : used) {
        // A new store for each key, so that one key cannot stand in for another that is no longer
        // recognised.
        std::unique_ptr<UserDefaults> store = TestSupport::freshDefaults();
        store->setValue(QLatin1String(c.key), c.value);
        EXPECT_FALSE(Nimbrella::isFirstSetup(*store)) << c.key;
        EXPECT_FALSE(Nimbrella::applyFirstSetupDefaults(*store)) << c.key;
        EXPECT_FALSE(store->containsPersistent(QStringLiteral("nimboStyle"))) << c.key;
    }
    std::unique_ptr<UserDefaults> store = TestSupport::freshDefaults();
    // A stored false means the setup was never presented, so this store still counts as a first
    // setup. The defaults are applied, but must leave alone what the two choices below already
    // settle.
    store->setValue(QStringLiteral("onboardingPresented"), false);
    store->setValue(QStringLiteral("nimboReminderVisibility"), QStringLiteral("summary"));
    NimboAgendaPreferences agenda;
    agenda.showEvents = true;
    agenda.save(*store);
    ASSERT_TRUE(Nimbrella::applyFirstSetupDefaults(*store));
    // The stored reminder visibility already answers this question, so the starter value is not
    // written beside it.
    EXPECT_FALSE(store->containsPersistent(QStringLiteral("hideAppRemindersOnRest")));
    EXPECT_EQ(NimboAgendaPreferences::load(*store), agenda) << "an existing agenda choice is never overwritten";
}

TEST_F(CoverControlMembers, MousePassThroughAppliesAtOnceButNotToAProtectedRest)
{
    controller->toggleCover();
    ASSERT_FALSE(controller->covers.isEmpty());
    controller->setMouseThrough(true);
    // The choice is stored and also reaches the covers that are already up, without covering
    // again.
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("allowsMouseThrough")));
    for (CoverWindow *cover : std::as_const(controller->covers))
        EXPECT_TRUE(cover->ignoresMouseEvents());
    controller->setMouseThrough(false);
    for (CoverWindow *cover : std::as_const(controller->covers))
        EXPECT_FALSE(cover->ignoresMouseEvents());

    // Switched on during the rest, after pass-through was turned off. The next call still stores
    // the choice as true, but the covers keep taking the mouse, so setting and effect differ here
    // on purpose.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->setMouseThrough(true);
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("allowsMouseThrough")));
    for (CoverWindow *cover : std::as_const(controller->covers))
        EXPECT_FALSE(cover->ignoresMouseEvents()) << "a protected rest keeps the mouse";
}

TEST_F(CoverControlMembers, HidingTheMenuBarIconTellsTheWayBackInSettings)
{
    // Pretends that a tray exists. The test desktop has none, and without one the hint would show
    // even with the icon on, so the probe has to be in place before the settings open.
    controller->statusItem()->setTrayHostProbe([] { return true; });
    controller->openSettings(Nimbrella::SettingsPage::current, false);
    NimbrellaSettings &window = controller->settings();
    EXPECT_TRUE(window.menuBarToggle->isChecked());
    // Asks whether the hint would show if its page were shown, so the check does not depend on the
    // window being on screen.
    EXPECT_FALSE(window.iconRecoveryHint->isVisibleTo(window.generalPage));
    EXPECT_FALSE(window.dockToggle->isEnabled()) << "no Dock on this desktop";

    window.menuBarToggle->click();
    EXPECT_FALSE(controller->defaults.boolValue(QStringLiteral("showMenuBarIcon")));
    EXPECT_FALSE(controller->statusItem()->isVisible());
    EXPECT_TRUE(window.iconRecoveryHint->isVisibleTo(window.generalPage));
    // Read from the controller, so the expected text follows the current binding and no key
    // combination is fixed here.
    const ShortcutBinding openSettings = controller->hotKeys.value(QStringLiteral("openSettings")).binding;
    EXPECT_EQ(window.iconRecoveryHint->text(),
              L("可按 %@，或在 Finder 的「应用程序」中重新打开岚帷进入设置。", shortcutDescription(openSettings)));

    // A stored Dock choice cannot bring the program back here.
    window.onDockIconChange(true);
    // The choice is kept in the settings although the desktop has no Dock, and the hint must not
    // take it for a way back.
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("showDockIcon")));
    EXPECT_TRUE(window.iconRecoveryHint->isVisibleTo(window.generalPage));

    // The open window has to follow at once: the hint drops the shortcut and leaves only reopening
    // the program.
    controller->clearShortcut(QStringLiteral("openSettings"));
    EXPECT_EQ(window.iconRecoveryHint->text(), L("可在 Finder 的「应用程序」中重新打开岚帷进入设置。"));

    window.menuBarToggle->click();
    EXPECT_TRUE(controller->statusItem()->isVisible());
    EXPECT_FALSE(window.iconRecoveryHint->isVisibleTo(window.generalPage));
}

TEST_F(CoverControlMembers, WithoutTrayHostTheWayBackIsToldOnceAndTheGeneralPageSaysSo)
{
    // The offscreen test desktop has no tray host, as plain GNOME has none.
    ASSERT_FALSE(controller->statusItem()->hasTrayHost());
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    // The quick setup opens from the event loop after the launch, so it is not there to check
    // until events have run.
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->onboarding) << "the first launch opens the quick setup";
    // Three times the wait that brings the notice further down, so the zero comes from the open
    // quick setup and not from a wait that was too short.
    platform.fakeClock->advance(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(trayAbsenceNotices(), 0) << "the quick setup shows the program";

    controller->onboarding->dismissGuide();
    ASSERT_FALSE(controller->onboarding);
    platform.fakeClock->advance(10);
    QCoreApplication::processEvents();
    // The second pass gives work queued during the first its turn before the notices are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(trayAbsenceNotices(), 1) << "once the quick setup closes, the program would vanish";
    EXPECT_EQ(center.posted.last().request.content.body,
              L("此桌面没有托盘，无法显示 Nimbrella 的图标。再次打开 Nimbrella 即可进入设置。"));
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("trayAbsenceNoticePresented")));

    // The general page says there is no tray and how to get back, icon on or not.
    controller->openSettings(Nimbrella::SettingsPage::current, false);
    NimbrellaSettings &window = controller->settings();
    EXPECT_TRUE(window.menuBarToggle->isChecked());
    EXPECT_EQ(window.dockHint->text(), L("此桌面既没有 Dock 也没有托盘，Nimbrella 的图标不会显示。"));
    EXPECT_TRUE(window.iconRecoveryHint->isVisibleTo(window.generalPage));

    // The next launch does not say it again.
    controller->applicationWillTerminate();
    // The old controller goes before launchAgain builds the next one, as a real quit would have
    // it.
    controller.reset();
    launchAgain();
    platform.fakeClock->advance(60);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->onboarding);
    EXPECT_EQ(trayAbsenceNotices(), 1);
}

// Quitting with the quick setup open says nothing of the program running;
// the next launch, which opens no quick setup, tells the way back once.
TEST_F(CoverControlMembers, AQuitWithTheQuickSetupOpenTellsNothingAndTheNextLaunchTellsOnce)
{
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->onboarding);
    // Termination comes before the window closes. In the other order, closing the quick setup
    // would look like the user dismissing it, which is what makes the notice due.
    controller->applicationWillTerminate();
    // The application's quit then closes every window.
    controller->onboarding->window()->close();
    QCoreApplication::processEvents();
    controller.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(trayAbsenceNotices(), 0) << "told as the program ended";
    // The controller is gone, so the flag is read from the standard store. It must still be false,
    // or the next launch would keep silent.
    EXPECT_FALSE(UserDefaults::standard().boolValue(QStringLiteral("trayAbsenceNoticePresented")));

    launchAgain();
    platform.fakeClock->advance(10);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->onboarding);
    EXPECT_EQ(trayAbsenceNotices(), 1);
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("trayAbsenceNoticePresented")));
}

TEST_F(CoverControlMembers, ANoticeTheDesktopRefusedIsGivenAtTheNextLaunch)
{
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    // Makes the center refuse what is posted. The flag has to stay false after that: it records a
    // notice that was delivered, not one that was tried.
    center.setAddFailure(QStringLiteral("no notification service"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->onboarding);
    controller->onboarding->dismissGuide();
    platform.fakeClock->advance(10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->defaults.boolValue(QStringLiteral("trayAbsenceNoticePresented")));

    // The refusal ends before the relaunch, so the second launch can deliver what the first could
    // not.
    center.setAddFailure(QString());
    controller->applicationWillTerminate();
    controller.reset();
    launchAgain();
    platform.fakeClock->advance(10);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("trayAbsenceNoticePresented")));
}

TEST_F(CoverControlMembers, CardItemsFollowOverridesBlackScreenAndPreview)
{
    // Hidden actions never read as enabled: show the global-look items, which
    // a launched library with its default style keeps hidden.
    for (const QPointer<QAction> &item : items().legacyStyleMenuItems)
        if (item)
            item->setVisible(true);
    controller->defaults.setValue(QStringLiteral("nimboPlayerEnabled"), true);
    // The optional must hold a value before the next line writes through it. The player is on in
    // the settings and off in this override, and the override wins until it is reset.
    controller->coverLook.scheduledRestOverlays = NimboRestScheduleOverlays{};
    controller->coverLook.scheduledRestOverlays->player = false;
    controller->refreshOverlayOptions();
    QAction *player = items().cardVisibilityMenuItems.value(QStringLiteral("player"));
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isChecked()) << "the running scheduled rest turns the player off";
    // An override changes the check mark only; the item can still be used, unlike in the preview
    // and on the black screen below.
    EXPECT_TRUE(player->isEnabled());
    controller->coverLook.scheduledRestOverlays.reset();
    controller->refreshOverlayOptions();
    EXPECT_TRUE(player->isChecked());

    // A previewed rest schedule shows its overrides, and nothing can be changed.
    controller->mode = Nimbrella::NimboMode::preview;
    NimboRestSchedulePreview preview;
    preview.overlayOverrides = NimboRestScheduleOverlays{};
    preview.overlayOverrides->battery = true;
    controller->coverLook.scheduledRestPreview = preview;
    controller->refreshOverlayOptions();
    EXPECT_TRUE(items().cardVisibilityMenuItems.value(QStringLiteral("battery"))->isChecked());
    for (const QPointer<QAction> &item : items().cardVisibilityMenuItems)
        if (item)
            EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    EXPECT_FALSE(items().textVisibilityMenuItem->isEnabled());
    EXPECT_FALSE(items().clockVisibilityMenuItem->isEnabled());
    // Preview and mode are both put back, so that the disabled items in the next part come from
    // the black screen alone.
    controller->coverLook.scheduledRestPreview.reset();
    controller->mode = Nimbrella::NimboMode::clear;

    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    controller->refreshOverlayOptions();
    for (const QPointer<QAction> &item : items().cardVisibilityMenuItems)
        if (item) {
            // The player is still enabled in the settings at this point. The items show what the
            // cover displays, not what is stored.
            EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
            EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
        }
    EXPECT_FALSE(items().clockVisibilityMenuItem->isEnabled());
    controller->operationMode = Nimbrella::OperationMode::daily;
}

TEST_F(CoverControlMembers, OnboardingAppliesOnlyWhatTheUserChanged)
{
    // Taken before the clock changes below, so these options carry the old clock style while the
    // controller already has the new one. Applying them must not bring the old style back.
    NimboOnboardingOptions opening = currentOptions();
    // Changed elsewhere while the window was open: kept.
    NimboClockConfiguration clock = controller->nimboClock;
    clock.style = NimboClockStyle::flip;
    controller->setNimboClock(clock);
    // Compares the whole store, so a stray write to any key shows, not just one to the clock.
    const QVariantMap before = controller->defaults.dictionaryRepresentation();
    controller->applyOnboarding(opening, opening);
    EXPECT_EQ(controller->defaults.dictionaryRepresentation(), before) << "nothing changed, nothing written";

    NimboOnboardingOptions options = opening;
    // Only the enabled switch differs from the opening state. The options still hold the old clock
    // style, so the clock has to be merged field by field and not copied whole.
    options.clock.enabled = !opening.clock.enabled;
    // 600 characters go in and 512 are kept, so the last 88 are cut off.
    options.text.setText(QString(600, QLatin1Char('x')));
    // Leaving out one display is stored as a work display: the switch goes on and the identifier
    // names the display left out.
    options.scope = NimboOnboardingScope::excluding(displayID(1));
    controller->applyOnboarding(options, opening);
    EXPECT_EQ(controller->nimboClock.enabled, options.clock.enabled);
    EXPECT_EQ(controller->nimboClock.style, NimboClockStyle::flip) << "the clock style was not touched in the window";
    EXPECT_EQ(controller->nimboText.customText->size(), 512);
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("keepWorkDisplay")));
    EXPECT_EQ(controller->defaults.stringValue(QStringLiteral("workDisplayIdentifier")), displayID(1));

    // Back to every display: the stored selection goes and the work display is off.
    controller->defaults.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{displayID(0)});
    NimboOnboardingOptions all = options;
    all.scope = NimboOnboardingScope::all();
    // The options applied last now serve as the opening state, so the scope is the only
    // difference.
    controller->applyOnboarding(all, options);
    EXPECT_FALSE(controller->defaults.containsPersistent(QStringLiteral("selectedDisplayIdentifiers")));
    EXPECT_FALSE(controller->defaults.boolValue(QStringLiteral("keepWorkDisplay")));
}

TEST_F(CoverControlMembers, OnboardingTouchesOnlyTheChangedReminderKindsAndNothingDuringARest)
{
    HealthReminderScheduler &scheduler = controller->healthReminders();
    QList<HealthReminder> reminders = scheduler.state().reminders;
    // Everything is switched off first, so a reminder found on later was turned on by the
    // onboarding.
    for (HealthReminder &reminder : reminders)
        reminder.enabled = false;
    scheduler.update(reminders);
    NimboOnboardingOptions opening = currentOptions();
    NimboOnboardingOptions options = opening;
    options.waterEnabled = true;
    controller->applyOnboarding(options, opening);
    bool sawWater = false;
    for (const HealthReminder &reminder : scheduler.state().reminders) {
        // A reminder can be stored under the water kind and still be a mindfulness one; such a
        // reminder counts among the others and must stay off.
        if (reminder.storedKind == HealthReminderKind::water && !reminder.isMindfulness()) {
            sawWater = true;
            EXPECT_TRUE(reminder.enabled);
        } else {
            EXPECT_FALSE(reminder.enabled) << reminder.displayTitle().toStdString();
        }
    }
    // Without this the loop would also pass on a list that holds no water reminder.
    EXPECT_TRUE(sawWater);

    controller->toggleCover();
    ASSERT_FALSE(controller->covers.isEmpty());
    // Picks a style that differs from the opening one, solid becoming ribbed and any other
    // becoming solid. An equal style would be no change, and its refusal would prove nothing.
    options.style = opening.style == NimboStyle::solid ? NimboStyle::ribbed : NimboStyle::solid;
    const NimboStyle style = controller->nimboStyle;
    controller->applyOnboarding(options, opening);
    EXPECT_EQ(controller->nimboStyle, style) << "refused while covers are up";
}

TEST_F(CoverControlMembers, OnboardingWithASavedDefaultStyleTakesOnlyItsTextAndClock)
{
    NimboDisplayStyleLibrary &library = controller->displayStyles();
    NimboDisplayStyle saved = NimboDisplayStyleLibrary::starterStyle(NimboStyle::ribbed);
    // An ID of its own keeps this style apart from the starter it was made from and lets the loop
    // below find it again.
    saved.id = QUuid::createUuid();
    saved.name = QStringLiteral("Evening");
    library.save(saved);
    NimboOnboardingOptions opening = currentOptions();
    NimboOnboardingOptions options = opening;
    // The opening options have no default style, so this both chooses the saved style and turns
    // the edits below towards it instead of the global look.
    options.defaultStyleID = saved.id;
    NimboDisplayStyle edited = saved;
    edited.text.setText(QStringLiteral("Gone walking"));
    // This background and the media style below are changes that must be dropped; the text alone
    // should arrive in the saved style.
    edited.background = NimboStyle::solid;
    options.editedDefaultStyle = edited;
    options.style = NimboStyle::media;
    const NimboStyle globalStyle = controller->nimboStyle;
    controller->applyOnboarding(options, opening);
    EXPECT_EQ(library.defaultStyleID(), saved.id);
    // Keeps a copy, so the checks do not depend on the list the loop runs over.
    std::optional<NimboDisplayStyle> stored;
    for (const NimboDisplayStyle &style : library.styles())
        if (style.id == saved.id)
            stored = style;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text.customText, QStringLiteral("Gone walking"));
    EXPECT_EQ(stored->background, NimboStyle::ribbed) << "only text and clock come from the window";
    EXPECT_EQ(controller->nimboStyle, globalStyle) << "no global look change with a saved default style";
}
