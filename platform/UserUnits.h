#pragma once

#include <QString>

// The user's own service manager (systemd --user): where unit files live,
// whether a unit runs and from which file, and stopping and starting one.
// Calls block (a tool run each) and come from a worker thread.
class UserUnits
{
public:
    struct State
    {
        // False: the manager could not be asked at all.
        bool reachable = true;
        bool loaded = false;
        // The unit file the manager runs the unit from.
        QString fragmentPath;
    };

    virtual ~UserUnits() = default;

    // $XDG_CONFIG_HOME/systemd/user
    virtual QString unitFolder() const = 0;
    virtual State state(const QString &unit) = 0;
    virtual bool stop(const QString &unit) = 0;
    virtual bool start(const QString &unit) = 0;
    // Lets the manager see unit files that were removed or written back.
    virtual void reload() = 0;
};
