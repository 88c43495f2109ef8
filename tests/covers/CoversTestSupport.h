#pragma once

#include "main/Nimbrella.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/Platform.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/fake/FakeInputMonitor.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakeOwnerAuthentication.h"
#include "platform/fake/FakeSecretStore.h"
#include "platform/fake/FakeSessionMonitor.h"
#include "platform/fake/FakeTerminationInhibitor.h"
#include "platform/fake/FakeWindowEffects.h"

#include <memory>

// Fake hardware with a fake clock, so cover animations run by advancing time.
class CoversTestPlatform : public Platform
{
public:
    CoversTestPlatform()
    {
        m_fake = true;
        auto clock = std::make_unique<FakeClock>();
        fakeClock = clock.get();
        m_clock = std::move(clock);
        auto displays = std::make_unique<FakeDisplaySystem>();
        fakeDisplays = displays.get();
        m_displays = std::move(displays);
        m_notifications = std::make_unique<FakeNotificationCenter>(*m_clock);
        m_input = std::make_unique<FakeInputMonitor>();
        m_sessionMonitor = std::make_unique<FakeSessionMonitor>();
        m_terminationInhibitor = std::make_unique<FakeTerminationInhibitor>();
        m_singleInstance = std::make_unique<SingleInstance>();
        auto effects = std::make_unique<FakeWindowEffects>();
        fakeWindowEffects = effects.get();
        m_windowEffects = std::move(effects);
        m_secretStore = std::make_unique<FakeSecretStore>();
        m_ownerAuthentication = std::make_unique<FakeOwnerAuthentication>();
    }
    FakeClock *fakeClock = nullptr;
    FakeWindowEffects *fakeWindowEffects = nullptr;
    FakeDisplaySystem *fakeDisplays = nullptr;
};

inline int diagnosticsCount(NimboDiagnostics::Event event, std::optional<int> count = std::nullopt)
{
    int n = 0;
    for (const auto &entry : NimboDiagnostics::shared().entries())
        if (entry.event == event && (!count || entry.count == count))
            ++n;
    return n;
}
