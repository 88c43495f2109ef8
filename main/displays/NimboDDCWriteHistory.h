#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Recent DDC writes per display (uptime seconds) and the displays whose DDC
// writes are suspended: a monitor that drops off the bus right after a
// write is not written again.
struct NimboDDCWriteHistory
{
    static constexpr double kDisconnectWindow = 4.0;

    QHash<QString, double> writes;
    QSet<QString> suspended;

    // Drops old and vanished entries; suspends displays that vanished within
    // the window after a write. Returns the displays newly suspended.
    QSet<QString> updateConnections(const QSet<QString> &connected, double now);
};
