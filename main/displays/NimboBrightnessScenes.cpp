/*
 * Keeps brightness levels per scene and carries out save, apply and restore one display at a time.
 * run builds a work list and calls step, which reads a display, writes it if needed, records an
 * outcome and moves on until finish stores the results and reports them. A shared Run carries this
 * state across the callbacks, and m_busy keeps a second action out. m_original holds the levels
 * from before the first scene change and m_pending the displays still to be restored; their
 * hardware entries are also persisted.
 */
#include "main/displays/NimboBrightnessScenes.h"

#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace {

using Sample = NimboBrightnessScenes::Sample;

// Accepts whole percents only: toInt gives 0 for a fraction, so 50.5 is compared with 0 and
// refused, while 50 passes. The range is left to step, which knows the display's limits.
std::optional<Sample> decodeSample(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QJsonValue percent = o.value(QStringLiteral("percent"));
    const QJsonValue method = o.value(QStringLiteral("method"));
    if (!value.isObject() || !percent.isDouble() || percent.toDouble() != double(percent.toInt()) || !method.isString())
        return std::nullopt;
    return Sample{percent.toInt(), method.toString()};
}

QJsonObject encode(const Sample &s)
{
    return {{QStringLiteral("percent"), s.percent}, {QStringLiteral("method"), s.method}};
}

// One bad entry gives nullopt for the lot, which the constructor can tell from an empty object,
// decoded as an empty hash.
std::optional<QHash<QString, Sample>> decodeSamples(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    QHash<QString, Sample> samples;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto s = decodeSample(it.value());
        if (!s)
            return std::nullopt;
        samples.insert(it.key(), *s);
    }
    return samples;
}

QJsonObject encode(const QHash<QString, Sample> &samples)
{
    QJsonObject o;
    for (auto it = samples.cbegin(); it != samples.cend(); ++it)
        o.insert(it.key(), encode(it.value()));
    return o;
}

const QString kHardware = QStringLiteral("hardware");

} // namespace

// Held by shared_ptr in the read and write callbacks, so it lives as long as they do. targets is a
// copy, so striking off restore points during the run does not disturb it.
struct NimboBrightnessScenes::Run
{
    Action action;
    int revision = 0;
    QSet<QString> unique;
    QStringList work;
    qsizetype next = 0;
    QHash<QString, Sample> targets;
    QHash<QString, Outcome> outcomes;
    QHash<QString, Sample> captured;
    Read read;
    Write write;
    Completion completion;
};

QString NimboBrightnessScenes::name(Scene scene)
{
    return scene == Scene::day ? QStringLiteral("day") : QStringLiteral("night");
}

std::optional<NimboBrightnessScenes::Scene> NimboBrightnessScenes::sceneNamed(const QString &name)
{
    if (name == QLatin1String("day"))
        return Scene::day;
    if (name == QLatin1String("night"))
        return Scene::night;
    return std::nullopt;
}

QString NimboBrightnessScenes::name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::saved: return QStringLiteral("saved");
    case Outcome::applied: return QStringLiteral("applied");
    case Outcome::unchanged: return QStringLiteral("unchanged");
    case Outcome::unavailable: return QStringLiteral("unavailable");
    case Outcome::incompatible: return QStringLiteral("incompatible");
    case Outcome::failed: return QStringLiteral("failed");
    }
    return {};
}

// Identifiers that occur exactly once: A, B, B gives only A, because a level for B could mean
// either twin.
QSet<QString> NimboBrightnessScenes::uniqueIDs(const QStringList &identifiers)
{
    QSet<QString> seen, repeated;
    for (const QString &id : identifiers) {
        if (seen.contains(id))
            repeated.insert(id);
        seen.insert(id);
    }
    return seen - repeated;
}

NimboBrightnessScenes::NimboBrightnessScenes(UserDefaults &defaults) : m_defaults(defaults)
{
    // 2. The scenes: an array alternating a scene name and its displays.
    const QByteArray scenes = m_defaults.dataValue(kScenesKey);
    if (!scenes.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(scenes);
        const QJsonArray a = doc.array();
        bool readable = doc.isArray() && a.size() % 2 == 0;
        // The array reads day, {displays}, night, {displays}, hence the even length and the step
        // of 2. A bad pair ends the loop and the pairs before it are dropped below, so scenes load
        // whole or not at all.
        for (qsizetype i = 0; readable && i + 1 < a.size(); i += 2) {
            const auto scene = sceneNamed(a.at(i).toString());
            const auto samples = decodeSamples(a.at(i + 1));
            readable = scene && samples;
            if (readable)
                m_scenes.insert(*scene, *samples);
        }
        if (!readable) {
            m_scenes.clear();
            UnreadableSettings::keepAside(m_defaults, kScenesKey, scenes);
        }
    }
    // 3. Restore points of hardware-controlled displays only.
    const QByteArray restore = m_defaults.dataValue(kRestoreKey);
    if (!restore.isEmpty()) {
        const QJsonObject o = QJsonDocument::fromJson(restore).object();
        const auto original = decodeSamples(o.value(QStringLiteral("original")));
        const QJsonValue pending = o.value(QStringLiteral("pending"));
        const bool pendingReadable = pending.isArray()
            && std::all_of(pending.toArray().begin(), pending.toArray().end(), [](const QJsonValue &v) { return v.isString(); });
        if (original && pendingReadable) {
            for (auto it = original->cbegin(); it != original->cend(); ++it)
                if (it->method == kHardware)
                    m_original.insert(it.key(), it.value());
            // An identifier counts as pending only if its original level was kept, so each has a
            // level to return to.
            for (const QJsonValue &v : pending.toArray())
                if (m_original.contains(v.toString()))
                    m_pending.insert(v.toString());
        } else {
            UnreadableSettings::keepAside(m_defaults, kRestoreKey, restore);
        }
    }
}

// Stores hardware entries only; software ones last as long as this object. With no hardware
// display pending the key is removed, as a relaunch would have nothing to restore.
void NimboBrightnessScenes::persistRestoreSession()
{
    QJsonObject original;
    QJsonArray pending;
    for (auto it = m_original.cbegin(); it != m_original.cend(); ++it) {
        if (it->method != kHardware)
            continue;
        original.insert(it.key(), encode(it.value()));
        if (m_pending.contains(it.key()))
            pending.append(it.key());
    }
    if (pending.isEmpty()) {
        m_defaults.remove(kRestoreKey);
        return;
    }
    const QJsonObject session{{QStringLiteral("original"), original}, {QStringLiteral("pending"), pending}};
    m_defaults.setValue(kRestoreKey, QJsonDocument(session).toJson(QJsonDocument::Compact));
}

void NimboBrightnessScenes::persistScenes()
{
    QJsonArray a;
    for (Scene scene : {Scene::day, Scene::night}) {
        if (!m_scenes.contains(scene))
            continue;
        a.append(name(scene));
        a.append(encode(m_scenes.value(scene)));
    }
    m_defaults.setValue(kScenesKey, QJsonDocument(a).toJson(QJsonDocument::Compact));
}

void NimboBrightnessScenes::resetSavedScenes()
{
    if (m_busy)
        return;
    ++m_revision;
    m_scenes.clear();
    m_preferred.reset();
    m_defaults.remove(kScenesKey);
    // Levels still waiting to be restored survive the reset, so a restore works even after the
    // scenes are gone.
    for (auto it = m_original.begin(); it != m_original.end();)
        it = m_pending.contains(it.key()) ? std::next(it) : m_original.erase(it);
    persistRestoreSession();
}

// A scene is judged by its connected displays alone: with day saved for A and C and only A plugged
// in, A decides. A twin or unread display makes the scene incomplete, not different. Percent and
// method must both agree.
NimboBrightnessScenes::CurrentState NimboBrightnessScenes::currentState(const Observation &observation) const
{
    if (m_busy)
        return {};
    const QSet<QString> unique = uniqueIDs(observation.connected);
    bool incomplete = false, differs = false;
    QList<Scene> matches;
    for (Scene scene : {Scene::day, Scene::night}) {
        const QHash<QString, Sample> saved = m_scenes.value(scene);
        bool any = false, skip = false, equal = true;
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (!observation.connected.contains(it.key()))
                continue;
            any = true;
            if (!unique.contains(it.key()) || !observation.samples.contains(it.key())) {
                skip = true;
                break;
            }
            if (observation.samples.value(it.key()) != it.value())
                equal = false;
        }
        if (!any)
            continue;
        if (skip) {
            incomplete = true;
            continue;
        }
        if (equal)
            matches.append(scene);
        else
            differs = true;
    }
    // If day and night hold equal levels, the preferred scene settles the tie; it also wins when
    // the other scene is incomplete. Otherwise a single match beside an incomplete scene stays
    // undetermined, since that one might match too.
    if (m_preferred && matches.contains(*m_preferred))
        return {CurrentState::Kind::scene, *m_preferred};
    if (matches.size() == 2)
        return {CurrentState::Kind::both, Scene::day};
    if (matches.size() == 1 && !incomplete)
        return {CurrentState::Kind::scene, matches.first()};
    if (matches.isEmpty() && !incomplete && differs)
        return {CurrentState::Kind::custom, Scene::day};
    return {};
}

// The completion must be callable, since finish takes an empty one for a run already over. If the
// callbacks answer at once, it is called before run returns.
bool NimboBrightnessScenes::run(const Action &action, const QStringList &connected, Read read, Write write,
                                Completion completion)
{
    // 1.
    if (m_busy)
        return false;
    m_busy = true;
    auto r = std::make_shared<Run>();
    r->action = action;
    r->revision = m_revision;
    r->unique = uniqueIDs(connected);
    r->read = std::move(read);
    r->write = std::move(write);
    r->completion = std::move(completion);
    // 2.
    if (action.kind == Action::Kind::save) {
        for (const QString &id : connected)
            if (!r->work.contains(id))
                r->work.append(id);
    } else {
        if (action.kind == Action::Kind::apply) {
            r->targets = samples(action.scene);
        } else {
            for (auto it = m_original.cbegin(); it != m_original.cend(); ++it)
                if (m_pending.contains(it.key()))
                    r->targets.insert(it.key(), it.value());
        }
        for (const QString &id : connected)
            if (r->unique.contains(id) && r->targets.contains(id) && !r->work.contains(id))
                r->work.append(id);
        QStringList others;
        // Targets that are absent or twins go last, sorted because hash order is arbitrary. With
        // B, A, C, C connected and targets A to D, the work is B, A, C, D, and C and D end as
        // unavailable.
        for (auto it = r->targets.cbegin(); it != r->targets.cend(); ++it)
            if (!r->unique.contains(it.key()))
                others.append(it.key());
        others.sort();
        r->work += others;
    }
    step(r);
    return true;
}

// Handles one display; the next starts through done, after the read and any write of this one have
// answered.
void NimboBrightnessScenes::step(const std::shared_ptr<Run> &r)
{
    // 3.
    if (m_revision != r->revision || r->next >= r->work.size())
        return finish(r);
    const QString id = r->work.at(r->next++);
    auto done = [this, r, id](Outcome outcome) {
        // 7.
        if (r->action.kind == Action::Kind::restore && succeeded(outcome) && m_revision == r->revision) {
            // Struck off and stored display by display, so if the program ends midway only the
            // rest is still pending. A failed display stays pending.
            m_pending.remove(id);
            m_original.remove(id);
            persistRestoreSession();
        }
        // 8.
        r->outcomes.insert(id, outcome);
        step(r);
    };
    // 4.
    if (!r->unique.contains(id))
        return done(Outcome::unavailable);
    r->read(id, [this, r, id, done](std::optional<Reading> reading) {
        if (m_revision != r->revision)
            return finish(r);
        if (!reading)
            return done(Outcome::unavailable);
        const auto inRange = [&](int p) { return p >= reading->lower && p <= reading->upper; };
        // 5.
        if (r->action.kind == Action::Kind::save) {
            // A level outside the display's own limits could not be written back later, so it is
            // not captured.
            if (!inRange(reading->sample.percent))
                return done(Outcome::incompatible);
            r->captured.insert(id, reading->sample);
            return done(Outcome::saved);
        }
        // 6.
        const Sample target = r->targets.value(id);
        // A percent of one method says nothing about the other, so the methods must agree. The
        // present level must be writable too, because an apply may record it as the one to
        // restore.
        if (target.method != reading->sample.method || !inRange(target.percent) || !inRange(reading->sample.percent))
            return done(Outcome::incompatible);
        const bool apply = r->action.kind == Action::Kind::apply;
        if (apply && m_pending.contains(id)
            && (!m_original.contains(id) || m_original.value(id).method != reading->sample.method))
            return done(Outcome::incompatible);
        if (reading->sample.percent == target.percent)
            return done(Outcome::unchanged);
        // Only the first change records the original. From 40, applying day at 70 records 40;
        // applying night at 20 finds the display pending and leaves 40, which restore writes back.
        // Recording comes before the write, so the level is not lost if the program ends in
        // between.
        if (apply && !m_pending.contains(id)) {
            m_pending.insert(id);
            m_original.insert(id, reading->sample);
            persistRestoreSession();
        }
        r->write(id, target.percent, [this, r, done](bool ok) {
            if (m_revision != r->revision)
                return finish(r);
            done(ok ? Outcome::applied : Outcome::failed);
        });
    });
}

void NimboBrightnessScenes::finish(const std::shared_ptr<Run> &r)
{
    if (!r->completion)
        return; // finished already
    // Cleared before the completion is called, so that it may start another action.
    m_busy = false;
    if (m_revision == r->revision) {
        switch (r->action.kind) {
        case Action::Kind::save:
            if (!r->captured.isEmpty()) {
                // Merged, not replaced: displays not captured this time, such as unplugged ones,
                // keep their saved level.
                QHash<QString, Sample> &saved = m_scenes[r->action.scene];
                for (auto it = r->captured.cbegin(); it != r->captured.cend(); ++it)
                    saved.insert(it.key(), it.value());
                persistScenes();
            }
            break;
        case Action::Kind::apply:
            if (std::any_of(r->outcomes.cbegin(), r->outcomes.cend(), succeeded))
                m_preferred = r->action.scene;
            if (m_pending.isEmpty())
                m_original.clear();
            persistRestoreSession();
            break;
        case Action::Kind::restore:
            if (m_pending.isEmpty()) {
                m_original.clear();
                m_preferred.reset();
            }
            persistRestoreSession();
            break;
        }
    }
    // Emptied before the call, so a further finish for this run returns at the top and outcomes
    // are reported once.
    const Completion completion = std::move(r->completion);
    r->completion = nullptr;
    completion(r->outcomes);
}
