#pragma once

#include "main/styles/NimboEnum.h"

#include <QString>
#include <QUuid>

// The scheduled system actions, in their offered order.
enum class NimboSystemAction { disconnectWifi, connectWifi, displaySleep, lockScreen, systemSleep, shutdown };

template<>
struct NimboEnumCases<NimboSystemAction>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>(
        {"disconnectWifi", "connectWifi", "displaySleep", "lockScreen", "systemSleep", "shutdown"});
};

// One due run of a scheduled system action, as an advance notice shows it:
// the rule's identity and action, and when it runs (seconds since 2001-01-01 UTC).
struct NimboSystemNoticeOccurrence
{
    QUuid ruleID;
    NimboSystemAction action = NimboSystemAction::displaySleep;
    double date = 0;

    bool operator==(const NimboSystemNoticeOccurrence &) const = default;
};

namespace NimboSystemActions {
// The localised title ("关闭 Wi‑Fi", "锁定屏幕", ...).
QString title(NimboSystemAction action);
// The symbol of the action's notice.
QString symbolName(NimboSystemAction action);
} // namespace NimboSystemActions
