/*
 * Lets tests drive the brightness service on one thread, with fake hardware and a fake clock. A
 * call on the service puts work into the manual queue, and nothing happens until the test drains
 * it, which also runs the callbacks. The helpers that read or write do both steps and return the
 * result. The fixture's fakes and defaults stay in place when the service is built again, so a
 * test can check what survives a restart.
 */
#pragma once

#include "main/displays/NimboBrightnessQueue.h"
#include "main/displays/NimboDisplayBrightness.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplayHardware.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

// A brightness queue the test runs by hand: work and deliveries wait until
// drained, and pauses move the fake clock instead of sleeping.
class ManualBrightnessQueue final : public NimboBrightnessQueue
{
public:
    void async(std::function<void()> work) override { m_work << std::move(work); }
    void deliver(std::function<void()> work) override { m_deliveries << std::move(work); }
    void pause(int milliseconds) override
    {
        // Adds up even without a clock, so a test can check the total delay. The clock counts in
        // seconds, so a pause of 50 ms advances it by 0.05.
        paused += milliseconds;
        if (clock)
            clock->advance(milliseconds / 1000.0);
        // Runs after the clock has moved, so the hook sees the time at the end of the pause and
        // can change the fakes in the middle of a piece of work.
        if (onPause)
            onPause();
    }
    // Runs queued work and deliveries (and whatever they queue) until none are left.
    void drain()
    {
        while (!m_work.isEmpty() || !m_deliveries.isEmpty()) {
            // Work goes first, and the choice is made anew for each item: work queued by one
            // delivery runs before the next delivery. takeFirst removes the item before it is
            // called, so the item may add to either list.
            if (!m_work.isEmpty())
                m_work.takeFirst()();
            else
                m_deliveries.takeFirst()();
        }
    }
    // Leaves deliveries waiting, so a test can look at or change things between the end of the
    // work and its callbacks.
    void runWork()
    {
        while (!m_work.isEmpty())
            m_work.takeFirst()();
    }
    // Counts work alone; deliveries still waiting are not included.
    int pendingWork() const { return int(m_work.size()); }

    FakeClock *clock = nullptr;
    int paused = 0;
    std::function<void()> onPause;

private:
    QList<std::function<void()>> m_work;
    QList<std::function<void()>> m_deliveries;
};

// Fake displays and hardware with one brightness service over them.
class BrightnessFixture : public ::testing::Test
{
protected:
    using Target = NimboDisplayBrightness::Target;
    using Level = NimboDisplayBrightness::Level;
    using Feature = NimboDisplayBrightness::Feature;
    using Method = NimboDisplayBrightness::ControlMethod;

    // defaults and contrastPath must be set first, as makeService passes both to the service.
    void SetUp() override
    {
        defaults = TestSupport::freshDefaults();
        contrastPath = TestSupport::scratchDirectory() + QStringLiteral("/contrast.json");
        makeService();
    }

    // Can be called again in a test to replace the service while keeping the hardware, the
    // defaults and the contrast file.
    void makeService()
    {
        service.reset();
        auto q = std::make_unique<ManualBrightnessQueue>();
        q->clock = &clock;
        // The plain pointer is taken before the move, which leaves q empty. It belongs to the
        // current service, so a copy kept by a test must not be used after the next makeService.
        queue = q.get();
        service = std::make_unique<NimboDisplayBrightness>(
            NimboDisplayBrightness::Hardware{displays, i2c, backlight, gamma, clock, dimmer}, *defaults, std::move(q), contrastPath);
        service->recordEvent = [this](NimboDiagnostics::Event e, std::optional<int> count) { events.append({e, count}); };
    }

    // An external monitor with a DDC monitor on `bus`; `product` 0xC156 with
    // vendor 0x1EE4 makes the guarded model.
    Target addMonitor(const QString &name, int bus, quint16 vendor = 0, quint16 product = 7)
    {
        DisplayInfo info;
        info.name = name;
        int x = 0;
        // QRect::right is the last column inside the rectangle, hence the 1: beside a display 1920
        // wide at 0 the next one starts at 1920, without gap or overlap.
        for (const auto &d : displays.displays())
            x = std::max(x, d.frame.right() + 1);
        info.frame = QRect(x, 0, 1920, 1080);
        info.edid = FakeDisplayHardware::edid(product, quint32(bus));
        if (vendor) {
            // EDID bytes 8 and 9 hold the manufacturer, high byte first, so 0x1EE4 is stored as 1E
            // E4. A vendor of 0 keeps the one the fake EDID came with.
            info.edid[8] = char(vendor >> 8);
            info.edid[9] = char(vendor & 0xFF);
        }
        const quint32 id = displays.addDisplay(info);
        const DisplayInfo added = *displays.display(id);
        auto monitor = std::make_shared<FakeDdcMonitor>();
        i2c.attach(added.identifier, bus, monitor);
        monitors.insert(added.identifier, monitor);
        return Target{id, added.identifier, name};
    }

    Target addPanel(double value)
    {
        const quint32 id = displays.addDisplay(QStringLiteral("Built-in"), QSize(1440, 900), true);
        const DisplayInfo added = *displays.display(id);
        backlight.setPanel(added.identifier, value);
        return Target{id, added.identifier, QStringLiteral("Built-in")};
    }

    // Only for targets from addMonitor: a panel has no entry, and the null pointer would be
    // dereferenced. The reference stays valid because monitors keeps its own share of the object.
    FakeDdcMonitor &monitor(const Target &t) { return *monitors.value(t.identifier); }

    // The callback writes to a local variable, which works because drain runs it before this
    // returns. No value can mean a failed reading or a callback that never came.
    std::optional<Level> readNow(const Target &t, Feature f = Feature::brightness)
    {
        std::optional<Level> result;
        service->read(t, f, [&](std::optional<Level> l) { result = l; });
        queue->drain();
        return result;
    }

    // Unlike readNow, this fails the test if the callback never comes, so an empty result means
    // that the service reported no level.
    std::optional<Level> readManualNow(const Target &t, Feature f = Feature::brightness, bool update = true)
    {
        std::optional<Level> result;
        bool called = false;
        service->readManual(t, f, update, [] { return true; }, [&](std::optional<Level> l) { result = l; called = true; });
        queue->drain();
        EXPECT_TRUE(called);
        return result;
    }

    // The starting value, no level and false, is also what a write that never called back returns.
    std::pair<std::optional<Level>, bool> writeNow(int percent, const Level &level, const Target &t, bool readBack = true,
                                                   bool single = false)
    {
        std::pair<std::optional<Level>, bool> result{std::nullopt, false};
        service->writeManual(percent, level, t, readBack, single, [] { return true; },
                             [&](std::optional<Level> l, bool ok) { result = {l, ok}; });
        queue->drain();
        return result;
    }

    // The fakes and defaults are declared before service, so they are destroyed after it.
    FakeClock clock;
    FakeDisplaySystem displays;
    FakeI2CBus i2c;
    FakeBacklight backlight;
    FakeGammaControl gamma;
    // The session's own dimming (Wayland); none: windows dim (X11).
    ScreenDimmer *dimmer = nullptr;
    std::unique_ptr<UserDefaults> defaults;
    QString contrastPath;
    ManualBrightnessQueue *queue = nullptr;
    std::unique_ptr<NimboDisplayBrightness> service;
    QHash<QString, std::shared_ptr<FakeDdcMonitor>> monitors;
    QList<std::pair<NimboDiagnostics::Event, std::optional<int>>> events;
};
