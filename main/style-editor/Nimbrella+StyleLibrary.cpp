// The style library pane in the controller, the previews of one display
// style, and where a style editor's on-cover placement leaves its points.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboStyleOverview.h"
#include "main/rest/NimboBattery.h"
#include "main/modes/NimboWorkplaceSettings.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/settings/ShortcutKeys.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/style-editor/NimboPositionPlacement.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

// ---- The pane -------------------------------------------------------------------------------------

void Nimbrella::installDisplayStyleSettings(NimbrellaSettings &window)
{
    // The pane is built once and handed to whichever settings window asks for it later. Its
    // callbacks go through a QPointer and do nothing harmful to a pane that outlives the
    // controller.
    if (!displayStyleSettingsPane) {
        QPointer<Nimbrella> self(this);
        auto *pane = new NimboDisplayStyleSettings(
            displayStyles(), styleDisplays(),
            [self](const NimboDisplayStyle &style, const std::optional<QString> &display, bool samples) {
                if (self)
                    self->previewDisplayStyle(style, display, samples);
            },
            m_platform.clock(), defaults);
        pane->session = &m_platform.sessionMonitor();
        // The placement always gets its answer: either previewDisplayStyle() takes over the
        // callback, or it is called here with nullopt for no new point.
        pane->onPositionPreview = [self](const NimboDisplayStyle &style, const std::optional<QString> &display,
                                         NimboPositionTarget target, std::function<void(std::optional<QPointF>)> done) {
            if (self)
                self->previewDisplayStyle(style, display, false, target, std::move(done));
            else if (done)
                done(std::nullopt);
        };
        pane->onExitMeetingForPreview = [self] {
            if (self && self->operationMode == OperationMode::meeting)
                self->changeOperationMode(OperationMode::daily, std::nullopt);
        };
        // Returns the error text, or nullopt on success. The numbers are synced in both cases, so
        // after a refusal the pane is given the numbers really in force.
        pane->onDisplayNumberChange = [self](const QString &display, int number) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            const NimboAutomationResult result = self->setDisplayNumber(number, display);
            self->syncDisplayNumbering();
            return result.isSuccess() ? std::nullopt : std::optional(result.message());
        };
        pane->onEditorClosed = [self] {
            if (self)
                self->syncWorkplaceSettings();
        };
        pane->onDisplayParticipationChange = [self](const QString &display, bool included) {
            // While a work display is kept, the scope does not come from this selection, so the
            // change is ignored.
            if (!self || self->keepsWorkDisplay())
                return;
            // No stored selection means every connected display; an empty one means none.
            const std::optional<QSet<QString>> stored = self->selectedDisplays();
            QSet<QString> selected = stored.value_or(QSet<QString>());
            // The implied selection has to be written out before one display is changed. With A, B
            // and C connected and nothing stored, leaving out B stores A and C; starting from the
            // empty set would store an empty list, which means no display.
            if (!stored)
                for (const QString &identifier : NimboDisplay::identifiers(self->restDisplays()))
                    selected.insert(identifier);
            if (included)
                selected.insert(display);
            else
                selected.remove(display);
            // A QSet has no fixed order, so sorting makes the same selection give the same stored
            // list. It is saved as a QVariantList of strings, the form presentOnboarding() tests
            // for.
            QStringList sorted(selected.cbegin(), selected.cend());
            sorted.sort();
            self->defaults.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList(sorted.cbegin(), sorted.cend()));
            self->syncDisplayScopeSettings(display);
            if (self->m_settings) {
                self->m_settings->refreshDisplays(display);
                self->m_settings->refreshPreviewAvailability();
            }
            self->refreshMenu();
        };
        pane->displayScopeSection = window.restDisplayScopeSection;
        pane->workplaceSection = SettingsPageKit::settingsSection(L("显示器场景"), makeWorkplaceSettings());
        displayStyleSettingsPane = pane;
    }
    // Runs when the pane is new or the window is another one. The overview card belongs to the
    // window, so its callbacks must be set again for each window even though the pane is reused.
    if (window.displayStyleSettings() != displayStyleSettingsPane) {
        window.setDisplayStyleSettings(displayStyleSettingsPane);
        // The overview card leads into the pane's two sections.
        if (NimboAppearanceOptions *appearance = window.appearanceOptions) {
            QPointer<Nimbrella> self(this);
            appearance->styleOverview->onShowLibrary = [self] {
                if (self)
                    self->showDisplayStyleSection(0);
            };
            appearance->styleOverview->onShowDisplays = [self] {
                if (self)
                    self->showDisplayStyleSection(1);
            };
        }
        // A window opening for the first time opens on the Appearance tab.
        if (!window.window()->isVisible())
            window.selectAppearance();
    }
    // These syncs run on every call, also when the pane was already in place, because displays,
    // scope or mode may have changed since.
    syncDisplayNumbering();
    syncDisplayScopeSettings();
    refreshPreviewAvailability();
}

void Nimbrella::syncDisplayNumbering()
{
    // 1.
    if (!displayStyleSettingsPane)
        return;
    // 2.
    const QList<std::pair<QString, QString>> displays = styleDisplays();
    // The list of displays goes in first, so the numbers and shortcut labels sent below refer to
    // displays the pane has already been given.
    displayStyleSettingsPane->updateDisplays(displays);
    syncStyleOverview();
    // 3.
    QMap<QString, QString> labels;
    // Displays without a configured shortcut get no entry in the map, not an empty label.
    for (const auto &[identifier, name] : displays)
        if (const std::optional<ShortcutBinding> binding = configuredShortcut(identifier))
            labels.insert(identifier, shortcutDescription(*binding));
    // 4, 5.
    displayStyleSettingsPane->syncDisplayNumbers(displaySlots(), labels,
                                                 mode == NimboMode::clear && covers.isEmpty() && canOpenSettings(),
                                                 m_platform.hotKeys() != nullptr);
}

void Nimbrella::syncDisplayScopeSettings(const std::optional<QString> &focusing)
{
    // The settings window works out the scope and hands it to the pane.
    if (!m_settings)
        return;
    // Both fields are set before refreshDisplays(), so that the scope is worked out from the
    // current values.
    m_settings->workDisplayModeEnabled = keepsWorkDisplay();
    m_settings->workDisplayID = workDisplayID();
    m_settings->refreshDisplays(focusing);
}

void Nimbrella::showDisplayStyleSection(int section)
{
    if (!canOpenSettings())
        return;
    openSettings(SettingsPage::appearance, true);
    // Checked after openSettings() and not before, since opening the window may be what installs
    // the pane.
    if (!displayStyleSettingsPane)
        return;
    // Setting the index is followed by an explicit changeSection() to switch the content. If the
    // section is already selected, a refresh is enough to bring it up to date.
    if (displayStyleSettingsPane->section()->selectedIndex() != section) {
        displayStyleSettingsPane->section()->setSelectedIndex(section);
        displayStyleSettingsPane->changeSection();
    } else {
        displayStyleSettingsPane->refresh();
    }
}

// ---- Preview availability -------------------------------------------------------------------------

std::optional<QString> Nimbrella::settingsPreviewUnavailableReason() const
{
    // The first match wins, so a meeting or black screen is named before a running rest or
    // preview. nullopt means there is nothing to tell the user, not that a preview must succeed:
    // previewDisplayStyle() also refuses for a locked screen, sleep, an inactive session or a
    // pending restore.
    if (operationMode == OperationMode::meeting)
        return L("请先结束会议模式再开始休息或预览。");
    if (operationMode == OperationMode::blackScreen)
        return L("请先退出黑屏模式。");
    if (mode != NimboMode::clear || !covers.isEmpty())
        return L("请先结束休息或预览");
    return std::nullopt;
}

void Nimbrella::refreshPreviewAvailability()
{
    // The reason is worked out once and given to the pane, the settings window and the quick
    // setup, so the three cannot disagree.
    const std::optional<QString> reason = settingsPreviewUnavailableReason();
    if (displayStyleSettingsPane)
        displayStyleSettingsPane->syncPreviewAvailability(reason);
    if (settingsOpened && m_settings)
        m_settings->syncRestPauseMode(reason);
    syncOnboardingPreviewAvailability(reason);
}

// ---- Previews of one style ------------------------------------------------------------------------

void Nimbrella::previewDisplayStyle(const NimboDisplayStyle &style, const std::optional<QString> &displayID,
                                    bool showsContentSamples, std::optional<NimboPositionTarget> editing,
                                    std::function<void(std::optional<QPointF>)> commit)
{
    // Every early return below goes through this, so a caller waiting for a point hears nullopt
    // instead of nothing. It captures commit by reference and must not be kept beyond this call.
    const auto refuse = [&commit] {
        if (commit)
            commit(std::nullopt);
    };
    // 1.
    if (mode != NimboMode::clear || !covers.isEmpty() || operationMode != OperationMode::daily || screenIsLocked
        || !systemAwake || !playerSessionActive || !playerDisplaysAwake || restoreAuthenticationPending()
        || restoreButtonTransition) {
        refuse();
        return;
    }
    // 2.
    const QList<NimboDisplay> candidates = restDisplaysForTesting ? *restDisplaysForTesting : orderedDisplays();
    // 3.
    std::optional<NimboDisplay> chosen;
    if (displayID)
        for (const NimboDisplay &display : candidates)
            if (display.identifier == *displayID)
                chosen = display;
    // Placement without a named display prefers the first target display over the screen the
    // editor is on.
    if (!chosen && editing && !targetDisplays().isEmpty())
        chosen = targetDisplays().first();
    if (!chosen) {
        // The main screen: the one the key window (the editor) lies on, as
        // the compositor says, not the primary one.
        const QScreen *main = m_platform.displays().screenOf(QApplication::activeWindow());
        if (!main)
            main = QGuiApplication::primaryScreen();
        for (const NimboDisplay &display : candidates)
            if (display.screen() && display.screen() == main) {
                chosen = display;
                break;
            }
        // Last resort when the main screen matches no candidate. With no candidates at all, chosen
        // stays empty and the preview is refused.
        if (!chosen && !candidates.isEmpty())
            chosen = candidates.first();
    }
    // A named display is not swapped for another. If it has been unplugged, the fallbacks above
    // may have picked a different one, and the comparison of identifiers refuses it here.
    if (!chosen || (displayID && chosen->identifier != *displayID)) {
        refuse();
        return;
    }
    // 4.
    if (commit && editing) {
        // Set only after the last possible refusal, so a refused preview leaves no position editor
        // open. Without a commit callback there is nowhere to deliver a point, and the editor is
        // not set.
        positionEditor = PositionEditor{*editing, chosen->identifier, commit};
        coverLook.positionEditorOpen = true;
    }
    // 5.
    NimboDisplayStyle copy = style;
    // A style without a point of its own starts from the card's current one, so there is a
    // position to adjust. This fills the copy; the caller's style stays as it was.
    if (editing == NimboPositionTarget::player && !copy.playerCustomPosition)
        copy.playerCustomPosition = currentCustomPoint(OverlayCard::player);
    if (editing == NimboPositionTarget::agenda && !copy.agendaCustomPosition)
        copy.agendaCustomPosition = currentCustomPoint(OverlayCard::agenda);
    // Reminders start from the agenda card's point.
    if (editing == NimboPositionTarget::reminders && !copy.remindersCustomPosition)
        copy.remindersCustomPosition = currentCustomPoint(OverlayCard::agenda);
    // 6.
    if (showsContentSamples)
        for (std::optional<bool> NimboDisplayStyle::*field :
             {&NimboDisplayStyle::showsEvents, &NimboDisplayStyle::showsReminders, &NimboDisplayStyle::showsPlayer,
              &NimboDisplayStyle::showsBattery, &NimboDisplayStyle::showsAppReminders})
            copy.*field = (copy.*field).value_or(true);
    // 7.
    coverLook.displayStylePreview = NimboDisplayStylePreview{copy, chosen->identifier, showsContentSamples};
    // 8.
    if (!hideOnboardingForPreview() && m_settings && m_settings->window())
        m_settings->window()->hide();
    // 9.
    mode = NimboMode::preview;
    // The mode, the previewed style and any position editor are set by now, so the covers are
    // updated for this preview. The cover lookup at the end depends on this call having run.
    updateWindows(false, false);
    // The sample battery reading belongs to the preview's cover.
    refreshBatteryIndicators();
    refreshMenu();
    // The style editor stays open behind the preview; its keys must not reach it.
    if (CoverWindow *cover = covers.value(chosen->displayID))
        cover->takePreviewKeyboard();
}

// Notes what was being previewed, ends the preview, then returns the user to the matching window
// or page. The notes are taken up front because finish may run after an animation and ends the
// preview before it uses them.
void Nimbrella::closePreviewFromPanel(bool animated)
{
    const std::optional<NimboPositionTarget> target =
        positionEditor ? std::optional(positionEditor->target) : std::nullopt;
    const bool settingsShown = m_settings && settingsOpened;
    // Stays null when settings are not open, which also protects the agendaPage comparison below
    // from a null m_settings.
    const QWidget *page = settingsShown ? m_settings->visiblePage() : nullptr;
    const bool text = target == NimboPositionTarget::text || (settingsShown && m_settings->isShowingTextSettings());
    const bool clock = target == NimboPositionTarget::clock || target == NimboPositionTarget::date
        || (settingsShown && m_settings->isShowingClockSettings());
    const bool health = coverLook.previewsReminder;
    const bool agenda = target == NimboPositionTarget::agenda || coverLook.previewsAgenda;
    // The player has no page of its own in this choice; its placement leads back to the agenda
    // page.
    const bool agendaPage = target == NimboPositionTarget::player || (page && page == m_settings->agendaPage);
    const bool power = target == NimboPositionTarget::battery;
    const bool schedule = coverLook.scheduledRestPreview.has_value();
    const bool style = coverLook.displayStylePreview.has_value();
    const bool modes = previewReturnsToModeSettings;

    QPointer<Nimbrella> self(this);
    const auto finish = [self, text, clock, health, agenda, agendaPage, power, schedule, style, modes](Nimbrella &) {
        if (!self)
            return;
        // 1.
        self->finishPreview();
        // 2.
        if (style) {
            // The quick setup comes first: if it exists, the settings window is not brought up.
            if (self->raiseOnboardingAfterPreview())
                return;
            if (self->m_settings && self->displayStyleSettingsPane) {
                self->m_settings->stopRecording();
                self->m_settings->refreshDisplays();
                self->displayStyleSettingsPane->refresh();
                // The tab is changed only if the pane is not already the visible page.
                if (self->m_settings->visiblePage() != self->displayStyleSettingsPane)
                    self->m_settings->selectAppearance();
                self->m_settings->window()->show();
                SettingsSheet::raiseWithSheets(self->m_settings->window());
            }
            // A style preview ends here even when no window could be raised, and does not go on to
            // the page choice below.
            return;
        }
        // 3.
        if (modes || !self->m_settings || !self->settingsOpened)
            return;
        // 4.
        SettingsPage pageToOpen = SettingsPage::appearance;
        // The order decides when several flags are set, since text and clock can also come from
        // the page that was showing. Placing the battery while the clock page is open sets both
        // power and clock, and the rest power page wins.
        if (schedule)
            pageToOpen = SettingsPage::restSchedule;
        else if (power)
            pageToOpen = SettingsPage::restPower;
        else if (health)
            pageToOpen = SettingsPage::health;
        else if (agenda || agendaPage)
            pageToOpen = SettingsPage::agenda;
        else if (text)
            pageToOpen = SettingsPage::text;
        else if (clock)
            pageToOpen = SettingsPage::clock;
        self->openSettings(pageToOpen, true);
    };
    if (animated && coverLook.previewsAppearanceTransition) {
        QSet<quint32> screens;
        for (const NimboDisplay &display : targetDisplays())
            screens.insert(display.displayID);
        // finish goes along as the callback and is not called here, so the preview is not ended
        // before the animation has had its turn.
        animateRestoration(screens, finish);
        return;
    }
    finish(*this);
}

// ---- Position editing -----------------------------------------------------------------------------

void Nimbrella::editClockDate(QScreen *screen)
{
    const NimboClockStyleOptions options = nimboClock.options();
    // The date can be placed only if it can be seen: the clock is on, its opacity is above zero
    // and the date is shown.
    if (!nimboClock.enabled || options.opacity <= 0 || !options.showsDate)
        return;
    editPosition(NimboPositionTarget::date, screen);
}

// Writes the point into the previewed copy of the style, not into the library.
// finishPositionAdjustment() later reads it from there and hands it to the editor.
void Nimbrella::saveStylePreviewPosition(QPointF point)
{
    if (!positionEditor || !positionEditor->commitToDraft || !coverLook.displayStylePreview)
        return;
    NimboPositionPlacement::place(coverLook.displayStylePreview->style, positionEditor->target, point);
}

void Nimbrella::commitEditedPosition(NimboPositionTarget target, QPointF point)
{
    // The style editor's placement changes only the previewed copy.
    if (positionEditor && positionEditor->commitToDraft) {
        saveStylePreviewPosition(point);
        return;
    }
    // Text and clock are changed in memory and saved at once. Clock and date share one
    // configuration, so the target tells place() which of the two to move. Other targets change
    // nothing here.
    switch (target) {
    case NimboPositionTarget::text:
        NimboPositionPlacement::place(nimboText, point);
        defaults.setValue(QStringLiteral("nimboOverlayText"), nimboText.saved());
        break;
    case NimboPositionTarget::clock:
    case NimboPositionTarget::date:
        NimboPositionPlacement::place(nimboClock, target, point);
        defaults.setValue(QStringLiteral("nimboOverlayClock"), nimboClock.saved());
        break;
    default: break;
    }
}

void Nimbrella::enableOverlayEditing(CoverWindow *cover)
{
    // Dragging is enabled only on the cover of the display being edited; the others are left
    // alone.
    if (!positionEditor || cover->displayIdentifier != positionEditor->display)
        return;
    QPointer<Nimbrella> self(this);
    const NimboPositionTarget target = positionEditor->target;
    // A drop after the global clock changed style belongs to no stored style.
    std::optional<NimboClockStyle> clockStyle;
    if (cover->clockOverlay)
        clockStyle = cover->clockOverlay->configuration().style;
    NimboPositionPlacement::enableDragging(*cover, target, [self, target, clockStyle](QPointF point) {
        // The drop comes later than this setup. By then the editor may have closed or moved on to
        // another target, and the point would end up in the wrong place.
        if (!self || !self->positionEditor || self->positionEditor->target != target)
            return;
        const bool clockTarget = target == NimboPositionTarget::clock || target == NimboPositionTarget::date;
        // Applies to the global clock only, since a draft has its own style. If the cover had no
        // clock when dragging was enabled, clockStyle is empty, matches no style, and the drop is
        // ignored.
        if (clockTarget && !self->positionEditor->commitToDraft && clockStyle != self->nimboClock.style)
            return;
        self->commitEditedPosition(target, point);
    });
}

namespace {

// Gives nullptr when nothing is being edited or the edited display has no cover, so callers have
// to check.
CoverWindow *positionEditingCover(const Nimbrella &controller)
{
    if (!controller.positionEditor)
        return nullptr;
    for (CoverWindow *cover : controller.covers)
        if (cover->displayIdentifier == controller.positionEditor->display)
            return cover;
    return nullptr;
}

} // namespace

// Puts the edited item back to its default place without ending the adjustment. Where the reset is
// written depends on the target and, for the cards, on whether a style draft is being edited.
void Nimbrella::resetEditedPosition()
{
    if (!positionEditor)
        return;
    CoverWindow *cover = positionEditingCover(*this);
    const bool style = bool(positionEditor->commitToDraft);
    switch (positionEditor->target) {
    case NimboPositionTarget::date:
        // The date is reset only while the clock on the cover is in position editing. The new
        // point is committed first and the overlays are applied after it, so that they show it.
        if (cover && cover->clockOverlay && cover->clockOverlay->isPositionEditing()) {
            enableOverlayEditing(cover);
            commitEditedPosition(NimboPositionTarget::date, QPointF(0, 0));
            applyCurrentOverlays(cover);
        }
        break;
    case NimboPositionTarget::clock:
        // The clock overlay does its own reset, so without a cover showing a clock nothing
        // happens.
        if (cover && cover->clockOverlay)
            cover->clockOverlay->resetClockPosition();
        break;
    case NimboPositionTarget::text:
        commitEditedPosition(NimboPositionTarget::text, QPointF(0.5, 0.5));
        if (cover)
            applyCurrentOverlays(cover);
        break;
    case NimboPositionTarget::player:
        // A draft takes the point into the previewed copy, otherwise it becomes the card's own
        // setting. The refresh follows in both cases.
        if (style)
            saveStylePreviewPosition(QPointF(1, 1));
        else
            setOverlayCardPoint(QPointF(1, 1), OverlayCard::player);
        refreshNimboPlayerLater();
        break;
    case NimboPositionTarget::agenda:
        if (style)
            saveStylePreviewPosition(QPointF(1, 1));
        else
            setOverlayCardPoint(QPointF(1, 1), OverlayCard::agenda);
        refreshAgendaPresentation();
        break;
    case NimboPositionTarget::reminders:
        // Reminders have a point to reset only in a style draft; outside one this case does
        // nothing.
        if (style) {
            saveStylePreviewPosition(QPointF(1, 1));
            refreshAgendaPresentation();
        }
        break;
    case NimboPositionTarget::battery: {
        // The whole set of preferences is loaded and saved back, so that clearing the custom
        // position leaves the others unchanged.
        NimboRestBatteryPreferences preferences = NimboRestBatteryPreferences::fromDefaults(defaults);
        preferences.customPosition.reset();
        preferences.save(defaults);
        refreshBatteryIndicators();
        break;
    }
    }
}

// Delivers the draft's point, if there is one, before the preview is closed, because the point is
// read from the previewed style. Text and clock placements outside a draft were already saved on
// each commit and need only the closing.
void Nimbrella::finishPositionAdjustment()
{
    // 1.
    if (positionEditor && positionEditor->commitToDraft && coverLook.displayStylePreview) {
        const std::optional<QPointF> point =
            NimboPositionPlacement::placed(coverLook.displayStylePreview->style, positionEditor->target, defaults);
        // The callback is taken out of positionEditor before it is called, so it cannot be
        // delivered twice, and the local copy stays valid even if the call changes positionEditor.
        const auto commit = std::exchange(positionEditor->commitToDraft, nullptr);
        commit(point);
    }
    // 2.
    restoreFromPanel();
}
