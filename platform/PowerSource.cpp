#include "platform/PowerSource.h"

#include <QMetaMethod>

#include <utility>

void PowerSource::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&PowerSource::changed))
        return;
    ++m_watchers;
    settleLater();
}

void PowerSource::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method means every connection of the object went at once.
    if (signal.isValid() && signal != QMetaMethod::fromSignal(&PowerSource::changed))
        return;
    m_watchers = signal.isValid() ? qMax(0, m_watchers - 1) : 0;
    settleLater();
}

void PowerSource::settleLater()
{
    if (m_settling)
        return;
    m_settling = true;
    // Listeners that come and go before the loop runs again change nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settling = false;
            const bool watched = m_watchers > 0;
            if (std::exchange(m_watched, watched) != watched)
                watchingChanged();
        },
        Qt::QueuedConnection);
}
