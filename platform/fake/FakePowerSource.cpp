/*
 * Builds power readings for a few typical situations, either by direct call or from a short text,
 * and hands each to set(), which stores and announces it.
 */
#include "platform/fake/FakePowerSource.h"

#include <QRegularExpression>

namespace {

PowerSourcesInfo fakeBatteryReading(PowerKind providing, double percent, bool charging)
{
    PowerSupply battery;
    battery.present = true;
    // The capacity is fixed at 5000, so one percent is 50 units: 80 percent gives 4000 of 5000.
    battery.current = percent * 50.0;
    battery.maximum = 5000.0;
    battery.state = providing;
    battery.charging = charging;
    return {true, providing, {battery}};
}

} // namespace

void FakePowerSource::setDesktop() { set({true, PowerKind::ac, {}}); }
void FakePowerSource::setBattery(double percent) { set(fakeBatteryReading(PowerKind::battery, percent, false)); }
void FakePowerSource::setCharging(double percent) { set(fakeBatteryReading(PowerKind::ac, percent, true)); }
void FakePowerSource::setPlugged(double percent) { set(fakeBatteryReading(PowerKind::ac, percent, false)); }
void FakePowerSource::setUnreadable() { set({}); }

bool FakePowerSource::setFromText(const QString &text)
{
    // Whole numbers of one to three digits: "battery:7" matches, "battery:7.5" and "battery:1000"
    // do not.
    static const QRegularExpression pattern(QStringLiteral("^(battery|charging|plugged):(\\d{1,3})$"));
    if (text == QLatin1String("ac")) {
        setDesktop();
        return true;
    }
    if (text == QLatin1String("unavailable")) {
        setUnreadable();
        return true;
    }
    const auto match = pattern.match(text);
    // Unmatched text leaves the current reading in place and announces nothing.
    if (!match.hasMatch())
        return false;
    const double percent = match.captured(2).toDouble();
    if (match.captured(1) == QLatin1String("battery"))
        setBattery(percent);
    else if (match.captured(1) == QLatin1String("charging"))
        setCharging(percent);
    else
        setPlugged(percent);
    return true;
}
