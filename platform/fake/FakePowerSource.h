#pragma once

#include "platform/PowerSource.h"

#include <QMetaMethod>
#include <QString>

// Power sources that tests set by hand; each change is announced like a
// system notification, to those who listen.
class FakePowerSource : public PowerSource
{
    Q_OBJECT
public:
    using PowerSource::PowerSource;

    PowerSourcesInfo read() override { ++m_reads; return m_info; }

    void set(const PowerSourcesInfo &info)
    {
        m_info = info;
        emit changed();
    }
    // A desktop computer on mains power, without a battery.
    void setDesktop();
    // One internal battery at `percent`, the computer running on it or on AC.
    void setBattery(double percent);
    void setCharging(double percent);
    void setPlugged(double percent);
    void setUnreadable();

    // "ac", "battery:NN", "charging:NN", "plugged:NN" or "unavailable" (for
    // black-box runs); false when the text is none of these.
    bool setFromText(const QString &text);

    bool isListenedTo() const { return isSignalConnected(QMetaMethod::fromSignal(&PowerSource::changed)); }
    int reads() const { return m_reads; }

private:
    PowerSourcesInfo m_info{true, PowerKind::ac, {}};
    int m_reads = 0;
};
