#pragma once

#include <QString>

#include <functional>
#include <optional>

// The wake daemon as a system service: whether it is installed and enabled,
// and enabling it on the user's request.
class DaemonRegistration
{
public:
    // `checking`: the system has not answered yet; onStatusChange follows.
    enum class Status { notRegistered, enabled, requiresApproval, notFound, checking };

    virtual ~DaemonRegistration() = default;

    // Whether this installation has the daemon at all.
    virtual bool isInstalled() const = 0;
    // Never waits for the system: the last answer, or `checking` until the
    // system has answered (a question that failed is asked again).
    virtual Status status() = 0;
    // Enables and starts the service without waiting: the system may ask an
    // administrator first, for as long as that takes. `done` gets the error
    // text when that failed, on the calling thread, possibly before this returns.
    virtual void registerService(std::function<void(std::optional<QString>)> done) = 0;
    // Leads the user to where the service can be approved, where a desktop has such a place.
    virtual void openApprovalSettings() = 0;

    // Called when an answer changed what status() says.
    std::function<void()> onStatusChange;
};
