/*
 * Supplies the platforms and picture helpers that cover tests build on. One platform simulates
 * displays, effects and time, and leaves pointers through which a test steers them; the other
 * takes real displays and effects and runs in real time. Tests build a platform first and hand it
 * to the controller by reference, so it must outlive the controller. The picture helpers work as a
 * pair: one draws a high-contrast screen, the other measures how much of its sharpness is left.
 */
#pragma once

#include "main/Nimbrella.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/Platform.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeActiveWindow.h"
#include "platform/fake/FakeScriptProcesses.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/fake/FakeInputMonitor.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakeOwnerAuthentication.h"
#include "platform/fake/FakeSecretStore.h"
#include "platform/fake/FakeSessionMonitor.h"
#include "platform/fake/FakeTerminationInhibitor.h"
#include "platform/fake/FakeWindowEffects.h"
#include "platform/linux/SystemClock.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <memory>

// Fake hardware with a fake clock, so cover animations run by advancing time.
class CoversTestPlatform : public Platform
{
public:
    CoversTestPlatform()
    {
        m_fake = true;
        auto clock = std::make_unique<FakeClock>();
        // The plain pointer is taken before the move, which leaves the local unique_ptr empty. The
        // same order holds for the other fakes exposed below.
        fakeClock = clock.get();
        m_clock = std::move(clock);
        auto displays = std::make_unique<FakeDisplaySystem>();
        fakeDisplays = displays.get();
        m_displays = std::move(displays);
        // Dereferences m_clock, so the clock must be in place by now.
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
        auto scripts = std::make_unique<FakeScriptProcesses>();
        fakeScripts = scripts.get();
        m_scriptProcesses = std::move(scripts);
        auto active = std::make_unique<FakeActiveWindow>();
        fakeActiveWindow = active.get();
        m_activeWindow = std::move(active);
    }
    // These pointers own nothing: the fakes belong to the base's members, so do not delete them or
    // use them after the platform is gone.
    FakeActiveWindow *fakeActiveWindow = nullptr;
    FakeClock *fakeClock = nullptr;
    FakeScriptProcesses *fakeScripts = nullptr;
    FakeWindowEffects *fakeWindowEffects = nullptr;
    FakeDisplaySystem *fakeDisplays = nullptr;
};

// A real display server's displays and window effects on the system clock,
// fakes for the rest: covers as a user sees them.
class RealDisplayTestPlatform : public Platform
{
public:
    // Takes ownership of both arguments. With the system clock, animations take real time, so
    // tests wait for a state instead of advancing a clock.
    RealDisplayTestPlatform(std::unique_ptr<DisplaySystem> displays, std::unique_ptr<WindowEffects> effects)
    {
        m_clock = std::make_unique<SystemClock>();
        m_displays = std::move(displays);
        m_notifications = std::make_unique<FakeNotificationCenter>(*m_clock);
        m_input = std::make_unique<FakeInputMonitor>();
        m_sessionMonitor = std::make_unique<FakeSessionMonitor>();
        m_terminationInhibitor = std::make_unique<FakeTerminationInhibitor>();
        m_singleInstance = std::make_unique<SingleInstance>();
        m_secretStore = std::make_unique<FakeSecretStore>();
        m_ownerAuthentication = std::make_unique<FakeOwnerAuthentication>();
        m_windowEffects = std::move(effects);
    }
};

// Without a count, every entry of the event matches; with one, only entries that carry the same
// count. It reads the shared log, so entries recorded earlier by other code are included.
inline int diagnosticsCount(NimboDiagnostics::Event event, std::optional<int> count = std::nullopt)
{
    int n = 0;
    for (const auto &entry : NimboDiagnostics::shared().entries())
        if (entry.event == event && (!count || entry.count == count))
            ++n;
    return n;
}

// A screen with detail that must not be recognisable through a cover: thin
// black and white stripes above, a white left and a black right half below.
inline QImage coverTestScreen(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // RGB32 stores each pixel as one 32-bit QRgb, which is what makes this cast valid.
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Stripes are 8 pixels wide: x 0 to 7 gives 0 and is white, x 8 to 15 gives 1 and is
            // black. In the lower half of a 1920-wide image, x 0 to 959 is white.
            const bool white = y < size.height() / 2 ? (x / 8) % 2 == 0 : x < size.width() / 2;
            row[x] = white ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    return image;
}

// The largest step in grey between neighbouring pixels along row `y`.
inline int largestStep(const QImage &image, int y)
{
    // Stays 0 for an image less than two pixels wide. Greys 255, 255, 0 give 255, the maximum; a
    // soft gradient gives only a few. The row must lie within the image.
    int step = 0;
    for (int x = 1; x < image.width(); ++x)
        step = std::max(step, std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y))));
    return step;
}

