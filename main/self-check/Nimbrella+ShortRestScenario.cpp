// Scenario: short rests from the status menu's sound panel, the keyboard
// menus, the shortcut and the tools; the countdown with its extend button,
// the end of a rest at its deadline and of a protected one.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/covers/CoverWindow.h"
#include "main/rest/NimboRestCountdownView.h"
#include "main/rest/NimboRestSound.h"
#include "main/rest/NimboRestSoundMenuView.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>

namespace {

// The minutes phrase is localized on its own and then placed in the localized title, so 5 gives
// the title built around "5 分钟". Panel buttons and keyboard menu items are both matched against
// this exact text.
QString shortRestStartTitle(int minutes)
{
    return L("开始 %@ 小憩", L("%@ 分钟", QString::number(minutes)));
}

// The panel's buttons a user sees, in the order they were added.
QList<QAbstractButton *> shownPanelButtons(const QWidget *panel)
{
    // isHidden() reads the button's own flag, so the result does not depend on the panel being on
    // screen. Only direct children count; buttons nested in inner widgets are left out.
    QList<QAbstractButton *> shown;
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        if (!button->isHidden())
            shown << button;
    return shown;
}

// Compares the whole localized title and returns the first match, or null, which callers must
// check before clicking. The pointer is not owned by the caller and lasts only as long as the
// panel keeps that button.
QAbstractButton *shownPanelButton(const QWidget *panel, const QString &title)
{
    for (QAbstractButton *button : shownPanelButtons(panel))
        if (button->text() == title)
            return button;
    return nullptr;
}

// Matches the localized text exactly, as shownPanelButton does for the panel; null means the menu
// has no such entry.
QAction *menuItem(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

} // namespace

// Runs as one long sequence in which the first unmet expectation returns false, and later steps
// build on earlier ones. The random sound picked in step 13 is what the tool must report in step
// 21, and the deadline read there is the base for steps 23 to 30. Deadlines are reached by passing
// chosen times to refreshTimedRest, so the test never waits for a rest to run out.
bool Nimbrella::testShortRest()
{
    // 1, 2.
    clearNimbos(std::nullopt);
    // The snapshot has to be taken before the first write below. Each key written here with
    // setValue must be in this list, or the user's value would stay changed after the run.
    const NimboSavedSettings saved(defaults, {QStringLiteral("verifyRestore"), QStringLiteral("selectedDisplayIdentifiers"),
                                              QStringLiteral("preferredShortRestSound"), QStringLiteral("ambientSound"),
                                              QStringLiteral("shortRestMenuPrefersAmbientTab")});
    const bool wasRunning = automationRunning;
    QList<QMenu *> keyboardMenus;
    // Runs on every return from here on. Ending the rests comes first, so no test rest is still up
    // when the user's settings return. The menu list is empty until step 14, and deleting an empty
    // list does nothing.
    const auto restore = qScopeGuard([&] {
        clearNimbos(std::nullopt);
        qDeleteAll(keyboardMenus);
        saved.restore();
        automationRunning = wasRunning;
    });
    // Polled between steps so that a long run can be broken off. A stop counts as not passed, and
    // the guard above still cleans up.
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3, 4.
    const QList<NimboDisplay> displays = orderedDisplays();
    if (displays.isEmpty())
        return false;
    const NimboDisplay display = displays.first();
    QScreen *screen = display.screen();
    // Narrows rests to the first display; coversOnlyDisplay() and the covers.size() checks below
    // rely on it.
    defaults.setValue(QStringLiteral("selectedDisplayIdentifiers"), QStringList{display.identifier});
    automationRunning = true;
    defaults.setValue(QStringLiteral("preferredShortRestSound"), QStringLiteral("gentleRain"));
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    // Comparing the whole key list rejects a missing cover as well as a second one on another
    // display.
    auto coversOnlyDisplay = [&] { return covers.keys() == QList<quint32>{display.displayID}; };
    NimboRestSoundPlayer &player = restSounds();

    if (NimboPreviewStop::requested(*this))
        return false;
    // 1-3.
    refreshRestSessionMenus();
    QAction *item = statusMenu() ? statusMenu()->items().shortRestItem.data() : nullptr;
    QMenu *submenu = item ? item->menu() : nullptr;
    if (!submenu || submenu->actions().isEmpty() || submenu->actions().constLast()->text() != L("键盘操作…"))
        return false;
    // The submenu has to be flat: an entry that opens a further menu ends the test.
    for (const QAction *action : submenu->actions())
        if (action->menu())
            return false;
    // 4, 5. The panel the submenu holds.
    NimboRestSoundMenuView *panel = restSoundMenuView();
    if (!panel)
        return false;
    QAbstractButton *ambientSide = panel->purposeSegment(0);
    QAbstractButton *restSide = panel->purposeSegment(1);
    if (!ambientSide || !restSide)
        return false;
    ambientSide->click();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 6, 7.
    if (shownPanelButtons(panel).size() != NimboRestSounds::ambientSelections().size() + 1)
        return false;
    QAbstractButton *ocean = shownPanelButton(panel, L("海浪"));
    if (!ocean)
        return false;
    // 8.
    ocean->click();
    // Picking a sound on the ambient side only stores the choice and renames the play button.
    // Playback must not begin from the pick alone.
    if ((player.source() == NimboRestSoundPlayer::Source::ambient && player.activeSound())
        || preferredAmbientSound() != QLatin1String("oceanWaves")
        || shownPanelButtons(panel).constLast()->text() != L("播放%@", L("海浪")))
        return false;
    // 9.
    restSide->click();
    if (shownPanelButtons(panel).size() != NimboRestSounds::selections().size() + 2)
        return false;
    // 10.
    const int storedMinutes = int(defaults.integerValue(QStringLiteral("preferredShortRestDuration")));
    // Only 15 and 25 are kept; anything else becomes 5. A stored 25 looks for the 25 minute title,
    // while 0 or 40 looks for the 5 minute one.
    const int preferredMinutes = storedMinutes == 15 || storedMinutes == 25 ? storedMinutes : 5;
    QAbstractButton *start = shownPanelButton(panel, shortRestStartTitle(preferredMinutes));
    if (!start || !start->isEnabled())
        return false;
    // 11.
    QAbstractButton *creek = shownPanelButton(panel, L("溪流"));
    // Both buttons are looked up before either is clicked, so the panel must keep its buttons
    // alive when a selection changes.
    QAbstractButton *random = shownPanelButton(panel, L("小憩音景随机"));
    if (!creek || !random)
        return false;
    // 12.
    creek->click();
    // Reads the choice through the accessor and straight from the settings, so a value held only
    // in memory would not pass. The player must stay silent, since no rest is running.
    if (preferredShortRestSound() != QLatin1String("creek")
        || defaults.stringValue(QStringLiteral("preferredShortRestSound")) != QLatin1String("creek") || player.activeSound())
        return false;
    // 13.
    random->click();
    if (preferredShortRestSound() != QLatin1String("random"))
        return false;
    // The picker receives the number of candidates and takes the last index, which makes the draw
    // repeatable. Creek is passed as the sound to avoid, so the result must be a different one.
    const auto drawn = NimboRestSounds::resolve(preferredShortRestSound(), NimboRestSound::creek,
                                                [](int n) { return n - 1; });
    if (!drawn || *drawn == NimboRestSound::creek)
        return false;
    // 14.
    defaults.setValue(QStringLiteral("verifyRestore"), false);
    QMenu *restMenu = makeShortRestKeyboardMenu(false);
    QMenu *ambientMenu = makeShortRestKeyboardMenu(true);
    // Handing the menus to the list at once lets the guard delete them on any later return.
    keyboardMenus = {restMenu, ambientMenu};
    if (NimboPreviewStop::requested(*this))
        return false;
    // 15.
    const auto shortcut = hotKeys.constFind(QStringLiteral("shortRest"));
    if (shortcut == hotKeys.cend() || shortcut->binding.code != 45)
        return false;
    // 16.
    const QList<QAction *> restItems = restMenu->actions();
    if (restItems.size() < 3)
        return false;
    // The indexes 0, 1 and 2 give 5, 15 and 25 minutes, in that order at the top of the menu.
    for (int i = 0; i < 3; ++i)
        if (restItems.at(i)->text() != shortRestStartTitle(i * 10 + 5))
            return false;
    // 17.
    const QAction *randomPlay = menuItem(ambientMenu, L("随机播放"));
    if (!randomPlay || !randomPlay->isEnabled())
        return false;
    // 18.
    if (!dispatchTestHotKey(QStringLiteral("shortRest"), true) || !timedRest || timedRest->durationSeconds != 300
        || !coversOnlyDisplay())
        return false;
    const QDateTime firstDeadline = timedRest->deadline;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 19, 20.
    if (!dispatchTestHotKey(QStringLiteral("shortRest"), true) || !timedRest || timedRest->deadline != firstDeadline)
        return false;
    if (!dispatchTestHotKey(QStringLiteral("shortRest"), false))
        return false;
    // 21.
    clearNimbos(std::nullopt);
    const NimboAutomationResult started = tools.performAutomation(QStringLiteral("start_short_rest"), {});
    const QJsonValue selection = started.result().value(QStringLiteral("sound_selection"));
    if (!started.isSuccess() || !selection.isString() || selection.toString() != QLatin1String("random")
        || !coversOnlyDisplay() || !timedRest)
        return false;
    // Every later time is counted from this deadline: one extension gives d1 + 300 seconds, two
    // give d1 + 600.
    const QDateTime d1 = timedRest->deadline;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 22.
    const QPointer<CoverWindow> cover = covers.value(display.displayID);
    const std::optional<QRectF> countdown = cover ? cover->restCountdownFrame() : std::nullopt;
    NimboRestCountdownAction *extend = cover ? cover->restCountdownAction() : nullptr;
    // Held in a QPointer because step 30 looks at it after the rest has ended, when the panel may
    // already be deleted.
    const QPointer<QWidget> extendPanel = cover ? cover->restCountdownActionPanel : nullptr;
    if (!countdown || !extend || !extendPanel || !screen)
        return false;
    // The countdown must lie inside the screen's usable area and the button's panel inside the
    // countdown. Neither the widget attribute nor the window flag may let the mouse through, or
    // clicks would miss the button.
    if (!QRectF(screen->availableGeometry()).contains(*countdown) || !countdown->contains(QRectF(extendPanel->geometry()))
        || extendPanel->testAttribute(Qt::WA_TransparentForMouseEvents)
        || extendPanel->windowFlags().testFlag(Qt::WindowTransparentForInput))
        return false;
    // 23.
    if (timedRest->secondsRemaining(d1.addMSecs(-700)) != 1)
        return false;
    // 24.
    selectRestSound(QStringLiteral("mute"));
    if (player.activeSound() || defaults.stringValue(QStringLiteral("preferredShortRestSound")) != QLatin1String("mute"))
        return false;
    // 25.
    refreshTimedRest(d1.addSecs(-1));
    if (covers.size() != 1 || !timedRest || timedRest->isComplete)
        return false;
    // 26, 27.
    extend->click();
    // The extension is added to the old deadline, not to the moment of the click, so exactly 300
    // seconds remain at d1.
    if (!timedRest || timedRest->deadline != d1.addSecs(300) || !isTimedRestTicking() || timedRest->secondsRemaining(d1) != 300)
        return false;
    // 28.
    if (!tools.performAutomation(QStringLiteral("extend_short_rest"), {}).isSuccess() || !timedRest
        || timedRest->deadline != d1.addSecs(600))
        return false;
    // 29.
    refreshTimedRest(d1);
    if (covers.size() != 1 || !timedRest || timedRest->isComplete || !isTimedRestTicking())
        return false;
    // 30.
    refreshTimedRest(d1.addSecs(600));
    if (!covers.isEmpty() || timedRest || (extendPanel && extendPanel->isVisible()))
        return false;
    // 31.
    defaults.setValue(QStringLiteral("verifyRestore"), true);
    if (!startRestSession(NimboRestDuration::fifteen, std::nullopt) || !timedRest)
        return false;
    const QDateTime d2 = timedRest->deadline;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 32.
    if (tools.performAutomation(QStringLiteral("extend_short_rest"), {}).code() != QLatin1String("protected_rest"))
        return false;
    // 33-35.
    refreshTimedRest(d2);
    // A protected rest does not lift its cover at the deadline. It stays in timedRest marked
    // complete, and authentication must not start on its own.
    if (covers.size() != 1 || !timedRest || !timedRest->isComplete || restoreAuthentication().isPending())
        return false;
    if (const CoverWindow *kept = covers.value(display.displayID); kept && kept->restCountdownFrame())
        return false;
    // 36.
    clearNimbos(std::nullopt);
    defaults.setValue(QStringLiteral("selectedDisplayIdentifiers"), QStringList());
    // With no display selected a rest must refuse to start, hence the negation. The guard puts the
    // user's selection back after this result has been worked out.
    return !startRestSession(NimboRestDuration::five, std::nullopt);
}
