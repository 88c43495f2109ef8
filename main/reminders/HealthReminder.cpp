/*
 * Holds the rules of a reminder record: how its texts are trimmed and limited, when it may run,
 * how its interval windows fall on the calendar, and how it is read from and written to JSON.
 * Stored fields can hold leftovers or values out of range. The getters interpret them for the
 * current kind and schedule, the setters refuse or clear what does not fit, and normalized()
 * repairs a whole copy. fromJson() checks types but not ranges, so a loaded record is only in its
 * settled form after normalized().
 */
#include "main/reminders/HealthReminder.h"

#include "main/reminders/HealthReminderIcon.h"
#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

// ---- raw values ------------------------------------------------------------

QString rawValue(HealthReminderKind kind)
{
    switch (kind) {
    case HealthReminderKind::standing: return QStringLiteral("standing");
    case HealthReminderKind::water: return QStringLiteral("water");
    case HealthReminderKind::eyeRest: return QStringLiteral("eyeRest");
    case HealthReminderKind::mindfulness: return QStringLiteral("mindfulness");
    case HealthReminderKind::custom: return QStringLiteral("custom");
    }
    // Reached only by a value outside the enum, which reads as an empty string.
    return {};
}

QString rawValue(HealthReminderSchedule schedule)
{
    switch (schedule) {
    case HealthReminderSchedule::interval: return QStringLiteral("interval");
    case HealthReminderSchedule::daily: return QStringLiteral("daily");
    case HealthReminderSchedule::once: return QStringLiteral("once");
    }
    return {};
}

QString rawValue(NimboReminderCategory category)
{
    return category == NimboReminderCategory::health ? QStringLiteral("health") : QStringLiteral("custom");
}

// Searches through rawValue(), so each spelling is written down once. A new kind has to be added
// to this list as well, or its text would be written but not read back. Unknown text gives
// nullopt, and the match is case-sensitive.
std::optional<HealthReminderKind> reminderKindFromRaw(const QString &raw)
{
    for (auto k : {HealthReminderKind::standing, HealthReminderKind::water, HealthReminderKind::eyeRest,
                   HealthReminderKind::mindfulness, HealthReminderKind::custom})
        if (raw == rawValue(k))
            return k;
    return std::nullopt;
}

std::optional<HealthReminderSchedule> reminderScheduleFromRaw(const QString &raw)
{
    for (auto s : {HealthReminderSchedule::interval, HealthReminderSchedule::daily, HealthReminderSchedule::once})
        if (raw == rawValue(s))
            return s;
    return std::nullopt;
}

std::optional<NimboReminderCategory> reminderCategoryFromRaw(const QString &raw)
{
    if (raw == QLatin1String("health"))
        return NimboReminderCategory::health;
    if (raw == QLatin1String("custom"))
        return NimboReminderCategory::custom;
    return std::nullopt;
}

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The length test admits only the 36-character form without braces that uuidText() writes. Other
// lengths and malformed text give a null id, which fromJson() takes as a failed record.
QUuid uuidFromText(const QString &text)
{
    if (text.size() != 36)
        return {};
    const QUuid id = QUuid::fromString(text);
    return id;
}

// ---- text rules ------------------------------------------------------------

namespace {

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isSpace(char32_t c) { return c == 0x09 || QChar::category(c) == QChar::Separator_Space; }

// Works on whole code points, so a surrogate pair is judged as one character and never cut in
// half. If everything is dropped, begin meets end and the result is empty. Characters in the
// middle stay, whatever they are.
QString trimWith(const QString &text, bool (*drop)(char32_t))
{
    const QList<uint> scalars = text.toUcs4();
    qsizetype begin = 0, end = scalars.size();
    while (begin < end && drop(scalars[begin]))
        ++begin;
    while (end > begin && drop(scalars[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + begin, end - begin);
}

bool isSpaceOrBreak(char32_t c) { return isSpace(c) || isLineBreak(c); }

} // namespace

QString HealthReminder::trimmed(const QString &text) { return trimWith(text, isSpaceOrBreak); }

QString HealthReminder::trimmedOfSpaces(const QString &text) { return trimWith(text, isSpace); }

// Canonically equivalent spellings count as equal: "é" as one code point matches "e" followed by a
// combining accent. Case still matters. The plain comparison comes first and spares the two
// normalizations when the strings are identical.
bool HealthReminder::textEquals(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// ---- constants -------------------------------------------------------------

const QSet<int> &HealthReminder::allWeekdays()
{
    static const QSet<int> days{1, 2, 3, 4, 5, 6, 7};
    return days;
}

const QSet<int> &HealthReminder::workdays()
{
    // The same numbering as allWeekdays(), with 1 and 7 left out.
    static const QSet<int> days{2, 3, 4, 5, 6};
    return days;
}

const QUuid &HealthReminder::mindfulnessID()
{
    static const QUuid id = uuidFromText(QStringLiteral("26407664-A55E-492A-90DD-2F026BB3342F"));
    return id;
}

// Built once, on the first call. The title therefore keeps the language of that moment, and the
// date stays one hour after that call however late it is read. The record starts disabled.
const HealthReminder &HealthReminder::mindfulness()
{
    static const HealthReminder reminder = [] {
        HealthReminder r;
        r.id = mindfulnessID();
        r.storedKind = HealthReminderKind::custom;
        r.title = L("正念提醒");
        r.enabled = false;
        r.schedule = HealthReminderSchedule::daily;
        r.intervalMinutes = 60;
        r.hour = 13;
        r.minute = 30;
        r.date = Clock::referenceSeconds(QDateTime::currentDateTimeUtc()) + 3600;
        r.storedWeekdays = workdays();
        return r;
    }();
    return reminder;
}

HealthReminder HealthReminder::newCustomReminder(double now)
{
    HealthReminder r;
    r.id = QUuid::createUuid();
    r.storedKind = HealthReminderKind::custom;
    r.enabled = true;
    r.schedule = HealthReminderSchedule::once;
    r.intervalMinutes = 60;
    r.hour = 9;
    r.minute = 0;
    r.date = now + 3600;
    // Comes after the id and the kind, because setDeliveryOverride() drops the value unless
    // isCustom() holds.
    r.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
    return r;
}

// Turns selected text into a custom reminder: the first line becomes the title and the whole text
// the body. Nothing but spaces and line breaks gives nullopt. Since the text is trimmed before it
// is split, its first line starts with a visible character and the title cannot come out empty.
std::optional<HealthReminder::SelectionDraft> HealthReminder::draftFromSelection(const QString &text, double now)
{
    const QString whole = trimmed(text);
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar c = whole.at(i);
        if (isLineBreak(c.unicode())) {
            if (c == QLatin1Char('\r') && i + 1 < whole.size() && whole.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (!line.isEmpty())
                lines.append(line);
            line.clear();
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    if (lines.isEmpty())
        return std::nullopt;

    QString title = trimmedOfSpaces(lines.first());
    // A title of 80 characters stays as it is. One of 81 becomes 79 plus the ellipsis, again 80
    // and within the limit normalized() applies.
    if (StyleValues::characterCount(title) > 80)
        title = StyleValues::prefixCharacters(title, 79) + QChar(0x2026);

    SelectionDraft draft;
    draft.reminder = newCustomReminder(now);
    draft.reminder.title = title;
    // A short single line is already complete as the title and gets no body. A single line of 90
    // characters was shortened above, so it differs from the title and is kept in full as the
    // body. Cutting to 500 first matters, as setCustomBody() refuses longer text.
    if (!textEquals(whole, title))
        draft.reminder.setCustomBody(StyleValues::prefixCharacters(whole, 500));
    // Text of more than 500 characters cannot equal a title of at most 80, so whenever this is
    // true a body was set.
    draft.bodyWasShortened = StyleValues::characterCount(whole) > 500;
    return draft;
}

// ---- model -----------------------------------------------------------------

NimboReminderCategory HealthReminder::category() const
{
    return isCustom() ? NimboReminderCategory::custom : NimboReminderCategory::health;
}

// The stored text is ignored, not erased, for a reminder that is not custom. It stays as raw text,
// so a value read from JSON is written back unchanged even if it is not recognised here.
std::optional<NimboReminderDelivery> HealthReminder::deliveryOverride() const
{
    if (!isCustom() || !storedDelivery)
        return std::nullopt;
    return reminderDeliveryFromRaw(*storedDelivery);
}

void HealthReminder::setDeliveryOverride(std::optional<NimboReminderDelivery> delivery)
{
    if (!delivery || !isCustom())
        storedDelivery.reset();
    else
        storedDelivery = rawValue(*delivery);
}

// An absent value compares unequal to true and so counts as off. A stored true has no effect while
// the kind or the schedule does not fit, and normalized() later removes it.
bool HealthReminder::countsContinuousUse() const
{
    return !isMindfulness() && storedKind == HealthReminderKind::standing
        && schedule == HealthReminderSchedule::interval && storedContinuousUse == true;
}

// Stores true or nothing, never false. Kind and schedule must already be set when this is called,
// since a true that does not fit them is dropped silently.
void HealthReminder::setCountsContinuousUse(bool value)
{
    if (value && !isMindfulness() && storedKind == HealthReminderKind::standing
        && schedule == HealthReminderSchedule::interval)
        storedContinuousUse = true;
    else
        storedContinuousUse.reset();
}

QString HealthReminder::symbolName() const
{
    // Tested before the switch because storedKind does not settle it: mindfulness() builds its
    // record with the custom kind, which would lead to the icon lookup below.
    if (isMindfulness())
        return QStringLiteral("leaf");
    switch (storedKind) {
    case HealthReminderKind::standing: return QStringLiteral("figure.stand");
    case HealthReminderKind::water: return QStringLiteral("drop.fill");
    case HealthReminderKind::eyeRest: return QStringLiteral("eye");
    case HealthReminderKind::mindfulness: return QStringLiteral("leaf");
    case HealthReminderKind::custom: break;
    }
    // No icon and an unrecognised icon text both fall back to the bell.
    const auto icon = storedIcon ? HealthReminderIcons::fromRaw(*storedIcon) : std::nullopt;
    return HealthReminderIcons::symbolName(icon.value_or(HealthReminderIcon::bell));
}

QString HealthReminder::presetTitle() const
{
    switch (effectiveKind()) {
    case HealthReminderKind::standing: return L("站立提醒");
    case HealthReminderKind::water: return L("喝水提醒");
    case HealthReminderKind::eyeRest: return L("眺望远方提醒");
    case HealthReminderKind::mindfulness: return L("正念提醒");
    case HealthReminderKind::custom: break;
    }
    return trimmed(title);
}

QString HealthReminder::presetSubtitle() const
{
    switch (effectiveKind()) {
    case HealthReminderKind::standing: return L("起来动一动。");
    case HealthReminderKind::water: return L("喝杯水。");
    case HealthReminderKind::eyeRest: return L("看看远方，让眼睛休息一下。");
    case HealthReminderKind::mindfulness: return L("停一小会儿，感受此刻的呼吸。");
    case HealthReminderKind::custom: break;
    }
    return QString();
}

QString HealthReminder::displayTitle() const
{
    // A title override left on a custom reminder is ignored, and its own trimmed title is used
    // instead.
    if (!isCustom() && storedTitleOverride)
        return *storedTitleOverride;
    return presetTitle();
}

// Custom reminders keep their body in storedSubtitleOverride, so one line serves both sorts. The
// preview sentence replaces the text only for the others: a custom reminder previews its real
// body, or an empty string if it has none.
QString HealthReminder::presentationBody(bool isPreview) const
{
    if (isPreview && !isCustom())
        return L("这是一条提醒预览。");
    return storedSubtitleOverride ? *storedSubtitleOverride : presetSubtitle();
}

// An absent argument leaves that text alone, while a blank one returns it to the preset. Both
// lengths are checked before anything is written, so false means nothing changed: a good title
// with a subtitle of 161 characters changes neither.
bool HealthReminder::setHealthText(const std::optional<QString> &newTitle, const std::optional<QString> &newSubtitle)
{
    if (isCustom())
        return false;
    const std::optional<QString> t = newTitle ? std::optional<QString>(trimmed(*newTitle)) : std::nullopt;
    const std::optional<QString> s = newSubtitle ? std::optional<QString>(trimmed(*newSubtitle)) : std::nullopt;
    if ((t && StyleValues::characterCount(*t) > 80) || (s && StyleValues::characterCount(*s) > 160))
        return false;
    if (t) {
        // Text equal to the preset is not stored, so the reminder goes on following the preset,
        // also when that is shown in another language.
        if (t->isEmpty() || textEquals(*t, presetTitle()))
            storedTitleOverride.reset();
        else
            storedTitleOverride = *t;
    }
    if (s) {
        if (s->isEmpty() || textEquals(*s, presetSubtitle()))
            storedSubtitleOverride.reset();
        else
            storedSubtitleOverride = *s;
    }
    return true;
}

// The limit applies after trimming, so 500 characters with spaces around them are accepted. A
// blank body clears the stored one, and a refused call leaves it as it was.
bool HealthReminder::setCustomBody(const QString &body)
{
    const QString b = trimmed(body);
    if (!isCustom() || StyleValues::characterCount(b) > 500)
        return false;
    if (b.isEmpty())
        storedSubtitleOverride.reset();
    else
        storedSubtitleOverride = b;
    return true;
}

// ---- schedules -------------------------------------------------------------

bool HealthReminder::canSchedule() const
{
    // A custom reminder with a blank title is stopped here. A one-time reminder passes whatever
    // its weekdays, and its date is not compared with the present, so a date already past also
    // gives true.
    if (!enabled || displayTitle().isEmpty())
        return false;
    if (schedule == HealthReminderSchedule::once)
        return true;
    return !effectiveWeekdays().isEmpty();
}

// Compares only what the current schedule uses, unlike operator==. Two daily reminders at 9:00 on
// the same days match even if their intervalMinutes or titles differ. Weekdays, window ends and
// continuous use are compared by effective value, so different stored forms with the same meaning
// match.
bool HealthReminder::matchesSchedule(const HealthReminder &other) const
{
    if (effectiveKind() != other.effectiveKind() || schedule != other.schedule || enabled != other.enabled
        || countsContinuousUse() != other.countsContinuousUse())
        return false;
    switch (schedule) {
    case HealthReminderSchedule::once: return date == other.date;
    case HealthReminderSchedule::daily:
        return effectiveWeekdays() == other.effectiveWeekdays() && hour == other.hour && minute == other.minute;
    case HealthReminderSchedule::interval:
        return effectiveWeekdays() == other.effectiveWeekdays() && intervalMinutes == other.intervalMinutes
            && effectiveIntervalStartMinute() == other.effectiveIntervalStartMinute()
            && effectiveIntervalEndMinute() == other.effectiveIntervalEndMinute();
    }
    return false;
}

// Works on a copy and leaves id, kind, schedule, enabled, icon and delivery as they are. `now`
// matters only when the date has to be replaced.
HealthReminder HealthReminder::normalized(double now) const
{
    HealthReminder r = *this;
    r.title = StyleValues::prefixCharacters(trimmed(r.title), 80);
    if (!r.isCustom()) {
        // Cut before the setter sees it, because setHealthText() refuses text over the limit and
        // would leave it in place. An override of 90 characters is thus kept as its first 80.
        const auto shortened = [](const std::optional<QString> &text, int limit) {
            return text ? std::optional<QString>(StyleValues::prefixCharacters(*text, limit)) : std::nullopt;
        };
        const auto t = shortened(r.storedTitleOverride, 80);
        const auto s = shortened(r.storedSubtitleOverride, 160);
        r.setHealthText(t, s);
    } else {
        r.setCustomBody(StyleValues::prefixCharacters(trimmed(r.storedSubtitleOverride.value_or(QString())), 500));
    }
    // At least 1 keeps the step in nextIntervalDate() above zero, where aligned times need it. 0
    // becomes 1 and 5000 becomes 1440.
    r.intervalMinutes = std::clamp<qint64>(r.intervalMinutes, 1, 1440);
    const auto outOfRange = [](const std::optional<qint64> &m) { return m && (*m < 0 || *m > 1439); };
    // Minutes of the day run from 0 to 1439, and equal ends give no window at all in
    // intervalWindow(). Both ends are cleared together, so a start of 1500 with an end of 1080
    // drops the 1080 too and no surviving end is paired with a default.
    if (outOfRange(r.storedIntervalStartMinute) || outOfRange(r.storedIntervalEndMinute)
        || r.effectiveIntervalStartMinute() == r.effectiveIntervalEndMinute()) {
        r.storedIntervalStartMinute.reset();
        r.storedIntervalEndMinute.reset();
    }
    r.hour = std::clamp<qint64>(r.hour, 0, 23);
    r.minute = std::clamp<qint64>(r.minute, 0, 59);
    // Numbers outside 1 to 7 fall away: {2, 9} becomes {2}. The full week is stored as no set, so
    // it has one stored form and operator== does not tell two full weeks apart.
    const QSet<int> days = r.effectiveWeekdays() & allWeekdays();
    if (days == allWeekdays())
        r.storedWeekdays.reset();
    else
        r.storedWeekdays = days;
    // Removes a stored false as well as a true left over from another kind or schedule.
    if (!r.countsContinuousUse())
        r.storedContinuousUse.reset();
    // JSON has no NaN or infinity, so such a date could not be written as a number and read back.
    if (!std::isfinite(r.date))
        r.date = now + 3600;
    return r;
}

// True for a disabled custom reminder saved as a one-time one with a date still ahead. The
// schedule and date come from the arguments, not from this record, and a date equal to savedAt
// does not count as ahead.
bool HealthReminder::enablesOnSave(HealthReminderSchedule savedSchedule, double savedDate, double savedAt) const
{
    return isCustom() && !enabled && savedSchedule == HealthReminderSchedule::once && savedDate > savedAt;
}

bool HealthReminder::canPostponeToDate() const { return isCustom() && schedule == HealthReminderSchedule::once; }

// Takes the time of day from `date`, not from the hour and minute fields, and drops its seconds.
// With a date at 15:20:45 and now on Monday at 22:00, the result is Tuesday 15:20:00. If the clock
// change skips that time the next valid one is used, and if it repeats the first is used.
std::optional<double> HealthReminder::tomorrowAtReminderTime(double now, const CalendarMath &calendar) const
{
    if (!canPostponeToDate() || !std::isfinite(date))
        return std::nullopt;
    const auto next = calendar.addingDays(calendar.startOfDay(now), 1);
    if (!next)
        return std::nullopt;
    const CalendarMath::Components c = calendar.components(date);
    return calendar.dateOnDay(*next, c.hour, c.minute, 0, CalendarMath::SkippedTime::nextValid,
                              CalendarMath::RepeatedTime::first);
}

// The window that starts on `day`, or nullopt if that weekday is not chosen or the ends are
// unusable. The weekday test looks at the starting day alone, so a window over midnight belongs to
// the day it begins.
std::optional<std::pair<double, double>> HealthReminder::intervalWindow(double day, const CalendarMath &calendar) const
{
    const qint64 s = effectiveIntervalStartMinute(), e = effectiveIntervalEndMinute();
    if (!effectiveWeekdays().contains(calendar.weekday(day)) || s < 0 || s > 1439 || e < 0 || e > 1439 || s == e)
        return std::nullopt;
    // An end before the start lies on the next day: 1320 to 360 runs from 22:00 to 6:00 the
    // following morning.
    const auto endDay = s < e ? std::optional<double>(day) : calendar.addingDays(day, 1);
    if (!endDay)
        return std::nullopt;
    const auto start = calendar.dateOnDay(day, int(s / 60), int(s % 60), 0, CalendarMath::SkippedTime::nextValid,
                                          CalendarMath::RepeatedTime::first);
    // If the end time occurs twice on a clock change the later one is taken, while the start takes
    // the first, so the window covers the repeated stretch.
    const auto end = calendar.dateOnDay(*endDay, int(e / 60), int(e % 60), 0, CalendarMath::SkippedTime::nextValid,
                                        CalendarMath::RepeatedTime::last);
    // A clock change can push an end onto another day or close the window completely. Such a day
    // is treated as having no window.
    if (!start || !end || *start >= *end || !calendar.isSameDay(*start, day) || !calendar.isSameDay(*end, *endDay))
        return std::nullopt;
    return std::make_pair(*start, *end);
}

std::optional<std::pair<double, double>> HealthReminder::intervalWindowContaining(double t,
                                                                                   const CalendarMath &calendar) const
{
    const double d0 = calendar.startOfDay(t);
    // The start belongs to the window and the end does not.
    const auto contains = [t](const std::pair<double, double> &w) { return w.first <= t && t < w.second; };
    if (auto w = intervalWindow(d0, calendar); w && contains(*w))
        return w;
    // A window over midnight begins the day before: Tuesday at 2:00 lies in Monday's window from
    // 22:00 to 6:00, which today's lookup cannot find.
    if (auto previous = calendar.addingDays(d0, -1)) {
        if (auto w = intervalWindow(calendar.startOfDay(*previous), calendar); w && contains(*w))
            return w;
    }
    return std::nullopt;
}

// Finds the first usable time at or after t inside a window. When aligned, times lie on a grid
// counted from the window's start; otherwise t itself is moved forward to the window if needed.
// The result may equal t, so a caller that wants a strictly later time has to pass one.
std::optional<double> HealthReminder::nextIntervalDate(double t, const CalendarMath &calendar, bool aligned) const
{
    if (!std::isfinite(t))
        return std::nullopt;
    const double d0 = calendar.startOfDay(t);
    const double step = double(intervalMinutes) * 60.0;
    if (aligned && step <= 0)
        return std::nullopt;
    // Starts at yesterday for a window that runs past midnight. Days 0 to 14 hold every weekday at
    // least twice, so one chosen weekday still has another turn if one of its windows is over or
    // missing.
    for (int offset = -1; offset <= 14; ++offset) {
        const auto day = offset == 0 ? std::optional<double>(d0) : calendar.addingDays(d0, offset);
        if (!day)
            continue;
        const auto window = intervalWindow(calendar.startOfDay(*day), calendar);
        if (!window || !(t < window->second))
            continue;
        const auto [start, end] = *window;
        // With a start of 9:00 and 45 minutes, t at 10:00 gives 3600 / 2700 = 1.33, rounded up to
        // 2 steps, so 10:30. At exactly 9:45 the result is 9:45. The max() makes a t before the
        // start give the start itself.
        const double candidate = aligned ? start + std::ceil(std::max(0.0, t - start) / step) * step
                                         : std::max(start, t);
        // Rounding up can overshoot the end: with a window closing at 10:15, the 10:30 above is
        // refused and the search moves on to the next day.
        if (start <= candidate && candidate < end)
            return candidate;
    }
    return std::nullopt;
}

// ---- JSON ------------------------------------------------------------------

namespace {

// Reads typed values and notes any failure in `ok`, which never returns to true. fromJson() can
// therefore read field after field and test once at the end. It refers to the object without
// copying it, so the object must outlive it.
struct Reader
{
    const QJsonObject &object;
    bool ok = true;

    QJsonValue required(const char *key)
    {
        const auto it = object.constFind(QLatin1String(key));
        if (it == object.constEnd()) {
            ok = false;
            return {};
        }
        return *it;
    }
    // Missing or null reads as absent.
    std::optional<QJsonValue> optional(const char *key)
    {
        const auto it = object.constFind(QLatin1String(key));
        if (it == object.constEnd() || it->isNull())
            return std::nullopt;
        return *it;
    }
    QString string(const QJsonValue &v)
    {
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    bool boolean(const QJsonValue &v)
    {
        if (!v.isBool())
            ok = false;
        return v.toBool();
    }
    double number(const QJsonValue &v)
    {
        if (!v.isDouble())
            ok = false;
        return v.toDouble();
    }
    qint64 integer(const QJsonValue &v)
    {
        const double d = v.toDouble();
        // 30.0 is accepted and 30.5 is not. The size limit lies just under the largest qint64,
        // because converting a larger double would be undefined.
        if (!v.isDouble() || std::trunc(d) != d || std::fabs(d) > 9.2e18) {
            ok = false;
            return 0;
        }
        // Reads the stored integer directly, since a double cannot hold every whole number above
        // 2^53.
        return v.toInteger(qint64(d));
    }
};

} // namespace

QJsonObject HealthReminder::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("kind"), rawValue(storedKind));
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("enabled"), enabled);
    o.insert(QStringLiteral("schedule"), rawValue(schedule));
    o.insert(QStringLiteral("intervalMinutes"), intervalMinutes);
    o.insert(QStringLiteral("hour"), hour);
    o.insert(QStringLiteral("minute"), minute);
    o.insert(QStringLiteral("date"), date);
    // Optional fields are left out when absent, which fromJson() reads back as absent.
    if (storedWeekdays) {
        QList<int> days = storedWeekdays->values();
        // A QSet has no fixed order, so sorting makes equal sets give the same array.
        std::sort(days.begin(), days.end());
        QJsonArray a;
        for (int d : days)
            a.append(d);
        o.insert(QStringLiteral("weekdays"), a);
    }
    if (storedIntervalStartMinute)
        o.insert(QStringLiteral("intervalStartMinute"), *storedIntervalStartMinute);
    if (storedIntervalEndMinute)
        o.insert(QStringLiteral("intervalEndMinute"), *storedIntervalEndMinute);
    if (storedIcon)
        o.insert(QStringLiteral("icon"), *storedIcon);
    if (storedContinuousUse)
        o.insert(QStringLiteral("continuousUse"), *storedContinuousUse);
    if (storedDelivery)
        o.insert(QStringLiteral("delivery"), *storedDelivery);
    if (storedTitleOverride)
        o.insert(QStringLiteral("titleOverride"), *storedTitleOverride);
    if (storedSubtitleOverride)
        o.insert(QStringLiteral("subtitleOverride"), *storedSubtitleOverride);
    return o;
}

// All or nothing: a missing required field, a wrong type, or an unknown kind or schedule rejects
// the record. Ranges are not checked, so an hour of 30 loads and normalized() later makes it 23.
// Icon and delivery are kept as text, so an unknown value there does not reject the record.
std::optional<HealthReminder> HealthReminder::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Reader in{object};
    HealthReminder r;
    r.id = uuidFromText(in.string(in.required("id")));
    if (r.id.isNull())
        return std::nullopt;
    const auto kind = reminderKindFromRaw(in.string(in.required("kind")));
    const auto schedule = reminderScheduleFromRaw(in.string(in.required("schedule")));
    if (!kind || !schedule)
        return std::nullopt;
    r.storedKind = *kind;
    r.schedule = *schedule;
    r.title = in.string(in.required("title"));
    r.enabled = in.boolean(in.required("enabled"));
    r.intervalMinutes = in.integer(in.required("intervalMinutes"));
    r.hour = in.integer(in.required("hour"));
    r.minute = in.integer(in.required("minute"));
    r.date = in.number(in.required("date"));
    if (auto v = in.optional("weekdays")) {
        if (!v->isArray())
            return std::nullopt;
        QSet<int> days;
        for (const QJsonValue &d : v->toArray())
            days.insert(int(in.integer(d)));
        r.storedWeekdays = days;
    }
    if (auto v = in.optional("intervalStartMinute"))
        r.storedIntervalStartMinute = in.integer(*v);
    if (auto v = in.optional("intervalEndMinute"))
        r.storedIntervalEndMinute = in.integer(*v);
    if (auto v = in.optional("icon"))
        r.storedIcon = in.string(*v);
    if (auto v = in.optional("continuousUse"))
        r.storedContinuousUse = in.boolean(*v);
    if (auto v = in.optional("delivery"))
        r.storedDelivery = in.string(*v);
    if (auto v = in.optional("titleOverride"))
        r.storedTitleOverride = in.string(*v);
    if (auto v = in.optional("subtitleOverride"))
        r.storedSubtitleOverride = in.string(*v);
    if (!in.ok)
        return std::nullopt;
    return r;
}

namespace {
bool optionalTextEquals(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // An absent text differs from one that is present but empty.
    if (a.has_value() != b.has_value())
        return false;
    return !a || HealthReminder::textEquals(*a, *b);
}
} // namespace

// Compares stored fields, not effective ones, so a stored false for continuous use differs from an
// absent one until both records are normalized. Texts go through textEquals(), so two spellings of
// the same accented letter do not make records differ.
bool HealthReminder::operator==(const HealthReminder &o) const
{
    return id == o.id && storedKind == o.storedKind && textEquals(title, o.title) && enabled == o.enabled
        && schedule == o.schedule && intervalMinutes == o.intervalMinutes && hour == o.hour && minute == o.minute
        && date == o.date && storedWeekdays == o.storedWeekdays
        && storedIntervalStartMinute == o.storedIntervalStartMinute
        && storedIntervalEndMinute == o.storedIntervalEndMinute && optionalTextEquals(storedIcon, o.storedIcon)
        && storedContinuousUse == o.storedContinuousUse && optionalTextEquals(storedDelivery, o.storedDelivery)
        && optionalTextEquals(storedTitleOverride, o.storedTitleOverride)
        && optionalTextEquals(storedSubtitleOverride, o.storedSubtitleOverride);
}
