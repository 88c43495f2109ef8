// The cover-card members of the application controller: where the agenda and
// player cards sit, which displays receive the cards that are not shown
// everywhere, and the switches of each kind of card.
#include "main/Nimbrella.h"

#include "main/cards/NimboAgendaPreferences.h"
#include "main/cards/NimboOverlayCardFrame.h"
#include "main/covers/CoverWindow.h"
#include "main/covers/NimboCoverPresentation.h"
#include "main/notices/NimboReminderPreferences.h"
#include "main/settings/NimboAgendaSourcesPage.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/notices/NimboRestReminderPlacement.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCursor>
#include <QTimer>

namespace {

// One card's pair of settings keys, so the position code below can serve either card by looking
// its keys up instead of branching at each read and write.
struct CardKeys
{
    QString position, point;
};

// Only the player is tested for, so any other value gets the agenda's keys. A further kind of card
// would share the agenda's stored place until it has a branch here.
CardKeys keys(Nimbrella::OverlayCard card)
{
    if (card == Nimbrella::OverlayCard::player)
        return {QStringLiteral("nimboPlayerPosition"), QStringLiteral("nimboPlayerCustomPosition")};
    return {QStringLiteral("nimboAgendaPosition"), QStringLiteral("nimboAgendaCustomPosition")};
}

// The override field of a running scheduled rest that a card name switches.
std::optional<bool> NimboRestScheduleOverlays::*overrideField(const QString &card)
{
    // Names are compared exactly, including case. They are the same strings that setCardVisibility
    // and isCardShown compare, so a renamed card has to change in all three places.
    if (card == QLatin1String("calendar_events"))
        return &NimboRestScheduleOverlays::events;
    if (card == QLatin1String("reminder_items"))
        return &NimboRestScheduleOverlays::reminders;
    if (card == QLatin1String("player"))
        return &NimboRestScheduleOverlays::player;
    if (card == QLatin1String("battery"))
        return &NimboRestScheduleOverlays::battery;
    if (card == QLatin1String("app_reminders"))
        return &NimboRestScheduleOverlays::appReminders;
    // A null member pointer marks an unknown name. Callers must test it before applying it to an
    // overlays value, since dereferencing a null member pointer is undefined.
    return nullptr;
}

} // namespace

// ---- Positions ---------------------------------------------------------------------------------

NimboOverlayCardPosition Nimbrella::overlayCardPosition(OverlayCard card) const
{
    // A stored string that matches no position yields no value, and the card then sits at the top
    // right.
    return NimboEnum::fromRawValue<NimboOverlayCardPosition>(defaults.stringValue(keys(card).position))
        .value_or(NimboOverlayCardPosition::topRight);
}

// The current position is passed along with the stored custom point, because the point alone does
// not tell whether the card is using it.
QPointF Nimbrella::currentCustomPoint(OverlayCard card) const
{
    return NimboOverlayCardFrame::unitPoint(overlayCardPosition(card),
                                            NimboOverlayCardFrame::storedPoint(defaults, keys(card).point));
}

// Only the point is written. The position setting is not switched to custom and no card is
// redrawn, so a caller that wants either has to do it itself.
void Nimbrella::setOverlayCardPoint(QPointF point, OverlayCard card)
{
    NimboOverlayCardFrame::storePoint(defaults, keys(card).point, point);
}

// Position, switch and environment changes ask this before they redraw the agenda and player
// cards. Outside a self-check run the answer is always true.
bool Nimbrella::replacesCardsNow() const
{
    // A self-check run only moves cards it is showing as samples.
    if (!isSelfCheckRun())
        return true;
    // Either reason is enough: a style preview that shows content samples, or an open position
    // editor.
    return (coverLook.displayStylePreview && coverLook.displayStylePreview->showsContentSamples) || positionEditor.has_value();
}

// The setting is stored before anything else, so the refresh queued at the end reads the new
// position back through overlayCardPosition.
void Nimbrella::setOverlayCardPosition(NimboOverlayCardPosition position, OverlayCard card)
{
    // 1.
    defaults.setValue(keys(card).position, NimboEnum::rawValue(position));
    // 2. An open settings window shows the position however it was set.
    if (settingsOpened && m_settings) {
        // The agenda page can be absent while the settings window is open, hence its own test. The
        // player's options are reached through the window itself.
        if (card == OverlayCard::agenda) {
            if (m_agendaSourcesPage)
                m_agendaSourcesPage->syncAgendaPosition(position);
        } else {
            m_settings->playerCardOptions().syncNimboPlayerPosition(position);
        }
    }
    // 3, 4.
    if (!replacesCardsNow())
        return;
    // The redraw waits for the next turn of the event loop, so whatever changed the position
    // finishes first. The lambda copies the card because it runs after this call has returned.
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(0, this, [self, card] {
        if (!self)
            return;
        if (card == OverlayCard::agenda)
            self->refreshAgendaPresentation();
        else
            self->refreshNimboPlayer();
    });
}

// ---- Destinations -------------------------------------------------------------------------------

NimboCardDestinations::Destination
Nimbrella::cardDestinations(const NimboRestReminderDisplayTarget &target, const QList<NimboDisplay> &among,
                            const std::optional<QString> &previous, bool globallyVisible, bool appliesLocalVisibility,
                            std::optional<bool> scheduledVisibility, bool coveredOnly,
                            const std::function<std::optional<bool>(const NimboDisplayStyle &)> &localVisibility) const
{
    // One presentation is taken before the loop, so all displays are judged against the same one.
    // A pointerLocation function, when set, takes the place of the real cursor.
    const NimboCoverPresentation presentation = coverPresentation();
    // An automatic target follows the pointer to its display.
    const QPoint pointer = pointerLocation ? pointerLocation() : QCursor::pos();
    // displayStyles() cannot be called on a const object, so the cast lets this const method reach
    // the list, which it only reads.
    const QList<NimboDisplayStyle> &styles = const_cast<Nimbrella *>(this)->displayStyles().styles();
    NimboCardDestinations::Request request;
    request.target = target;
    request.previous = previous;
    request.globallyVisible = globallyVisible;
    request.appliesLocalVisibility = appliesLocalVisibility;
    request.scheduledVisibility = scheduledVisibility;
    request.coveredOnly = coveredOnly;
    for (const NimboDisplay &display : among) {
        NimboCardDestinations::Display d;
        d.id = display.identifier;
        // A display without a cover gives null here, so each test below checks the cover first. A
        // cover that exists but is hidden does not count as covered.
        const CoverWindow *cover = covers.value(display.displayID);
        d.showsOnlineVideo = cover && cover->contentView() && cover->usesOnlineVideo;
        d.covered = cover && cover->isVisible();
        d.containsPointer = display.frame().contains(pointer);
        // The style is asked only on a covered display and only when local visibility applies.
        // Otherwise styleVisibility keeps its initial value, which is not the same as a style
        // answering false.
        if (d.covered && appliesLocalVisibility && localVisibility)
            if (const auto style = presentation.assignedPresentation(display.identifier))
                d.styleVisibility = localVisibility(*style);
        // A scheduled style counts only while its ID is still found in the style library, so an ID
        // left over from a removed style is ignored. In black screen mode no display reports one.
        const auto scheduledID = coverLook.scheduledStyleIDs.constFind(display.identifier);
        d.showsScheduledStyle = operationMode != OperationMode::blackScreen
            && scheduledID != coverLook.scheduledStyleIDs.constEnd()
            && std::any_of(styles.begin(), styles.end(), [&](const NimboDisplayStyle &s) { return s.id == *scheduledID; });
        request.among.append(d);
    }
    return NimboCardDestinations::compute(request);
}

// A preview looks only at the previewed rest's overrides and never at those of a running rest.
// Without a scheduled rest preview it has none, even if scheduledRestOverlays is set.
std::optional<NimboRestScheduleOverlays> Nimbrella::overlayOverridesInForce() const
{
    if (mode == NimboMode::preview)
        return coverLook.scheduledRestPreview ? coverLook.scheduledRestPreview->overlayOverrides : std::nullopt;
    return coverLook.scheduledRestOverlays;
}

NimboReminderVisibility Nimbrella::cardReminderVisibility(bool isProtected, std::optional<bool> displayOverride) const
{
    return reminderPresentation(isProtected, displayOverride, false);
}

NimboCardDestinations::Destination Nimbrella::restReminderDestinations()
{
    // While the reminder itself is being previewed, the usual visibility rules are set aside below
    // so that the card can be seen.
    const bool previews = coverLook.previewsReminder;
    // Protection is left out of account in a preview, whatever the restore verification setting
    // says.
    const bool isProtected = mode != NimboMode::preview && isRestoreVerificationOn();
    // Every visibility except afterRest counts as shown during the rest. An empty override asks
    // for the answer without any display's say.
    auto shows = [this, isProtected](std::optional<bool> displayOverride) {
        return cardReminderVisibility(isProtected, displayOverride) != NimboReminderVisibility::afterRest;
    };
    // This stays empty unless the overrides mention app reminders. When they do, the value still
    // goes through shows() rather than being used as it is, so protection has its part in the
    // result.
    std::optional<bool> scheduled;
    if (const auto overrides = overlayOverridesInForce(); overrides && overrides->appReminders)
        scheduled = shows(overrides->appReminders);
    const auto target = NimboCardDestinations::storedTarget(defaults, QStringLiteral("restReminderDisplayTarget"),
                                                            QStringLiteral("restReminderTargetDisplayID"),
                                                            NimboRestReminderDisplayTarget::Mode::restScope);
    // With previewsReminder set, the card is globally visible, styles have no say and uncovered
    // displays are allowed. In preview mode without it, the normal visibility applies, styles are
    // asked and only covered displays qualify.
    return cardDestinations(target, restDisplays(), automaticReminderDisplay, previews || shows(std::nullopt), !previews,
                            scheduled, mode == NimboMode::preview && !previews,
                            [shows](const NimboDisplayStyle &style) -> std::optional<bool> {
                                // A style with no choice of its own returns no value, which leaves
                                // the decision to the other rules. Returning false would hide the
                                // card there.
                                if (!style.showsAppReminders)
                                    return std::nullopt;
                                return shows(style.showsAppReminders);
                            });
}

NimboRestReminderDisplayTarget Nimbrella::nimboPlayerDisplayTarget() const
{
    return NimboCardDestinations::storedTarget(defaults, QStringLiteral("nimboPlayerDisplayTarget"),
                                               QStringLiteral("nimboPlayerTargetDisplayID"),
                                               NimboRestReminderDisplayTarget::Mode::automatic);
}

NimboCardDestinations::Destination Nimbrella::playerDestinations()
{
    // Missing overrides and overrides that leave the player unset both end up as an empty
    // scheduled visibility in the call below.
    const auto overrides = overlayOverridesInForce();
    NimboCardDestinations::Destination destination = cardDestinations(
        nimboPlayerDisplayTarget(), restDisplays(), automaticPlayerDisplay, defaults.boolValue(QStringLiteral("nimboPlayerEnabled")),
        true, overrides ? overrides->player : std::nullopt, mode == NimboMode::preview,
        [](const NimboDisplayStyle &style) { return style.showsPlayer; });
    // A style preview shows the player only where a style is in force.
    if (mode == NimboMode::preview && !coverLook.scheduledRestPreview) {
        const NimboCoverPresentation presentation = coverPresentation();
        // Displays without an assigned style are dropped first. The automatic choice is then
        // cleared if its display was among them, because showNimboPlayer remembers that choice and
        // it must name a display that still has a card.
        destination.ids.removeIf([&](const QString &id) { return !presentation.assignedPresentation(id).has_value(); });
        if (destination.automatic && !destination.ids.contains(*destination.automatic))
            destination.automatic.reset();
    }
    return destination;
}

NimboRestReminderPosition Nimbrella::effectiveRestReminderPosition(const QString &identifier) const
{
    // Covers are keyed by display ID while the caller has the string identifier, so they are
    // searched. A style's reminder position counts only when its display has a cover; in all other
    // cases the stored default applies.
    for (const CoverWindow *cover : std::as_const(covers)) {
        if (cover->displayIdentifier != identifier)
            continue;
        if (const auto style = assignedPresentation(identifier); style && style->appReminderPosition)
            return *style->appReminderPosition;
        break;
    }
    return NimboRestReminderPlacement::fromDefaults(defaults);
}

// ---- Card switches ------------------------------------------------------------------------------

void Nimbrella::setCardVisibility(const QString &card, bool enabled, bool enablesAgenda, bool globalOnly)
{
    // 1. A running scheduled rest's override changes for this rest only.
    const auto field = overrideField(card);
    // The override is changed only if the rest already has one for this card. With player set to
    // true and events unset, switching the player changes the override and leaves the stored
    // setting alone, while switching events goes on to the stored setting.
    if (!globalOnly && field && coverLook.scheduledRestOverlays && (*coverLook.scheduledRestOverlays.*field).has_value()) {
        *coverLook.scheduledRestOverlays.*field = enabled;
        QPointer<Nimbrella> self(this);
        // Whether cards may be redrawn is settled now, not when the timer fires, so the queued
        // refresh follows the state at the moment of the switch.
        const bool replaces = replacesCardsNow();
        QTimer::singleShot(0, this, [self, replaces] {
            if (!self || !replaces)
                return;
            self->refreshAgendaPresentation();
            self->refreshNimboPlayer();
        });
        refreshBatteryIndicators();
        refreshRestReminderCardsForSwitch();
        refreshMenu();
        refreshOverlayOptions();
        return;
    }
    // 2.
    if (card == QLatin1String("calendar_events"))
        setAgendaCard(NimboAgendaKind::events, enabled, enablesAgenda);
    else if (card == QLatin1String("reminder_items"))
        setAgendaCard(NimboAgendaKind::reminders, enabled, enablesAgenda);
    else if (card == QLatin1String("player"))
        setNimboPlayerEnabled(enabled);
    else if (card == QLatin1String("battery"))
        setBatteryCardEnabled(enabled);
    else if (card == QLatin1String("app_reminders")) {
        // The stored key says hidden, so the value is inverted: switching the card on stores
        // false.
        defaults.setValue(QStringLiteral("hideAppRemindersOnRest"), !enabled);
        // Clearing the hide flag is not enough while reminders are set to wait until after the
        // rest, since isCardShown requires both. Switching the card off leaves the visibility
        // choice as it was.
        if (enabled && NimboReminderPreferences::visibility(defaults) == NimboReminderVisibility::afterRest)
            NimboReminderPreferences::setVisibility(defaults, NimboReminderVisibility::automatic);
        refreshRestReminderCardsForSwitch();
    }
    // 3.
    refreshOverlayOptions();
}

bool Nimbrella::isCardShown(const QString &card) const
{
    const auto field = overrideField(card);
    if (!field)
        return false;
    // A running rest's override wins over the stored setting, in the same order as
    // setCardVisibility writes them, so a switch reads back what it last changed.
    if (coverLook.scheduledRestOverlays && (*coverLook.scheduledRestOverlays.*field).has_value())
        return *(*coverLook.scheduledRestOverlays.*field);
    if (card == QLatin1String("calendar_events"))
        return agendaCardWanted(NimboAgendaKind::events);
    if (card == QLatin1String("reminder_items"))
        return agendaCardWanted(NimboAgendaKind::reminders);
    if (card == QLatin1String("player"))
        return defaults.boolValue(QStringLiteral("nimboPlayerEnabled"));
    if (card == QLatin1String("battery"))
        return batteryCardEnabled();
    // Only app_reminders gets this far, because unknown names have already returned false.
    return !defaults.boolValue(QStringLiteral("hideAppRemindersOnRest"))
        && NimboReminderPreferences::visibility(defaults) != NimboReminderVisibility::afterRest;
}

void Nimbrella::toggleCardVisibility(const QString &card)
{
    // The item shows whether the card is on: choosing it switches the card over.
    const bool enabled = !isCardShown(card);
    QPointer<Nimbrella> self(this);
    // The wanted state was worked out before the timer and is passed by value. The last two
    // arguments let the switch enable the agenda and let a running rest's override take the
    // change.
    QTimer::singleShot(0, this, [self, card, enabled] {
        if (self)
            self->setCardVisibility(card, enabled, true, false);
    });
}

void Nimbrella::refreshCardVisibilityItems()
{
    if (!m_statusMenu)
        return;
    // The map's keys are card names and go straight to isCardShown. Entries without an item are
    // skipped.
    const auto &items = m_statusMenu->items().cardVisibilityMenuItems;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        if (it.value())
            it.value()->setChecked(isCardShown(it.key()));
}

// ---- What each switch turns on or off -------------------------------------------------------------

namespace {

// The battery card's choices share this one dictionary, with the switch under "enabled".
const QString kBatteryPreferences = QStringLiteral("restBatteryPreferences");

} // namespace

bool Nimbrella::batteryCardEnabled() const
{
    // Only a real boolean counts. A missing entry, a number 1 or the text "true" all read as off.
    const QVariant enabled = defaults.dictionaryValue(kBatteryPreferences).value(QStringLiteral("enabled"));
    return enabled.typeId() == QMetaType::Bool && enabled.toBool();
}

void Nimbrella::setBatteryCardEnabled(bool enabled)
{
    // Only the switch changes; the card's other choices stay as stored.
    QVariantMap preferences = defaults.dictionaryValue(kBatteryPreferences);
    // The whole dictionary is read, changed in one entry and written back, because the settings
    // hold it as a single value.
    preferences.insert(QStringLiteral("enabled"), enabled);
    defaults.setValue(kBatteryPreferences, preferences);
    // An open rest power page shows the switch however it was flipped.
    syncRestPowerPane();
    refreshBatteryIndicators();
    refreshAgendaPresentation();
}

void Nimbrella::refreshRestReminderCardsForSwitch()
{
    refreshRestReminderCards(false);
}
