// Scenarios: the preview of one display style on one display, as the style
// library shows it. With sample content every sample card appears where the
// style puts it and follows its overlay choices; while a card's position is
// edited that card alone shows, and only finishing commits the point.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCardPlacementGuideView.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/notices/NimboReminderToast.h"
#include "main/rest/NimboBattery.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/views/NimboOverlayCardPanel.h"

#include <QJsonArray>

#include <cstdio>

namespace {

// The fixture both checks preview: frosted, nothing stored anywhere.
NimboDisplayStyle stylePreviewFixture(const QString &name)
{
    // The card switches are left at the style's defaults, and testStyleContentSamples expects all
    // cards to appear with them. Each check then sets the switches and positions it needs.
    NimboDisplayStyle style(name);
    style.id = QUuid::createUuid();
    style.background = NimboStyle::frosted;
    style.usesLegacyRandomBackground = false;
    style.appearance = NimboAppearance();
    style.appearance.ribbedColor = NimboColor{0.08, 0.25, 0.29};
    // Colour parts are fractions of 1, so 37 / 255.0 is about 0.145. The decimal point matters:
    // integer division would give 0.
    style.appearance.tidalColors = {NimboColor{37 / 255.0, 53 / 255.0, 80 / 255.0}, NimboColor{89 / 255.0, 101 / 255.0, 112 / 255.0}};
    style.clock.enabled = false;
    style.clock.style = NimboClockStyle::digital;
    return style;
}

QList<QRectF> agendaFrames(const CoverWindow *cover)
{
    // Without a cover or without agenda cards the list is empty, so callers can compare its size
    // without a null check.
    const NimboCoverAgendaCards *cards = cover ? NimboCoverAgendaCards::existing(cover) : nullptr;
    return cards ? cards->visibleFrames() : QList<QRectF>();
}

bool agendaCardVisible(const CoverWindow *cover, NimboAgendaKind kind)
{
    // A missing cover, card set or view counts as not visible, the same answer as for a hidden
    // card.
    const NimboCoverAgendaCards *cards = cover ? NimboCoverAgendaCards::existing(cover) : nullptr;
    const QWidget *view = cards ? cards->view(kind) : nullptr;
    return view && view->isVisible();
}

// A widget or one of its ancestors is hidden.
bool hiddenInTree(const QWidget *view)
{
    // isHidden() tells only about the widget itself, so the walk goes up through the parents to
    // catch a hidden container. A null view gives false.
    for (; view; view = view->parentWidget())
        if (view->isHidden())
            return true;
    return false;
}

} // namespace

// Previews the same fixture twice, first with every card on and then with reminders alone. The
// checks sit in a lambda so that a failed one still comes back to the clean-up at the end instead
// of leaving the function.
bool Nimbrella::testStyleContentSamples(const std::optional<NimboDisplay> &display)
{
    // 1.
    if (!display)
        return false;
    // 2.
    clearNimbos(std::nullopt);
    const bool wasRunning = automationRunning;
    automationRunning = true;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3.
    const QRect visible = display->info.visibleFrame.isEmpty() ? display->frame() : display->info.visibleFrame;
    // The line that separates left from right cards. For a frame from 0 with width 1440 it is 720;
    // QRect's own centre would be the whole number 719.
    const double M = QRectF(visible).center().x();
    NimboDisplayStyle fixture = stylePreviewFixture(QStringLiteral("Content sample fixture"));
    // Both agenda cards go to the left, so step 5 expects two frames and both centres below M.
    fixture.agendaPosition = NimboOverlayCardPosition::topLeft;
    fixture.remindersPosition = NimboOverlayCardPosition::topLeft;
    fixture.playerPosition = NimboOverlayCardPosition::bottomLeft;
    fixture.batteryPosition = NimboRestReminderPosition::topRight;
    fixture.appReminderPosition = NimboRestReminderPosition::bottomRight;

    auto run = [&]() -> bool {
        // 4.
        previewDisplayStyle(fixture, display->identifier, true);
        // 5.
        const CoverWindow *cover = covers.value(display->displayID);
        const QList<QRectF> agenda = agendaFrames(cover);
        // The size is checked first because all_of is true for an empty list.
        if (!cover || agenda.size() != 2
            || !std::all_of(agenda.cbegin(), agenda.cend(), [M](const QRectF &f) { return f.center().x() < M; }))
            return false;
        // 6.
        const NimboPlayerPanel *player = nimboPlayerPanels.value(display->identifier);
        // The player is placed at the bottom left, so its centre must be below M. The panel is
        // tested for null before its geometry is read.
        if (!player || !player->didShow() || !player->panel() || QRectF(player->panel()->geometry()).center().x() >= M)
            return false;
        // 7.
        const NimboReminderToast *toast = reminderToasts.value(display->identifier);
        // App reminders sit at the bottom right, so the comparison is the other way round: a
        // centre at or left of M is refused.
        if (!toast || toast->items.isEmpty() || !toast->panel() || QRectF(toast->panel()->geometry()).center().x() <= M)
            return false;
        // 8.
        if (presentedReminderItems.isEmpty() || presentedReminderItems.first().reminder.title != L("会议提醒示例"))
            return false;
        // 9.
        const std::optional<NimboBatterySnapshot> battery = presentedBattery();
        // The sample reading is a fixed 68 percent on battery power. The preview must not be
        // subscribed to battery notifications while showing it.
        if (!battery || battery->percent != 68 || battery->power != NimboBatterySnapshot::battery || receivesBatteryNotifications())
            return false;
        // 10.
        clearNimbos(std::nullopt);
        // Reminders stay on as the only card, so the second preview shows that each switch is
        // followed separately.
        fixture.showsEvents = false;
        fixture.showsReminders = true;
        fixture.showsPlayer = false;
        fixture.showsBattery = false;
        fixture.showsAppReminders = false;
        previewDisplayStyle(fixture, display->identifier, true);
        // 11.
        const NimboAutomationResult status = automationFrontEnd().performAutomation(QStringLiteral("get_status"), {});
        if (!status.isSuccess() || status.result().value(QStringLiteral("battery_indicator_visible")) != QJsonValue(false))
            return false;
        // Starts as false, so a status without an entry for this display does not pass. The loop
        // stops at the first matching entry.
        bool overlaysRight = false;
        for (const QJsonValue &entry : status.result().value(QStringLiteral("effective_overlays")).toArray()) {
            const QJsonObject o = entry.toObject();
            if (o.value(QStringLiteral("display_id")).toString() != display->identifier)
                continue;
            // Comparing with QJsonValue(false) demands a real false: a missing key is undefined
            // and does not match.
            overlaysRight = o.value(QStringLiteral("calendar_events")) == QJsonValue(false)
                && o.value(QStringLiteral("reminder_items")) == QJsonValue(true) && o.value(QStringLiteral("player")) == QJsonValue(false)
                && o.value(QStringLiteral("battery")) == QJsonValue(false)
                && o.value(QStringLiteral("app_reminders")) == QJsonValue(false);
            break;
        }
        if (!overlaysRight)
            return false;
        // 12.
        cover = covers.value(display->displayID);
        if (!cover || agendaFrames(cover).size() != 1)
            return false;
        // 13.
        player = nimboPlayerPanels.value(display->identifier);
        toast = reminderToasts.value(display->identifier);
        // The player and toast objects may still exist; what counts is that the player is not
        // shown and the toast has no items.
        if ((player && player->didShow() && player->isShown()) || (toast && !toast->items.isEmpty()))
            return false;
        // 14.
        return !presentedBattery();
    };
    // The outcome is kept until the automation flag has been put back and the preview cleared.
    const bool passed = run();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 15.
    automationRunning = wasRunning;
    clearNimbos(std::nullopt);
    return passed;
}

// For each of the three cards the preview is opened twice. The first is closed without finishing
// and must commit an empty value; the second is finished and must commit the saved point. The
// commit callback records what it receives, so the number of calls is checked as well as the
// value.
bool Nimbrella::testStylePositionPreview(const std::optional<NimboDisplay> &display)
{
    // 1.
    if (!display)
        return false;
    // 2.
    clearNimbos(std::nullopt);
    NimboDisplayStyle fixture = stylePreviewFixture(QStringLiteral("Position preview fixture"));
    // The switches are set against the expected result on purpose. Agenda and reminders are off
    // yet must show while edited; battery and app reminders are on yet must stay out of sight.
    fixture.showsEvents = false;
    fixture.showsReminders = false;
    fixture.showsPlayer = true;
    fixture.showsBattery = true;
    fixture.showsAppReminders = true;
    fixture.agendaPosition = NimboOverlayCardPosition::custom;
    fixture.remindersPosition = NimboOverlayCardPosition::custom;
    fixture.playerPosition = NimboOverlayCardPosition::custom;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 3.
    const std::pair<NimboPositionTarget, const char *> targets[] = {
        {NimboPositionTarget::agenda, "agenda"}, {NimboPositionTarget::reminders, "reminders"}, {NimboPositionTarget::player, "player"}};
    for (const auto &[target, name] : targets) {
        // 3.1, 3.2
        auto committed = std::make_shared<QList<std::optional<QPointF>>>();
        auto commit = [committed](std::optional<QPointF> point) { committed->append(point); };
        previewDisplayStyle(fixture, display->identifier, false, target, commit);
        // 3.3
        const CoverWindow *cover = covers.value(display->displayID);
        const NimboPlayerPanel *player = nimboPlayerPanels.value(display->identifier);
        const NimboReminderToast *toast = reminderToasts.value(display->identifier);
        const bool playerShown = player && player->didShow() && player->isShown();
        const QList<NimboCardPlacementGuideView *> guides =
            cover ? cover->findChildren<NimboCardPlacementGuideView *>() : QList<NimboCardPlacementGuideView *>();
        // Each card's visibility must equal whether it is the target. For the player target the
        // two agenda cards must be false and the player true, so a missing card and an extra one
        // both fail.
        const bool visibility = cover && agendaCardVisible(cover, NimboAgendaKind::events) == (target == NimboPositionTarget::agenda)
            && agendaCardVisible(cover, NimboAgendaKind::reminders) == (target == NimboPositionTarget::reminders)
            && playerShown == (target == NimboPositionTarget::player) && !guides.isEmpty() && guides.first()->parentWidget()
            && (!cover->isVisible() || !cover->batteryOverlay || !cover->batteryOverlay->parentWidget()
                || hiddenInTree(cover->batteryOverlay))
            && (!toast || toast->items.isEmpty());
        if (!visibility) {
            std::printf("stylePositionPreview wrong visible card for %s\n", name);
            std::fflush(stdout);
            clearNimbos(std::nullopt);
            return false;
        }
        // 3.4
        saveStylePreviewPosition(QPointF(0.38, 0.62));
        // Saving a position while editing only keeps it pending: no commit may have arrived yet.
        bool held = committed->isEmpty();
        // 3.5
        closePreviewFromPanel(false);
        // Closing with false drops the pending (0.38, 0.62). Exactly one commit arrives, holding
        // no point, and the mode is back to clear.
        held = held && committed->size() == 1 && !committed->first() && mode == NimboMode::clear;
        // 3.6
        committed->clear();
        previewDisplayStyle(fixture, display->identifier, false, target, commit);
        saveStylePreviewPosition(QPointF(0.23, 0.74));
        finishPositionAdjustment();
        // Finishing commits the new point once, and also takes the covers away.
        held = held && committed->size() == 1 && committed->first() == QPointF(0.23, 0.74) && mode == NimboMode::clear
            && covers.isEmpty();
        if (!held) {
            clearNimbos(std::nullopt);
            return false;
        }
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 4.
    clearNimbos(std::nullopt);
    return true;
}
