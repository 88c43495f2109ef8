#pragma once

#include "platform/PowerSource.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <memory>

class BusNameOwner;
class Clock;
class ClockTimer;
class QDBusMessage;

// Power sources from UPower on the system bus (whether the computer runs on
// battery, and its display device: the batteries that power the computer,
// combined), asked without waiting: a read gives UPower's last answer (sysfs
// until the first), and `changed` follows an answer that differs. Without
// UPower it reads sysfs and, while watched, looks again every half minute,
// since sysfs announces nothing.
class UPowerPowerSource : public PowerSource
{
    Q_OBJECT
public:
    // `sysfsRoot` is where the fallback reads (tests hand in a folder of their own).
    UPowerPowerSource(const QDBusConnection &bus, Clock &clock, const QString &sysfsRoot = QString(),
                      QObject *parent = nullptr);
    ~UPowerPowerSource() override;

    PowerSourcesInfo read() override;

protected:
    void watchingChanged() override;

private slots:
    void onSignal(const QDBusMessage &message);

private:
    // Asks UPower for a new reading; one question at a time.
    void ask();
    void answered(const std::optional<QVariantMap> &daemon, const std::optional<QVariantMap> &device);
    static PowerSourcesInfo fromUPower(const QVariantMap &daemon, const std::optional<QVariantMap> &device);
    void subscribe(bool on);
    void updatePolling();
    void poll();

    QDBusConnection m_bus;
    QString m_sysfsRoot;
    BusNameOwner *m_upower = nullptr;
    std::unique_ptr<ClockTimer> m_poll;
    bool m_subscribed = false;
    std::optional<PowerSourcesInfo> m_lastPolled;
    // UPower's last answer; none before the first or after a failed one.
    std::optional<PowerSourcesInfo> m_reading;
    bool m_asking = false;
    bool m_askAgain = false;
};
