// Scenario: reminders that come due while the displays are covered. First
// the reminder sub-checks (agenda rows, card sizes, list order, backdrop,
// bodies and tools, moved dates), the snooze choices and the brightness
// scale's snapping; then three reminders queued on a covered display: which
// displays show their stacks, in which corner and how far from the edge,
// which card is in front, the tools that move and dismiss them, the fallback
// from a display that is gone, and the cards hidden while the screen is
// locked.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/cards/NimboAgendaView.h"
#include "main/displays/NimboBrightnessScale.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/notices/NimboReminderToast.h"
#include "main/notices/NimboRestReminderPlacement.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboReminderFixtures.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QScopeGuard>

#include <cmath>

namespace {

bool showsInFront(const NimboReminderToast *stack, const QUuid &id)
{
    const std::optional<HealthReminder> front = stack ? stack->reminder() : std::nullopt;
    return front && front->id == id;
}

} // namespace

bool Nimbrella::testRestReminderQueue()
{
    // The reminder sub-checks; nothing is changed yet.
    if (!NimboAgendaView::previewExpansionPreservesRows() || !NimboReminderPresenter::previewCardPreservesSize()
        || !testReminderListOrdering() || HealthReminderScheduler::snoozePresets != QList<int>{1, 5, 10, 15, 30, 60, 120}
        || !testReminderBackdrop() || !testCustomReminderBody() || !testReminderDatePostponement())
        return false;
    if (NimboBrightnessScale::snapped(49, 0, 100) != 50 || NimboBrightnessScale::snapped(45, 0, 100) != 50
        || NimboBrightnessScale::snapped(44, 0, 100) != 44)
        return false;

    clearNimbos(std::nullopt);
    const NimboSavedSettings saved(defaults, {QStringLiteral("restReminderPosition"),
                                              QLatin1String(NimboRestReminderDisplayTarget::kModeKey),
                                              QLatin1String(NimboRestReminderDisplayTarget::kDisplayKey)});
    const auto restore = qScopeGuard([&] {
        automationRunning = false;
        queuedNimboReminders.clear();
        clearNimbos(std::nullopt);
        saved.restore();
    });
    const QList<NimboDisplay> connected = NimboDisplay::connected(m_platform.displays());
    if (connected.isEmpty())
        return false;
    const QString first = connected.constFirst().identifier;
    const QString last = connected.constLast().identifier;
    QSet<QString> everyDisplay;
    for (const NimboDisplay &display : connected)
        everyDisplay.insert(display.identifier);
    defaults.remove(QLatin1String(NimboRestReminderDisplayTarget::kModeKey));
    defaults.remove(QLatin1String(NimboRestReminderDisplayTarget::kDisplayKey));
    if (NimboRestReminderDisplayTarget::fromDefaults(defaults).mode != NimboRestReminderDisplayTarget::Mode::restScope)
        return false;
    setDisplayNimbos({first}, true);
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    const HealthReminder firstReminder = NimboReminderFixtures::custom(QStringLiteral("First reminder"), HealthReminderSchedule::interval, now + 3600);
    const HealthReminder second = NimboReminderFixtures::custom(QStringLiteral("Second reminder"), HealthReminderSchedule::interval, now + 3600);
    const HealthReminder third = NimboReminderFixtures::custom(QStringLiteral("Third reminder"), HealthReminderSchedule::interval, now + 3600);
    queuedNimboReminders = {firstReminder, second, third};
    refreshRestReminderCards(false);

    auto stacksOn = [this] { return QSet<QString>(reminderToasts.keyBegin(), reminderToasts.keyEnd()); };
    if (NimboPreviewStop::requested(*this))
        return false;
    // The newest reminder shows in front, on the only covered display.
    if (!showsInFront(reminderToasts.value(first), third.id) || reminderToasts.size() != 1)
        return false;
    automationRunning = true;
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    auto showOn = [&](const QJsonObject &arguments) {
        return tools.performAutomation(QStringLiteral("set_rest_reminder_displays"), arguments).isSuccess();
    };
    if (!showOn({{QStringLiteral("mode"), QStringLiteral("restScope")}}) || stacksOn() != QSet<QString>{first})
        return false;
    if (!showOn({{QStringLiteral("mode"), QStringLiteral("allDisplays")}}) || stacksOn() != everyDisplay)
        return false;

    using Corner = NimboRestReminderPosition;
    for (const Corner corner : {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight}) {
        const QString name = NimboEnum::rawValue(corner);
        if (!tools.performAutomation(QStringLiteral("set_rest_reminder_position"), {{QStringLiteral("position"), name}}).isSuccess())
            return false;
        const NimboAutomationResult status = tools.performAutomation(QStringLiteral("get_status"), {});
        const QJsonValue position = status.result().value(QStringLiteral("rest_reminder_position"));
        const QJsonValue displayMode = status.result().value(QStringLiteral("rest_reminder_display_mode"));
        if (!status.isSuccess() || !position.isString() || position.toString() != name || !displayMode.isString()
            || displayMode.toString() != QLatin1String("allDisplays"))
            return false;
        // Each stack 24 points in from its side of the visible frame.
        for (const NimboReminderToast *stack : std::as_const(reminderToasts)) {
            if (stack->items.isEmpty())
                continue;
            if (!stack->positioning)
                return false;
            const QRectF s = stack->positioning->visibleFrame;
            const QRectF f = stack->panel()->geometry();
            const double inset = NimboRestReminderPlacement::isRight(corner) ? s.right() - f.right() : f.left() - s.left();
            if (std::abs(inset - 24) >= 0.5 || !showsInFront(stack, third.id))
                return false;
        }
        // At a bottom corner the newest card is the lowest, next to the corner.
        QList<QUuid> newestFirst;
        for (qsizetype i = queuedNimboReminders.size() - 1; i >= 0 && newestFirst.size() < 2; --i)
            newestFirst << queuedNimboReminders.at(i).id;
        const QList<QUuid> fromTop = NimboRestReminderPlacement::orderedFromTop(corner, newestFirst);
        const bool top = corner == Corner::topLeft || corner == Corner::topRight;
        if (fromTop != (top ? QList<QUuid>{third.id, second.id} : QList<QUuid>{second.id, third.id}))
            return false;
    }

    if (!tools.performAutomation(QStringLiteral("dismiss_rest_reminder"), {{QStringLiteral("reminder_id"), uuidText(second.id)}})
             .isSuccess())
        return false;
    for (const NimboReminderToast *stack : std::as_const(reminderToasts))
        if (!showsInFront(stack, third.id))
            return false;
    if (NimboReminderFixtures::ids(queuedNimboReminders) != QList<QUuid>{firstReminder.id, third.id})
        return false;
    if (!showOn({{QStringLiteral("mode"), QStringLiteral("specificDisplay")}, {QStringLiteral("display_id"), last}})
        || stacksOn() != QSet<QString>{last})
        return false;
    // A chosen display that is gone: the cards go where the automatic choice
    // puts them, here the only covered display.
    NimboRestReminderDisplayTarget::make(NimboRestReminderDisplayTarget::Mode::specificDisplay, QStringLiteral("removed-display"))
        .save(defaults);
    refreshRestReminderCards(false);
    if (stacksOn() != QSet<QString>{first})
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // A locked screen hides the cards and keeps the queue.
    screenIsLocked = true;
    refreshRestReminderCards(false);
    const bool hidden = reminderToasts.isEmpty();
    const qsizetype queuedWhileLocked = queuedNimboReminders.size();
    screenIsLocked = false;
    refreshRestReminderCards(false);
    dismissRestReminder(firstReminder.id);
    if (!hidden || queuedWhileLocked != 2)
        return false;
    return showsInFront(reminderToasts.value(first), third.id);
}
