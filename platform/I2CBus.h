#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>

struct DisplayInfo;

// One open I2C adapter.
class I2CConnection
{
public:
    virtual ~I2CConnection();
    // Sends `bytes` to the 7-bit `address`; when `replyLength` is above 0,
    // waits `replyDelayMs` and reads that many bytes back. Nothing when a
    // transfer fails; an empty array when no reply was asked.
    virtual std::optional<QByteArray> transact(quint8 address, const QByteArray &bytes, int replyLength,
                                               int replyDelayMs) = 0;
};

// The I2C adapters that carry a display's DDC channel. Only adapters wired to
// a connected display are ever offered, so nothing probes foreign devices.
class I2CBus
{
public:
    virtual ~I2CBus();
    // Adapter numbers of this display's DDC channel, in order; empty when none.
    virtual QList<int> buses(const DisplayInfo &display) const = 0;
    // Null when the adapter cannot be opened.
    virtual std::unique_ptr<I2CConnection> open(int bus) = 0;
};
