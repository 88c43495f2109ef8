#include "platform/PowerSource.h"

#include <QMetaMethod>

void PowerSource::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&PowerSource::changed))
        return;
    if (++m_watchers == 1)
        watchingChanged();
}

void PowerSource::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method means every connection of the object went at once.
    if (signal.isValid() && signal != QMetaMethod::fromSignal(&PowerSource::changed))
        return;
    const int before = m_watchers;
    m_watchers = signal.isValid() ? qMax(0, m_watchers - 1) : 0;
    if (before > 0 && m_watchers == 0)
        watchingChanged();
}
