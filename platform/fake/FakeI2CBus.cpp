/*
 * Maps displays to bus numbers and bus numbers to monitors, and open() wraps a bus's monitor in a
 * connection. The mutex guards these tables for the length of each call; transactions go straight
 * to the monitor without it.
 */
#include "platform/fake/FakeI2CBus.h"

#include "platform/DisplaySystem.h"
#include "platform/fake/FakeDdcMonitor.h"

namespace {

class FakeConnection final : public I2CConnection
{
public:
    explicit FakeConnection(std::shared_ptr<FakeDdcMonitor> monitor) : m_monitor(std::move(monitor)) {}
    std::optional<QByteArray> transact(quint8 address, const QByteArray &bytes, int replyLength, int replyDelayMs) override
    {
        // Only the DDC/CI address 0x37 is answered. An adapter with nothing on it still opens, and
        // fails here.
        if (!m_monitor || address != 0x37)
            return std::nullopt;
        return m_monitor->transact(bytes, replyLength, replyDelayMs);
    }

private:
    // Shared ownership keeps the monitor alive for an open connection after detach().
    std::shared_ptr<FakeDdcMonitor> m_monitor;
};

} // namespace

void FakeI2CBus::attach(const QString &displayIdentifier, int bus, std::shared_ptr<FakeDdcMonitor> monitor)
{
    QMutexLocker lock(&m_mutex);
    // Attaching the same bus again lists it once but replaces its monitor.
    if (!m_buses[displayIdentifier].contains(bus))
        m_buses[displayIdentifier] << bus;
    m_monitors.insert(bus, std::move(monitor));
}

void FakeI2CBus::detach(const QString &displayIdentifier)
{
    QMutexLocker lock(&m_mutex);
    // take() removes the display's entry and returns its buses, or an empty list for an unknown
    // display. Buses marked as closed stay so.
    for (int bus : m_buses.take(displayIdentifier))
        m_monitors.remove(bus);
}

void FakeI2CBus::setOpenable(int bus, bool openable)
{
    QMutexLocker lock(&m_mutex);
    if (openable)
        m_closed.remove(bus);
    else
        m_closed.insert(bus);
}

std::shared_ptr<FakeDdcMonitor> FakeI2CBus::monitor(int bus) const
{
    QMutexLocker lock(&m_mutex);
    return m_monitors.value(bus);
}

QList<int> FakeI2CBus::buses(const DisplayInfo &display) const
{
    QMutexLocker lock(&m_mutex);
    return m_buses.value(display.identifier);
}

std::unique_ptr<I2CConnection> FakeI2CBus::open(int bus)
{
    QMutexLocker lock(&m_mutex);
    // Recorded before the checks, so failed and repeated attempts are listed as well.
    m_opened << bus;
    if (m_closed.contains(bus) || !m_monitors.contains(bus))
        return nullptr;
    return std::make_unique<FakeConnection>(m_monitors.value(bus));
}

QList<int> FakeI2CBus::opened() const
{
    QMutexLocker lock(&m_mutex);
    return m_opened;
}
