#pragma once

#include <QString>

// Carries out the scheduled system actions: Wi-Fi power, display sleep,
// screen lock, suspend and power off. Calls block for at most a few seconds
// and come from the system-schedule worker thread, never the main thread.
class SystemActions
{
public:
    enum class Action { wifiOff, wifiOn, displaySleep, lockScreen, suspend, powerOff };
    enum class Failure { none, unavailable, timedOut, wifiUnavailable, permission, notConfirmed, rejected };
    // Whether the system lets this user power off: yes, after asking, no, or not at all here.
    enum class Access { granted, requestable, denied, unavailable };
    // What this session lacks for an action.
    enum class Missing { nothing, sessionManager, displayPower, networkManager };

    struct Result
    {
        Failure failure = Failure::none;
        // The service's own status or error number, for `rejected`.
        int status = 0;
        // What is missing, for `unavailable`.
        Missing missing = Missing::nothing;
        // What the service said, for `rejected`, when it said anything.
        QString detail = {};

        bool ok() const { return failure == Failure::none; }
        bool operator==(const Result &) const = default;
    };

    virtual ~SystemActions() = default;

    virtual Result perform(Action action) = 0;
    virtual Access powerOffAccess() = 0;
    // What the session lacks for the action at all; nothing when it may be tried.
    virtual Missing missing(Action action) = 0;
};
