/*
 * Converts the rest power settings and the launch-time keep-awake choice to and from their stored
 * forms, and gives each power status its title. Preferences pass through decode(), which checks
 * types, and then normalized(), which replaces values outside the permitted choices;
 * fromDefaults() runs both and falls back to the defaults. The launch choice is stored as a plain
 * map instead of encoded bytes, but shares the same mode strings.
 */
#include "main/rest/NimboRestPower.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "main/shell/Localization.h"

#include <QVariantMap>

#include <algorithm>

// These strings are what gets stored, so changing one makes existing settings with that mode fail
// to load.
QString NimboRestPowerModes::rawValue(NimboRestPowerMode mode)
{
    switch (mode) {
    case NimboRestPowerMode::system: return QStringLiteral("system");
    case NimboRestPowerMode::keepMacAwake: return QStringLiteral("keepMacAwake");
    case NimboRestPowerMode::keepDisplayAwake: return QStringLiteral("keepDisplayAwake");
    }
    return {};
}

std::optional<NimboRestPowerMode> NimboRestPowerModes::fromRawValue(const QString &raw)
{
    // The lookup runs rawValue() backwards over the list of modes, so a new mode must be added to
    // that list as well or it can be saved but not read back.
    for (NimboRestPowerMode mode : all) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

NimboRestPowerPreferences NimboRestPowerPreferences::normalized() const
{
    NimboRestPowerPreferences result = *this;
    // A duration outside the choices becomes 0, which means no limit: 45 turns into 0, while 60
    // stays.
    if (!durationChoices.contains(maximumMinutes))
        result.maximumMinutes = 0;
    // 15 is accepted although it is not among the choices, so a stored 15 survives loading. Other
    // values outside the list, such as 12, become 20.
    if (lowBatteryPercent != 15 && !batteryChoices.contains(lowBatteryPercent))
        result.lowBatteryPercent = 20;
    return result;
}

QByteArray NimboRestPowerPreferences::encoded() const
{
    // The numbers are widened to qint64 because decode() accepts only that integer type.
    QVariantMap map{{QStringLiteral("mode"), NimboRestPowerModes::rawValue(mode)},
                    {QStringLiteral("onlyOnAC"), onlyOnAC},
                    {QStringLiteral("lowBatteryPercent"), qint64(lowBatteryPercent)},
                    {QStringLiteral("maximumMinutes"), qint64(maximumMinutes)}};
    // An unset flag is left out, so decoding gives an unset flag again and not an explicit true.
    if (wakeInterruptions)
        map.insert(QStringLiteral("wakeInterruptions"), *wakeInterruptions);
    return PropertyList::encode(map, PropertyList::Format::Binary);
}

std::optional<NimboRestPowerPreferences> NimboRestPowerPreferences::decode(const QByteArray &data)
{
    const PropertyList::DecodeResult decoded = PropertyList::decode(data, 64 * 1024);
    if (!decoded.ok() || decoded.value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = decoded.value.toMap();
    const QVariant mode = map.value(QStringLiteral("mode"));
    const QVariant onlyOnAC = map.value(QStringLiteral("onlyOnAC"));
    const QVariant battery = map.value(QStringLiteral("lowBatteryPercent"));
    const QVariant maximum = map.value(QStringLiteral("maximumMinutes"));
    const QVariant warnings = map.value(QStringLiteral("wakeInterruptions"));
    // A missing key yields an invalid QVariant, which fails its type test, so the first four keys
    // are required. Only wakeInterruptions may be absent, but if present it must be a bool. One
    // bad field rejects the whole record.
    if (mode.typeId() != QMetaType::QString || onlyOnAC.typeId() != QMetaType::Bool
        || battery.typeId() != QMetaType::LongLong || maximum.typeId() != QMetaType::LongLong
        || (warnings.isValid() && warnings.typeId() != QMetaType::Bool))
        return std::nullopt;
    const auto parsedMode = NimboRestPowerModes::fromRawValue(mode.toString());
    if (!parsedMode)
        return std::nullopt;
    NimboRestPowerPreferences result;
    result.mode = *parsedMode;
    result.onlyOnAC = onlyOnAC.toBool();
    // Out-of-range integers become values that normalising replaces.
    const auto clampInt = [](qint64 v) { return int(std::clamp<qint64>(v, -1, 100000)); };
    // Clamping comes before the narrowing to int. Without it 4294967326 would wrap to 30 and pass
    // as a real choice; clamped to 100000, it is replaced by normalized().
    result.lowBatteryPercent = clampInt(battery.toLongLong());
    result.maximumMinutes = clampInt(maximum.toLongLong());
    if (warnings.isValid())
        result.wakeInterruptions = warnings.toBool();
    return result;
}

NimboRestPowerPreferences NimboRestPowerPreferences::fromDefaults(const UserDefaults &defaults)
{
    const QVariant stored = defaults.value(defaultsKey);
    // Anything but a byte array counts as no stored settings.
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    if (const auto decoded = decode(stored.toByteArray()))
        return decoded->normalized();
    return {};
}

NimboRestPowerPreferences NimboRestPowerPreferences::keepAwake(NimboRestPowerMode mode, bool onlyOnAC)
{
    // The battery threshold and duration keep their default values, 20 percent and no limit,
    // whatever the user's rest settings say.
    NimboRestPowerPreferences result;
    result.mode = mode;
    result.onlyOnAC = onlyOnAC;
    return result;
}

QString NimboRestPowerStatus::title() const
{
    switch (kind) {
    case holding:
        // The mode is read only while holding; for the other kinds it may be left over from an
        // earlier hold.
        return mode == NimboRestPowerMode::keepDisplayAwake ? L("正在保持 Mac 和显示器唤醒") : L("正在保持 Mac 唤醒");
    case system: return L("跟随系统");
    case nextRest: return L("休息开始后生效");
    case waitingForAC: return L("等待接通电源");
    case lowBattery: return L("电量较低，已暂停");
    case powerUnavailable: return L("无法确认电源状态");
    case restingSessionUnavailable: return L("锁屏、睡眠或会话切换，已暂停");
    case displaySleeping: return L("显示器休眠，已暂停");
    case limitReached: return L("已达到本次唤醒时长上限");
    case failed: return L("暂时无法保持唤醒");
    }
    return {};
}

std::optional<NimboKeepAwakeStartup> NimboKeepAwakeStartup::load(const UserDefaults &defaults)
{
    const QVariant stored = defaults.value(defaultsKey);
    // A missing key gives an invalid variant, which fails this test too, so no record means
    // nothing to start.
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    const QVariant mode = map.value(QStringLiteral("mode"));
    if (map.isEmpty() || mode.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto parsed = NimboRestPowerModes::fromRawValue(mode.toString());
    if (!parsed)
        return std::nullopt;
    const QVariant onlyOnAC = map.value(QStringLiteral("onlyOnAC"));
    // The mode is required but the power flag is not: if it is missing or of another type, the
    // record loads as AC only.
    return NimboKeepAwakeStartup{*parsed, onlyOnAC.typeId() == QMetaType::Bool ? onlyOnAC.toBool() : true};
}

void NimboKeepAwakeStartup::save(const std::optional<NimboKeepAwakeStartup> &startup, UserDefaults &defaults)
{
    if (!startup) {
        defaults.remove(defaultsKey);
        return;
    }
    defaults.setValue(defaultsKey, QVariantMap{{QStringLiteral("mode"), NimboRestPowerModes::rawValue(startup->mode)},
                                               {QStringLiteral("onlyOnAC"), startup->onlyOnAC}});
}
