// The automation tools that set how and where reminders and cards appear,
// and read or clear the reminder cards waiting on the rest screen. They keep
// no state: every change goes through the setters the settings window uses.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationArguments.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/notices/NimboReminderBackdrop.h"
#include "main/reminders/HealthReminder.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/NimboReminderDeliveries.h"
#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "main/styles/OverlayEnumerations.h"

#include <QJsonArray>

#include <variant>

namespace {

using Result = NimboAutomationResult;

using NimboAutomationArguments::integerArgument;
using NimboAutomationArguments::stringArgument;
using NimboAutomationArguments::uuidArgument;

// Missing text and text that names no value of E both come back empty, so callers answer them with
// the same schema error.
template<typename E>
std::optional<E> cardToolEnum(const QJsonObject &arguments, const QString &key)
{
    const auto text = stringArgument(arguments, key);
    return text ? NimboEnum::fromRawValue<E>(*text) : std::nullopt;
}

// An out-of-range value is replaced by the fallback, not clamped: 150 with fallback 72 gives 72,
// not 100. The range is tested on the 64-bit value before narrowing; otherwise 4294967346 would
// typically become 50 and pass.
int percentOr(qint64 value, int fallback) { return value >= 0 && value <= 100 ? int(value) : fallback; }

} // namespace

// An empty return means the tool name is not handled here, which differs from a returned failure:
// that is a final answer for a tool that was recognised.
std::optional<NimboAutomationResult> Nimbrella::automationCardTools(const NimboAutomationCall &call)
{
    const QString &tool = call.tool;
    if (tool == QLatin1String("set_reminder_delivery"))
        return setReminderDeliveryFromAutomation(call.arguments);
    if (tool == QLatin1String("set_reminder_backdrop"))
        return setReminderBackdropFromAutomation(call.arguments);
    if (tool == QLatin1String("set_rest_reminder_position")) {
        const auto position = cardToolEnum<NimboRestReminderPosition>(call.arguments, QStringLiteral("position"));
        if (!position)
            return NimboAutomationFrontEnd::invalidSchemaArgument(tool, QStringLiteral("position"));
        setRestReminderPosition(*position);
        // The position is read back after the setter, so the reply reports the setting now in
        // force instead of echoing the argument.
        return Result::success({{QStringLiteral("position"), NimboEnum::rawValue(restReminderPosition())}});
    }
    if (tool == QLatin1String("set_rest_reminder_displays")) {
        const auto target = automationDisplayTarget(call.arguments);
        // The variant holds either a usable target or a finished failure. The failure must be
        // ruled out first, since std::get on the other alternative throws.
        if (const Result *failure = std::get_if<Result>(&target))
            return *failure;
        const auto &chosen = std::get<NimboRestReminderDisplayTarget>(target);
        setRestReminderDisplayTarget(chosen);
        return automationDisplayTargetResult(chosen);
    }
    if (tool == QLatin1String("set_overlay_card_position"))
        return setOverlayCardPositionFromAutomation(call.arguments);
    if (tool == QLatin1String("list_pending_rest_reminders"))
        return pendingRestRemindersForAutomation();
    if (tool == QLatin1String("dismiss_rest_reminder"))
        return dismissRestReminderFromAutomation(call.arguments);
    return std::nullopt;
}

// Sets the delivery for one custom reminder, for one category, or, with neither given, through the
// setter with an empty category. Arguments are validated before anything is changed, so a refused
// call leaves the settings as they were.
NimboAutomationResult Nimbrella::setReminderDeliveryFromAutomation(const QJsonObject &args)
{
    // 1.
    const auto deliveryText = stringArgument(args, QStringLiteral("delivery"));
    const auto delivery = deliveryText ? reminderDeliveryFromRaw(*deliveryText) : std::nullopt;
    if (!delivery)
        return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_reminder_delivery"), QStringLiteral("delivery"));
    // 2.
    std::optional<NimboReminderCategory> category;
    // Presence is tested apart from validity: a category that is given but unreadable is refused,
    // because treating it as absent would widen the change beyond what was asked.
    if (args.contains(QStringLiteral("category"))) {
        const auto text = stringArgument(args, QStringLiteral("category"));
        category = text ? reminderCategoryFromRaw(*text) : std::nullopt;
        if (!category)
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_reminder_delivery"), QStringLiteral("category"));
    }
    // 3.
    if (args.contains(QStringLiteral("reminder_id"))) {
        const auto id = uuidArgument(args, QStringLiteral("reminder_id"));
        // Tested before the identifier's own validity, so a valid category together with a
        // malformed reminder_id is answered with the conflict, not the schema error.
        if (category)
            return NimboAutomationFrontEnd::invalidArguments(
                QStringLiteral("Give either \"category\" or \"reminder_id\", not both."));
        if (!id)
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_reminder_delivery"), QStringLiteral("reminder_id"));
        HealthReminderScheduler &engine = healthReminders();
        // This is a local copy; the iterator found below points into it, and the edit reaches the
        // scheduler when the whole list is passed to update().
        QList<HealthReminder> reminders = engine.state().reminders;
        // An identifier that belongs to a reminder that is not custom counts as not found, since
        // the override is offered for custom reminders alone.
        const auto found = std::find_if(reminders.begin(), reminders.end(),
                                        [&](const HealthReminder &r) { return r.id == *id && r.isCustom(); });
        if (found == reminders.end())
            return Result::failure(QStringLiteral("custom_reminder_not_found"),
                                   QStringLiteral("Choose a custom reminder ID from list_reminders."));
        found->setDeliveryOverride(*delivery);
        engine.update(reminders);
        // Returning here keeps the single-reminder change from also running the category setter
        // below.
        return Result::success({{QStringLiteral("delivery"), rawValue(*delivery)}, {QStringLiteral("reminder_id"), uuidText(*id)}});
    }
    // 4. Asking for notification permission is left to the settings window.
    setHealthReminderDelivery(*delivery, category, false);
    return Result::success({{QStringLiteral("delivery"), rawValue(*delivery)},
                            {QStringLiteral("deliveries"), automationReminderDeliveries()}});
}

NimboAutomationResult Nimbrella::setReminderBackdropFromAutomation(const QJsonObject &args)
{
    // 1.
    const auto effect = cardToolEnum<NimboReminderBackdropEffect>(args, QStringLiteral("effect"));
    if (!effect)
        return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_reminder_backdrop"), QStringLiteral("effect"));
    // 2. Percentages belong to the custom effect alone, whatever their value.
    if (*effect != NimboReminderBackdropEffect::custom
        && (args.contains(QStringLiteral("dim_percent")) || args.contains(QStringLiteral("blur_percent"))))
        return NimboAutomationFrontEnd::invalidArguments(
            QStringLiteral("\"dim_percent\" and \"blur_percent\" go only with \"effect\" \"custom\"."));
    // 3, 4.
    const NimboReminderBackdrop stored = reminderBackdrop();
    // Begins as a fresh value, with the stored backdrop supplying just the custom percentages.
    // They are carried along even when another effect is chosen, so switching from custom to
    // something else and back keeps them.
    NimboReminderBackdrop backdrop;
    backdrop.effect = *effect;
    // An omitted percentage keeps its stored value: with 60 and 20 stored, a call giving only
    // dim_percent 80 yields 80 and 20. The fallbacks 72 and 0 apply when the resulting number lies
    // outside 0 to 100, whether it came from the call or from storage.
    backdrop.customDim = percentOr(integerArgument(args, QStringLiteral("dim_percent")).value_or(stored.customDim), 72);
    backdrop.customBlur = percentOr(integerArgument(args, QStringLiteral("blur_percent")).value_or(stored.customBlur), 0);
    // 5.
    setReminderBackdrop(backdrop);
    // 6.
    const bool reduce = reducesTransparency();
    // The reply separates what is in effect from what was chosen: effective_effect, dim_percent
    // and blur_percent take reduced transparency into account, while effect and the two custom_
    // values are the settings just passed to the setter.
    return Result::success({
        {QStringLiteral("effect"), NimboEnum::rawValue(backdrop.effect)},
        {QStringLiteral("effective_effect"), NimboEnum::rawValue(backdrop.effectiveEffect(reduce))},
        {QStringLiteral("dim_percent"), backdrop.dimPercent(reduce)},
        {QStringLiteral("blur_percent"), backdrop.blurPercent(reduce)},
        {QStringLiteral("custom_dim_percent"), backdrop.customDim},
        {QStringLiteral("custom_blur_percent"), backdrop.customBlur},
    });
}

// Turns the mode and display_id arguments into a target without applying it. The caller passes the
// target to the setter, so a failure here changes nothing.
std::variant<NimboRestReminderDisplayTarget, NimboAutomationResult> Nimbrella::automationDisplayTarget(const QJsonObject &args) const
{
    using Mode = NimboRestReminderDisplayTarget::Mode;
    // 1.
    const auto modeText = stringArgument(args, QStringLiteral("mode"));
    const auto mode = modeText ? NimboRestReminderDisplayTarget::modeFromRawValue(*modeText) : std::nullopt;
    if (!mode)
        return NimboAutomationFrontEnd::invalidArguments(
            QStringLiteral("mode"), QStringLiteral("one of \"automatic\", \"restScope\", \"allDisplays\", \"specificDisplay\""));
    // Stays empty for the modes that name no display, and goes into the target that way.
    std::optional<QString> displayID;
    if (*mode == Mode::specificDisplay) {
        // 2.
        displayID = stringArgument(args, QStringLiteral("display_id"));
        if (!displayID)
            return NimboAutomationFrontEnd::invalidArguments(
                QStringLiteral("display_id"), QStringLiteral("a display ID from list_rest_displays with \"mode\" \"specificDisplay\""));
        // The identifier must match a display in the current list, so one that is well formed but
        // not connected is refused as unknown_display.
        const QList<NimboDisplay> connected = restDisplays();
        if (std::none_of(connected.cbegin(), connected.cend(), [&](const NimboDisplay &d) { return d.identifier == *displayID; }))
            return Result::failure(QStringLiteral("unknown_display"),
                                   QStringLiteral("Choose a connected display ID from list_rest_displays."));
    } else if (args.contains(QStringLiteral("display_id"))) {
        // 3.
        return NimboAutomationFrontEnd::invalidArguments(
            QStringLiteral("\"display_id\" goes only with \"mode\" \"specificDisplay\"."));
    }
    // 4.
    return NimboRestReminderDisplayTarget::make(*mode, displayID);
}

NimboAutomationResult Nimbrella::automationDisplayTargetResult(const NimboRestReminderDisplayTarget &target)
{
    // The display_id key is present in every reply, as JSON null when the target has no display,
    // so a reader need not test for its absence.
    return Result::success({{QStringLiteral("mode"), NimboRestReminderDisplayTarget::rawValue(target.mode)},
                            {QStringLiteral("display_id"), target.displayID ? QJsonValue(*target.displayID) : QJsonValue()}});
}

NimboAutomationResult Nimbrella::setOverlayCardPositionFromAutomation(const QJsonObject &args)
{
    // 1.
    const auto cardText = stringArgument(args, QStringLiteral("card"));
    // An empty cardText compares unequal to both names, so a missing argument and an unknown card
    // end in the same error. Past that check cardText is known to hold a value, which the reply
    // relies on.
    std::optional<OverlayCard> card;
    if (cardText == QLatin1String("player"))
        card = OverlayCard::player;
    else if (cardText == QLatin1String("agenda"))
        card = OverlayCard::agenda;
    if (!card)
        return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_overlay_card_position"), QStringLiteral("card"));
    // 2.
    const auto position = cardToolEnum<NimboOverlayCardPosition>(args, QStringLiteral("position"));
    if (!position)
        return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_overlay_card_position"), QStringLiteral("position"));
    // 3. A point comes whole, inside the unit square, and only for custom.
    const QJsonValue x = args.value(QStringLiteral("x"));
    const QJsonValue y = args.value(QStringLiteral("y"));
    // Asks whether the keys exist, not whether they hold numbers, so an explicit null for x still
    // counts as giving a point and is refused instead of ignored.
    const bool givesPoint = args.contains(QStringLiteral("x")) || args.contains(QStringLiteral("y"));
    if (givesPoint) {
        const auto inUnit = [](const QJsonValue &v) { return v.isDouble() && v.toDouble() >= 0.0 && v.toDouble() <= 1.0; };
        if (*position != NimboOverlayCardPosition::custom)
            return NimboAutomationFrontEnd::invalidArguments(
                QStringLiteral("\"x\" and \"y\" go only with \"position\" \"custom\"."));
        if (!inUnit(x) || !inUnit(y))
            return NimboAutomationFrontEnd::invalidArguments(
                QStringLiteral("\"x\" and \"y\" must both be numbers from 0 to 1."));
        // Stored before the position is switched, so the new point is already in place when custom
        // takes effect. Choosing custom without a point skips this and leaves the stored point
        // alone.
        setOverlayCardPoint(QPointF(x.toDouble(), y.toDouble()), *card);
    }
    // 4, 5.
    setOverlayCardPosition(*position, *card);
    return Result::success({{QStringLiteral("card"), *cardText},
                            {QStringLiteral("position"), NimboEnum::rawValue(overlayCardPosition(*card))}});
}

NimboAutomationResult Nimbrella::pendingRestRemindersForAutomation() const
{
    // Titles are included only when the presentation rules allow a reminder to be shown in full.
    // Otherwise each entry carries its identifier alone, which is still enough to dismiss it.
    const bool titles = reminderPresentation(verifiesProtectedRest(), std::nullopt, true) == NimboReminderVisibility::full;
    QJsonArray reminders;
    // Entries keep the order of the queue, and an empty queue gives a successful reply with an
    // empty array.
    for (const HealthReminder &r : queuedNimboReminders) {
        QJsonObject entry{{QStringLiteral("id"), uuidText(r.id)}};
        if (titles)
            entry.insert(QStringLiteral("title"), r.displayTitle());
        reminders.append(entry);
    }
    return Result::success({{QStringLiteral("reminders"), reminders}});
}

NimboAutomationResult Nimbrella::dismissRestReminderFromAutomation(const QJsonObject &args)
{
    // 1. A malformed identifier names no card, like a missing one during a preview.
    std::optional<QUuid> target;
    // Once reminder_id is present the front card is not considered, so a mistyped identifier
    // cannot dismiss whichever card happens to be showing.
    if (args.contains(QStringLiteral("reminder_id"))) {
        target = uuidArgument(args, QStringLiteral("reminder_id"));
    } else if (!coverLook.previewsReminder) {
        // Without an identifier the front reminder is meant, provided there is one; during a
        // preview the target stays empty and the call fails below.
        if (const auto front = foregroundRestReminder())
            target = front->id;
    }
    // 2.
    const bool queued = target && std::any_of(queuedNimboReminders.cbegin(), queuedNimboReminders.cend(),
                                              [&](const HealthReminder &r) { return r.id == *target; });
    // The match against the queue applies to the front reminder as well as to a given identifier.
    // It also guarantees that target holds a value in the lines that follow.
    if (!queued)
        return Result::failure(QStringLiteral("no_active_reminder"), QStringLiteral("No pending rest reminder matches that ID."));
    // 3.
    healthReminders().acknowledgeOneTimeReminder(*target);
    dismissRestReminder(*target);
    // 4.
    return Result::success({{QStringLiteral("dismissed"), uuidText(*target)}});
}
