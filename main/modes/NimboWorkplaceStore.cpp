/*
 * Keeps two separate JSON documents in the settings store, one for workplaces, rules and last runs
 * and one for the history, with lists in memory that answer the lookups. The constructor loads
 * both, and each document is taken whole or not at all, so a bad history does not cost the rules.
 * Changing methods edit memory first, then rewrite the whole document concerned through persist or
 * persistHistory. The display fingerprint decides which workplace is replaced on saving, while
 * rules are replaced by id.
 */
#include "main/modes/NimboWorkplaceStore.h"

#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Undecodable (not data, not JSON, or any malformed element) gives nothing.
std::optional<QJsonDocument> storedDocument(const QVariant &value)
{
    // The type has to be exactly a byte array: a string that Qt could convert to one counts as
    // undecodable too.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(value.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// Stable, so records with equal dates keep their order: a new record with date 20, appended to 30,
// 20, 10, ends up third, behind the older 20.
void sortNewestFirst(QList<NimboModeRuleExecution> &records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const NimboModeRuleExecution &a, const NimboModeRuleExecution &b) { return a.date > b.date; });
}

} // namespace

NimboWorkplaceStore::NimboWorkplaceStore(UserDefaults &defaults)
    : m_defaults(defaults)
{
    load();
}

void NimboWorkplaceStore::load()
{
    const QVariant state = m_defaults.value(kStateKey);
    if (state.isValid()) {
        bool readable = false;
        if (const auto document = storedDocument(state); document && document->isObject()) {
            // Everything is decoded into locals and handed to the members only at the end. A
            // malformed element halfway therefore leaves the members empty instead of half filled.
            try {
                const QJsonObject o = document->object();
                QList<NimboWorkplace> profiles;
                QList<NimboModeRule> rules;
                QHash<QUuid, double> lastRun;
                const QJsonValue p = NimboModeJson::required(o, "profiles"), r = NimboModeJson::required(o, "rules"),
                                 l = NimboModeJson::required(o, "lastRun");
                if (!p.isArray() || !r.isArray() || !l.isArray())
                    throw NimboModeDecodingError("expected arrays");
                for (const QJsonValue &v : p.toArray())
                    profiles.append(NimboWorkplace::fromJson(v));
                for (const QJsonValue &v : r.toArray())
                    rules.append(NimboModeRule::fromJson(v));
                // The map is stored flat, id and seconds in turn: four elements make two entries.
                // An odd count would leave an id without its time, so the whole document is
                // refused.
                const QJsonArray pairs = l.toArray();
                if (pairs.size() % 2 != 0)
                    throw NimboModeDecodingError("odd map");
                for (qsizetype i = 0; i < pairs.size(); i += 2)
                    lastRun.insert(NimboModeJson::uuid(pairs.at(i)), NimboModeJson::number(pairs.at(i + 1)));
                m_profiles = profiles;
                m_rules = rules;
                m_lastRun = lastRun;
                readable = true;
            } catch (const NimboModeDecodingError &) {
            }
        }
        // The next write replaces the document; what could not be read is kept.
        if (!readable)
            UnreadableSettings::keepAside(m_defaults, kStateKey, state);
    }

    // Read independently of the state above, with its own readable flag, so either document can
    // fail alone.
    const QVariant history = m_defaults.value(kHistoryKey);
    if (history.isValid()) {
        bool readable = false;
        if (const auto document = storedDocument(history); document && document->isArray()) {
            try {
                QList<NimboModeRuleExecution> records;
                for (const QJsonValue &v : document->array())
                    records.append(NimboModeRuleExecution::fromJson(v));
                m_history = records;
                readable = true;
            } catch (const NimboModeDecodingError &) {
            }
        }
        if (!readable)
            UnreadableSettings::keepAside(m_defaults, kHistoryKey, history);
    }
}

QList<NimboModeRuleExecution> NimboWorkplaceStore::executionHistory() const
{
    // Sorts a copy, because load() takes the records in stored order and m_history is sorted only
    // when a record is added.
    QList<NimboModeRuleExecution> records = m_history;
    sortNewestFirst(records);
    return records;
}

std::optional<NimboWorkplace> NimboWorkplaceStore::matching(const QStringList &displayIDs) const
{
    const auto fingerprint = NimboWorkplace::fingerprint(displayIDs);
    if (!fingerprint)
        return std::nullopt;
    for (const NimboWorkplace &w : m_profiles)
        if (w.displayIDs == *fingerprint)
            return w;
    return std::nullopt;
}

// The pointer leads into m_profiles, so it must not be kept across a call that saves or removes a
// workplace.
const NimboWorkplace *NimboWorkplaceStore::profile(const QUuid &id) const
{
    for (const NimboWorkplace &w : m_profiles)
        if (w.id == id)
            return &w;
    return nullptr;
}

const NimboModeRule *NimboWorkplaceStore::rule(const QUuid &id) const
{
    for (const NimboModeRule &r : m_rules)
        if (r.id == id)
            return &r;
    return nullptr;
}

NimboWorkplace NimboWorkplaceStore::save(const NimboWorkplace &workplace)
{
    NimboWorkplace stored = workplace;
    const auto same = std::find_if(m_profiles.begin(), m_profiles.end(),
                                   [&](const NimboWorkplace &w) { return w.displayIDs == workplace.displayIDs; });
    if (same != m_profiles.end()) {
        // The id of the stored entry wins over the one passed in. Callers that go on working with
        // the workplace need the returned value, not their argument.
        stored.id = same->id;
        if (!stored.iconID)
            stored.iconID = same->iconID;
        *same = stored;
    } else {
        m_profiles.append(stored);
    }
    persist();
    return stored;
}

void NimboWorkplaceStore::removeProfile(const QUuid &id)
{
    m_profiles.removeIf([&](const NimboWorkplace &w) { return w.id == id; });
    persist();
}

std::optional<NimboWorkplace> NimboWorkplaceStore::setIcon(NimboWorkplace::Icon icon, const QUuid &id)
{
    for (NimboWorkplace &w : m_profiles) {
        if (w.id != id)
            continue;
        // An unchanged icon costs no write but still returns the workplace; nullopt means that the
        // id is unknown.
        if (w.icon() != icon) {
            w.iconID = NimboWorkplace::rawValue(icon);
            persist();
        }
        return w;
    }
    return std::nullopt;
}

bool NimboWorkplaceStore::save(const NimboModeRule &rule)
{
    // Both refusals come before the first change, so false leaves memory and settings as they
    // were.
    if (!rule.isValid())
        return false;
    if (std::any_of(m_rules.cbegin(), m_rules.cend(), [&](const NimboModeRule &r) { return r.conflicts(rule); }))
        return false;
    const auto same = std::find_if(m_rules.begin(), m_rules.end(), [&](const NimboModeRule &r) { return r.id == rule.id; });
    if (same != m_rules.end()) {
        // A changed time starts afresh; other edits keep the day's guard.
        if (same->minute != rule.minute)
            m_lastRun.remove(rule.id);
        *same = rule;
    } else {
        m_rules.append(rule);
    }
    persist();
    return true;
}

void NimboWorkplaceStore::removeRule(const QUuid &id)
{
    m_rules.removeIf([&](const NimboModeRule &r) { return r.id == id; });
    // The last run goes with its rule, or the saved map would collect ids that no rule has.
    m_lastRun.remove(id);
    persist();
}

void NimboWorkplaceStore::setLastRun(const QUuid &ruleID, double occurrence)
{
    m_lastRun.insert(ruleID, occurrence);
    persist();
}

void NimboWorkplaceStore::persist()
{
    QJsonArray profiles, rules, lastRun;
    for (const NimboWorkplace &w : m_profiles)
        profiles.append(w.toJson());
    for (const NimboModeRule &r : m_rules)
        rules.append(r.toJson());
    // The hash gives its entries in no fixed order, so equal contents can be written differently;
    // load() does not depend on the order of the pairs.
    for (auto it = m_lastRun.cbegin(); it != m_lastRun.cend(); ++it) {
        lastRun.append(NimboModeJson::uuidString(it.key()));
        lastRun.append(it.value());
    }
    const QJsonObject state{{QStringLiteral("profiles"), profiles},
                            {QStringLiteral("rules"), rules},
                            {QStringLiteral("lastRun"), lastRun}};
    m_defaults.setValue(kStateKey, QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void NimboWorkplaceStore::persistHistory()
{
    QJsonArray records;
    for (const NimboModeRuleExecution &e : m_history)
        records.append(e.toJson());
    m_defaults.setValue(kHistoryKey, QJsonDocument(records).toJson(QJsonDocument::Compact));
}

void NimboWorkplaceStore::recordExecution(const NimboModeRuleExecution &record)
{
    m_history.append(record);
    // Sorting has to come before the cut: with 101 records resize drops the last one, which must
    // be the oldest.
    sortNewestFirst(m_history);
    if (m_history.size() > kHistoryLimit)
        m_history.resize(kHistoryLimit);
    persistHistory();
}

void NimboWorkplaceStore::clearExecutionHistory()
{
    // runModeRule remembers this number at its start and drops its record if the number has moved
    // on, so a late result cannot refill a cleared history.
    ++m_historyGeneration;
    m_history.clear();
    m_defaults.remove(kHistoryKey);
}

void NimboWorkplaceStore::reset()
{
    m_profiles.clear();
    m_rules.clear();
    m_lastRun.clear();
    m_defaults.remove(kStateKey);
    // Also raises the generation, so runs still under way record nothing after a reset.
    clearExecutionHistory();
}
