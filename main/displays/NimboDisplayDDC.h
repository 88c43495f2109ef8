#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

class I2CBus;
class I2CConnection;
struct DisplayInfo;

// DDC/CI over I2C: request packets, reply validation, and the probing of a
// display's adapters for the single monitor that answers. Blocking; run only
// on the brightness queue.
class NimboDisplayDDC
{
public:
    enum class Feature : quint8 { brightness = 0x10, contrast = 0x12 };
    struct Reading
    {
        int current = 0;
        int maximum = 0;
        bool operator==(const Reading &) const = default;
    };

    // 0x6E / 0x6F on the wire.
    static constexpr quint8 kAddress = 0x37;
    static constexpr quint8 kSource = 0x51;
    static constexpr quint8 kChecksumSeed = 0x6E ^ 0x51;
    static constexpr int kReplyDelayMs = 50;
    static constexpr int kReplyLength = 11;

    // Length byte, payload and an XOR checksum seeded with `checksumSeed`.
    static QByteArray packet(const QByteArray &payload, quint8 checksumSeed);
    // The bytes on the wire: source 0x51 then the packet.
    static QByteArray getRequest(Feature feature);
    static QByteArray setRequest(Feature feature, int value);
    static std::optional<Reading> decodeFeature(const QByteArray &reply, Feature feature);

    static std::optional<Reading> readI2CFeature(I2CConnection &connection, Feature feature);
    // Runs `body` on the only adapter of the display whose monitor answers
    // the feature; false (body not run) when none or more than one answers.
    static bool withI2CMonitor(I2CBus &bus, const DisplayInfo &display, Feature feature,
                               const std::function<void(I2CConnection &, Reading)> &body);
    static std::optional<Reading> read(I2CBus &bus, const DisplayInfo &display, Feature feature);
    // One Set VCP Feature after a fresh reading on the same adapter;
    // `shouldWrite` is asked at the last moment.
    static bool write(I2CBus &bus, const DisplayInfo &display, int value, int verifiedMaximum, Feature feature,
                      const std::function<bool()> &shouldWrite);
    // Built in, or an external monitor that sent its EDID.
    static bool hasPhysicalConnection(const DisplayInfo &display);
};
