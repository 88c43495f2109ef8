#pragma once

#include <QString>

// Where the program's updates come from. Stored nowhere; its text form is
// the case name.
enum class NimboUpdateChannel { preview, appStore, direct };

inline QString nimboUpdateChannelName(NimboUpdateChannel channel)
{
    switch (channel) {
    case NimboUpdateChannel::preview: return QStringLiteral("preview");
    case NimboUpdateChannel::appStore: return QStringLiteral("appStore");
    case NimboUpdateChannel::direct: return QStringLiteral("direct");
    }
    return QString();
}
