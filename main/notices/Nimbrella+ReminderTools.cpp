// The reminder tools of the automation interface: listing, creating and
// editing reminders, and changing their state.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationArguments.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/reminders/HealthReminderIcon.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/styles/StyleValues.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace {

using Result = NimboAutomationResult;

// Shared by the tools that edit texts and those that update or switch a reminder, so that both
// refuse in the same words.
const QString kLockedEdit = QStringLiteral("Unlock the computer and end protected rest before editing a reminder.");
const QString kDateInPast = QStringLiteral("Choose a future time with update_reminder and its at argument.");
const QString kReminderIDExpected = QStringLiteral("a reminder ID (UUID) from list_reminders");
const QString kNoActiveReminder = QStringLiteral("No eligible Nimbrella reminder is available.");
const QString kListFull = QStringLiteral(
    "The reminder list would grow too large to read with list_reminders. Delete or shorten reminders in Nimbrella first.");
// What a listed reminder may gain after a change: its next due date, a longer delivery name.
constexpr qsizetype kReminderGrowth = 64;


// ---- Arguments: a value counts only with the expected JSON type. ----------------

using NimboAutomationArguments::integerArgument;
using NimboAutomationArguments::stringArgument;
using NimboAutomationArguments::uuidArgument;

std::optional<QList<qint64>> integerListArgument(const QJsonObject &arguments, const QString &key)
{
    // All or nothing: one element that is not an integer voids the whole list, so 2, 3, "x" gives
    // nullopt and not 2, 3. An empty array is valid and gives an empty list.
    const QJsonValue v = arguments.value(key);
    if (!v.isArray())
        return std::nullopt;
    QList<qint64> values;
    const QJsonArray array = v.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Each element is wrapped in an object with one key, so integerArgument() applies the same
        // rule to it as to a top-level argument.
        const auto n = integerArgument(QJsonObject{{QStringLiteral("n"), array.at(i)}}, QStringLiteral("n"));
        if (!n)
            return std::nullopt;
        values.append(*n);
    }
    return values;
}

// An internet date-time with a zone ("Z" or an offset), with or without fractions.
std::optional<double> isoDate(const QString &text)
{
    // The pattern insists on a zone because Qt would read a text without one as local time. It
    // checks the shape alone: 2026-02-30T10:00:00Z matches here and is turned away by isValid()
    // below.
    static const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The pattern also admits a lower-case t and z; upper-casing gives Qt the usual form.
    const QDateTime parsed = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return Clock::referenceSeconds(parsed);
}

QString isoText(double date, bool milliseconds = false)
{
    // Converting to UTC is essential, because the Z in both formats is quoted text and not a
    // computed zone. A local 09:00 at +02:00 comes out as 07:00:00Z. The short format drops any
    // fraction of a second.
    const QDateTime utc = Clock::fromReferenceSeconds(date).toUTC();
    return utc.toString(milliseconds ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'") : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString minuteText(qint64 minute)
{
    // Hours and minutes are each padded to two digits: 545 splits into 9 and 5 and becomes
    // "09:05".
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// "HH:mm" as a minute of the day; the catalogue's pattern guarantees the form.
std::optional<qint64> minuteOfDay(const QJsonObject &arguments, const QString &key)
{
    const auto text = stringArgument(arguments, key);
    // Below four characters the left and the right pair would overlap. The character between them
    // is not looked at: "09:30" gives 9 * 60 + 30 = 570.
    if (!text || text->size() < 4)
        return std::nullopt;
    bool hoursOk = false, minutesOk = false;
    const int hours = text->left(2).toInt(&hoursOk);
    const int minutes = text->right(2).toInt(&minutesOk);
    if (!hoursOk || !minutesOk)
        return std::nullopt;
    return qint64(hours) * 60 + minutes;
}

std::optional<QSet<int>> weekdaysArgument(const QJsonObject &arguments)
{
    const auto list = integerListArgument(arguments, QStringLiteral("weekdays"));
    if (!list)
        return std::nullopt;
    // Being a set, it folds duplicates together: 2, 2, 5 becomes 2 and 5. Numbers that name no
    // weekday are left for storedWeekdays() to remove.
    QSet<int> days;
    for (qint64 d : *list)
        days.insert(int(d));
    return days;
}

std::optional<QSet<int>> storedWeekdays(const std::optional<QSet<int>> &given)
{
    // A missing argument means every day. The full set is stored as nullopt, so that every day has
    // one representation and equal schedules compare equal. A list without a single known weekday
    // gives an empty set, which is not the same as every day.
    const QSet<int> days = given.value_or(HealthReminder::allWeekdays()) & HealthReminder::allWeekdays();
    return days == HealthReminder::allWeekdays() ? std::nullopt : std::optional<QSet<int>>(days);
}

// One schedule form, in this precedence: a date, a time of day, an interval.
std::optional<Result> applySchedule(const QJsonObject &arguments, HealthReminder &reminder)
{
    // The returned value is the failure; nullopt means success. That includes a call without any
    // schedule argument, which leaves the reminder's schedule as it came.
    const auto weekdays = weekdaysArgument(arguments);
    // Once an at string is given, the other forms are not considered: an unreadable date fails
    // here and does not fall back to time or interval_minutes.
    if (const auto at = stringArgument(arguments, QStringLiteral("at"))) {
        const auto date = isoDate(*at);
        if (!date)
            return Result::failure(QStringLiteral("invalid_date"), QStringLiteral("Use an ISO 8601 timestamp with a timezone."));
        reminder.schedule = HealthReminderSchedule::once;
        reminder.date = *date;
        return std::nullopt;
    }
    if (const auto time = minuteOfDay(arguments, QStringLiteral("time"))) {
        reminder.schedule = HealthReminderSchedule::daily;
        // Takes apart what minuteOfDay() put together: 570 becomes hour 9 and minute 30.
        reminder.hour = *time / 60;
        reminder.minute = *time % 60;
        // The days are always written along with the time, so a call that gives time without
        // weekdays sets the reminder to every day, whatever was stored.
        reminder.storedWeekdays = storedWeekdays(weekdays);
        return std::nullopt;
    }
    if (const auto interval = integerArgument(arguments, QStringLiteral("interval_minutes"))) {
        // The defaults are minutes of the day: 540 is 09:00 and 1080 is 18:00. They hold for an
        // update too, so interval_minutes without window_start sets the start to 09:00 and does
        // not keep a stored one.
        const qint64 start = minuteOfDay(arguments, QStringLiteral("window_start")).value_or(540);
        const qint64 end = minuteOfDay(arguments, QStringLiteral("window_end")).value_or(1080);
        // Only equal times are refused; a start later than the end, such as 22:00 to 06:00,
        // passes. The test comes before any field is written, so a refusal leaves the reminder as
        // it was.
        if (start == end)
            return Result::failure(QStringLiteral("invalid_window"), QStringLiteral("Start and end times must differ."));
        reminder.schedule = HealthReminderSchedule::interval;
        reminder.intervalMinutes = *interval;
        reminder.storedWeekdays = storedWeekdays(weekdays);
        // A default is stored as nullopt, so a window given explicitly as 09:00 to 18:00 equals
        // one that was left out.
        reminder.storedIntervalStartMinute = start == 540 ? std::nullopt : std::optional<qint64>(start);
        reminder.storedIntervalEndMinute = end == 1080 ? std::nullopt : std::optional<qint64>(end);
    }
    return std::nullopt;
}

std::optional<Result> applyCustomFields(const QJsonObject &arguments, HealthReminder &reminder)
{
    // Fields are written one after the other, so a failure further down leaves the earlier ones
    // changed. A caller therefore passes a reminder of its own and drops it on failure, as
    // creating and updating both do.
    if (const auto title = stringArgument(arguments, QStringLiteral("title")))
        reminder.title = HealthReminder::trimmed(*title);
    // Checked even if the call gives no title, so the one the reminder already has must meet the
    // limits too. A new title is measured after trimming.
    const qsizetype length = StyleValues::characterCount(reminder.title);
    if (length < 1 || length > 80)
        return Result::failure(QStringLiteral("invalid_title"), QStringLiteral("Enter a title between 1 and 80 characters."));
    if (const auto body = stringArgument(arguments, QStringLiteral("body")); body && !reminder.setCustomBody(*body))
        return Result::failure(QStringLiteral("invalid_body"), QStringLiteral("Enter a reminder body with at most 500 characters."));
    if (const auto icon = stringArgument(arguments, QStringLiteral("icon"))) {
        // An unknown icon name is passed over without a failure, whereas an unknown delivery is
        // refused. The bell, being the default, is stored as nullopt.
        if (const auto known = HealthReminderIcons::fromRaw(*icon))
            reminder.storedIcon = *known == HealthReminderIcon::bell ? std::nullopt : std::optional<QString>(*icon);
    }
    if (const auto delivery = stringArgument(arguments, QStringLiteral("delivery"))) {
        const auto known = reminderDeliveryFromRaw(*delivery);
        if (!known)
            return Result::failure(QStringLiteral("invalid_delivery"),
                                   QStringLiteral("Choose systemNotification, floatingWindow, or screenOverlay."));
        reminder.setDeliveryOverride(*known);
    }
    return std::nullopt;
}

} // namespace

// ---- Members the tools share -------------------------------------------------------

QJsonObject Nimbrella::automationReminderDeliveries()
{
    const NimboReminderDeliveries d = healthReminders().deliveries();
    return {{QStringLiteral("health"), rawValue(d.health)}, {QStringLiteral("custom"), rawValue(d.custom)}};
}

QJsonObject Nimbrella::automationReminderDetails(const HealthReminder &reminder, bool includesEnabled)
{
    HealthReminderScheduler &engine = healthReminders();
    // 1.
    const bool protectedRest = mode != NimboMode::preview && isRestoreVerificationOn() && hasRestSession();
    // Decides which texts may be told. While the screen is locked or a protected rest runs, a
    // custom reminder keeps its title but loses its body, and a built-in one falls back to its
    // preset title and loses its subtitle.
    const bool revealed = !screenIsLocked && !protectedRest;
    // 2.
    const bool custom = reminder.isCustom();
    QJsonObject d;
    d.insert(QStringLiteral("id"), uuidText(reminder.id));
    d.insert(QStringLiteral("title"), custom || revealed ? reminder.displayTitle() : reminder.presetTitle());
    d.insert(QStringLiteral("kind"), reminder.isMindfulness() ? QStringLiteral("mindfulness") : rawValue(reminder.storedKind));
    d.insert(QStringLiteral("schedule"), rawValue(reminder.schedule));
    // This is the delivery as set, the reminder's own choice before that of its category.
    // engine.effectiveDelivery() is not used here, since the way a reminder is actually presented
    // may differ from the setting.
    const NimboReminderDelivery delivery = reminder.deliveryOverride().value_or(
        reminder.category() == NimboReminderCategory::custom ? engine.deliveries().custom : engine.deliveries().health);
    d.insert(QStringLiteral("delivery"), rawValue(delivery));
    // 3.
    const QString text = reminder.storedSubtitleOverride.value_or(reminder.presetSubtitle());
    if (custom) {
        // Both a missing icon and a stored name that fromRaw() does not know are reported as the
        // bell.
        const auto icon = reminder.storedIcon ? HealthReminderIcons::fromRaw(*reminder.storedIcon) : std::nullopt;
        d.insert(QStringLiteral("icon"), HealthReminderIcons::rawValue(icon.value_or(HealthReminderIcon::bell)));
        if (revealed)
            d.insert(QStringLiteral("body"), text);
    } else if (revealed) {
        d.insert(QStringLiteral("subtitle"), text);
    }
    // 4.
    if (includesEnabled) {
        // These two keys describe the present state and not what the reminder is.
        // createAutomationReminder() passes false to leave them out when it compares two
        // reminders. A reminder without a planned date has no next_due key.
        d.insert(QStringLiteral("enabled"), reminder.enabled);
        const auto next = engine.state().nextDates.constFind(reminder.id);
        if (next != engine.state().nextDates.constEnd())
            d.insert(QStringLiteral("next_due"), isoText(*next));
    }
    // 5.
    if (reminder.schedule != HealthReminderSchedule::once) {
        // A QSet has no defined order. Unsorted, two equal reminders could give different arrays
        // and so fail the comparison in createAutomationReminder().
        QList<int> days = reminder.effectiveWeekdays().values();
        std::sort(days.begin(), days.end());
        QJsonArray weekdays;
        for (int day : days)
            weekdays.append(day);
        d.insert(QStringLiteral("weekdays"), weekdays);
    }
    switch (reminder.schedule) {
    case HealthReminderSchedule::daily:
        d.insert(QStringLiteral("hour"), reminder.hour);
        d.insert(QStringLiteral("minute"), reminder.minute);
        break;
    case HealthReminderSchedule::interval:
        d.insert(QStringLiteral("interval_minutes"), reminder.intervalMinutes);
        d.insert(QStringLiteral("window_start"), minuteText(reminder.effectiveIntervalStartMinute()));
        d.insert(QStringLiteral("window_end"), minuteText(reminder.effectiveIntervalEndMinute()));
        break;
    case HealthReminderSchedule::once:
        // Keeps the milliseconds, unlike next_due, so two dates within the same second still
        // differ when details are compared.
        d.insert(QStringLiteral("at"), isoText(reminder.date, true));
        break;
    }
    return d;
}

bool Nimbrella::reminderListFits(const HealthReminder &changed, const HealthReminder *stored)
{
    // Runs the real list_reminders branch, so what is measured is the listing a client would read.
    // That branch always returns a value, which the dereference below relies on. Call this before
    // engine.update(), since the listing must still show the old state; stored is null for a new
    // reminder.
    const std::optional<NimboAutomationResult> listing = automationReminderTools({QStringLiteral("list_reminders"), {}, {}});
    return NimboAutomationFrontEnd::listingFits(
        *listing, healthReminders().state().reminders.size(), kReminderGrowth, automationReminderDetails(changed, true),
        stored ? std::optional(automationReminderDetails(*stored, true)) : std::nullopt);
}

bool Nimbrella::postponeReminder(const QUuid &id, double until)
{
    // 1, 2.
    if (!canManageReminderList())
        return false;
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    // The engine decides first. Only after it has accepted are the card and the notice removed, so
    // a refusal leaves both in place.
    if (!healthReminders().postponeNextReminder(id, until, now))
        return false;
    // 3, 4.
    dismissRestReminder(id);
    // removeIf() returns how many entries went, so the desktop is refreshed only if this reminder
    // was queued there.
    if (desktopReminderQueue.removeIf([&](const HealthReminder &r) { return r.id == id; }) > 0)
        refreshDesktopReminders();
    return true;
}

std::optional<double> Nimbrella::muteRemindersToday(double at)
{
    // 1, 2. The end of the day is the start of the next one.
    const CalendarMath calendar;
    // Goes through the calendar and does not add 86400 seconds, since a day on which the clocks
    // change lasts 23 or 25 hours.
    const auto end = calendar.addingDays(calendar.startOfDay(at), 1);
    // Without a finite end nothing is paused and no queue is touched; the tool reports the nullopt
    // as unavailable.
    if (!end || !std::isfinite(*end))
        return std::nullopt;
    // 3, 4. Pausing again on the same day changes no state.
    healthReminders().pause(*end);
    // 5. A paused day shows no rest cards.
    queuedNimboReminders.clear();
    deferredRestReminderCount = 0;
    finishedRestReminderCount = 0;
    if (!coverLook.previewsReminder)
        refreshRestReminderCards(false);
    return end;
}

// ---- The branch ------------------------------------------------------------------------

std::optional<NimboAutomationResult> Nimbrella::automationReminderTools(const NimboAutomationCall &call)
{
    const QString &tool = call.tool;
    const QJsonObject &args = call.arguments;
    HealthReminderScheduler &engine = healthReminders();
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    // A rest counts as protected only if restoring needs verification, and never in preview mode.
    // In this method the flag matters to the two text tools; the update tools work it out for
    // themselves.
    const bool protectedRest = mode != NimboMode::preview && isRestoreVerificationOn() && hasRestSession();

    if (tool == QLatin1String("list_reminders")) {
        const NimboReminderBackdrop backdrop = reminderBackdrop();
        // Reduced transparency affects what is shown and not what is saved. The effective effect
        // and the plain percentages are computed with it, while backdrop_effect and the two custom
        // percentages give the saved choice.
        const bool reduce = reducesTransparency();
        QJsonArray reminders;
        for (const HealthReminder &r : engine.state().reminders)
            reminders.append(automationReminderDetails(r, true));
        return Result::success({
            {QStringLiteral("delivery"), rawValue(engine.deliveries().health)},
            {QStringLiteral("reminders_enabled"), engine.isEnabled()},
            {QStringLiteral("backdrop_effect"), NimboEnum::rawValue(backdrop.effect)},
            {QStringLiteral("effective_backdrop_effect"), NimboEnum::rawValue(backdrop.effectiveEffect(reduce))},
            {QStringLiteral("backdrop_dim_percent"), backdrop.dimPercent(reduce)},
            {QStringLiteral("backdrop_blur_percent"), backdrop.blurPercent(reduce)},
            {QStringLiteral("custom_backdrop_dim_percent"), backdrop.customDim},
            {QStringLiteral("custom_backdrop_blur_percent"), backdrop.customBlur},
            {QStringLiteral("paused_for_meeting"), operationMode == OperationMode::meeting},
            {QStringLiteral("paused_for_black_screen"), operationMode == OperationMode::blackScreen},
            {QStringLiteral("deliveries"), automationReminderDeliveries()},
            {QStringLiteral("reminders"), reminders},
        });
    }
    if (tool == QLatin1String("create_reminder"))
        return createAutomationReminder(args);
    if (tool == QLatin1String("update_reminder") || tool == QLatin1String("set_reminder_enabled"))
        return updateAutomationReminder(tool, call);

    if (tool == QLatin1String("set_custom_reminder_body") || tool == QLatin1String("set_health_reminder_text")) {
        // One branch serves both tools. The flag selects the arguments and messages and is also
        // compared with isCustom() in the search, so each tool finds only reminders of its own
        // kind; a built-in ID given to the body tool counts as not found.
        const bool body = tool == QLatin1String("set_custom_reminder_body");
        if (screenIsLocked || protectedRest)
            return Result::failure(QStringLiteral("unavailable"), kLockedEdit);
        const auto text = stringArgument(args, QStringLiteral("body"));
        const auto title = stringArgument(args, QStringLiteral("title"));
        const auto subtitle = stringArgument(args, QStringLiteral("subtitle"));
        if (body && !text)
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("body"), QStringLiteral("a string of at most 500 characters"));
        if (!body && !title && !subtitle)
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("Give \"title\", \"subtitle\" or both, each a string."));
        const auto id = uuidArgument(args, QStringLiteral("reminder_id"));
        if (!id)
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("reminder_id"), kReminderIDExpected);
        // A copy is edited, and the engine learns of it only through update(), so every refusal on
        // the way leaves the stored reminders as they were.
        QList<HealthReminder> list = engine.state().reminders;
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const HealthReminder &r) { return r.id == *id && r.isCustom() == body; });
        if (found == list.end())
            return body ? Result::failure(QStringLiteral("custom_reminder_not_found"),
                                          QStringLiteral("Choose a custom reminder from list_reminders."))
                        : Result::failure(QStringLiteral("health_reminder_not_found"),
                                          QStringLiteral("Choose a built-in health reminder from list_reminders."));
        if (body && !found->setCustomBody(*text))
            return Result::failure(QStringLiteral("invalid_body"), QStringLiteral("Enter a reminder body with at most 500 characters."));
        if (!body && !found->setHealthText(title, subtitle))
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("\"title\" must be at most 80 characters and \"subtitle\" at most 160."));
        const HealthReminder changed = *found;
        // The size is tested before saving: once stored, a list that has grown too large could no
        // longer be read with list_reminders.
        if (!reminderListFits(changed, engine.state().reminder(changed.id)))
            return NimboAutomationFrontEnd::limitReached(kListFull);
        engine.update(list);
        return Result::success(automationReminderDetails(changed, true));
    }

    if (tool == QLatin1String("postpone_reminder")) {
        // postponeReminder() makes the same test but can only answer false; asking here allows a
        // message that names the reason.
        if (!canManageReminderList())
            return Result::failure(QStringLiteral("unavailable"),
                                   QStringLiteral("Enable reminders and unlock the computer outside rest or preview."));
        const auto id = uuidArgument(args, QStringLiteral("reminder_id"));
        const auto at = stringArgument(args, QStringLiteral("at"));
        if (!id)
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("reminder_id"), kReminderIDExpected);
        if (!at)
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("at"), QStringLiteral("an ISO 8601 date and time with its time zone (2026-01-31T09:00:00+01:00)"));
        const auto until = isoDate(*at);
        // The present instant is refused as well as the past, and an unreadable date gets the same
        // answer.
        if (!until || !(*until > now))
            return Result::failure(QStringLiteral("date_in_past"), kDateInPast);
        if (engine.pendingPostponementIDs(now).contains(*id))
            return Result::failure(QStringLiteral("postpone_pending"),
                                   QStringLiteral("This reminder already has a pending postponement. Wait until it "
                                                  "finishes before moving another occurrence."));
        const Result notPostponable = Result::failure(QStringLiteral("not_postponable"),
                                                      QStringLiteral("Choose an enabled reminder from list_reminders."));
        if (!postponeReminder(*id, *until))
            return notPostponable;
        // Looked up after the postponement, so the details below describe the state it left
        // behind.
        const HealthReminder *stored = engine.state().reminder(*id);
        if (!stored)
            return notPostponable;
        QJsonObject result = automationReminderDetails(*stored, true);
        const auto postponed = engine.postponedReminderDates();
        const auto next = engine.state().nextDates;
        // The engine's own dates go before the requested one: first the postponed date, then the
        // next due date, and the time asked for only if it has neither.
        const double shown = postponed.contains(*id) ? postponed.value(*id) : next.value(*id, *until);
        result.insert(QStringLiteral("postponed_to"), isoText(shown));
        return Result::success(result);
    }

    if (tool == QLatin1String("snooze_reminder") || tool == QLatin1String("skip_reminder_today")) {
        const bool skip = tool == QLatin1String("skip_reminder_today");
        // 1. The reminder named, else the one in front: the front card on
        // the covers (unless a preview shows), else the first desktop notice.
        std::optional<QUuid> target;
        // An ID that is given but malformed is an error and never falls back to the reminder in
        // front, so a mistyped ID cannot affect another reminder.
        if (args.contains(QStringLiteral("reminder_id"))) {
            target = uuidArgument(args, QStringLiteral("reminder_id"));
            if (!target)
                return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("reminder_id"), kReminderIDExpected);
        } else {
            const std::optional<HealthReminder> card = coverLook.previewsReminder ? std::nullopt : foregroundRestReminder();
            if (card)
                target = card->id;
            else if (m_desktopReminderPresenter)
                target = m_desktopReminderPresenter->firstLiveReminderID();
        }
        // One answer for several cases: no target, reminders switched off, an unknown ID, a
        // reminder neither enabled nor presented, and one with an empty title.
        const Result none = Result::failure(QStringLiteral("no_active_reminder"), kNoActiveReminder);
        // 2-4.
        if (!target || !engine.isEnabled())
            return none;
        const HealthReminder *found = engine.state().reminder(*target);
        const auto holdsTarget = [&](const QList<HealthReminder> &queue) {
            return std::any_of(queue.cbegin(), queue.cend(), [&](const HealthReminder &r) { return r.id == *target; });
        };
        // A card on the covers is presented as much as a desktop notice.
        const bool presented = holdsTarget(queuedNimboReminders) || holdsTarget(desktopReminderQueue);
        // A disabled reminder is accepted only while it is queued for the covers or the desktop,
        // so one that is still showing can be answered.
        if (!found || (!found->enabled && !presented) || found->displayTitle().isEmpty())
            return none;
        // From here on the ID is used and found is not, since found points into the engine's
        // state, which the calls below may change.
        const QUuid id = *target;
        int minutes = 0;
        if (skip) {
            // 6.
            if (!presented)
                return Result::failure(QStringLiteral("no_active_reminder"),
                                       QStringLiteral("Only a currently presented reminder can be skipped for today."));
            engine.suppressToday(id);
        } else {
            // 5, 7.
            minutes = int(integerArgument(args, QStringLiteral("minutes")).value_or(engine.snoozeMinutes()));
            if (!engine.snooze(id, minutes))
                return Result::failure(QStringLiteral("not_snoozable"), QStringLiteral("This reminder cannot be snoozed today."));
        }
        // 8.
        dismissRestReminder(id);
        // A refused snooze or skip has returned by now, so the notice is taken off the desktop
        // only after the request went through.
        if (desktopReminderQueue.removeIf([&](const HealthReminder &r) { return r.id == id; }) > 0)
            refreshDesktopReminders();
        // 9.
        if (skip)
            return Result::success({{QStringLiteral("id"), uuidText(id)}, {QStringLiteral("skipped_today"), true}});
        QJsonObject result{{QStringLiteral("id"), uuidText(id)}, {QStringLiteral("minutes"), minutes}};
        // Read after the snooze, so it gives the date as it stands then; the key is left out if
        // the engine has none.
        const auto next = engine.state().nextDates.constFind(id);
        if (next != engine.state().nextDates.constEnd())
            result.insert(QStringLiteral("next_due"), isoText(*next));
        return Result::success(result);
    }

    if (tool == QLatin1String("mute_reminders_today")) {
        const auto until = muteRemindersToday(now);
        if (!until)
            return Result::failure(QStringLiteral("unavailable"), QStringLiteral("Could not determine the end of the local day."));
        return Result::success({{QStringLiteral("muted_until"), isoText(*until)}});
    }
    if (tool == QLatin1String("resume_reminders")) {
        // Ends a pause and reports isEnabled() beside it, so a client can tell that reminders are
        // still switched off although the pause is over.
        engine.resume();
        return Result::success({{QStringLiteral("muted_today"), false}, {QStringLiteral("reminders_enabled"), engine.isEnabled()}});
    }
    if (tool == QLatin1String("set_reminders_enabled")) {
        // The flag comes from the call itself here, whereas updateAutomationReminder() reads it
        // from the arguments. An empty one is a failure and not taken as false.
        if (!call.enabled)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
        engine.setEnabled(*call.enabled);
        return Result::success({{QStringLiteral("enabled"), *call.enabled}});
    }
    // Reached only by a tool name that none of the branches handles. Each branch returns a result
    // of its own, failures included, so nullopt tells the caller that the tool is not one of
    // these.
    return std::nullopt;
}

NimboAutomationResult Nimbrella::createAutomationReminder(const QJsonObject &args)
{
    HealthReminderScheduler &engine = healthReminders();
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    // 1.
    if (screenIsLocked)
        return Result::failure(QStringLiteral("unavailable"), QStringLiteral("Unlock the computer before creating a reminder."));
    // 2, 3.
    // A new custom reminder (enabled, floating, due in an hour), hourly.
    HealthReminder reminder = HealthReminder::newCustomReminder(now);
    // The key becomes the reminder's ID, so the lookup in step 6 tells a first call from a repeat
    // and a retried call does not add a second reminder. Without a key the ID from
    // newCustomReminder() stays.
    if (const auto key = uuidArgument(args, QStringLiteral("idempotency_key")))
        reminder.id = *key;
    // Has to come before applySchedule(), which replaces it if the call names a schedule and
    // leaves it alone if not.
    reminder.schedule = HealthReminderSchedule::interval;
    // 4, 5.
    if (auto failure = applySchedule(args, reminder))
        return *failure;
    if (auto failure = applyCustomFields(args, reminder))
        return *failure;
    // 6.
    const HealthReminder *stored = engine.state().reminder(reminder.id);
    // 7.
    if (!stored) {
        // Only a first call needs a future date. A repeat may arrive after the date has passed and
        // must still find the reminder it created.
        if (reminder.schedule == HealthReminderSchedule::once && !(reminder.date > now))
            return Result::failure(QStringLiteral("date_in_past"), kDateInPast);
        if (!reminderListFits(reminder, nullptr))
            return NimboAutomationFrontEnd::limitReached(kListFull);
        QList<HealthReminder> list = engine.state().reminders;
        list.append(reminder);
        engine.update(list);
        // The engine's version is the one reported; the local one serves only if the engine does
        // not hold the reminder after the update.
        const HealthReminder *created = engine.state().reminder(reminder.id);
        return Result::success({{QStringLiteral("created"), true},
                                {QStringLiteral("reminder"), automationReminderDetails(created ? *created : reminder, true)},
                                {QStringLiteral("reminders_enabled"), engine.isEnabled()}});
    }
    // 8. A repeat with the same key.
    const HealthReminder existing = *stored;
    // The delivery may have been changed since the first call. A repeat that names none takes over
    // the stored choice, so this difference alone is no conflict.
    if (!args.contains(QStringLiteral("delivery")))
        reminder.setDeliveryOverride(existing.deliveryOverride());
    // A reminder switched off in the meantime still matches, as enabled is left out on both sides.
    // Another title under the same key does not match, and the stored reminder is then kept
    // unchanged.
    if (automationReminderDetails(existing, false) != automationReminderDetails(reminder, false))
        return Result::failure(QStringLiteral("idempotency_conflict"), QStringLiteral("That key already identifies a different reminder."));
    return Result::success({{QStringLiteral("created"), false}, {QStringLiteral("reminder"), automationReminderDetails(existing, true)}});
}

NimboAutomationResult Nimbrella::updateAutomationReminder(const QString &tool, const NimboAutomationCall &call)
{
    HealthReminderScheduler &engine = healthReminders();
    const QJsonObject &args = call.arguments;
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    // 1.
    const bool protectedRest = mode != NimboMode::preview && isRestoreVerificationOn() && hasRestSession();
    if (screenIsLocked || protectedRest)
        return Result::failure(QStringLiteral("unavailable"), kLockedEdit);
    // 2.
    const auto id = uuidArgument(args, QStringLiteral("reminder_id"));
    if (!id)
        return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("Provide a reminder ID from list_reminders."));
    // 3.
    const HealthReminder *stored = engine.state().reminder(*id);
    if (!stored)
        return Result::failure(QStringLiteral("reminder_not_found"), QStringLiteral("Choose a reminder from list_reminders."));
    // Two values are taken: found stays as stored for the checks and the comparison below, while
    // copy receives the edits. Neither depends on the pointer, which update() may leave dangling.
    const HealthReminder found = *stored;
    HealthReminder copy = found;
    if (tool == QLatin1String("set_reminder_enabled")) {
        // 4.
        const QJsonValue enabled = args.value(QStringLiteral("enabled"));
        // Only a JSON boolean counts; 1 or "true" is refused and not converted.
        if (!enabled.isBool())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("Provide the desired enabled value."));
        // Concerns only the switching on of a one-time reminder whose time has come. Switching it
        // off, repeating the state it already has, or switching on a recurring reminder all pass.
        if (enabled.toBool() && !found.enabled && found.schedule == HealthReminderSchedule::once && !(found.date > now))
            return Result::failure(QStringLiteral("date_in_past"), kDateInPast);
        copy.enabled = enabled.toBool();
    } else {
        // 5.
        if (!found.isCustom())
            return Result::failure(QStringLiteral("not_custom_reminder"),
                                   QStringLiteral("Use the app to edit a built-in reminder\u2019s schedule, or "
                                                  "set_health_reminder_text to edit its text."));
        // Without a schedule argument this changes nothing, so a call can give a new title or body
        // and keep the schedule.
        if (auto failure = applySchedule(args, copy))
            return *failure;
        if (auto failure = applyCustomFields(args, copy))
            return *failure;
        // The date is tested only if at is given, so a one-time reminder whose date has passed can
        // still get a new title.
        if (args.contains(QStringLiteral("at"))) {
            if (!(copy.date > now))
                return Result::failure(QStringLiteral("date_in_past"), kDateInPast);
            // The stored version is asked, with the new schedule and date. The answer can only
            // switch the reminder on; a false one leaves enabled as it was.
            if (found.enablesOnSave(copy.schedule, copy.date, now))
                copy.enabled = true;
        }
    }
    // 6.
    if (!(copy == found)) {
        // Reached only if something differs. A call that changes nothing skips the size test and
        // the update, and so succeeds even when the list is full.
        if (!reminderListFits(copy, &found))
            return NimboAutomationFrontEnd::limitReached(kListFull);
        QList<HealthReminder> list = engine.state().reminders;
        // The entry is found by ID and replaced in place, so the reminders keep their order in the
        // listing.
        for (HealthReminder &r : list)
            if (r.id == copy.id) {
                r = copy;
                break;
            }
        engine.update(list);
    }
    // 7.
    const HealthReminder *after = engine.state().reminder(*id);
    // The engine's version after the update is reported, and the edited copy only if the engine no
    // longer holds the reminder.
    QJsonObject result = automationReminderDetails(after ? *after : copy, true);
    result.insert(QStringLiteral("reminders_enabled"), engine.isEnabled());
    return Result::success(result);
}
