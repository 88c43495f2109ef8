/*
 * Speaks DDC/CI to a monitor: it builds the request bytes, validates replies and picks the bus to
 * talk on. read and write both go through withI2CMonitor, which probes the display's buses with a
 * real feature read and hands over the connection that answered. A write is therefore always
 * preceded by a fresh reading on the same connection. Malformed replies, silent buses and
 * ambiguous monitors end as an empty result or false.
 */
#include "main/displays/NimboDisplayDDC.h"

#include "platform/DisplaySystem.h"
#include "platform/I2CBus.h"

#include <memory>

// The length byte carries the top bit, and the checksum covers it along with the payload. A
// brightness read has payload 01 10: the seed 3F XOR 82, 01 and 10 gives AC, so getRequest puts 51
// 82 01 10 AC on the wire.
QByteArray NimboDisplayDDC::packet(const QByteArray &payload, quint8 checksumSeed)
{
    QByteArray p;
    p.append(char(0x80 | quint8(payload.size())));
    p.append(payload);
    quint8 checksum = checksumSeed;
    for (char byte : std::as_const(p))
        checksum ^= quint8(byte);
    p.append(char(checksum));
    return p;
}

QByteArray NimboDisplayDDC::getRequest(Feature feature)
{
    const char payload[] = {char(0x01), char(quint8(feature))};
    return QByteArray(1, char(kSource)) + packet(QByteArray(payload, 2), kChecksumSeed);
}

QByteArray NimboDisplayDDC::setRequest(Feature feature, int value)
{
    // The value goes out high byte first: 300 becomes 01 2C.
    const char payload[] = {char(0x03), char(quint8(feature)), char((value >> 8) & 0xFF), char(value & 0xFF)};
    return QByteArray(1, char(kSource)) + packet(QByteArray(payload, 4), kChecksumSeed);
}

std::optional<NimboDisplayDDC::Reading> NimboDisplayDDC::decodeFeature(const QByteArray &reply, Feature feature)
{
    if (reply.size() != kReplyLength)
        return std::nullopt;
    auto at = [&](int i) { return quint8(reply.at(i)); };
    if (at(0) != 0x6E || at(1) != 0x88 || at(2) != 0x02 || at(3) != 0x00 || at(4) != quint8(feature))
        return std::nullopt;
    // Bytes 0 to 3 were matched against fixed values above, so the sum can start at 4. It includes
    // the reply's own checksum byte at 10, which makes an intact reply come out at one constant.
    quint8 checksum = 0;
    for (int i = 4; i <= 10; ++i)
        checksum ^= at(i);
    if (checksum != 0xB4)
        return std::nullopt;
    const int maximum = (at(6) << 8) | at(7);
    const int current = (at(8) << 8) | at(9);
    // A zero maximum is refused here, so callers can divide by it.
    if (maximum < 1 || current > maximum)
        return std::nullopt;
    return Reading{current, maximum};
}

std::optional<NimboDisplayDDC::Reading> NimboDisplayDDC::readI2CFeature(I2CConnection &connection, Feature feature)
{
    const std::optional<QByteArray> reply = connection.transact(kAddress, getRequest(feature), kReplyLength, kReplyDelayMs);
    return reply ? decodeFeature(*reply, feature) : std::nullopt;
}

bool NimboDisplayDDC::withI2CMonitor(I2CBus &bus, const DisplayInfo &display, Feature feature,
                                     const std::function<void(I2CConnection &, Reading)> &body)
{
    std::unique_ptr<I2CConnection> kept;
    Reading answer;
    // The loop goes on after the first answer, since a second one is what reveals the ambiguity.
    // The answering connection stays open in kept for body to use.
    for (int number : bus.buses(display)) {
        std::unique_ptr<I2CConnection> connection = bus.open(number);
        if (!connection)
            continue;
        const std::optional<Reading> reading = readI2CFeature(*connection, feature);
        if (!reading)
            continue;
        // An ambiguous monitor is never written.
        if (kept)
            return false;
        kept = std::move(connection);
        answer = *reading;
    }
    if (!kept)
        return false;
    body(*kept, answer);
    return true;
}

std::optional<NimboDisplayDDC::Reading> NimboDisplayDDC::read(I2CBus &bus, const DisplayInfo &display, Feature feature)
{
    if (display.builtIn)
        return std::nullopt;
    std::optional<Reading> result;
    withI2CMonitor(bus, display, feature, [&](I2CConnection &, Reading answer) { result = answer; });
    return result;
}

bool NimboDisplayDDC::write(I2CBus &bus, const DisplayInfo &display, int value, int verifiedMaximum, Feature feature,
                            const std::function<bool()> &shouldWrite)
{
    if (value < 0 || value > 0xFFFF || value > verifiedMaximum)
        return false;
    if (display.builtIn)
        return false;
    bool written = false;
    withI2CMonitor(bus, display, feature, [&](I2CConnection &connection, Reading answer) {
        // The caller's verifiedMaximum may come from an earlier reading, so the value is also held
        // against the maximum just read.
        if (answer.maximum < value)
            return;
        if (shouldWrite && !shouldWrite())
            return;
        // True means the transaction went through, not that the monitor took the value;
        // writeGuardedBrightness reads it back for that reason.
        written = connection.transact(kAddress, setRequest(feature, value), 0, 0).has_value();
    });
    return written;
}

bool NimboDisplayDDC::hasPhysicalConnection(const DisplayInfo &display)
{
    return display.builtIn || !display.edid.isEmpty();
}
