/*
 * Runs systemctl for state, stop, start and reload, each run given kTimeout as its limit;
 * unitFolder only builds a path.
 */
#pragma once

#include "platform/UserUnits.h"

// The user's systemd instance through `systemctl --user`.
class SystemctlUserUnits final : public UserUnits
{
public:
    static constexpr double kTimeout = 7.0;

    QString unitFolder() const override;
    State state(const QString &unit) override;
    bool stop(const QString &unit) override;
    bool start(const QString &unit) override;
    void reload() override;
};
