/*
 * Keeps the state of the schedule and turns it into JSON and back. Occurrences are computed from a
 * rule together with three maps keyed by rule ID: eligibleAfter and processedThrough bound what
 * may still run, and delayed moves one occurrence to another time. nextOccurrence looks forward
 * and latestOccurrence back from a given time; consume then records an occurrence as handled, so
 * that later queries pass over it. The encoder and the decoder must agree on key names and on
 * which keys may be absent.
 */
#include "main/system-schedules/NimboSystemScheduleSnapshot.h"

#include "main/system-schedules/NimboSystemJson.h"
#include "platform/JsonProblem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

// Compares member by member, so a field added to the snapshot has to be added here as well, or two
// snapshots that differ in it compare equal.
bool NimboSystemScheduleSnapshot::operator==(const NimboSystemScheduleSnapshot &o) const
{
    return rules == o.rules && records == o.records && paused == o.paused
        && storedWakeBeforeExecution == o.storedWakeBeforeExecution && notifiesResults == o.notifiesResults
        && eligibleAfter == o.eligibleAfter && processedThrough == o.processedThrough && delayed == o.delayed
        && claims == o.claims && importedMorvitRuleIDs == o.importedMorvitRuleIDs;
}

// The pointer leads into `rules` and holds until that list changes; null when no rule has the ID.
const NimboSystemRule *NimboSystemScheduleSnapshot::rule(const QUuid &id) const
{
    for (const NimboSystemRule &r : rules)
        if (r.id == id)
            return &r;
    return nullptr;
}

// ---- List operations -------------------------------------------------------------------

void NimboSystemScheduleSnapshot::removeRule(const QUuid &id)
{
    rules.removeIf([&](const NimboSystemRule &r) { return r.id == id; });
}

// Replaces in place, which keeps the rule's position in the list. An unknown ID changes nothing:
// the rule is not added.
void NimboSystemScheduleSnapshot::updateRule(const NimboSystemRule &rule)
{
    for (NimboSystemRule &r : rules)
        if (r.id == rule.id) {
            r = rule;
            return;
        }
}

void NimboSystemScheduleSnapshot::moveRule(const QUuid &id, int offset)
{
    // Moves by one place at a time; other offsets are ignored. In A, B, C, moving B by -1 gives B,
    // A, C, while moving A by -1 yields index -1 and leaves the list alone.
    if (offset != -1 && offset != 1)
        return;
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (rules[i].id == id) {
            const qsizetype j = i + offset;
            if (j >= 0 && j < rules.size())
                rules.swapItemsAt(i, j);
            return;
        }
}

void NimboSystemScheduleSnapshot::append(const NimboSystemHistory &record)
{
    // Newest first, so cutting the list at the limit drops the oldest records.
    records.prepend(record);
    if (records.size() > kHistoryLimit)
        records.resize(kHistoryLimit);
}

// ---- Occurrences ---------------------------------------------------------------------------

double NimboSystemScheduleSnapshot::boundary(const QUuid &id) const
{
    // The later of the two times wins. A rule without an entry counts from the distant past, so a
    // missing entry holds nothing back.
    return std::max(eligibleAfter.value(id, kDistantPast), processedThrough.value(id, kDistantPast));
}

// An occurrence at its regular time: the date it runs and its original date are the same. Delayed
// occurrences are built separately, with two dates and no notice.
NimboSystemOccurrence NimboSystemScheduleSnapshot::regular(const NimboSystemRule &rule, double at) const
{
    NimboSystemOccurrence o{rule, at, std::nullopt, at};
    // Minutes to seconds: a notice of 10 minutes falls 600 seconds before the occurrence.
    if (rule.advanceNoticeMinutes)
        o.noticeAt = at - *rule.advanceNoticeMinutes * 60.0;
    return o;
}

// Disabled rules and rules still marked as imported from Morvit have no occurrences here.
// Otherwise the earlier of the pending delay and the next regular time is returned.
std::optional<NimboSystemOccurrence> NimboSystemScheduleSnapshot::nextOccurrence(const NimboSystemRule &rule,
                                                                                double after) const
{
    if (!rule.enabled || rule.importedFromMorvit)
        return std::nullopt;
    const double start = std::max(boundary(rule.id), after);
    const auto delay = delayed.constFind(rule.id);
    const bool hasDelay = delay != delayed.constEnd();
    // The search starts no earlier than the delayed occurrence's original time, so that this time
    // isn't offered again beside its replacement. With 22:00 moved to 22:30 and a query at 21:00,
    // the floor is 22:00 rather than 21:00.
    const double floor = hasDelay ? std::max(start, delay->originalDate) : start;
    const auto next = rule.trigger(floor, true, calendar());
    // On a tie the delay wins. A delay whose time is not after `after` is passed over, and the
    // regular time is used instead.
    if (hasDelay && delay->date > after && (!next || delay->date <= *next))
        return NimboSystemOccurrence{rule, delay->date, std::nullopt, delay->originalDate};
    if (!next)
        return std::nullopt;
    return regular(rule, *next);
}

// The counterpart of nextOccurrence: the latest occurrence up to `through` that has not been
// handled yet, or nothing.
std::optional<NimboSystemOccurrence> NimboSystemScheduleSnapshot::latestOccurrence(const NimboSystemRule &rule,
                                                                                  double through) const
{
    if (!rule.enabled || rule.importedFromMorvit)
        return std::nullopt;
    const auto delay = delayed.constFind(rule.id);
    const bool hasDelay = delay != delayed.constEnd();
    std::optional<double> candidate = rule.trigger(through, false, calendar());
    // Drops a regular time that is already handled, or that was moved by a delay. With 22:00 moved
    // to 22:30, a query at 22:10 drops 22:00 and finds the delay not yet due, so the answer is
    // empty; at 22:35 it is the delay. No search for an earlier regular time follows.
    if (candidate && (*candidate <= boundary(rule.id) || (hasDelay && *candidate == delay->originalDate)))
        candidate.reset();
    // The later of the two is returned, and on a tie the delay.
    if (hasDelay && delay->date <= through && (!candidate || delay->date >= *candidate))
        return NimboSystemOccurrence{rule, delay->date, std::nullopt, delay->originalDate};
    if (!candidate)
        return std::nullopt;
    return regular(rule, *candidate);
}

// ---- Consumption ---------------------------------------------------------------------------

void NimboSystemScheduleSnapshot::consume(const NimboSystemOccurrence &occurrence)
{
    const QUuid id = occurrence.rule.id;
    // The original date is stored, not the delayed one: after 22:00 ran at 22:30 the rule is
    // processed through 22:00. Taking the maximum keeps the mark from going back when an older
    // occurrence is consumed late.
    processedThrough[id] = std::max(processedThrough.value(id, kDistantPast), occurrence.originalDate);
    const auto delay = delayed.constFind(id);
    // A delay that belongs to a later occurrence stays; one for this or an earlier occurrence is
    // used up.
    if (delay != delayed.constEnd() && delay->originalDate <= occurrence.originalDate)
        delayed.remove(id);
    // A one-time rule is switched off but stays in the list until retireOneTimeRule drops it. The
    // occurrence's copy of the rule overwrites the stored one, and nothing happens if the rule has
    // been deleted.
    if (occurrence.rule.isOneTime()) {
        NimboSystemRule disabled = occurrence.rule;
        disabled.enabled = false;
        updateRule(disabled);
    }
}

// Drops a one-time rule once its scheduled claim is done with. A claim without a scheduled time
// leaves the rule alone, and so does a rule that is gone or repeats.
void NimboSystemScheduleSnapshot::retireOneTimeRule(const NimboSystemClaim &claim)
{
    if (!claim.scheduledAt)
        return;
    const NimboSystemRule *r = rule(claim.ruleID);
    if (!r || !r->isOneTime())
        return;
    // A rule saved again or re-enabled after the claim survives.
    if (r->action == claim.action && !r->enabled && eligibleAfter.value(r->id, kDistantPast) <= claim.claimedAt)
        dropRule(claim.ruleID);
}

// Clears the rule with its time marks, so that a rule stored under the same ID would start without
// them. History records and claims stay. `id` is read after the rule is removed, so it must not
// refer into `rules`.
void NimboSystemScheduleSnapshot::dropRule(const QUuid &id)
{
    removeRule(id);
    eligibleAfter.remove(id);
    processedThrough.remove(id);
    delayed.remove(id);
}

// ---- The file --------------------------------------------------------------------------------

namespace NimboSystemJson {
namespace {

// Unset optional values are left out rather than written as null. The key names differ from the
// members: "ruleType" holds the action and "errorMessage" the detail, and historyFrom reads the
// same names.
QByteArray historyText(const NimboSystemHistory &h)
{
    Writer w;
    w.add(QLatin1StringView("id"), uuidText(h.id));
    if (h.ruleID)
        w.add(QLatin1StringView("ruleID"), uuidText(*h.ruleID));
    w.add(QLatin1StringView("ruleType"), NimboEnum::rawValue(h.action));
    if (h.scheduledAt)
        w.add(QLatin1StringView("scheduledAt"), *h.scheduledAt);
    w.add(QLatin1StringView("executedAt"), h.executedAt).add(QLatin1StringView("outcome"), NimboEnum::rawValue(h.outcome));
    if (h.detail)
        w.add(QLatin1StringView("errorMessage"), *h.detail);
    return w.text();
}

NimboSystemHistory historyFrom(const QJsonValue &value)
{
    const QJsonObject o = object(value, "record");
    NimboSystemHistory h;
    h.id = uuid(required(o, "id"), "id");
    if (const auto rule = optional(o, "ruleID"))
        h.ruleID = uuid(*rule, "ruleID");
    // An unknown action refuses the record. The code after `fail` dereferences the value, so it
    // depends on `fail` throwing.
    const auto action = NimboEnum::fromRawValue<NimboSystemAction>(string(required(o, "ruleType"), "ruleType"));
    if (!action)
        fail(QStringLiteral("\"ruleType\" names no action"));
    h.action = *action;
    if (const auto at = optional(o, "scheduledAt"))
        h.scheduledAt = date(*at, "scheduledAt");
    h.executedAt = date(required(o, "executedAt"), "executedAt");
    if (const auto outcome = optional(o, "outcome")) {
        const auto parsed = NimboEnum::fromRawValue<NimboMorvitExecutionOutcome>(string(*outcome, "outcome"));
        if (!parsed)
            fail(QStringLiteral("\"outcome\" names no outcome"));
        h.outcome = *parsed;
    } else {
        // Older files say only whether it worked.
        const QJsonValue success = o.value(QLatin1String("success"));
        // A "success" that is missing or not a boolean counts as failed.
        h.outcome = success.isBool() && success.toBool() ? NimboMorvitExecutionOutcome::success
                                                         : NimboMorvitExecutionOutcome::failed;
    }
    if (const auto detail = optional(o, "errorMessage"))
        h.detail = string(*detail, "errorMessage");
    return h;
}

// The owner, boot and start fields are written when set; claimFrom leaves them unset when their
// keys are absent, so a claim without them survives the round trip.
QByteArray claimText(const NimboSystemClaim &c)
{
    Writer w;
    w.add(QLatin1StringView("id"), uuidText(c.id))
        .add(QLatin1StringView("ruleID"), uuidText(c.ruleID))
        .add(QLatin1StringView("action"), NimboEnum::rawValue(c.action));
    if (c.scheduledAt)
        w.add(QLatin1StringView("scheduledAt"), *c.scheduledAt);
    w.add(QLatin1StringView("claimedAt"), c.claimedAt);
    // A process ID is far below 2^53, so the double holds it exactly.
    if (c.ownerPID)
        w.add(QLatin1StringView("ownerPID"), double(*c.ownerPID));
    if (c.bootID)
        w.add(QLatin1StringView("bootID"), *c.bootID);
    if (c.startedAt)
        w.add(QLatin1StringView("startedAt"), *c.startedAt);
    return w.text();
}

NimboSystemClaim claimFrom(const QJsonValue &value)
{
    const QJsonObject o = object(value, "claim");
    NimboSystemClaim c;
    c.id = uuid(required(o, "id"), "id");
    c.ruleID = uuid(required(o, "ruleID"), "ruleID");
    const auto action = NimboEnum::fromRawValue<NimboSystemAction>(string(required(o, "action"), "action"));
    if (!action)
        fail(QStringLiteral("\"action\" names no action"));
    c.action = *action;
    // From here the absent keys are accepted; a present one with the wrong type still has to pass
    // its reader.
    if (const auto at = optional(o, "scheduledAt"))
        c.scheduledAt = date(*at, "scheduledAt");
    c.claimedAt = date(required(o, "claimedAt"), "claimedAt");
    if (const auto pid = optional(o, "ownerPID"))
        c.ownerPID = integer(*pid, "ownerPID");
    if (const auto boot = optional(o, "bootID"))
        c.bootID = string(*boot, "bootID");
    if (const auto started = optional(o, "startedAt"))
        c.startedAt = date(*started, "startedAt");
    return c;
}

// Maps keyed by UUID alternate key and value in one array.
template<typename V, typename Text>
QByteArray mapText(const QHash<QUuid, V> &map, Text valueText)
{
    // The order of a hash is not stable, so the keys are sorted by their text and equal maps give
    // equal bytes. Two entries become [key1, value1, key2, value2].
    QList<QUuid> keys = map.keys();
    std::sort(keys.begin(), keys.end(), [](const QUuid &a, const QUuid &b) { return uuidText(a) < uuidText(b); });
    QList<QByteArray> elements;
    for (const QUuid &key : keys)
        elements << text(uuidText(key)) << valueText(map.value(key));
    return arrayText(elements);
}

// Reads the pairs written by mapText. V can't be deduced from the arguments, so callers name it.
// When a key occurs twice, the last value replaces the earlier one.
template<typename V, typename Read>
QHash<QUuid, V> mapFrom(const QJsonValue &value, const char *what, Read read)
{
    const QJsonArray a = array(value, what);
    // An even length also guarantees that a[i + 1] exists in the loop below.
    if (a.size() % 2)
        fail(QStringLiteral("\"%1\" has a key without a value").arg(QLatin1String(what)));
    QHash<QUuid, V> map;
    for (qsizetype i = 0; i < a.size(); i += 2)
        map.insert(uuid(a[i], what), read(a[i + 1]));
    return map;
}

} // namespace
} // namespace NimboSystemJson

QByteArray NimboSystemScheduleSnapshot::encoded() const
{
    using namespace NimboSystemJson;
    // Rules and records are written in list order, because that order carries meaning: moveRule
    // changes the one, and the other runs from newest to oldest.
    QList<QByteArray> ruleTexts, recordTexts, importedTexts;
    for (const NimboSystemRule &r : rules)
        ruleTexts << r.encoded();
    for (const NimboSystemHistory &h : records)
        recordTexts << historyText(h);
    QList<QUuid> imported(importedMorvitRuleIDs.cbegin(), importedMorvitRuleIDs.cend());
    // Sorted for the same reason as the map keys: a set has no order to rely on.
    std::sort(imported.begin(), imported.end(), [](const QUuid &a, const QUuid &b) { return uuidText(a) < uuidText(b); });
    for (const QUuid &id : imported)
        importedTexts << text(uuidText(id));
    const auto dateText = [](double d) { return text(d); };
    Writer w;
    // The rules and the records each sit one level deeper, in an object of their own. addText
    // takes finished JSON, while add turns a plain value into JSON.
    w.addText(QLatin1StringView("ruleStore"), Writer().addText(QLatin1StringView("rules"), arrayText(ruleTexts)).text())
        .addText(QLatin1StringView("executionLog"),
                 Writer().addText(QLatin1StringView("records"), arrayText(recordTexts)).text())
        .add(QLatin1StringView("paused"), paused)
        .add(QLatin1StringView("notifiesResults"), notifiesResults)
        .addText(QLatin1StringView("eligibleAfter"), mapText(eligibleAfter, dateText))
        .addText(QLatin1StringView("processedThrough"), mapText(processedThrough, dateText))
        .addText(QLatin1StringView("delayed"), mapText(delayed, [](const NimboSystemDelay &d) {
                     return Writer().add(QLatin1StringView("originalDate"), d.originalDate)
                         .add(QLatin1StringView("date"), d.date)
                         .text();
                 }))
        .addText(QLatin1StringView("claims"), mapText(claims, claimText))
        .addText(QLatin1StringView("importedMorvitRuleIDs"), arrayText(importedTexts));
    // The key is absent while the setting has no stored value, which keeps "not set" apart from
    // false; decoded restores that difference.
    if (storedWakeBeforeExecution)
        w.add(QLatin1StringView("wakeBeforeExecution"), *storedWakeBeforeExecution);
    return w.text();
}

// Fills a local snapshot and stops at the first problem, so a caller gets a complete snapshot or
// an error, and never one that is half read.
NimboSystemScheduleSnapshot NimboSystemScheduleSnapshot::decoded(const QByteArray &data)
{
    using namespace NimboSystemJson;
    // An empty or blank file is an error of its own, not a schedule without rules.
    if (data.trimmed().isEmpty())
        fail(QStringLiteral("the file is empty"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("it is not valid JSON: %1").arg(JsonProblem::describe(error)));
    if (!document.isObject())
        fail(QStringLiteral("the file is not an object"));
    const QJsonObject o = document.object();
    NimboSystemScheduleSnapshot s;
    for (const QJsonValue &rule : array(required(object(required(o, "ruleStore"), "ruleStore"), "rules"), "rules"))
        s.rules.append(NimboSystemRule::decoded(rule));
    // The records are taken over in file order and are not cut to the history limit here; the next
    // append does that.
    for (const QJsonValue &record : array(required(object(required(o, "executionLog"), "executionLog"), "records"), "records"))
        s.records.append(historyFrom(record));
    s.paused = boolean(required(o, "paused"), "paused");
    if (const auto wake = optional(o, "wakeBeforeExecution"))
        s.storedWakeBeforeExecution = boolean(*wake, "wakeBeforeExecution");
    s.notifiesResults = boolean(required(o, "notifiesResults"), "notifiesResults");
    const auto readDate = [](const QJsonValue &v) { return date(v, "date"); };
    // The maps are required even without entries: an empty array is accepted, an absent key is
    // not.
    s.eligibleAfter = mapFrom<double>(required(o, "eligibleAfter"), "eligibleAfter", readDate);
    s.processedThrough = mapFrom<double>(required(o, "processedThrough"), "processedThrough", readDate);
    s.delayed = mapFrom<NimboSystemDelay>(required(o, "delayed"), "delayed", [](const QJsonValue &v) {
        const QJsonObject d = object(v, "delay");
        return NimboSystemDelay{date(required(d, "originalDate"), "originalDate"), date(required(d, "date"), "date")};
    });
    s.claims = mapFrom<NimboSystemClaim>(required(o, "claims"), "claims", claimFrom);
    // Gathered in a set, so an ID listed twice counts once.
    for (const QJsonValue &id : array(required(o, "importedMorvitRuleIDs"), "importedMorvitRuleIDs"))
        s.importedMorvitRuleIDs.insert(uuid(id, "importedMorvitRuleIDs"));
    return s;
}
