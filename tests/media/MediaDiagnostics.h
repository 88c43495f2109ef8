#pragma once

#include "main/shell/NimboDiagnostics.h"

#include <optional>

namespace MediaDiagnostics {

// How many times the event is in the shared log now.
inline int recorded(NimboDiagnostics::Event event)
{
    NimboDiagnostics::shared().flush();
    int n = 0;
    for (const auto &e : NimboDiagnostics::shared().entries())
        n += e.event == event;
    return n;
}

// The status code of the event's latest record.
inline std::optional<qint32> lastStatus(NimboDiagnostics::Event event)
{
    NimboDiagnostics::shared().flush();
    std::optional<qint32> status;
    for (const auto &e : NimboDiagnostics::shared().entries())
        if (e.event == event)
            status = e.statusCode;
    return status;
}

} // namespace MediaDiagnostics
