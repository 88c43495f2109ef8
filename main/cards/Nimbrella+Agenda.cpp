// The agenda members of the application controller: which agenda cards show
// on which cover with which rows, dismissing and switching them, and telling
// the agenda store whether its cards are on screen.
#include "main/Nimbrella.h"

#include "main/settings/NimboAgendaSourcesPage.h"
#include "platform/AgendaSource.h"

#include "main/automation/NimboAutomationStyleOverlay.h"
#include "main/cards/NimboAgendaStore.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/cards/NimboOverlayCardFrame.h"
#include "main/covers/CoverWindow.h"
#include "main/covers/NimboCoverPresentation.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/notices/NimboReminderPreferences.h"
#include "main/notices/NimboRestReminderPlacement.h"
#include "main/restore/RestorePanel.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QTimer>

namespace {

// The calendar folders the user added, as paths.
constexpr const char *kAgendaFoldersKey = "agendaCalendarFolders";

} // namespace

// Makes the store on first use and sets its callbacks before the saved folders are added to the
// source. The store is a child of the controller, and the callback that reaches back into the
// controller does so through a weak pointer.
NimboAgendaStore &Nimbrella::agenda()
{
    if (!m_agenda) {
        m_agenda = new NimboAgendaStore(defaults, m_platform.clock(), m_platform.agendaSource(), this);
        QPointer<Nimbrella> self(this);
        m_agenda->onAccessRequestFailed = [](NimboAgendaKind kind, int code) {
            NimboDiagnostics::shared().record(kind == NimboAgendaKind::events
                                                  ? NimboDiagnostics::Event::calendarAccessRequestFailed
                                                  : NimboDiagnostics::Event::reminderAccessRequestFailed,
                                              std::nullopt, code);
        };
        m_agenda->onChange = [self] {
            if (!self)
                return;
            // A change in the store reaches the overlay options and the settings page before the
            // cards are drawn again.
            self->refreshOverlayOptions();
            self->syncAgendaSettings();
            self->renderAgenda();
        };
        // The calendar folders the user added in earlier runs.
        const QVariant folders = defaults.value(QString::fromLatin1(kAgendaFoldersKey));
        // The type is checked first because toStringList() would turn a single text into a list of
        // one folder.
        if (AgendaSource *source = m_platform.agendaSource();
            source && (folders.typeId() == QMetaType::QVariantList || folders.typeId() == QMetaType::QStringList))
            for (const QString &folder : folders.toStringList())
                source->addFolder(folder);
    }
    return *m_agenda;
}

// Asking may create the store, which a const method cannot do directly, hence the cast. This
// answers for the general preferences alone; presentsAgendaCard() decides for a given display.
bool Nimbrella::agendaCardWanted(NimboAgendaKind kind) const
{
    const NimboAgendaPreferences &preferences = const_cast<Nimbrella *>(this)->agenda().preferences();
    return preferences.enabled && (kind == NimboAgendaKind::reminders ? preferences.showReminders : preferences.showEvents);
}

// Works on a copy of the preferences and hands it back whole. With the agenda off but both cards
// marked as shown, switching reminders on together with the agenda leaves only reminders on.
// Without enablesAgenda the choice is stored and the agenda stays off.
void Nimbrella::setAgendaCard(NimboAgendaKind kind, bool enabled, bool enablesAgenda)
{
    NimboAgendaPreferences preferences = agenda().preferences();
    // Switching one card on with the agenda off shows that card alone.
    if (enabled && enablesAgenda && !preferences.enabled) {
        preferences.enabled = true;
        preferences.showEvents = false;
        preferences.showReminders = false;
    }
    (kind == NimboAgendaKind::reminders ? preferences.showReminders : preferences.showEvents) = enabled;
    agenda().setPreferences(preferences);
    refreshAgendaPresentation();
}

// Whether agenda cards may show at all at this moment, before any question of display or kind. The
// checks go from the operation mode through a protected rest to the state of the session, and each
// can refuse alone. The preview comes last, so a locked or sleeping session refuses previews too.
bool Nimbrella::canPresentAgenda() const
{
    if (operationMode == OperationMode::blackScreen)
        return false;
    if (mode != NimboMode::preview && isRestoreVerificationOn() && restDisplaySession) {
        const auto options = NimboProtectedRestOptions::decode(
            defaults.dataValue(QString::fromLatin1(NimboProtectedRestOptions::kDefaultsKey)));
        // Options that are absent or cannot be decoded count as the standard ones.
        if (!options.value_or(NimboProtectedRestOptions::standard()).showsAgenda)
            return false;
    }
    if (!systemAwake || !playerSessionActive || !playerDisplaysAwake || screenIsLocked || restoreAuthenticationPending()
        || restoreButtonAuthenticationActive)
        return false;
    // A preview that was not started for the agenda has cards only if it shows a scheduled rest or
    // a display style.
    if (mode == NimboMode::preview && !coverLook.previewsAgenda)
        return coverLook.scheduledRestPreview.has_value() || hasDisplayStylePreview();
    return true;
}

// The main display if it is in the list, otherwise the first one listed. A main display left out
// of the list therefore passes the agenda on to another display instead of losing it.
std::optional<QString> Nimbrella::defaultAgendaDisplay(const QList<NimboDisplay> &displays) const
{
    if (displays.isEmpty())
        return std::nullopt;
    if (const auto main = m_platform.displays().mainDisplay())
        for (const NimboDisplay &d : displays)
            if (d.displayID == main->id)
                return d.identifier;
    return displays.first().identifier;
}

// A display without a cover still counts; it is left out only when its cover uses online video.
QList<NimboDisplay> Nimbrella::agendaDisplays() const
{
    QList<NimboDisplay> list;
    for (const NimboDisplay &d : visibleCoveredDisplays()) {
        const CoverWindow *cover = covers.value(d.displayID);
        if (!cover || !cover->usesOnlineVideo)
            list.append(d);
    }
    return list;
}

// The first rule with an answer decides: cards closed in a preview, the agenda switch, the
// schedule, cards closed for a style, the style's own choice, and last the general preferences.
// Changing the order changes which setting wins. An empty primary never equals an identifier, so
// rules tied to the primary display then say no.
bool Nimbrella::presentsAgendaCard(NimboAgendaKind kind, const NimboDisplay &display, const std::optional<QString> &primary)
{
    const NimboCoverPresentation presentation = coverPresentation();
    const std::optional<NimboDisplayStyle> style = presentation.assignedPresentation(display.identifier);
    // 1.
    if (style && hiddenAgendaDisplayCards.value(display.identifier).value(style->id).contains(kind))
        return false;
    // 2.
    const NimboAgendaPreferences &preferences = agenda().preferences();
    // A preview goes on even with the agenda off, so that a schedule or a style can still show its
    // cards. The last rule asks for the switch again for that reason.
    if (!preferences.enabled && mode != NimboMode::preview)
        return false;
    // 3.
    if (const auto overrides = presentation.scheduledOverlayOverrides(display.identifier)) {
        // The schedule has three answers: off hides the card on each display, on shows it on the
        // primary one alone, and unset leaves the decision to the rules below.
        const std::optional<bool> value = kind == NimboAgendaKind::events ? overrides->events : overrides->reminders;
        if (value)
            return *value && display.identifier == primary;
    }
    // 4.
    if (mode != NimboMode::preview && style && displayStyles().isAgendaCardHidden(kind, display.identifier, style->id))
        return false;
    // 5.
    if (style) {
        // A style's explicit choice holds on whichever display the style is assigned to, while the
        // general preference below holds on the primary display only.
        const std::optional<bool> shows = kind == NimboAgendaKind::events ? style->showsEvents : style->showsReminders;
        if (shows)
            return *shows;
    }
    // 6.
    const bool wanted = kind == NimboAgendaKind::events ? preferences.showEvents : preferences.showReminders;
    return wanted && preferences.enabled && display.identifier == primary;
}

// Tells the store whether its rows are wanted and for which kinds, then draws the cards. Callers
// that change preferences use this rather than renderAgenda() alone, since otherwise the store
// would keep its old idea of what is on screen.
void Nimbrella::refreshAgendaPresentation()
{
    if (!replacesCardsNow())
        return;
    QPointer<Nimbrella> self(this);
    // The state is read when this runs, not when it was asked for, so a delayed refresh sees what
    // changed in between. The controller may be gone by then, hence the weak pointer.
    const auto refresh = [self] {
        if (!self)
            return;
        // 1-4.
        const QList<NimboDisplay> displays = self->agendaDisplays();
        const std::optional<QString> primary = self->defaultAgendaDisplay(displays);
        // Previews of a scheduled rest or a display style count as inactive, because
        // renderAgenda() fills them with sample rows and needs nothing live from the store.
        const bool active = self->agenda().preferences().enabled && !displays.isEmpty() && self->canPresentAgenda()
            && (self->mode != NimboMode::preview || self->coverLook.previewsAgenda) && !self->coverLook.scheduledRestPreview
            && !self->coverLook.displayStylePreview;
        // A kind is wanted as soon as one display shows it.
        bool events = false, reminders = false;
        for (const NimboDisplay &d : displays) {
            events = events || self->presentsAgendaCard(NimboAgendaKind::events, d, primary);
            reminders = reminders || self->presentsAgendaCard(NimboAgendaKind::reminders, d, primary);
        }
        self->agenda().setPresentationActive(active, events, reminders);
        // 5.
        self->renderAgenda();
    };
    // The self-check looks at the sample cards as soon as it asked for them;
    // otherwise the refreshes asked for in one pass of the loop come as one.
    if (isSelfCheckRun())
        refresh();
    else
        QTimer::singleShot(0, this, refresh);
}

// Draws the agenda on all covers: those no longer visible lose their cards, the visible ones are
// drawn one by one, and the reminder toasts follow once the cards are in place. The primary
// display is chosen once, so all covers agree on it.
void Nimbrella::renderAgenda()
{
    const QList<NimboDisplay> displays = agendaDisplays();
    const std::optional<QString> primary = defaultAgendaDisplay(displays);
    const QList<NimboDisplay> visible = visibleCoveredDisplays();
    QSet<quint32> visibleIDs;
    for (const NimboDisplay &d : visible)
        visibleIDs.insert(d.displayID);
    for (auto it = covers.cbegin(); it != covers.cend(); ++it)
        if (!visibleIDs.contains(it.key()))
            clearAgenda(it.value());
    // Where the rest reminder cards show, the agenda leaves them room in their corner.
    QSet<QString> reminderDisplays;
    // The destinations matter only while there are reminder items; otherwise no display has to
    // share a corner.
    if (!presentedReminderItems.isEmpty())
        reminderDisplays = restReminderDestinations().ids;
    // Goes through all visible displays and not just the agenda's, so a cover that has turned to
    // online video still gets its cards cleared.
    for (const NimboDisplay &d : visible)
        if (CoverWindow *cover = covers.value(d.displayID))
            renderAgenda(d, cover, primary, reminderDisplays.contains(d.identifier));
    renderReminderToasts();
}

// Uses existing(), so clearing a cover that never had cards does not create the object. The
// expanded kinds are forgotten as well, whereas a redraw through cards->clear() goes on to use
// them.
void Nimbrella::clearAgenda(CoverWindow *cover)
{
    NimboCoverAgendaCards *cards = NimboCoverAgendaCards::existing(cover);
    if (!cards)
        return;
    cards->clear();
    cards->expanded.clear();
}

// Looks for a region in a corner that is high enough for the cards, first in the chosen corner and
// then in the mirrored one. Positions other than the four corners have no such region and give
// nothing.
std::optional<QRectF> Nimbrella::agendaCornerArea(NimboOverlayCardPosition position, int count, const NimboDisplay &display,
                                                 const QList<QRectF> &avoiding, bool sharesCornerWithReminders) const
{
    std::optional<NimboRestReminderPosition> corner;
    switch (position) {
    case NimboOverlayCardPosition::topRight: corner = NimboRestReminderPosition::topRight; break;
    case NimboOverlayCardPosition::topLeft: corner = NimboRestReminderPosition::topLeft; break;
    case NimboOverlayCardPosition::bottomRight: corner = NimboRestReminderPosition::bottomRight; break;
    case NimboOverlayCardPosition::bottomLeft: corner = NimboRestReminderPosition::bottomLeft; break;
    default: return std::nullopt;
    }
    // Room for the cards at 81 each with gaps of 9: one card needs 81, two need 171.
    const double needed = count * 81.0 + (count - 1) * 9.0;
    const QRectF visibleFrame = display.info.visibleFrame.isValid() ? QRectF(display.info.visibleFrame) : QRectF(display.frame());
    QList<QRectF> grown;
    for (const QRectF &r : avoiding)
        grown.append(r.adjusted(-6, -6, 6, 6));
    // The reminders may sit in another corner than the agenda, so the reserve applies only to the
    // candidate they really share, which can also be the mirrored one.
    const NimboRestReminderPosition reminderCorner = effectiveRestReminderPosition(display.identifier);
    for (const NimboRestReminderPosition candidate : {*corner, NimboRestReminderPlacement::mirrored(*corner)}) {
        // A visible frame 300 wide gives 252; from 368 on the width stays at 320.
        const double width = std::clamp(visibleFrame.width() - 48, 24.0, 320.0);
        // The larger reserves come first, so the room for the reminders shrinks before the agenda
        // gives up the corner.
        const QList<double> reserves = sharesCornerWithReminders && candidate == reminderCorner ? QList<double>{178, 48, 0}
                                                                                                 : QList<double>{0};
        for (const double r : reserves) {
            const QRectF region = NimboRestReminderPlacement::availableRegion(candidate, width, visibleFrame, grown, r + needed);
            // With a reserve of 48 and two cards the region has to be 219 high, which leaves at
            // least 171 once the reserve is cut off. Anything shorter goes on to the next reserve
            // or corner.
            if (region.height() < r + needed)
                continue;
            // The reserve lies on the side away from the corner.
            if (NimboRestReminderPlacement::growsUpward(candidate))
                return region.adjusted(0, r, 0, 0);
            return region.adjusted(0, 0, 0, -r);
        }
    }
    // Neither corner has the height, even without a reserve; the placement then goes out with no
    // area.
    return std::nullopt;
}

namespace {

// Made-up rows for previews. The first event starts 900 seconds from now, so it is always still to
// come; the second is one calendar day ahead, or 86400 seconds if the calendar gives no date.
QList<NimboAgendaRow> sampleRows(NimboAgendaKind kind, double now, const CalendarMath &calendar)
{
    if (kind == NimboAgendaKind::reminders)
        return {{QStringLiteral("sample-reminder"), L("整理会议笔记"), std::nullopt, std::nullopt, false, L("示例清单"), QString()}};
    return {{QStringLiteral("sample-event"), L("项目讨论"), now + 900, std::nullopt, false, L("示例日历"), QString()},
            {QStringLiteral("sample-event-next"), L("设计评审"), calendar.addingDays(now, 1).value_or(now + 86400), std::nullopt,
             true, L("示例日历"), QString()}};
}

} // namespace

// Rebuilds the cards of one cover. It first settles which rows to show (live, sample or none),
// then the position of each kind, and last clears the old cards and places new ones around what is
// already on the cover.
void Nimbrella::renderAgenda(const NimboDisplay &display, CoverWindow *cover, const std::optional<QString> &primary,
                             bool sharesCornerWithReminders)
{
    // 1-3. Only a schedule's preview may leave the cards out; every other
    // preview shows them as the rest would, or their samples.
    if (cover->usesOnlineVideo || (mode == NimboMode::preview && !previewShowsAgendaAndReminderSamples)) {
        clearAgenda(cover);
        return;
    }
    // Stays empty while the editor changes the general position rather than a style's draft; the
    // sample rows and onMove below both depend on that difference.
    std::optional<NimboPositionTarget> editorTarget;
    if (positionEditor) {
        const bool edits = mode == NimboMode::preview
            && (positionEditor->target == NimboPositionTarget::agenda || positionEditor->target == NimboPositionTarget::reminders)
            && positionEditor->display == display.identifier;
        // While a position is being edited, only the display under edit keeps its cards, and only
        // if the edit is about the agenda or the reminders.
        if (!edits) {
            clearAgenda(cover);
            return;
        }
        if (positionEditor->commitToDraft)
            editorTarget = positionEditor->target;
    }
    // 4, 5.
    const std::optional<NimboDisplayStyle> style = assignedPresentation(display.identifier);
    const bool stylePreview = mode == NimboMode::preview && style.has_value();
    const NimboAgendaPreferences &preferences = agenda().preferences();
    const NimboAgendaSnapshot &snapshot = agenda().snapshot();
    // Real rows show only outside the position editor and outside previews of a schedule or a
    // style; those get samples further down.
    const bool live = !coverLook.scheduledRestPreview && !positionEditor && preferences.enabled && !stylePreview && canPresentAgenda();
    // 6.
    const bool showEvents = presentsAgendaCard(NimboAgendaKind::events, display, primary);
    const bool showReminders = presentsAgendaCard(NimboAgendaKind::reminders, display, primary);
    // Copies, because the sample and closing steps below replace or empty them without touching
    // the store's snapshot.
    QList<NimboAgendaRow> eventRows = live && showEvents ? snapshot.events : QList<NimboAgendaRow>();
    QList<NimboAgendaRow> reminderRows = live && showReminders ? snapshot.reminders : QList<NimboAgendaRow>();
    // 7.
    const bool hasSource = preferences.enabled
        && ((preferences.showEvents && snapshot.eventAccess == NimboAgendaAccess::authorized
             && (!preferences.calendarIDs || !preferences.calendarIDs->isEmpty()))
            || (preferences.showReminders && snapshot.reminderAccess == NimboAgendaAccess::authorized
                && (!preferences.reminderListIDs || !preferences.reminderListIDs->isEmpty())));
    // 8.
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    const CalendarMath calendar;
    bool sample = false;
    if (systemAwake && playerSessionActive && playerDisplaysAwake) {
        const bool previewing = coverLook.scheduledRestPreview || stylePreview;
        // Samples have three ways in: the position editor, a preview of a schedule or a style, and
        // an agenda preview on the primary display with nothing to show. In the last case an
        // authorized source that simply has no entries sets hasSource, so the cover stays without
        // cards instead of showing invented ones.
        if (positionEditor || (previewing && canPresentAgenda())
            || (display.identifier == primary && coverLook.previewsAgenda && !hasSource && eventRows.isEmpty()
                && reminderRows.isEmpty())) {
            sample = true;
            const auto events = sampleRows(NimboAgendaKind::events, now, calendar);
            const auto reminders = sampleRows(NimboAgendaKind::reminders, now, calendar);
            eventRows.clear();
            reminderRows.clear();
            // Editing a style's draft shows just the card being moved, whatever the preferences
            // say.
            if (editorTarget == NimboPositionTarget::agenda)
                eventRows = events;
            else if (editorTarget == NimboPositionTarget::reminders)
                reminderRows = reminders;
            else if (previewing) {
                // Here presentsAgendaCard() has already weighed the schedule and the style, so the
                // preview shows the kinds they ask for.
                if (showEvents)
                    eventRows = events;
                if (showReminders)
                    reminderRows = reminders;
            } else if (preferences.showEvents) {
                eventRows = events;
                if (preferences.showReminders)
                    reminderRows = reminders;
            } else if (preferences.showReminders) {
                reminderRows = reminders;
                // Without a source the events join in, so the preview shows both kinds. The
                // position editor also comes through here, and with a source it shows the
                // reminders alone.
                if (!hasSource)
                    eventRows = events;
            } else if (!hasSource) {
                eventRows = events;
                reminderRows = reminders;
            }
        }
    }
    // 9.
    if (mode == NimboMode::preview && !positionEditor) {
        // A card closed during a preview stays away, samples included. The position editor is
        // exempt, since it needs a card to drag.
        if (hiddenAgendaPreviewCards.contains(NimboAgendaKind::events))
            eventRows.clear();
        if (hiddenAgendaPreviewCards.contains(NimboAgendaKind::reminders))
            reminderRows.clear();
    }
    // 10, 11.
    QPointer<Nimbrella> self(this);
    // A copy for the close callback, which can run long after the display reference is gone.
    const QString displayID = display.identifier;
    // In the position editor both kinds keep the custom position, so the card appears at its saved
    // point and follows the drag.
    NimboOverlayCardPosition eventsPosition = NimboOverlayCardPosition::custom, remindersPosition = NimboOverlayCardPosition::custom;
    if (!positionEditor) {
        const NimboOverlayCardPosition stored = overlayCardPosition(OverlayCard::agenda);
        eventsPosition = style && style->agendaPosition ? *style->agendaPosition : stored;
        remindersPosition = style && style->remindersPosition ? *style->remindersPosition : stored;
    }
    const QPointF storedPoint = NimboOverlayCardFrame::storedPoint(defaults, QStringLiteral("nimboAgendaCustomPosition"));
    // The style's point counts only if the style itself chose the custom position. If custom comes
    // from the general setting, the stored point is used.
    const QPointF eventsPoint = style && style->agendaPosition == NimboOverlayCardPosition::custom && style->agendaCustomPosition
        ? *style->agendaCustomPosition : storedPoint;
    const QPointF remindersPoint = style && style->remindersPosition == NimboOverlayCardPosition::custom
            && style->remindersCustomPosition
        ? *style->remindersCustomPosition : storedPoint;
    // 12.
    QList<QRectF> obstacles;
    // The restore panel is an obstacle only on a display it overlaps; the player panel is already
    // looked up by display.
    if (RestorePanel *panel = restorePanel(); panel && panel->isOnScreen() && QRectF(panel->screenFrame()).intersects(display.frame()))
        obstacles.append(panel->screenFrame());
    if (const NimboPlayerPanel *player = nimboPlayerPanels.value(display.identifier); player && player->didShow())
        obstacles.append(player->frame());
    // 13, 14.
    NimboCoverAgendaCards *cards = NimboCoverAgendaCards::of(cover);
    QMap<NimboAgendaKind, int> offsets;
    // The offsets are read from the old cards, so this has to come before clear(); they go into
    // the placement to keep the lists where the user had scrolled them.
    for (NimboAgendaKind kind : cards->kinds())
        offsets.insert(kind, cards->scrollOffset(kind));
    cards->clear();
    QList<NimboCoverAgendaCards::Group> groups;
    if (!eventRows.isEmpty())
        groups.append({NimboAgendaKind::events, eventRows});
    if (!reminderRows.isEmpty())
        groups.append({NimboAgendaKind::reminders, reminderRows});
    // Kinds without rows this time lose their expanded state, so a card that comes back later
    // starts collapsed.
    QSet<NimboAgendaKind> kept;
    for (const auto &g : std::as_const(groups))
        if (cards->expanded.contains(g.kind))
            kept.insert(g.kind);
    cards->expanded = kept;
    // 15.
    QWidget *surface = cover->currentSurface();
    // The old cards are already cleared, so with no rows or no surface the cover is simply left
    // without any.
    if (groups.isEmpty() || !surface) {
        cards->updatePanelVisibility();
        return;
    }
    // 16.
    NimboCoverAgendaCards::Placement base;
    base.sample = sample;
    base.screen = display.info.visibleFrame.isValid() ? QRectF(display.info.visibleFrame) : QRectF(display.frame());
    base.scrollOffsets = offsets;
    base.now = now;
    base.calendar = calendar;
    if (positionEditor) {
        // Copied because the editor may have closed by the time the card reports a move.
        const std::optional<NimboPositionTarget> target = editorTarget;
        base.onMove = [self, target](QPointF point) {
            if (!self)
                return;
            // Without a draft target the move changes the general agenda point; otherwise it goes
            // to the style's preview.
            if (!target)
                self->setOverlayCardPoint(point, OverlayCard::agenda);
            else
                self->saveStylePreviewPosition(point);
        };
    } else {
        // Dismissing redraws the cards and so clears the one whose button was pressed. The zero
        // timer lets that click finish first.
        base.onClose = [self, displayID](NimboAgendaKind kind) {
            if (self)
                QTimer::singleShot(0, self, [self, kind, displayID] {
                    if (self)
                        self->dismissAgendaCard(kind, displayID);
                });
        };
        base.onLayoutChange = [self] {
            if (self)
                self->renderAgenda();
        };
    }
    // Places one stack of cards. The frames to avoid are gathered anew on each call, so the second
    // stack also keeps clear of the first. The corner's height is worked out from the number of
    // cards in this stack.
    auto placeGroups = [&](const QList<NimboCoverAgendaCards::Group> &placed, NimboOverlayCardPosition position, QPointF point) {
        NimboCoverAgendaCards::Placement p = base;
        p.groups = placed;
        p.position = position;
        p.point = point;
        p.avoiding = QList<QRectF>();
        for (const QRect &r : cover->fixedArtwork())
            p.avoiding.append(r);
        p.avoiding += obstacles;
        p.avoiding += cards->visibleFrames();
        p.area = agendaCornerArea(position, int(placed.size()), display, p.avoiding, sharesCornerWithReminders);
        cards->place(surface, p);
    };
    // Both kinds form one stack only at the same position, and for a custom position only at the
    // very same point.
    const bool together = eventsPosition == remindersPosition
        && (eventsPosition != NimboOverlayCardPosition::custom || eventsPoint == remindersPoint);
    // Events come first in the list, so a shared stack takes their position, which equals that of
    // the reminders here. A single group uses its own.
    if (together || groups.size() == 1) {
        const bool eventsOnly = groups.first().kind == NimboAgendaKind::events;
        placeGroups(groups, eventsOnly ? eventsPosition : remindersPosition, eventsOnly ? eventsPoint : remindersPoint);
    } else if (remindersPosition == NimboOverlayCardPosition::custom) {
        // A card at a custom point goes first, because the user chose its place; the other is then
        // placed with that frame among those to avoid. Custom events need no case of their own, as
        // the last branch places events first anyway.
        placeGroups({groups.at(1)}, remindersPosition, remindersPoint);
        placeGroups({groups.at(0)}, eventsPosition, eventsPoint);
    } else {
        placeGroups({groups.at(0)}, eventsPosition, eventsPoint);
        placeGroups({groups.at(1)}, remindersPosition, remindersPoint);
    }
    // 17.
    cards->updatePanelVisibility();
    // The close buttons are new, so their hover state is worked out from where the pointer is now
    // instead of waiting for it to move.
    cards->updateCloseHover(pointerLocation ? pointerLocation() : QCursor::pos());
}

// Hides a card at the level that made it show: the schedule of the running rest, the style on this
// display, or the general preferences. What is recorded here has to match the rules in
// presentsAgendaCard(), or the card would come back with the next redraw.
void Nimbrella::dismissAgendaCard(NimboAgendaKind kind, const QString &displayID)
{
    const NimboCoverPresentation presentation = coverPresentation();
    // 1. A running scheduled rest that shows the card: switched off for this rest.
    if (mode != NimboMode::preview && !presentation.scheduledStyle(displayID) && coverLook.scheduledRestOverlays) {
        const std::optional<bool> shown =
            kind == NimboAgendaKind::events ? coverLook.scheduledRestOverlays->events : coverLook.scheduledRestOverlays->reminders;
        // Only an explicit yes from the schedule is switched off here; unset and off go on to the
        // steps below.
        if (shown == true) {
            setCardVisibility(kind == NimboAgendaKind::reminders ? QStringLiteral("reminder_items")
                                                                 : QStringLiteral("calendar_events"),
                              false, true, false);
            return;
        }
    }
    // 2-4.
    const std::optional<NimboDisplayStyle> style = presentation.assignedPresentation(displayID);
    if (!style) {
        // Without a style, closing in a preview is remembered for the preview only and leaves the
        // preferences alone. Drawing again is enough, since the store's wants have not changed.
        if (mode == NimboMode::preview) {
            hiddenAgendaPreviewCards.insert(kind);
            renderAgenda();
            return;
        }
        NimboAgendaPreferences preferences = agenda().preferences();
        (kind == NimboAgendaKind::reminders ? preferences.showReminders : preferences.showEvents) = false;
        agenda().setPreferences(preferences);
    } else if (mode == NimboMode::preview) {
        // Kept per display and style, so the same style on another display still shows the card.
        hiddenAgendaDisplayCards[displayID][style->id].insert(kind);
    } else {
        // The lasting form for a real rest; presentsAgendaCard() asks for it only outside a
        // preview.
        displayStyles().hideAgendaCard(kind, displayID, style->id);
    }
    refreshAgendaPresentation();
}

// Starts a preview made for the agenda, and only from the clear mode with a display to show it on.
// An open position editor or a pending authentication keeps it from starting.
void Nimbrella::previewAgenda()
{
    if (operationMode == OperationMode::meeting || mode != NimboMode::clear || targetDisplays().isEmpty() || positionEditor
        || restoreAuthenticationPending())
        return;
    // Set before the preview begins, because canPresentAgenda() and the sample rows depend on it
    // while the covers are drawn. If the preview did not start, the flag is taken back so it
    // cannot colour a later one.
    coverLook.previewsAgenda = true;
    preview(false, std::nullopt);
    if (mode != NimboMode::preview)
        coverLook.previewsAgenda = false;
    else if (CoverWindow *cover = CoverWindow::previewKeyboardCover(covers.values()))
        cover->takePreviewKeyboard();
}

// Gives an empty function when there is no settings window or no focus return was begun, so a
// caller has to test the result before calling it.
std::function<void()> Nimbrella::returnFocusAfterSettingsPermission(bool allowsSystemSettings)
{
    if (!m_settings)
        return {};
    const std::optional<QUuid> token = m_settings->beginPermissionFocusReturn(allowsSystemSettings);
    if (!token)
        return {};
    QPointer<Nimbrella> self(this);
    const QUuid id = *token;
    return [self, id] {
        // Queued, so the focus returns from the controller's event loop and not in the middle of
        // the permission callback. The settings window is checked again there, as it may have gone
        // in the meantime.
        QMetaObject::invokeMethod(
            self,
            [self, id] {
                if (self && self->m_settings)
                    self->m_settings->finishPermissionFocusReturn(id, self->canOpenSettings());
            },
            Qt::QueuedConnection);
    };
}

// Covers that never had agenda cards are passed over, so moving the pointer does not create
// anything.
void Nimbrella::updateAgendaCloseHover(const QPoint &pointer)
{
    for (CoverWindow *cover : std::as_const(covers))
        if (NimboCoverAgendaCards *cards = NimboCoverAgendaCards::existing(cover))
            cards->updateCloseHover(pointer);
}

// Connects the settings window to the agenda and then brings it up to date. The callbacks hold the
// controller weakly, because the window may still call them when the controller is gone.
void Nimbrella::bindAgendaSettings(NimbrellaSettings &window)
{
    QPointer<Nimbrella> self(this);
    window.onAgendaPreferencesChange = [self](const NimboAgendaPreferences &preferences) {
        if (!self)
            return;
        // Storing the preferences does not update which kinds are wanted on screen; the refresh
        // does that.
        self->agenda().setPreferences(preferences);
        self->refreshAgendaPresentation();
    };
    window.onAgendaAccessRequest = [self](NimboAgendaKind kind) {
        if (!self)
            return;
        // Calendars kept as folders, none found yet: the user shows where.
        AgendaSource *source = self->m_platform.agendaSource();
        const auto sourceKind = kind == NimboAgendaKind::events ? AgendaSource::Kind::events : AgendaSource::Kind::todos;
        // The folder dialog comes before the access request, so a folder chosen there is already
        // known to the source when access is asked for.
        if (source && source->addsFolders() && source->access(sourceKind) == AgendaSource::Access::notDetermined)
            self->addAgendaFolder();
        std::function<void()> returnFocus = self->returnFocusAfterSettingsPermission(false);
        // The kind is passed on to the settings page so it can tell which request has just ended.
        // Focus goes back last, after the page and the cards show the new state.
        self->agenda().requestAccess(kind, [self, kind, returnFocus] {
            if (!self)
                return;
            self->refreshOverlayOptions();
            self->syncAgendaSettings(kind);
            self->renderAgenda();
            if (returnFocus)
                returnFocus();
        });
    };
    window.onPreviewAgenda = [self] {
        if (self)
            self->previewAgenda();
    };
    window.onAgendaPositionChange = [self](NimboOverlayCardPosition position) {
        if (!self)
            return;
        self->setOverlayCardPosition(position, OverlayCard::agenda);
    };
    window.onEditAgendaPosition = [self](QScreen *screen) {
        if (self)
            self->editPosition(NimboPositionTarget::agenda, screen);
    };
    window.onGlobalRestContentChange = [self](NimboAutomationStyleOverlay kind, bool enabled) {
        if (self)
            self->setCardVisibility(NimboAutomationOverlays::rawValue(kind), enabled, true, true);
    };
    window.onReminderVisibilityChange = [self](NimboReminderVisibility visibility) {
        if (self)
            self->setGlobalReminderVisibility(visibility);
    };
    if (m_agendaSourcesPage) {
        // Only a source that works with folders gets the action for adding one.
        if (m_platform.agendaSource() && m_platform.agendaSource()->addsFolders())
            m_agendaSourcesPage->onAddAgendaFolder = [self](NimboAgendaKind) {
                if (self)
                    self->addAgendaFolder();
            };
        m_agendaSourcesPage->syncAgendaPosition(overlayCardPosition(OverlayCard::agenda));
    }
    agenda().refresh();
    refreshOverlayOptions();
    syncAgendaSettings();
    renderAgenda();
}

// Does nothing until the settings have been opened and the page exists. The kind is left empty for
// ordinary updates and set only when an access request for it has ended.
void Nimbrella::syncAgendaSettings(std::optional<NimboAgendaKind> completingAccessRequest)
{
    if (settingsOpened && m_agendaSourcesPage)
        m_agendaSourcesPage->syncAgenda(agenda().preferences(), agenda().snapshot(), completingAccessRequest);
}

// Adds a folder picked by the user to the source and to the saved list, which agenda() reads back
// when the store is first made.
void Nimbrella::addAgendaFolder()
{
    AgendaSource *source = m_platform.agendaSource();
    QWidget *window = m_settings ? static_cast<QWidget *>(m_settings->window()) : nullptr;
    const QString folder = source ? QFileDialog::getExistingDirectory(window, L("选择日历文件夹"), QDir::homePath()) : QString();
    // An empty path means a cancelled dialog or no source. It is tested first, so the source is
    // known to exist when addFolder() is called. A folder the source refuses is not saved.
    if (folder.isEmpty() || !source->addFolder(folder))
        return;
    QStringList folders = defaults.value(QString::fromLatin1(kAgendaFoldersKey)).toStringList();
    // A folder already in the list is not saved twice, but the agenda is still refreshed.
    if (!folders.contains(folder)) {
        folders << folder;
        defaults.setValue(QString::fromLatin1(kAgendaFoldersKey), folders);
    }
    agenda().refresh();
}

// The choice is refused only when all three hold: no preview, restore verification on, and a rest
// session running. The cards and the menu are refreshed either way, so they show the setting that
// really applies.
void Nimbrella::setGlobalReminderVisibility(NimboReminderVisibility visibility)
{
    // A protected rest cannot be loosened from the settings window.
    if (mode == NimboMode::preview || !isRestoreVerificationOn() || !restDisplaySession) {
        NimboReminderPreferences::setVisibility(defaults, visibility);
        // The separate hiding key goes at the same time, so it cannot stay behind next to the new
        // choice.
        defaults.remove(QStringLiteral("hideAppRemindersOnRest"));
    }
    refreshRestReminderCards(false);
    refreshMenu();
}
