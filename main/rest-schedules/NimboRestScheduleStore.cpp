/*
 * Loads the rest rules from one JSON document in the user defaults, works out the earliest coming
 * start among them and runs one single-shot timer for it. Loading happens at construction, but no
 * timer is armed until start is called. When the timer fires, the due rules are marked as run and
 * saved first, then the rest is attempted or skipped, the outcome goes into the history, and the
 * next run is computed. Edits, wake-ups and clock or time zone changes lead back to the same
 * recomputation. Instants are doubles in reference seconds throughout, and m_state is the shared
 * data that gets stored.
 */
#include "main/rest-schedules/NimboRestScheduleStore.h"

#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/rest-schedules/NimboNameOrder.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace {

// Stands in for the last run of a rule that has none. It is below any finite occurrence, so fire
// counts such a rule as not yet handled.
constexpr double kDistantPast = -std::numeric_limits<double>::infinity();

[[noreturn]] void refuseDocument(const char *what) { throw NimboRestScheduleDecodingError(what); }

// The reader refuses the whole text over one number no double holds (1e999,
// 1e-999). Each such number is read as a value no field accepts, so that it
// costs the rule that holds it rather than every schedule.
QJsonDocument readingNumbersNoDoubleHolds(QByteArray text, QJsonParseError &error)
{
    // Each pass mends one number and parses the whole text again, so the cap bounds the work. With
    // more bad numbers than this the error stays set and the caller refuses the document.
    constexpr int kMostRepairs = 64;
    QJsonDocument document;
    for (int repairs = 0; repairs < kMostRepairs && error.error == QJsonParseError::IllegalNumber; ++repairs) {
        // The reader stops just past the number.
        const qsizetype end = error.offset;
        if (end <= 0 || end > text.size())
            break;
        // Walks back over number characters to find where the number begins. In {"date":1e999} the
        // reader stops at byte 13 and the walk ends at byte 8. The zero byte is tested separately
        // because strchr would also match the terminator of its own character list.
        qsizetype start = end;
        while (start > 0 && text.at(start - 1) != '\0' && std::strchr("0123456789+-.eE", text.at(start - 1)))
            --start;
        if (start == end)
            break;
        qWarning("Rest schedules: the number %s at byte %lld is beyond what can be held; it is read as no value",
                 text.mid(start, end - start).constData(), qlonglong(start));
        // The replacement is valid JSON wherever a number may stand, so the next parse gets past
        // this place. Its error offset then refers to the changed text, which is why the search
        // starts afresh on each pass.
        text.replace(start, end - start, "[null]");
        document = QJsonDocument::fromJson(text, &error);
    }
    return document;
}

} // namespace

// ---- State document ---------------------------------------------------------------------------

QByteArray NimboRestScheduleStore::State::encoded() const
{
    QJsonObject o;
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    QJsonArray ruleArray;
    for (const NimboRestScheduleRule &rule : rules)
        ruleArray.append(rule.toJson());
    o.insert(QStringLiteral("rules"), ruleArray);
    // Optional parts are written only when set, so that decoding can tell an absent list from an
    // empty one. For the history that difference matters in load.
    if (displayOrder) {
        QJsonArray order;
        for (const QUuid &id : *displayOrder)
            order.append(NimboRestScheduleJson::uuidString(id));
        o.insert(QStringLiteral("displayOrder"), order);
    }
    // Maps keyed by UUID alternate key and value, as the stored form has it.
    QJsonArray occurrences;
    // Two markers become [id1, time1, id2, time2]. The length must stay even, since decoded
    // refuses an odd one.
    for (auto it = lastOccurrences.cbegin(); it != lastOccurrences.cend(); ++it) {
        occurrences.append(NimboRestScheduleJson::uuidString(it.key()));
        occurrences.append(it.value());
    }
    o.insert(QStringLiteral("lastOccurrences"), occurrences);
    if (lastLocalDays) {
        QJsonArray daysArray;
        for (auto it = lastLocalDays->cbegin(); it != lastLocalDays->cend(); ++it) {
            daysArray.append(NimboRestScheduleJson::uuidString(it.key()));
            daysArray.append(NimboRestScheduleJson::localDay(it.value()));
        }
        o.insert(QStringLiteral("lastLocalDays"), daysArray);
    }
    if (lastSkip)
        o.insert(QStringLiteral("lastSkip"), lastSkip->toJson());
    if (history) {
        QJsonArray records;
        for (const NimboRestScheduleExecution &record : *history)
            records.append(record.toJson());
        o.insert(QStringLiteral("history"), records);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Without a list for unreadable rules, any defect throws. With one, a bad rule is described there
// and left out, but a defect in any other part still throws and costs the whole document.
NimboRestScheduleStore::State NimboRestScheduleStore::State::decoded(const QByteArray &data, QStringList *unreadableRules)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (unreadableRules && error.error == QJsonParseError::IllegalNumber)
        document = readingNumbersNoDoubleHolds(data, error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        refuseDocument("not a JSON object");
    const QJsonObject o = document.object();
    // A missing key and an explicit null count as the same thing: an error for a required key,
    // nullopt for an optional one. Because the error throws, the result of a required lookup can
    // be dereferenced without a check.
    auto arrayAt = [&o](const char *key, bool requiredKey) -> std::optional<QJsonArray> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (requiredKey)
                refuseDocument("missing key");
            return std::nullopt;
        }
        if (!v.isArray())
            refuseDocument("expected an array");
        return v.toArray();
    };
    State state;
    const QJsonValue enabled = o.value(QStringLiteral("isEnabled"));
    if (!enabled.isBool())
        refuseDocument("missing master switch");
    state.isEnabled = enabled.toBool();
    const QJsonArray rules = *arrayAt("rules", true);
    for (qsizetype i = 0; i < rules.size(); ++i) {
        try {
            state.rules.append(NimboRestScheduleRule::fromJson(rules[i]));
        } catch (const NimboRestScheduleDecodingError &error) {
            if (!unreadableRules)
                throw;
            // An entry that is not an object reads as an empty one here, so its id is empty and
            // the message names it by position only, as in "rule 2 of 3: ...".
            const QString id = rules[i].toObject().value(QStringLiteral("id")).toString();
            unreadableRules->append(QStringLiteral("rule %1 of %2%3: %4%5")
                                        .arg(i + 1)
                                        .arg(rules.size())
                                        .arg(id.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(id))
                                        .arg(error.field.empty() ? QString() : QStringLiteral("\"%1\" ").arg(QString::fromStdString(error.field)))
                                        .arg(QString::fromUtf8(error.what())));
        }
    }
    if (auto order = arrayAt("displayOrder", false)) {
        state.displayOrder = QList<QUuid>();
        for (const QJsonValue &id : *order)
            state.displayOrder->append(NimboRestScheduleJson::uuid(id));
    }
    const QJsonArray occurrences = *arrayAt("lastOccurrences", true);
    // Checked before the loop, which reads the entry at i + 1 for every i and would run past the
    // end of an odd array.
    if (occurrences.size() % 2)
        refuseDocument("odd map");
    for (qsizetype i = 0; i < occurrences.size(); i += 2)
        state.lastOccurrences.insert(NimboRestScheduleJson::uuid(occurrences[i]), NimboRestScheduleJson::number(occurrences[i + 1]));
    if (auto daysArray = arrayAt("lastLocalDays", false)) {
        if (daysArray->size() % 2)
            refuseDocument("odd map");
        state.lastLocalDays = QHash<QUuid, NimboLocalDay>();
        for (qsizetype i = 0; i < daysArray->size(); i += 2)
            state.lastLocalDays->insert(NimboRestScheduleJson::uuid(daysArray->at(i)),
                                        NimboRestScheduleJson::localDay(daysArray->at(i + 1)));
    }
    const QJsonValue skip = o.value(QStringLiteral("lastSkip"));
    if (!skip.isUndefined() && !skip.isNull())
        state.lastSkip = NimboRestScheduleSkip::fromJson(skip);
    if (auto records = arrayAt("history", false)) {
        state.history = QList<NimboRestScheduleExecution>();
        for (const QJsonValue &record : *records)
            state.history->append(NimboRestScheduleExecution::fromJson(record));
    }
    return state;
}

// ---- Store ---------------------------------------------------------------------------------------

NimboRestScheduleStore::NimboRestScheduleStore(UserDefaults &defaults, Clock &clock, SessionMonitor *session,
                                               AttemptDue attemptDue, QObject *parent)
    : QObject(parent), calendar([] { return CalendarMath(); }), m_defaults(defaults), m_clock(clock), m_session(session),
      m_attemptDue(std::move(attemptDue))
{
    // Fills the state only; nothing is announced and no timer is armed at this point.
    load();
}

NimboRestScheduleStore::~NimboRestScheduleStore()
{
    stop();
}

double NimboRestScheduleStore::now() const { return Clock::referenceSeconds(m_clock.now()); }

// The callback runs before the signal, so slots connected to didChange see whatever the callback
// has already done.
void NimboRestScheduleStore::announce()
{
    if (onChange)
        onChange();
    emit didChange();
}

// Rules named in the display order come first, the rest follow in stored order. With rules A, B, C
// and the order C, A the result is C, A, B. Ids without a rule are passed over, and an id listed
// twice yields its rule once.
QList<NimboRestScheduleRule> NimboRestScheduleStore::displayedRules() const
{
    if (!m_state.displayOrder)
        return m_state.rules;
    QList<NimboRestScheduleRule> ordered;
    QSet<QUuid> listed;
    for (const QUuid &id : *m_state.displayOrder) {
        for (const NimboRestScheduleRule &rule : m_state.rules)
            if (rule.id == id && !listed.contains(id)) {
                ordered.append(rule);
                listed.insert(id);
                break;
            }
    }
    for (const NimboRestScheduleRule &rule : m_state.rules)
        if (!listed.contains(rule.id))
            ordered.append(rule);
    return ordered;
}

void NimboRestScheduleStore::setEnabled(bool enabled)
{
    if (m_state.isEnabled == enabled)
        return;
    m_state.isEnabled = enabled;
    save();
    // Serves both directions: switched off, it drops the timer and the next run; switched on, it
    // searches from now. It also announces the change.
    reschedule(now());
}

// This flag is not part of the stored state and leaves the timer and the next run as they are. It
// changes what upcomingSummary reports, hence the announcement.
void NimboRestScheduleStore::setPresentationPaused(bool paused)
{
    if (m_presentationPaused == paused)
        return;
    m_presentationPaused = paused;
    announce();
}

void NimboRestScheduleStore::saveRule(const NimboRestScheduleRule &rule)
{
    // Matching is by id: a known id replaces that rule in place and keeps its position, an unknown
    // one is appended.
    auto it = std::find_if(m_state.rules.begin(), m_state.rules.end(), [&rule](const NimboRestScheduleRule &r) { return r.id == rule.id; });
    if (it != m_state.rules.end()) {
        // A changed time may run again today; other edits keep the markers.
        if (it->frequency != rule.frequency || it->date != rule.date || it->minuteOfDay != rule.minuteOfDay || it->days != rule.days) {
            // Both markers go together, because either of them is passed to nextOccurrence as the
            // last run. The comparison above needs the old rule, so it has to come before the
            // replacement below.
            m_state.lastOccurrences.remove(rule.id);
            if (m_state.lastLocalDays)
                m_state.lastLocalDays->remove(rule.id);
        }
        *it = rule.normalized();
    } else {
        m_state.rules.append(rule.normalized());
    }
    save();
    reschedule(now());
}

// Clears the id from the order and from both markers as well, so nothing in them refers to a
// missing rule. History entries stay, since they hold rule names and not ids.
void NimboRestScheduleStore::removeRule(const QUuid &id)
{
    m_state.rules.removeIf([&id](const NimboRestScheduleRule &r) { return r.id == id; });
    if (m_state.displayOrder)
        m_state.displayOrder->removeAll(id);
    m_state.lastOccurrences.remove(id);
    if (m_state.lastLocalDays)
        m_state.lastLocalDays->remove(id);
    save();
    reschedule(now());
}

void NimboRestScheduleStore::moveDisplayedRule(const QUuid &id, int offset)
{
    if (offset != -1 && offset != 1)
        return;
    // Starts from the order as displayed, so the first move writes out a full order that includes
    // rules not listed before. Moving B by -1 in A, B, C stores B, A, C. An unknown id or a step
    // past either end changes nothing.
    QList<QUuid> ids;
    for (const NimboRestScheduleRule &rule : displayedRules())
        ids.append(rule.id);
    const qsizetype index = ids.indexOf(id);
    if (index < 0 || index + offset < 0 || index + offset >= ids.size())
        return;
    ids.swapItemsAt(index, index + offset);
    m_state.displayOrder = ids;
    save();
    // The order has no effect on when rules run, so nothing is rescheduled, and only the signal is
    // sent, not onChange.
    emit didChange();
}

void NimboRestScheduleStore::clearExecutionHistory()
{
    // An empty list rather than no list: load builds an entry from the last skip when the history
    // is absent. The run markers are untouched, so clearing the history does not let a handled
    // instant run again.
    m_state.history = QList<NimboRestScheduleExecution>();
    m_state.lastSkip.reset();
    save();
    announce();
}

void NimboRestScheduleStore::load()
{
    const QVariant stored = m_defaults.value(settingsKey());
    const QByteArray data = m_defaults.dataValue(settingsKey());
    State state;
    // What cannot be read is kept aside at once, before a save replaces it,
    // and the log says so: a value of another type and an undecodable
    // document read as no schedules; a rule that cannot be read costs that
    // rule alone.
    bool unreadable = stored.isValid() && stored.typeId() != QMetaType::QByteArray;
    // With no data the default state goes through the steps below unchanged.
    if (!data.isEmpty()) {
        QStringList unreadableRules;
        try {
            state = State::decoded(data, &unreadableRules);
        } catch (const NimboRestScheduleDecodingError &error) {
            qWarning("Rest schedules could not be read (%s); none are shown", error.what());
            state = State();
            unreadable = true;
        }
        for (const QString &problem : std::as_const(unreadableRules))
            qWarning("Rest schedule %s; it is left out, the other schedules are kept", qPrintable(problem));
        unreadable = unreadable || !unreadableRules.isEmpty();
    }
    if (unreadable)
        UnreadableSettings::keepAside(m_defaults, settingsKey(), stored);
    // Of several rules with the same id the first is kept, because markers, edits and the timer's
    // rule set all identify a rule by id alone.
    QList<NimboRestScheduleRule> rules;
    QSet<QUuid> seen;
    for (const NimboRestScheduleRule &rule : std::as_const(state.rules)) {
        if (seen.contains(rule.id))
            continue;
        seen.insert(rule.id);
        rules.append(rule.normalized());
    }
    state.rules = rules;
    // Drops markers whose rule is gone, including rules just left out as unreadable, and times
    // that are not finite. It relies on the set of ids filled by the loop above.
    for (auto it = state.lastOccurrences.begin(); it != state.lastOccurrences.end();) {
        if (!seen.contains(it.key()) || !std::isfinite(it.value()))
            it = state.lastOccurrences.erase(it);
        else
            ++it;
    }
    // A day marker is kept only beside its instant, so this pass must follow the pruning of
    // lastOccurrences.
    if (state.lastLocalDays)
        for (auto it = state.lastLocalDays->begin(); it != state.lastLocalDays->end();) {
            if (!state.lastOccurrences.contains(it.key()))
                it = state.lastLocalDays->erase(it);
            else
                ++it;
        }
    if (state.lastSkip && !std::isfinite(state.lastSkip->occurrence))
        state.lastSkip.reset();
    // A document with a last skip but no history gets that skip as its first entry. The time of
    // recording is not known, so the occurrence serves for both times, and the names stay empty.
    if (!state.history && state.lastSkip)
        state.history = QList<NimboRestScheduleExecution>{
            {QUuid::createUuid(), state.lastSkip->occurrence, state.lastSkip->occurrence, {}, state.lastSkip->reason}};
    m_state = state;
}

// Writes the whole state and nothing more; announcing and rescheduling are left to the callers.
void NimboRestScheduleStore::save()
{
    const QByteArray data = m_state.encoded();
    if (data.isEmpty())
        return;
    m_defaults.setValue(settingsKey(), data);
}

// Marks the instant as handled for these rules, in memory only. The caller must save afterwards,
// directly or through recordExecution.
void NimboRestScheduleStore::consume(const QList<NimboRestScheduleRule> &rules, double occurrence, const NimboLocalDay &day)
{
    if (!m_state.lastLocalDays)
        m_state.lastLocalDays = QHash<QUuid, NimboLocalDay>();
    for (const NimboRestScheduleRule &rule : rules) {
        m_state.lastOccurrences.insert(rule.id, occurrence);
        m_state.lastLocalDays->insert(rule.id, day);
    }
}

// No reason means the rest started; the entry is then added without touching lastSkip. The history
// is saved before onSkip runs, so the callback finds the skip already stored.
void NimboRestScheduleStore::recordExecution(double occurrence, const QList<NimboRestScheduleRule> &rules,
                                             std::optional<NimboRestScheduleSkipReason> reason, double recordedAt)
{
    if (reason)
        m_state.lastSkip = NimboRestScheduleSkip{occurrence, *reason};
    QStringList names;
    for (const NimboRestScheduleRule &rule : rules)
        if (!rule.name.isEmpty())
            names.append(rule.name);
    if (!m_state.history)
        m_state.history = QList<NimboRestScheduleExecution>();
    m_state.history->append({QUuid::createUuid(), occurrence, recordedAt, names, reason});
    // New entries go to the end, so the oldest are cut from the front. One entry over the limit
    // removes exactly one.
    if (m_state.history->size() > kHistoryLimit)
        m_state.history->remove(0, m_state.history->size() - kHistoryLimit);
    save();
    if (reason) {
        NimboDiagnostics::shared().record(NimboDiagnostics::Event::restScheduleSkipped);
        if (onSkip)
            onSkip(NimboRestScheduleSkip{occurrence, *reason});
    }
}

// ---- Scheduling ------------------------------------------------------------------------------------

void NimboRestScheduleStore::start()
{
    // A second call would connect the session signals twice.
    if (m_started)
        return;
    // Set before rescheduling, which arms the timer only in a started store.
    m_started = true;
    if (m_session) {
        m_observations.append(connect(m_session, &SessionMonitor::systemWillSleep, this, &NimboRestScheduleStore::willSleep));
        m_observations.append(connect(m_session, &SessionMonitor::systemDidWake, this, &NimboRestScheduleStore::didWake));
        // The timer was set for a delay computed from the old clock or zone, so the next instant
        // and the delay are both worked out again.
        m_observations.append(connect(m_session, &SessionMonitor::clockChanged, this, [this] { reschedule(now()); }));
        m_observations.append(connect(m_session, &SessionMonitor::timeZoneChanged, this, [this] { reschedule(now()); }));
    }
    reschedule(now());
}

void NimboRestScheduleStore::stop()
{
    m_started = false;
    dropTimer();
    for (const QMetaObject::Connection &c : std::as_const(m_observations))
        disconnect(c);
    m_observations.clear();
    // Without this, a stop between sleep and wake would leave the store asleep, and a later start
    // would arm no timer.
    m_awake = true;
    m_sleepStartedAt.reset();
}

void NimboRestScheduleStore::dropTimer()
{
    // The timer may be the one whose timeout is running now.
    if (ClockTimer *timer = m_timer.release()) {
        timer->stop();
        timer->disconnect(this);
        timer->deleteLater();
    }
}

bool NimboRestScheduleStore::hasArmedTimer() const { return m_timer && m_timer->isActive(); }

void NimboRestScheduleStore::willSleep()
{
    // A repeated notice is ignored, so the start of the sleep stays at the first one.
    if (!m_awake)
        return;
    m_sleepStartedAt = now();
    m_awake = false;
    dropTimer();
}

void NimboRestScheduleStore::didWake()
{
    const double wake = now();
    // Must run before the sleep start is cleared, and m_awake must be true before reschedule, or
    // no timer would be armed. Without a preceding willSleep there is no start to read and only
    // the rescheduling takes effect.
    recordSleepSkip(wake);
    m_sleepStartedAt.reset();
    m_awake = true;
    reschedule(wake);
}

// Replaces the next run, its rules and the timer with what follows `after`. With the master switch
// off, all three stay empty.
void NimboRestScheduleStore::reschedule(double after)
{
    dropTimer();
    m_nextRun.reset();
    m_nextRules.clear();
    const CalendarMath cal = calendar();
    if (m_state.isEnabled) {
        // The pointers refer into m_state.rules, which this function does not change. The rules
        // that are kept get copied into m_nextRules before the announcement, where listeners may
        // edit the list.
        QList<std::pair<const NimboRestScheduleRule *, double>> answers;
        for (const NimboRestScheduleRule &rule : m_state.rules) {
            const auto last = m_state.lastOccurrences.constFind(rule.id);
            std::optional<NimboLocalDay> lastDay;
            if (m_state.lastLocalDays && m_state.lastLocalDays->contains(rule.id))
                lastDay = m_state.lastLocalDays->value(rule.id);
            const auto next = rule.nextOccurrence(
                after, cal, last != m_state.lastOccurrences.constEnd() ? std::optional<double>(*last) : std::nullopt, lastDay);
            if (next)
                answers.append({&rule, *next});
        }
        for (const auto &answer : answers)
            if (!m_nextRun || answer.second < *m_nextRun)
                m_nextRun = answer.second;
        // Rules due at exactly the same instant form one run. With A and B at 09:00 and C at
        // 10:00, the next run is 09:00 with A and B; C is found again after that run.
        for (const auto &answer : answers)
            if (answer.second == *m_nextRun)
                m_nextRules.append(*answer.first);
    }
    // The next run is kept even when the store is stopped or asleep, so summaries can show it;
    // only the timer is withheld.
    if (m_nextRun && m_started && m_awake) {
        const NimboLocalDay day = NimboLocalDay::of(*m_nextRun, cal);
        // The timer carries ids, not rules, so that fire works with the rules as they stand when
        // it runs.
        QSet<QUuid> ids;
        for (const NimboRestScheduleRule &rule : std::as_const(m_nextRules))
            ids.insert(rule.id);
        const double occurrence = *m_nextRun;
        // One timer serves one instant. An occurrence 1.2345 s ahead gives a delay of 1235 ms, and
        // one already passed gives 0, leaving fire to judge the lateness.
        m_timer = m_clock.createTimer();
        m_timer->setSingleShot(true);
        connect(m_timer.get(), &ClockTimer::timeout, this, [this, ids, occurrence, day] { fire(ids, occurrence, day); });
        // Rounded up, so the timer never fires before the instant on a millisecond clock.
        m_timer->start(std::max<qint64>(0, qint64(std::ceil((occurrence - now()) * 1000.0))));
    }
    announce();
}

void NimboRestScheduleStore::fire(const QSet<QUuid> &ids, double occurrence, const NimboLocalDay &day)
{
    if (!m_started || !m_awake || !m_state.isEnabled)
        return;
    const double current = now();
    const double lateness = current - occurrence;
    // The clock can have moved back since the timer was armed. Nothing is consumed then, and the
    // wait is set up again.
    if (lateness < 0) {
        reschedule(current);
        return;
    }
    // Rules may have been removed, disabled or already marked for this instant since the timer was
    // armed, so each is checked again.
    QList<NimboRestScheduleRule> due;
    for (const NimboRestScheduleRule &rule : std::as_const(m_state.rules))
        if (ids.contains(rule.id) && rule.isEnabled && m_state.lastOccurrences.value(rule.id, kDistantPast) < occurrence)
            due.append(rule);
    if (!due.isEmpty()) {
        // Consumed before the attempt: an instant is handled once, whatever its outcome.
        consume(due, occurrence, day);
        save();
        std::optional<NimboRestScheduleSkipReason> reason;
        // The first reason that applies wins: a meeting, an interruption at the scheduled instant,
        // lateness, and last the attempt itself. Only the attempt can leave the reason empty,
        // which records a started rest. Without an attempt handler the outcome is
        // displaysInactive.
        if (isMeetingPaused)
            reason = NimboRestScheduleSkipReason::meeting;
        else if (auto interruption = interruptionAt ? interruptionAt(occurrence) : std::nullopt)
            reason = interruption;
        else if (lateness > kLatenessLimit)
            reason = NimboRestScheduleSkipReason::late;
        else
            reason = m_attemptDue ? m_attemptDue(NimboRestScheduleTarget::from(due))
                                  : std::optional(NimboRestScheduleSkipReason::displaysInactive);
        recordExecution(occurrence, due, reason, current);
    }
    // Searches from the current time and not from the occurrence, so instants that passed in
    // between are not run late one after another. It is reached even when no rule was due.
    reschedule(current);
}

// Finds the latest start that fell within the sleep and records it as one skip, however many were
// missed. An absent start, a switched-off schedule or a clock that did not advance records
// nothing.
void NimboRestScheduleStore::recordSleepSkip(double wakeTime)
{
    if (!m_sleepStartedAt || !m_state.isEnabled || !(*m_sleepStartedAt < wakeTime))
        return;
    const CalendarMath cal = calendar();
    const double sleepStart = *m_sleepStartedAt;
    // After a sleep of 60 days, weekly rules are stepped through for the last 15 days only. That
    // still spans two full weeks, so the latest start is not lost. If the date cannot be computed,
    // the search begins at the sleep start.
    const double floor = cal.addingDays(wakeTime, -15).value_or(sleepStart);
    std::optional<double> latest;
    for (const NimboRestScheduleRule &rule : std::as_const(m_state.rules)) {
        // A one-time rule has a single instant, which may lie before the 15-day bound, so it is
        // searched from the start of the sleep.
        double search = rule.frequency == NimboRestScheduleRule::Repeat::once ? sleepStart : std::max(sleepStart, floor);
        const auto last = m_state.lastOccurrences.constFind(rule.id);
        std::optional<NimboLocalDay> lastDay;
        if (m_state.lastLocalDays && m_state.lastLocalDays->contains(rule.id))
            lastDay = m_state.lastLocalDays->value(rule.id);
        std::optional<double> missed;
        // Steps from one start to the next, each search beginning at the last find. Asleep from
        // Monday 08:00 to Wednesday 12:00, a daily 09:00 rule finds three starts, stops at
        // Thursday and keeps Wednesday. A start exactly at the wake time counts as missed, because
        // the rescheduling afterwards looks strictly later.
        while (true) {
            const auto next = rule.nextOccurrence(
                search, cal, last != m_state.lastOccurrences.constEnd() ? std::optional<double>(*last) : std::nullopt, lastDay);
            if (!next || *next > wakeTime)
                break;
            missed = *next;
            search = *next;
        }
        if (missed && (!latest || *missed > *latest))
            latest = missed;
    }
    // No rules are passed, so the entry has no names, and no markers are set.
    if (latest)
        recordExecution(*latest, {}, NimboRestScheduleSkipReason::sleeping, wakeTime);
}

// Identifies a run by its rules and its instant. Ids are sorted so that rule order does not
// matter, and the time is written without an exponent and with a decimal point: 1000 becomes
// "1000.0" at the end, after the ids and a colon.
QString NimboRestScheduleStore::skipToken(const QList<NimboRestScheduleRule> &rules, double at)
{
    QStringList parts;
    for (const NimboRestScheduleRule &rule : rules)
        parts.append(NimboRestScheduleJson::uuidString(rule.id));
    parts.sort();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, at, std::chars_format::fixed);
    QString number = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!number.contains(QLatin1Char('.')))
        number += QStringLiteral(".0");
    parts.append(number);
    return parts.join(QLatin1Char(':'));
}

std::optional<QString> NimboRestScheduleStore::nextSkipToken(double at) const
{
    // A run at or before `at` can no longer be skipped, so it gets no token.
    if (!m_state.isEnabled || isMeetingPaused || !m_nextRun || !(*m_nextRun > at) || m_nextRules.isEmpty())
        return std::nullopt;
    return skipToken(m_nextRules, *m_nextRun);
}

bool NimboRestScheduleStore::skipNext(const QString &token, double at)
{
    // The token is built anew and compared, so one obtained before the rules or the next instant
    // changed is refused, and nothing is altered.
    const std::optional<QString> current = nextSkipToken(at);
    if (!current || *current != token)
        return false;
    // Copies, because onSkip is called during recordExecution and may reschedule, which replaces
    // both members.
    const double occurrence = *m_nextRun;
    const QList<NimboRestScheduleRule> rules = m_nextRules;
    consume(rules, occurrence, NimboLocalDay::of(occurrence, calendar()));
    recordExecution(occurrence, rules, NimboRestScheduleSkipReason::manuallySkipped, at);
    // The skipped instant normally still lies after `at`, so it is the markers set by consume that
    // move the search past it.
    reschedule(at);
    return true;
}

// ---- Summaries -------------------------------------------------------------------------------------

QString NimboRestScheduleStore::summaryDate(double instant)
{
    return NimboDateTimeFormat::formatted(Clock::fromReferenceSeconds(instant), QStringLiteral("yyyy/MM/dd  HH:mm"),
                                          QTimeZone::systemTimeZone());
}

QString NimboRestScheduleStore::appearanceTitle(const NimboRestScheduleRule &rule) const
{
    // A styleID takes precedence over custom content. If no available style has that id, the text
    // for a deleted style is returned.
    if (!rule.styleID)
        return rule.hasCustomAppearance() ? L("自定画面") : L("跟随显示器分配");
    for (const NimboDisplayStyle &style : availableStyles())
        if (style.id == *rule.styleID)
            return style.name;
    return L("样式已删除 · 跟随显示器分配");
}

QString NimboRestScheduleStore::upcomingSummary() const
{
    // The checks run from the broadest pause to the narrowest, and the first that holds supplies
    // the whole text, even when a next run is known.
    if (!m_state.isEnabled)
        return L("定时休息已暂停");
    if (m_presentationPaused)
        return L("屏幕镜像中 · 提醒和自动操作已暂停");
    if (isMeetingPaused)
        return L("会议期间暂停");
    if (!m_nextRun || m_nextRules.isEmpty())
        return L("没有即将开始的定时");
    QStringList pieces{L("下次开始 · %@", summaryDate(*m_nextRun))};
    const NimboRestScheduleTarget target = NimboRestScheduleTarget::from(m_nextRules);
    if (target.includesAllDisplays) {
        pieces.append(L("全部显示器"));
    } else {
        QStringList list;
        if (target.includesConfiguredScope)
            list.append(L("跟随显示器设置"));
        // Merges the displays of the specific rules by key, and the first rule to name a key wins.
        // With {a: Left} and then {a: Old, b: Right} the names are Left and Right.
        QMap<QString, QString> merged;
        for (const NimboRestScheduleRule &rule : m_nextRules) {
            if (rule.scope != NimboRestScheduleScope::specific || !rule.selectedDisplays)
                continue;
            for (auto it = rule.selectedDisplays->cbegin(); it != rule.selectedDisplays->cend(); ++it)
                if (!merged.contains(it.key()))
                    merged.insert(it.key(), it.value());
        }
        QStringList names;
        for (const QString &name : std::as_const(merged))
            if (!name.isEmpty())
                names.append(name);
        list.append(NimboNameOrder::sorted(names));
        // Falls back to a general text when neither the configured scope nor any named display
        // gives something to list.
        pieces.append(list.isEmpty() ? L("定时休息指定显示器") : list.join(QStringLiteral(", ")));
    }
    QSet<QString> titles;
    for (const NimboRestScheduleRule &rule : m_nextRules)
        titles.insert(appearanceTitle(rule));
    // The appearance is shown only if all rules of the run share one title; with differing titles
    // the piece is left out.
    if (titles.size() == 1)
        pieces.append(*titles.begin());
    return pieces.join(QStringLiteral(" · "));
}

// A later rest that starts normally does not clear the last skip, so this can describe one older
// than the newest history entry.
std::optional<QString> NimboRestScheduleStore::lastSkipSummary() const
{
    if (!m_state.lastSkip)
        return std::nullopt;
    return L("上次跳过 · %@ · %@", summaryDate(m_state.lastSkip->occurrence),
             NimboRestScheduleSkipReasons::title(m_state.lastSkip->reason));
}
