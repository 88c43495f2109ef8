#pragma once

#include <QString>

// The program's own entry among what the desktop starts when the user logs in.
class LoginItem
{
public:
    enum class Status {
        enabled,
        // Registered but waiting for the user's approval.
        requiresApproval,
        notRegistered,
        // There is nothing to register (the program's own path is unknown).
        notFound,
        // The desktop answered something this program does not know.
        unknown,
    };

    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // Registers or unregisters the item; false with a reason when the system refused.
    virtual bool setEnabled(bool enabled, QString *error = nullptr) = 0;
};
