/*
 * Chooses the icon that stands for a display. `image()` asks for the battery only for a built-in
 * display, and `hasInternalBattery()` runs the installed reader once and keeps the answer. An
 * empty optional means "unknown" throughout and ends in the plain display symbol.
 */
#include "main/settings/DisplaySettingsArtwork.h"

#include "main/settings/SettingsSymbols.h"
#include "platform/PowerSource.h"

namespace {
std::function<DisplaySettingsArtwork::PowerSourceTypes()> &reader()
{
    static std::function<DisplaySettingsArtwork::PowerSourceTypes()> r;
    return r;
}
// Whether the computer has an internal battery, once read.
std::optional<std::optional<bool>> &cachedBattery()
{
    // An empty outer optional means not read yet; an empty inner one means read without an answer,
    // which is not tried again.
    static std::optional<std::optional<bool>> value;
    return value;
}
} // namespace

void DisplaySettingsArtwork::setPowerSourceReader(std::function<PowerSourceTypes()> r)
{
    reader() = std::move(r);
    // An answer from the previous reader must not outlive it.
    cachedBattery().reset();
}

DisplaySettingsArtwork::PowerSourceTypes DisplaySettingsArtwork::powerSourceTypes(const PowerSourcesInfo &info)
{
    if (!info.readable)
        return std::nullopt;
    QList<std::optional<QString>> types;
    for (const PowerSupply &supply : info.supplies)
        types << (supply.internal ? QStringLiteral("InternalBattery") : QStringLiteral("External"));
    return types;
}

std::optional<bool> DisplaySettingsArtwork::hasInternalBattery()
{
    if (!cachedBattery())
        cachedBattery() = internalBattery(reader() ? reader()() : PowerSourceTypes());
    return *cachedBattery();
}

std::optional<bool> DisplaySettingsArtwork::internalBattery(const PowerSourceTypes &types)
{
    // 1.
    if (!types)
        return std::nullopt;
    // 2, 3.
    bool everyTypeRead = true;
    // One internal battery settles it, even beside an unread type. An unread type and "External"
    // give unknown; an empty list gives false.
    for (const std::optional<QString> &type : *types) {
        if (!type) {
            everyTypeRead = false;
            continue;
        }
        if (*type == QLatin1String("InternalBattery"))
            return true;
    }
    return everyTypeRead ? std::optional<bool>(false) : std::nullopt;
}

QString DisplaySettingsArtwork::symbolName(bool isBuiltIn, std::optional<bool> battery)
{
    if (isBuiltIn && battery)
        return *battery ? QStringLiteral("laptopcomputer") : QStringLiteral("desktopcomputer");
    return QStringLiteral("display");
}

QIcon DisplaySettingsArtwork::image(bool isBuiltIn)
{
    const QString name = symbolName(isBuiltIn, isBuiltIn ? hasInternalBattery() : std::nullopt);
    const QIcon icon = SettingsSymbols::icon(name);
    // The plain symbol is returned even when null, as there is nothing further to fall back to.
    if (!icon.isNull() || name == QLatin1String("display"))
        return icon;
    return SettingsSymbols::icon(QStringLiteral("display"));
}
