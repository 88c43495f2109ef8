#pragma once

#include "platform/DaemonRegistration.h"

#include <functional>
#include <memory>
#include <utility>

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
    void registerService(std::function<void(std::optional<QString>)> done) override
    {
        ++registrations;
        pendingRegistration = [this, done = std::move(done)] {
            if (!registrationError)
                current = approvalNeeded ? Status::requiresApproval : Status::enabled;
            done(registrationError);
        };
        if (!answerLater)
            answerRegistration();
    }
    // Gives the answer a registration waits for (the administrator's).
    void answerRegistration()
    {
        if (auto answer = std::exchange(pendingRegistration, nullptr))
            answer();
    }
    void openApprovalSettings() override { ++approvalSettingsOpened; }

    bool installed = true;
    Status current = Status::enabled;
    bool approvalNeeded = false;
    std::optional<QString> registrationError;
    // The registration's answer waits for answerRegistration().
    bool answerLater = false;
    std::function<void()> pendingRegistration;
    int registrations = 0;
    int approvalSettingsOpened = 0;
};
