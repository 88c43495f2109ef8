/*
 * Builds fake monitors, backlights and mode lists from a list of displays, each keyed by the
 * display's identifier. Built-in displays get a panel, the others a DDC monitor on a bus, and both
 * kinds get modes. The EDID builder stands apart: the other functions don't call it.
 */
#include "platform/fake/FakeDisplayHardware.h"

#include <QFile>

QByteArray FakeDisplayHardware::edid(quint16 product, quint32 serial)
{
    QByteArray e(128, '\0');
    const char header[] = {0, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0};
    for (int i = 0; i < 8; ++i)
        e[i] = header[i];
    // "FAK": three 5-bit letters, big-endian.
    const quint16 vendor = quint16((('F' - '@') << 10) | (('A' - '@') << 5) | ('K' - '@'));
    // The vendor goes high byte first, unlike product and serial below. The letters count as 6, 1
    // and 11, so vendor is 6144 + 32 + 11 = 0x182B, stored as 0x18, 0x2B.
    e[8] = char(vendor >> 8);
    e[9] = char(vendor & 0xFF);
    e[10] = char(product & 0xFF);
    e[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i)
        e[12 + i] = char((serial >> (8 * i)) & 0xFF);
    e[18] = 1;
    e[19] = 4;
    quint8 sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(e.at(i));
    // Makes all 128 bytes add up to 0 modulo 256: a sum of 200 gives 56. A sum of 0 gives 256,
    // which narrows to 0.
    e[127] = char(quint8(256 - sum));
    return e;
}

std::unique_ptr<FakeI2CBus> FakeDisplayHardware::monitors(const QList<DisplayInfo> &displays, const QString &logPath)
{
    auto bus = std::make_unique<FakeI2CBus>();
    int position = 0;
    for (const DisplayInfo &d : displays) {
        // Counted before built-in displays are skipped, so an external display listed second after
        // a built-in one still gets bus 12.
        ++position;
        if (d.builtIn)
            continue;
        auto monitor = std::make_shared<FakeDdcMonitor>();
        // Set like the panel, so that a first change is a real write.
        monitor->setFeature(0x10, 70);
        if (!logPath.isEmpty()) {
            // The path is captured by value because the observer outlives this call. Each request
            // opens and closes the file again; if it can't be opened, that line is dropped.
            monitor->setObserver([logPath](const QByteArray &bytes) {
                QFile log(logPath);
                if (log.open(QIODevice::Append | QIODevice::WriteOnly))
                    log.write(bytes.toHex(' ').toUpper() + '\n');
            });
        }
        bus->attach(d.identifier, 10 + position, monitor);
    }
    return bus;
}

std::unique_ptr<FakeBacklight> FakeDisplayHardware::panels(const QList<DisplayInfo> &displays)
{
    auto backlight = std::make_unique<FakeBacklight>();
    for (const DisplayInfo &d : displays)
        if (d.builtIn)
            backlight->setPanel(d.identifier, 0.7);
    return backlight;
}

std::unique_ptr<FakeDisplayModes> FakeDisplayHardware::modes(const QList<DisplayInfo> &displays)
{
    auto modes = std::make_unique<FakeDisplayModes>();
    for (const DisplayInfo &d : displays) {
        QList<DisplayMode> all;
        quint32 id = 1;
        // Numbers the modes from 1 for each display. One of 1920x1080 gets that size at 60 Hz as
        // mode 1 and at 30 Hz as mode 4.
        auto add = [&](int w, int h, double hz) {
            DisplayMode m{id++, w, h, w, h, hz, true};
            all << m;
            return m;
        };
        const DisplayMode current = add(d.frame.width(), d.frame.height(), 60.0);
        add(1280, 720, 60.0);
        add(1024, 768, 60.0);
        add(d.frame.width(), d.frame.height(), 30.0);
        modes->setModes(d.identifier, current, all);
    }
    return modes;
}
