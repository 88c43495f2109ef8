#pragma once

#include "main/automation/NimboAutomationClient.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A pending connection test: a six-digit code that proves an automation
// client for 120 seconds. Kept in memory only; the code is never logged.
struct NimboAutomationConnectionTest
{
    static constexpr qint64 kValiditySeconds = 120;

    QString code;
    QDateTime expiresAt;
    NimboAutomationClient client = NimboAutomationClient::codexDesktop;

    // Six decimal digits drawn uniformly from 100000...999999 by the
    // system's CSPRNG; none when it cannot deliver.
    static std::optional<QString> makeCode();
    // Constant-time comparison with the pending code.
    bool matches(const QString &candidate) const;
};
