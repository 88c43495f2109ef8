// The status item and status menu members of the application controller:
// installing them, binding their commands, and carrying state into them.
#include "main/Nimbrella.h"

#include "main/settings/NimbrellaSettings.h"
#include "main/settings/ShortcutKeys.h"

#include "main/displays/NimboDisplayBrightnessMenu.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/updates/NimboUpdates.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QMenu>

// Builds a new Appearance from the controller's current state on each call, so nothing of the
// previous one carries over. It reads statusMenuActivity from the member, so a caller that changes
// that text has to store it first.
void Nimbrella::refreshStatusItemAppearance()
{
    if (!m_statusItem)
        return;
    NimboStatusItem::Appearance appearance;
    // The conversion goes through int, so both enumerations must give the same number to the same
    // mode. A value inserted in only one of them would still compile and show the wrong mode. The
    // click state and the menu state below convert in the same way.
    appearance.operationMode = NimboStatusItem::OperationMode(int(operationMode));
    appearance.statusMenuActivity = statusMenuActivity;
    // Keep-awake, a rest, a custom mode or black screen holding the computer
    // awake now: a controller waiting for mains power holds nothing.
    appearance.keepingAwake = keepAwake().assertedMode() || restPower().assertedMode() || customModePowerAssertion
        || blackScreenPowerAssertion;
    // With no active scene, the name and icon keep the defaults of the new Appearance, so an ended
    // custom mode leaves neither behind.
    if (activeRestScene) {
        appearance.customModeName = activeRestScene->name;
        appearance.customModeIcon = NimboRestScene::image(activeRestScene->icon(), activeRestScene->policy().keepsMacAwake);
    }
    m_statusItem->refreshStatusItemAppearance(appearance);
}

// Creates the status item once, but builds a new menu on each call and wires it to that item. The
// item has to come first, because the menu is wired to it, and the closing refreshMenu needs both
// in place.
void Nimbrella::installStatusMenu()
{
    // The callbacks below are stored and run later, so they hold this guarded pointer instead of a
    // bare this. It turns null when the controller is destroyed, and a late call then does nothing
    // or returns an empty answer.
    QPointer<Nimbrella> self(this);
    if (!m_statusItem) {
        NimboStatusItem::Commands itemCommands;
        // The state is read when the item asks for it, not when the menu is installed, so a click
        // is judged by the mode and pending verification of that moment.
        itemCommands.clickState = [self] {
            NimboStatusItem::ClickState state;
            if (self) {
                state.operationMode = NimboStatusItem::OperationMode(int(self->operationMode));
                state.restoreAuthenticationPending = self->restoreAuthenticationPending();
                state.restoreTransitionInProgress = self->restoreButtonTransition.has_value();
                state.previewShows = self->mode == NimboMode::preview;
            }
            return state;
        };
        itemCommands.displayIdentifiers = [self] {
            QStringList ids;
            if (self)
                for (const DisplayInfo &display : self->m_platform.displays().displays())
                    ids << display.identifier;
            return ids;
        };
        itemCommands.restoreFromPanel = [self] { if (self) self->restoreFromPanel(); };
        itemCommands.toggleCover = [self] { if (self) self->toggleCover(); };
        itemCommands.toggleAllDisplays = [self] { if (self) self->toggleAllDisplays(); };
        // Turns identifiers back into displays. The result follows the order of restDisplays(),
        // and an identifier with no match, such as a display unplugged meanwhile, is dropped: with
        // displays A and B, the list B, X, A gives A, B. If nothing matches, toggleNimbos still
        // runs, with an empty list.
        itemCommands.toggleNimbos = [self](const QStringList &ids) {
            if (!self)
                return;
            QList<NimboDisplay> chosen;
            for (const NimboDisplay &d : self->restDisplays())
                if (ids.contains(d.identifier))
                    chosen.append(d);
            self->toggleNimbos(chosen);
        };
        itemCommands.popUpMenu = [self](QMenu *menu, QPoint fallback) {
            if (self)
                self->m_platform.displays().popUpMenu(menu, fallback);
        };
        m_statusItem = std::make_unique<NimboStatusItem>(defaults, m_platform.clock(), std::move(itemCommands));
    }
    // Runs for an existing item too, not only for one just created.
    m_statusItem->obtain();

    // Commands carry the user's choices into the controller. They are filled anew on each call,
    // because the menu built below takes them over by move.
    NimboStatusMenuCommands commands;
    commands.showSettings = [self] { if (self) self->showSettings(); };
    commands.showRestPowerSettings = [self] { if (self) self->showRestPowerSettings(); };
    commands.showRestHistory = [self] { if (self) self->showRestHistory(); };
    commands.selectKeepAwakeMode = [self](const QString &raw) { if (self) self->selectKeepAwakeMode(raw); };
    commands.selectRestPowerMode = [self](const QString &raw) { if (self) self->selectRestPowerMode(raw); };
    commands.showRestScheduleSettings = [self] { if (self) self->showRestScheduleSettings(); };
    commands.skipNextRestScheduleFromMenu = [self](const QVariant &token) { if (self) self->skipNextRestScheduleFromMenu(token); };
    commands.toggleRestSchedules = [self] { if (self) self->toggleRestSchedules(); };
    commands.addRestScheduleFromMenu = [self] { if (self) self->addRestScheduleFromMenu(); };
    commands.showRestScheduleHistory = [self] { if (self) self->showRestScheduleHistory(); };
    commands.showSystemScheduleSettings = [self] { if (self) self->showSystemScheduleSettings(); };
    commands.toggleSystemSchedules = [self](const QVariant &paused) { if (self) self->toggleSystemSchedules(paused); };
    // Adding a schedule and showing the history open the same pane; only the flag differs, false
    // here and true for the history.
    commands.addSystemScheduleFromMenu = [self] { if (self) self->openSystemSchedulePane(false); };
    commands.showSystemScheduleHistory = [self] { if (self) self->openSystemSchedulePane(true); };
    commands.startSystemSchedulesEmpty = [self] { if (self) self->startSystemSchedulesEmpty(); };
    // Goes through quitNimbrella, so applicationShouldTerminate can still refuse the quit or make
    // it wait for a verification. Ending the process directly would skip that and the clean-up.
    commands.quitNimbrella = [self] { if (self) self->quitNimbrella(); };
    commands.checkForUpdates = [self] { if (self) self->checkForUpdates(); };
    commands.toggleCover = [self] { if (self) self->toggleCover(); };
    commands.restore = [self] { if (self) self->restore(); };
    commands.exitCustomMode = [self] { if (self) self->exitCustomMode(); };
    commands.exitMeetingMode = [self] { if (self) self->exitMeetingMode(); };
    commands.selectOperationMode = [self](const QString &raw) { if (self) self->selectOperationMode(raw); };
    commands.chooseWorkDisplayAndRest = [self](const QString &id) { if (self) self->chooseWorkDisplayAndRest(id); };
    commands.toggleNimboText = [self] { if (self) self->toggleNimboText(); };
    commands.toggleNimboClock = [self] { if (self) self->toggleNimboClock(); };
    commands.selectStyle = [self](const QString &style) { if (self) self->selectStyle(style); };
    commands.showDisplayStyleAssignments = [self] { if (self) self->showDisplayStyleAssignments(); };
    commands.showDisplayStyleLibrary = [self] { if (self) self->showDisplayStyleLibrary(); };
    commands.toggleCardVisibility = [self](const QString &card) { if (self) self->toggleCardVisibility(card); };
    commands.toggleHealthReminderPause = [self] { if (self) self->toggleHealthReminderPause(); };
    commands.toggleHealthRemindersEnabled = [self] { if (self) self->toggleHealthRemindersEnabled(); };
    commands.createReminderFromSelection = [self] { if (self) self->createReminderFromSelectedText(); };
    commands.addReminderFromMenu = [self] { if (self) self->openNewReminder(std::nullopt); };
    commands.showReminderList = [self] { if (self) self->showReminderList(); };
    commands.showHealthReminderSettings = [self] { if (self) self->openSettings(SettingsPage::health, true); };
    // Brings the menu up to date just before it shows: first the controller's whole state, then
    // the brightness controls, then the reminders if their scheduler exists.
    commands.menuWillOpen = [self] {
        if (!self)
            return;
        self->refreshMenu();
        self->displayBrightnessMenu().prepareControls(false);
        if (self->m_healthReminders)
            self->m_healthReminders->refresh();
    };
    // Hooks let the menu have the controller refresh the parts whose state the controller holds,
    // so the menu needs no access to the controller itself.
    NimboStatusMenuRefreshHooks hooks;
    hooks.refreshDisplayMenu = [self] { if (self) self->refreshDisplayMenu(); };
    hooks.refreshHealthReminderMenu = [self] { if (self) self->refreshHealthRemindersMenu(); };
    hooks.refreshRestScheduleMenu = [self] { if (self) self->refreshRestScheduleMenu(); };
    hooks.refreshMeetingStatusMenu = [self] { if (self) self->refreshMeetingStatusMenu(); };
    hooks.refreshSystemScheduleMenu = [self] { if (self) self->refreshSystemScheduleMenu(); };
    // The settings window may not have been created yet; the value is then dropped, not kept for
    // later.
    hooks.syncSetupGuideAvailability = [self](bool available) {
        if (self && self->m_settings)
            self->m_settings->syncSetupGuideAvailability(available);
    };
    hooks.hideSystemNotices = [self] {
        if (self && self->m_desktopReminderPresenter)
            self->m_desktopReminderPresenter->hideSystemNotices();
    };
    // Keep-awake can change while the activity text stays the same, and refreshMenu redraws the
    // tray item only when that text changes. This hook therefore redraws the item itself before
    // the menu rows and battery indicators.
    hooks.refreshKeepAwakeMenu = [self] {
        if (!self || !self->m_statusItem)
            return;
        self->refreshStatusItemAppearance();
        self->refreshKeepAwakeMenu();
        self->refreshBatteryIndicators();
    };
    NimboStatusMenuOptions options;
    options.updateChannel = updates().channel;
    options.brightnessMenu = displayBrightnessMenu().menu();
    // The program pops its own menu up, so its entries can be views.
    options.keepAwakeRow = &Nimbrella::makeKeepAwakeMenuRow;
    // Commands and hooks are moved from here and must not be used afterwards. The new menu stays
    // in a local until the item is wired to it, because the assignment to m_statusMenu lets go of
    // the old menu, which the item would otherwise still be using.
    auto menu = std::make_unique<NimboStatusMenu>(std::move(commands), std::move(hooks), options);
    m_statusItem->wire(menu->menu());
    m_statusMenu = std::move(menu);
    followKeepAwakeRowHighlight();
    // Has to follow the assignment of m_statusMenu: without a menu, refreshMenu returns early and
    // the new one would stay unfilled.
    refreshMenu();
    if (m_launchArguments.contains(QStringLiteral("--diagnose-menu-bar")))
        m_statusItem->scheduleDiagnosticLine();
}

// Does nothing, and reports nothing, when a condition below fails. The check on isModeMenuOpen
// keeps this menu from opening while the mode menu is up.
void Nimbrella::openStatusMenuFromKeyboard()
{
    // The keys reach no menu behind a locked screen or a dialog that waits.
    if (!m_statusItem || screenIsLocked || isModeMenuOpen || QApplication::activeModalWidget())
        return;
    m_statusItem->openMenuFromKeyboard();
}

// Carries the controller's state into everything that shows it. It runs at installation, on
// reopening, before the menu opens and on session events such as lock or sleep, so each step must
// bear being repeated with nothing changed. The steps before the m_statusMenu check also work
// without a menu.
void Nimbrella::refreshMenu()
{
    // 1. A reminder prefilled from a selection goes once one could not be made now.
    if (m_settings && !canCreateSelectionReminder())
        m_settings->dismissPrefilledReminder();
    refreshDesktopReminders();
    refreshRestReminderPresentation();
    // Rest power is active exactly while a rest display session exists.
    syncRestPowerActivity();
    refreshAgendaPresentation();
    if (replacesCardsNow())
        refreshNimboPlayer();
    retryOwedWorkplaceRecall();
    // A settings window left on a display that a cover came over moves to a free one.
    if (m_settings && m_settings->window()->isVisible() && !covers.isEmpty() && canOpenSettings())
        m_settings->moveToWorkScreen(workScreensForSettings());
    syncDisplayNumbering();
    syncDisplayScopeSettings();
    refreshPreviewAvailability();
    announceRestChanges();
    // Until installStatusMenu has stored a menu, only the rest scenes are refreshed here; the
    // remaining steps, down to the brightness environment, are skipped.
    if (!m_statusMenu) {
        refreshRestScenesMenu();
        return;
    }
    // The menu receives a snapshot of values, all taken in this one pass. A new condition in the
    // menu needs a field that is filled here.
    NimboStatusMenuState state;
    state.operationMode = NimboStatusMenuState::OperationMode(int(operationMode));
    state.previewShows = mode == NimboMode::preview;
    state.connectedCount = int(restDisplays().size());
    state.targetCount = int(targetDisplays().size());
    // The shortcut is filled in only if it is both registered and bound; otherwise the field stays
    // at its default, so the menu names no key that would do nothing. constFind looks it up
    // without adding an entry.
    if (const auto scope = hotKeys.constFind(scopeShortcutID); scope != hotKeys.constEnd() && isShortcutBound(scopeShortcutID))
        state.scopeShortcut = shortcutDescription(scope->binding);
    state.restSession = hasRestSession();
    // Without a session the count is 0, not the number left from the last one.
    state.sessionTargetCount = restDisplaySession ? int(restDisplaySession->targets.size()) : 0;
    state.onlineCount = int(onlineRestTargetIDs().size());
    state.coveredCount = int(covers.size());
    state.scopeIsCovered = scopeIsCovered();
    state.canStartCoveringDisplays = canStartCoveringDisplays();
    state.keepWorkDisplay = defaults.boolValue(QStringLiteral("keepWorkDisplay"));
    // Tells only that an identifier is stored. The display it names may be disconnected and so
    // absent from the ordered list below.
    state.workDisplayStored = !defaults.stringValue(QStringLiteral("workDisplayIdentifier")).isEmpty();
    state.screenIsLocked = screenIsLocked;
    state.restoreAuthenticationPending = restoreAuthenticationPending();
    state.restoreTransitionInProgress = restoreButtonTransition.has_value();
    // These two differ while a cover is up. With one of two displays covered and nothing else in
    // the way, settings can open on the free display, but schedules cannot be edited, as that
    // needs clear mode and no covers at all.
    state.canOpenSettings = canOpenSettings();
    state.canEditSystemSchedules = canEditSystemSchedules();
    state.canShowSystemActionNotices = canShowSystemActionNotices();
    state.hasProtectedRest = hasProtectedRest();
    state.settingsOpened = settingsOpened;
    state.canChooseWorkDisplayToRest = canChooseWorkDisplayToRest();
    // Two monitors of one model are told apart by their numbers.
    const QList<NimboDisplay> ordered = orderedDisplays();
    // A display that reports no name is listed by its identifier. The others get their name worked
    // out against the whole list, which is needed to notice two of the same name.
    for (const NimboDisplay &display : ordered)
        state.orderedDisplays.append(
            {display.identifier, display.info.name.isEmpty() ? display.identifier : displayName(display, ordered)});
    state.canAccessDisplayBrightness = canAccessDisplayBrightness();
    if (activeRestScene)
        state.customModeName = activeRestScene->name;
    // The tray item's tooltip and name say the state just drawn, not the one before.
    if (const QString activity = m_statusMenu->refresh(state); activity != statusMenuActivity) {
        // Stored before the redraw, because refreshStatusItemAppearance reads this member; in the
        // other order the tray item would show the previous text. An unchanged text skips the
        // redraw.
        statusMenuActivity = activity;
        refreshStatusItemAppearance();
    }
    refreshNimboOptions();
    refreshKeyboardProtection();
    refreshRestSessionMenus();
    refreshRestScenesMenu();
    refreshOperationModeMenu();
    // A self-check run leaves the update policy alone.
    if (!isSelfCheckRun())
        refreshUpdateInterruptionPolicy();
    // Rests, covers, modes and locks that change the menu also change what brightness may touch.
    refreshDisplayBrightnessEnvironment(false);
}
