/*
 * A map from unit name to unit file stands for what is loaded: load() and start() add entries,
 * stop() removes them, state() looks them up. One mutex guards the map and the call record.
 */
#include "platform/fake/FakeUserUnits.h"

#include <QMutexLocker>

UserUnits::State FakeUserUnits::state(const QString &unit)
{
    QMutexLocker lock(&m_mutex);
    State state;
    state.reachable = reachable;
    // An unreachable manager reports nothing as loaded, though the path below is still filled in.
    state.loaded = reachable && m_loaded.contains(unit);
    state.fragmentPath = m_loaded.value(unit);
    return state;
}

bool FakeUserUnits::stop(const QString &unit)
{
    QMutexLocker lock(&m_mutex);
    m_calls << QStringLiteral("stop ") + unit;
    // Checked after recording, so a failed stop still shows in calls() and leaves the unit loaded.
    if (failingStops.contains(unit))
        return false;
    m_loaded.remove(unit);
    return true;
}

bool FakeUserUnits::start(const QString &unit)
{
    QMutexLocker lock(&m_mutex);
    m_calls << QStringLiteral("start ") + unit;
    if (failingStarts.contains(unit))
        return false;
    m_loaded.insert(unit, m_folder + QLatin1Char('/') + unit);
    return true;
}

void FakeUserUnits::load(const QString &unit, const QString &fragmentPath)
{
    QMutexLocker lock(&m_mutex);
    m_loaded.insert(unit, fragmentPath.isEmpty() ? m_folder + QLatin1Char('/') + unit : fragmentPath);
}

bool FakeUserUnits::isLoaded(const QString &unit) const
{
    QMutexLocker lock(&m_mutex);
    return m_loaded.contains(unit);
}

QStringList FakeUserUnits::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}
