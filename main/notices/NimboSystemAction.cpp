/*
 * Maps each scheduled system action to the localised title and the symbol name its notice carries;
 * both lookups hold no state and switch over the enum, and a value outside its six cases ends in
 * the empty string after the switch.
 */
#include "main/notices/NimboSystemAction.h"

#include "main/shell/Localization.h"

namespace NimboSystemActions {

QString title(NimboSystemAction action)
{
    // The hyphen of both Wi‑Fi titles is the non-breaking U+2011.
    switch (action) {
    case NimboSystemAction::disconnectWifi: return L("关闭 Wi‑Fi");
    case NimboSystemAction::connectWifi: return L("开启 Wi‑Fi");
    case NimboSystemAction::displaySleep: return L("显示器休眠");
    case NimboSystemAction::lockScreen: return L("锁定屏幕");
    case NimboSystemAction::systemSleep: return L("Mac 休眠");
    case NimboSystemAction::shutdown: return L("关机");
    }
    return {};
}

QString symbolName(NimboSystemAction action)
{
    // No default label, so a compiler that warns about unhandled enumerators can point here when
    // an action is added.
    switch (action) {
    case NimboSystemAction::disconnectWifi: return QStringLiteral("wifi.slash");
    case NimboSystemAction::connectWifi: return QStringLiteral("wifi");
    case NimboSystemAction::displaySleep: return QStringLiteral("moon");
    case NimboSystemAction::lockScreen: return QStringLiteral("lock.fill");
    case NimboSystemAction::systemSleep: return QStringLiteral("moon.zzz.fill");
    case NimboSystemAction::shutdown: return QStringLiteral("power");
    }
    return {};
}

} // namespace NimboSystemActions
