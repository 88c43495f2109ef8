#pragma once

#include "platform/ScreenReaderStatus.h"

#include <QDBusConnection>

class QDBusMessage;
class QDBusServiceWatcher;

// The accessibility bus's own record of a running screen reader
// (org.a11y.Status "ScreenReaderEnabled", which the screen reader sets as it
// starts). Read asynchronously and followed as it changes; the bus is never
// started for it: without one, no screen reader runs.
class AtSpiScreenReaderStatus final : public ScreenReaderStatus
{
    Q_OBJECT
public:
    explicit AtSpiScreenReaderStatus(const QDBusConnection &bus, QObject *parent = nullptr);

    bool isRunning() const override { return m_running; }

private slots:
    void propertiesChanged(const QDBusMessage &message);

private:
    void read();
    void apply(bool running);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_running = false;
};
