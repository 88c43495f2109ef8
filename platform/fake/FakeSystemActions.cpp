/*
 * Notes each requested action in memory, and in a log file if one is named, then answers from
 * tables the test fills in. Tests and the worker thread share those tables and the record, so
 * access to them goes through m_mutex.
 */
#include "platform/fake/FakeSystemActions.h"

#include <QFile>
#include <QMutexLocker>

// Read once here; changing the variable later has no effect on this object.
FakeSystemActions::FakeSystemActions() : m_logPath(qEnvironmentVariable("NIMBRELLA_FAKE_SYSTEM_ACTIONS")) {}

// These are the words written to the log, and they differ from the enumerators: wifiOff is logged
// as "disconnectWifi".
QString FakeSystemActions::name(Action action)
{
    switch (action) {
    case Action::wifiOff: return QStringLiteral("disconnectWifi");
    case Action::wifiOn: return QStringLiteral("connectWifi");
    case Action::displaySleep: return QStringLiteral("displaySleep");
    case Action::lockScreen: return QStringLiteral("lockScreen");
    case Action::suspend: return QStringLiteral("systemSleep");
    case Action::powerOff: return QStringLiteral("shutdown");
    }
    return {};
}

SystemActions::Result FakeSystemActions::perform(Action action)
{
    // Called before locking, so a test can hold the worker here and still use performed() or
    // setResult(). A result set during that time is the one returned.
    if (onPerform)
        onPerform(action);
    QMutexLocker lock(&m_mutex);
    m_performed.append(action);
    if (!m_logPath.isEmpty()) {
        QFile log(m_logPath);
        if (log.open(QIODevice::Append))
            log.write(name(action).toUtf8() + '\n');
    }
    // Something missing takes precedence over a result set for the same action. The action has
    // been recorded by then either way.
    if (const Missing what = m_missing.value(int(action), Missing::nothing); what != Missing::nothing)
        return {Failure::unavailable, 0, what};
    return m_results.value(int(action));
}

SystemActions::Access FakeSystemActions::powerOffAccess()
{
    QMutexLocker lock(&m_mutex);
    return m_access;
}

SystemActions::Missing FakeSystemActions::missing(Action action)
{
    QMutexLocker lock(&m_mutex);
    return m_missing.value(int(action), Missing::nothing);
}

QList<SystemActions::Action> FakeSystemActions::performed() const
{
    QMutexLocker lock(&m_mutex);
    return m_performed;
}

void FakeSystemActions::setResult(Action action, const Result &result)
{
    QMutexLocker lock(&m_mutex);
    m_results.insert(int(action), result);
}

void FakeSystemActions::setPowerOffAccess(Access access)
{
    QMutexLocker lock(&m_mutex);
    m_access = access;
}

void FakeSystemActions::setMissing(Action action, Missing missing)
{
    QMutexLocker lock(&m_mutex);
    m_missing.insert(int(action), missing);
}
