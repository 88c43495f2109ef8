#pragma once

#include "platform/I2CBus.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

class FakeDdcMonitor;

// Adapters wired to fake displays, by display identifier. A bus may carry a
// monitor or nothing (it then never answers); one display may have several.
class FakeI2CBus final : public I2CBus
{
public:
    // `monitor` may be null: an adapter with nothing on it.
    void attach(const QString &displayIdentifier, int bus, std::shared_ptr<FakeDdcMonitor> monitor);
    void detach(const QString &displayIdentifier);
    void setOpenable(int bus, bool openable);
    std::shared_ptr<FakeDdcMonitor> monitor(int bus) const;

    QList<int> buses(const DisplayInfo &display) const override;
    std::unique_ptr<I2CConnection> open(int bus) override;
    // Every open() so far, by bus (which adapters were probed).
    QList<int> opened() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QList<int>> m_buses;
    QHash<int, std::shared_ptr<FakeDdcMonitor>> m_monitors;
    QSet<int> m_closed;
    QList<int> m_opened;
};
