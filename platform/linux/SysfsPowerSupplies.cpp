/*
 * Turns the folders under a power supply root into one PowerSourcesInfo. A single pass over the
 * entries, sorted by name, appends each battery and gathers three flags; the flags decide the
 * providing source only after the loop, since a mains adapter may come after a battery. Attributes
 * are read anew on each call and nothing is kept between calls.
 */
#include "platform/linux/SysfsPowerSupplies.h"

#include <QDir>
#include <QFile>

namespace {

QString supplyAttribute(const QDir &supply, const char *name)
{
    QFile file(supply.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(256)).trimmed();
}

std::optional<double> supplyNumber(const QDir &supply, const char *name)
{
    // An absent or empty attribute fails the conversion, so it comes back as no value and not as
    // 0.
    bool ok = false;
    const double value = supplyAttribute(supply, name).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

PowerSourcesInfo SysfsPowerSupplies::read(const QString &root)
{
    PowerSourcesInfo info;
    const QDir dir(root);
    if (!dir.exists())
        return info;
    info.readable = true;

    bool hasMains = false, mainsOnline = false, discharging = false;
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        const QDir supply(dir.filePath(entry));
        const QString type = supplyAttribute(supply, "type");
        if (type == QLatin1String("Mains") || type == QLatin1String("USB")) {
            hasMains = true;
            // One online adapter is enough, whatever the others say.
            mainsOnline = mainsOnline || supplyAttribute(supply, "online") == QLatin1String("1");
            continue;
        }
        if (type != QLatin1String("Battery"))
            continue;
        PowerSupply battery;
        // Keyboards, mice and phones report scope "Device".
        battery.internal = supplyAttribute(supply, "scope") != QLatin1String("Device");
        // Without this attribute battery.present keeps its default.
        const QString present = supplyAttribute(supply, "present");
        if (!present.isEmpty())
            battery.present = present == QLatin1String("1");
        // Both numbers must come from the same pair, as energy and charge use different units.
        // With only energy_now readable, the charge pair is tried next, then capacity, a
        // percentage out of 100.
        if (auto now = supplyNumber(supply, "energy_now"), full = supplyNumber(supply, "energy_full"); now && full) {
            battery.current = now;
            battery.maximum = full;
        } else if (auto now = supplyNumber(supply, "charge_now"), full = supplyNumber(supply, "charge_full"); now && full) {
            battery.current = now;
            battery.maximum = full;
        } else if (auto capacity = supplyNumber(supply, "capacity")) {
            battery.current = capacity;
            battery.maximum = 100.0;
        }
        const QString status = supplyAttribute(supply, "status");
        if (status == QLatin1String("Charging")) {
            battery.state = PowerKind::ac;
            battery.charging = true;
        } else if (status == QLatin1String("Full") || status == QLatin1String("Not charging")) {
            battery.state = PowerKind::ac;
            battery.charging = false;
        } else if (status == QLatin1String("Discharging")) {
            battery.state = PowerKind::battery;
            battery.charging = false;
            // Only an internal battery counts here: a discharging mouse says nothing about what
            // powers the computer.
            discharging = discharging || battery.internal;
        }
        info.supplies << battery;
    }
    // A computer without any supply entries is a desktop on mains power.
    if (mainsOnline)
        info.providing = PowerKind::ac;
    else if (discharging || hasMains)
        info.providing = PowerKind::battery;
    else
        info.providing = PowerKind::ac;
    return info;
}
