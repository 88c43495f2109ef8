/*
 * Turns raw power readings into two views of the battery and keeps the user's display preferences
 * for it. Both readings walk the supplies in order and take the first usable internal one, but
 * they differ in rounding and in how they treat odd values. The preferences are stored as one map,
 * checked value by value on loading, and decide whether a given snapshot may be shown.
 */
#include "main/rest/NimboBattery.h"

#include "platform/UserDefaults.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>

// Battery power is reported even when no supply gives a usable level; only the percentage is then
// missing. On mains power no level is looked up.
NimboRestPowerSource NimboRestPowerSource::current(const PowerSourcesInfo &info)
{
    if (!info.readable || !info.providing)
        return {unavailable, std::nullopt};
    if (*info.providing == PowerKind::ac)
        return {ac, std::nullopt};
    if (*info.providing != PowerKind::battery)
        return {unavailable, std::nullopt};
    for (const PowerSupply &supply : info.supplies) {
        if (!supply.internal || !supply.current || !supply.maximum || *supply.maximum <= 0)
            continue;
        // The level is rounded down, so 797 of 1000 gives 79. A result outside 0 to 100
        // disqualifies the supply and the next one is tried.
        const double percent = *supply.current / *supply.maximum * 100.0;
        if (std::isfinite(percent) && percent >= 0 && percent <= 100)
            return {battery, int(std::floor(percent))};
    }
    return {battery, std::nullopt};
}

std::optional<NimboBatterySnapshot> NimboBatterySnapshot::current(const PowerSourcesInfo &info)
{
    if (!info.readable)
        return std::nullopt;
    for (const PowerSupply &supply : info.supplies) {
        // Only a supply known to be absent is passed over; one with unknown presence still counts.
        if (!supply.internal || supply.present == false)
            continue;
        if (!supply.current || !std::isfinite(*supply.current) || *supply.current < 0)
            continue;
        if (!supply.maximum || !std::isfinite(*supply.maximum) || *supply.maximum <= 0)
            continue;
        // The supply's own state takes precedence, and the source providing power fills in when it
        // has none.
        const std::optional<PowerKind> state = supply.state ? supply.state : info.providing;
        if (!state || *state == PowerKind::other)
            continue;
        NimboBatterySnapshot snapshot;
        if (*state == PowerKind::battery)
            snapshot.power = battery;
        else
            snapshot.power = supply.charging == true ? charging : plugged;
        // Here the level is capped and rounded to nearest: 797 of 1000 gives 80, and 1020 of 1000
        // gives 100.
        snapshot.percent = int(std::round(std::min(1.0, *supply.current / *supply.maximum) * 100.0));
        return snapshot;
    }
    return std::nullopt;
}

QString NimboRestBatteryPreferences::rawValue(Visibility visibility)
{
    return visibility == onBattery ? QStringLiteral("onBattery") : QStringLiteral("always");
}

// Each value is checked by itself, so one of the wrong type falls back to its default without
// losing the others. If the stored value is not a map, all defaults apply.
NimboRestBatteryPreferences NimboRestBatteryPreferences::fromDefaults(const UserDefaults &defaults)
{
    NimboRestBatteryPreferences result;
    const QVariant stored = defaults.value(defaultsKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return result;
    const QVariantMap map = stored.toMap();
    const auto flag = [&map](const char *key, bool fallback) {
        const QVariant v = map.value(QLatin1String(key));
        return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
    };
    result.enabled = flag("enabled", false);
    result.showsPercentage = flag("showsPercentage", true);
    result.showsPowerStatus = flag("showsPowerStatus", true);
    const QVariant visibility = map.value(QStringLiteral("visibility"));
    result.visibility = visibility.typeId() == QMetaType::QString && visibility.toString() == QLatin1String("onBattery")
                            ? onBattery
                            : always;
    const QVariant position = map.value(QStringLiteral("customPosition"));
    if (position.typeId() == QMetaType::QVariantList) {
        const QVariantList xy = position.toList();
        const auto fraction = [](const QVariant &v) -> std::optional<double> {
            // Whole numbers are accepted beside doubles, so a coordinate stored as 0 or 1 still
            // loads.
            if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::LongLong)
                return std::nullopt;
            const double d = v.toDouble();
            return std::isfinite(d) && d >= 0 && d <= 1 ? std::optional<double>(d) : std::nullopt;
        };
        if (xy.size() == 2) {
            const auto x = fraction(xy[0]), y = fraction(xy[1]);
            // A position needs both coordinates: 0.25 with 1.5 is dropped whole, as 1.5 lies
            // outside 0 to 1.
            if (x && y)
                result.customPosition = QPointF(*x, *y);
        }
    }
    return result;
}

void NimboRestBatteryPreferences::save(UserDefaults &defaults) const
{
    QVariantMap map{{QStringLiteral("enabled"), enabled},
                    {QStringLiteral("showsPercentage"), showsPercentage},
                    {QStringLiteral("visibility"), rawValue(visibility)},
                    {QStringLiteral("showsPowerStatus"), showsPowerStatus}};
    // The key is left out when there is no position. As the whole map is replaced, this also
    // removes one saved earlier.
    if (customPosition)
        map.insert(QStringLiteral("customPosition"), QVariantList{customPosition->x(), customPosition->y()});
    defaults.setValue(defaultsKey, map);
}

// With the onBattery choice, a plugged or charging battery is not shown.
bool NimboRestBatteryPreferences::allows(const NimboBatterySnapshot &snapshot) const
{
    return enabled && (visibility == always || snapshot.power == NimboBatterySnapshot::battery);
}
