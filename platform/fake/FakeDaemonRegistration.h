#pragma once

#include "platform/DaemonRegistration.h"

#include <memory>

// A daemon registration in memory: installed and enabled unless told otherwise.
class FakeDaemonRegistration final : public DaemonRegistration
{
public:
    // Installed, its service not enabled yet.
    static std::unique_ptr<FakeDaemonRegistration> notEnabled()
    {
        auto registration = std::make_unique<FakeDaemonRegistration>();
        registration->current = Status::notRegistered;
        return registration;
    }

    bool isInstalled() const override { return installed; }
    Status status() override { return current; }
    std::optional<QString> registerService() override
    {
        ++registrations;
        if (registrationError)
            return registrationError;
        current = approvalNeeded ? Status::requiresApproval : Status::enabled;
        return std::nullopt;
    }
    void openApprovalSettings() override { ++approvalSettingsOpened; }

    bool installed = true;
    Status current = Status::enabled;
    bool approvalNeeded = false;
    std::optional<QString> registrationError;
    int registrations = 0;
    int approvalSettingsOpened = 0;
};
