/*
 * Drives the brightness service against fake monitors, a fake backlight, a queue run by hand and a
 * clock that is set forward, so walks, pauses and unplugging play out without real waiting. Most
 * tests set a monitor's feature value, read a level, hand that level back with a write, then
 * compare the reply with what the monitor received. Helpers ending in Now deliver their result at
 * once; tests that call the service directly must drain the queue before they look. Calling
 * makeService again stands for a restart, with the stored settings carried over. Removing a
 * display takes effect on the service through refreshSoftwareDimming.
 */
#include "DisplaysTestSupport.h"

#include "main/displays/NimboDimmingPanel.h"
#include "platform/fake/FakeScreenDimmer.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

class Brightness : public BrightnessFixture
{
protected:
    // Comparing against this checks the whole level, so maximum, method, feature and range have to
    // match as well as the percentage.
    Level guardedLevel(int percent) { return Level{percent, true, 100, Method::hardware, Feature::brightness, NimboDisplayBrightness::kGuardedRange}; }
    // The vendor and product pair is what puts this monitor under the guarded rules. With a
    // maximum of 100, raw feature values and percentages are the same number.
    Target addGuarded(int current)
    {
        const Target t = addMonitor(QStringLiteral("Guarded"), 5, NimboDisplayBrightness::kGuardedVendor,
                                    NimboDisplayBrightness::kGuardedProduct);
        monitor(t).setFeature(0x10, current, 100);
        return t;
    }
    QList<int> writtenValues(const Target &t)
    {
        QList<int> values;
        // A DDC/CI set request is seven bytes here, with opcode 0x03 at index 2, the feature code
        // at 3 and the value's high and low bytes at 4 and 5. Read requests are shorter and drop
        // out. The feature code is not looked at, so use this where one feature is written and
        // values stay below 256.
        for (const QByteArray &b : monitor(t).received())
            if (b.size() == 7 && quint8(b.at(2)) == 0x03)
                values << quint8(b.at(5));
        return values;
    }
    QStringList stored(const QString &key)
    {
        // Reads the settings store directly rather than asking the service, which shows that the
        // list was really saved.
        QStringList list;
        for (const QVariant &v : defaults->arrayValue(key))
            list << v.toString();
        return list;
    }
};

} // namespace

TEST_F(Brightness, ReadsPanelsAndMonitorsAsPercent)
{
    const Target panel = addPanel(0.424);
    // Backlight fractions are rounded to the nearest percent: 0.424 gives 42, while 0.425 is 42.5
    // and goes up to 43.
    EXPECT_EQ(readNow(panel)->percent, 42);
    backlight.setPanel(panel.identifier, 0.425);
    const auto level = readNow(panel);
    EXPECT_EQ(level->percent, 43);
    EXPECT_EQ(level->maximum, std::nullopt);
    EXPECT_TRUE(level->canAdjust);

    const Target m = addMonitor(QStringLiteral("M"), 3);
    monitor(m).setFeature(0x10, 30, 75);
    // The raw value is scaled by the monitor's own maximum: 30 of 75 is 40 percent, and the second
    // answer of 60 below is 80 percent.
    EXPECT_EQ(readNow(m)->percent, 40);
    EXPECT_EQ(readNow(m)->maximum, 75);
    // A first answer of 0 is asked again.
    monitor(m).queueReadValues(0x10, {0, 60});
    EXPECT_EQ(readNow(m)->percent, 80);
    // Contrast, and a target whose id now names another monitor.
    EXPECT_EQ(readNow(m, Feature::contrast)->feature, Feature::contrast);
    // Same id, different identifier: the read must yield nothing rather than the level of
    // whichever monitor holds that id now.
    EXPECT_EQ(readNow(Target{m.id, QStringLiteral("OTHER"), QString()}), std::nullopt);
}

TEST_F(Brightness, GuardedModelReadsOnlyInsideItsWindow)
{
    const Target g = addGuarded(71);
    // 71 and 4 are both valid raw values for a maximum of 100, yet a guarded monitor reporting
    // them yields no level at all, not one clamped into range.
    EXPECT_EQ(readNow(g), std::nullopt);
    monitor(g).setFeature(0x10, 4, 100);
    EXPECT_EQ(readNow(g), std::nullopt);
    monitor(g).setFeature(0x10, 40, 100);
    EXPECT_EQ(readNow(g), guardedLevel(40));
    // The starting level of 40 is fine, so the refusal comes from the requested 61 and 14. It has
    // to happen before anything is sent, hence the zero set requests.
    EXPECT_FALSE(writeNow(61, guardedLevel(40), g).second);
    EXPECT_FALSE(writeNow(14, guardedLevel(40), g).second);
    EXPECT_EQ(monitor(g).setRequests(), 0);
}

TEST_F(Brightness, DDCWritesScaleToTheMonitorsMaximum)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    monitor(m).setFeature(0x10, 30, 75);
    const auto [back, ok] = writeNow(50, *readNow(m), m);
    EXPECT_TRUE(ok);
    // 50 percent of 75 is 37.5, rounded to 38. Read back, 38 of 75 is 50.7 percent, so the caller
    // is told 51: the reply carries what the monitor holds, not what was asked for.
    EXPECT_EQ(writtenValues(m), QList<int>{38});
    EXPECT_EQ(back->percent, 51); // 38 of 75
    EXPECT_TRUE(service->recentDDCWrites().contains(m.identifier));
}

TEST_F(Brightness, GuardedWritesWalkInVerifiedSteps)
{
    const Target g = addGuarded(20);
    QList<int> results;
    Level level = guardedLevel(20);
    // Each call moves at most 10 points towards 55 and returns the level it verified, which has to
    // be passed in as the start of the next call. From 20 that gives 30, 40, 50 and a last short
    // step to 55.
    for (int i = 0; i < 4; ++i) {
        const auto [back, ok] = writeNow(55, level, g, true, true);
        ASSERT_TRUE(ok);
        results << back->percent;
        level = *back;
    }
    EXPECT_EQ(results, (QList<int>{30, 40, 50, 55}));
    // One pause of 600 for each step, the short one included.
    EXPECT_EQ(queue->paused, 4 * 600);

    // From above the range the first step lands on its edge.
    const Target high = addMonitor(QStringLiteral("G2"), 6, NimboDisplayBrightness::kGuardedVendor, NimboDisplayBrightness::kGuardedProduct);
    monitor(high).setFeature(0x10, 70, 100);
    EXPECT_EQ(writeNow(60, guardedLevel(60), high, true, false).first->percent, 60);
    EXPECT_EQ(writtenValues(high), QList<int>{60});

    // A reading far outside: no jump, no write, no suspension.
    monitor(high).setFeature(0x10, 90, 100);
    // Drops the earlier write of 60, which would otherwise still show up in writtenValues below.
    monitor(high).clearReceived();
    // The caller's level claims 60 while the monitor reports 90. The refusal shows that the
    // monitor's present value decides, not the level passed in.
    EXPECT_FALSE(writeNow(50, guardedLevel(60), high).second);
    EXPECT_TRUE(writtenValues(high).isEmpty());
    EXPECT_FALSE(service->isSoftwareOnly(high.identifier));
}

TEST_F(Brightness, GuardedReadbackMismatchMakesTheDisplaySoftwareOnly)
{
    const Target g = addGuarded(20);
    // The monitor now ends up one off the value written, so asking for 30 does not read back as
    // 30. A difference of one is enough to fail the step.
    monitor(g).setWriteOffset(1);
    const auto [back, ok] = writeNow(30, guardedLevel(20), g, true, true);
    EXPECT_FALSE(ok);
    EXPECT_EQ(back, std::nullopt);
    EXPECT_TRUE(service->isSoftwareOnly(g.identifier));
    EXPECT_EQ(stored(NimboDisplayBrightness::kSoftwareOnlyKey), QStringList{g.identifier});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().first, NimboDiagnostics::Event::guardedBrightnessReadbackFailed);
    // Software only from now on, across a restart too.
    makeService();
    // The new service knows this from the saved list. The monitor still answers, but a
    // software-only display gives no hardware reading.
    EXPECT_TRUE(service->isSoftwareOnly(g.identifier));
    EXPECT_EQ(readNow(g), std::nullopt);
}

TEST_F(Brightness, RefusalDuringThePauseEndsTheWalkWithoutSuspending)
{
    const Target g = addGuarded(20);
    bool allowed = true;
    // Withdraws permission while the walk waits after its first step. Permission therefore has to
    // be asked again after a pause, not just once at the start.
    queue->onPause = [&] { allowed = false; };
    // Starts as true so that the check below passes only if the completion really reported
    // failure.
    std::pair<std::optional<Level>, bool> result{std::nullopt, true};
    service->write(40, guardedLevel(20), g, true, false, [&] { return allowed; },
                   [&](std::optional<Level> l, bool ok) { result = {l, ok}; });
    queue->drain();
    EXPECT_FALSE(result.second);
    // 30 was sent before the refusal and stays; 40 is never sent. A refusal says nothing bad about
    // the monitor, so unlike a readback mismatch it leaves no suspension and no event.
    EXPECT_EQ(writtenValues(g), QList<int>{30});
    EXPECT_FALSE(service->isSoftwareOnly(g.identifier));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(Brightness, DisplaysVanishingRightAfterAWriteAreSuspended)
{
    const Target a = addMonitor(QStringLiteral("A"), 3);
    const Target b = addMonitor(QStringLiteral("B"), 4);
    const Target c = addMonitor(QStringLiteral("C"), 5);
    writeNow(60, *readNow(a), a);
    writeNow(60, *readNow(b, Feature::contrast), b);
    clock.advance(3.9);
    writeNow(60, *readNow(c), c);
    clock.advance(0.2); // a and b: 4.1 s and 4.1 s; c: 0.2 s
    displays.removeDisplay(c.id);
    displays.removeDisplay(a.id);
    // Only a display that is gone and was written to shortly before is suspended. That holds for c
    // at 0.2 s; a is gone too, but its write is 4.1 s old, and b is still connected.
    service->refreshSoftwareDimming({b}, {}, true, true);
    EXPECT_TRUE(service->isSoftwareOnly(c.identifier));
    EXPECT_FALSE(service->isSoftwareOnly(a.identifier));
    EXPECT_EQ(events.size(), 1);

    // After a contrast write both sets take the display; one event counts all.
    events.clear();
    const Target d = addMonitor(QStringLiteral("D"), 6);
    const Target e = addMonitor(QStringLiteral("E"), 7);
    writeNow(60, *readNow(d, Feature::contrast), d);
    writeNow(60, *readNow(e), e);
    displays.removeDisplay(d.id);
    displays.removeDisplay(e.id);
    service->refreshSoftwareDimming({b}, {}, true, true);
    EXPECT_TRUE(service->isContrastSuspended(d.identifier));
    EXPECT_TRUE(service->isSoftwareOnly(d.identifier));
    EXPECT_TRUE(service->isSoftwareOnly(e.identifier));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().first, NimboDiagnostics::Event::brightnessDDCSuspendedAfterDisconnect);
    // The number counts displays, not set entries: d is in both sets and e in one, which makes
    // three entries but two displays.
    EXPECT_EQ(events.first().second, 2);
    EXPECT_TRUE(stored(NimboDisplayBrightness::kContrastSuspendedKey).contains(d.identifier));
}

TEST_F(Brightness, VoidedPermitsAndRevisionsDropStaleWork)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    const Level level = *readNow(m);
    // A queued manual write whose permit a topology change voided never reaches the monitor.
    bool ok = true;
    // This only queues the write. Its permission callback always agrees, so the failure below can
    // come from nothing but the refresh that runs before the queue is drained.
    service->writeManual(70, level, m, true, false, [] { return true; }, [&](auto, bool success) { ok = success; });
    service->refreshSoftwareDimming({m}, {}, true, true);
    queue->drain();
    EXPECT_FALSE(ok);
    EXPECT_EQ(monitor(m).setRequests(), 0);

    // A manual read queued before a software-only switch delivers nothing.
    bool called = false;
    std::optional<Level> read = level;
    // The result starts as a real level and the flag as false, which tells a completion called
    // with nothing apart from one that was never called.
    service->readManual(m, Feature::brightness, true, [] { return true; }, [&](std::optional<Level> l) { read = l; called = true; });
    EXPECT_TRUE(service->setSoftwareOnly(true, m));
    queue->drain();
    EXPECT_TRUE(called);
    EXPECT_EQ(read, std::nullopt);
    // Now it reads as software dimming, and back.
    EXPECT_EQ(readManualNow(m), Level::software(100));
    EXPECT_TRUE(service->setSoftwareOnly(false, m));
    EXPECT_EQ(readManualNow(m)->controlMethod, Method::hardware);

    const Target panel = addPanel(0.5);
    // A built-in panel cannot be made software only; the refused call must leave no mark behind.
    EXPECT_FALSE(service->setSoftwareOnly(true, panel));
    EXPECT_FALSE(service->isSoftwareOnly(panel.identifier));
}

// Where the session dims through veils of its own (Wayland), the panel is
// never put on screen; its veil follows the level and goes with the panel.
TEST_F(Brightness, SoftwareDimmingThroughSessionVeils)
{
    FakeScreenDimmer veils;
    // Has to be set before makeService, since the service built there is the one that should use
    // these veils.
    dimmer = &veils;
    makeService();
    const Target m = addMonitor(QStringLiteral("M"), 3);
    // A monitor that does not answer falls back to software dimming, starting at 100, which means
    // no dimming.
    monitor(m).setAnswers(false);
    const auto level = readManualNow(m);
    ASSERT_EQ(level, Level::software(100));
    EXPECT_TRUE(writeNow(40, *level, m).second);
    // QPointer turns null when the panel is deleted, so the test never holds a dangling window.
    QPointer<NimboDimmingPanel> panel = service->softwareDimming().value(m.identifier).window;
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVeiled());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_DontShowOnScreen));
    ASSERT_EQ(veils.veils.size(), 1);
    const auto veil = veils.veils.constFirst();
    EXPECT_TRUE(veil->shown);
    EXPECT_TRUE(veil->screen);
    // Opacity is the share of light taken away: 40 percent brightness gives 1 - 0.40 = 0.6.
    EXPECT_NEAR(veil->opacity, 0.6, 0.005);
    EXPECT_FALSE(veil->withinAvailableArea);
    // All black, the veil keeps to the area the desktop's bars leave free.
    writeNow(0, *level, m);
    EXPECT_NEAR(veil->opacity, 1.0, 0.005);
    EXPECT_TRUE(veil->withinAvailableArea);
    writeNow(5, *level, m);
    EXPECT_FALSE(veil->withinAvailableArea);
    writeNow(100, *level, m);
    // Objects released with deleteLater go away only when their DeferredDelete event is handled.
    // No event loop runs here, so the event is delivered by hand before the veil is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(veil->shown);

    // A display that goes takes its veil away; its level waits for it.
    writeNow(30, *level, m);
    // The veil dropped at 100 percent is not used again; dimming anew adds a second one, so the
    // last entry is the live one.
    ASSERT_EQ(veils.veils.size(), 2);
    EXPECT_TRUE(veils.veils.constLast()->shown);
    displays.removeDisplay(m.id);
    service->refreshSoftwareDimming({}, {}, true, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(veils.veils.constLast()->shown);
    EXPECT_EQ(service->softwareDimming().value(m.identifier).percent, 30);
}

// A desktop that lays nothing above everything (GNOME on Wayland): a display
// without hardware control offers no brightness rather than a slider that
// changes nothing, and cannot be switched to software only.
TEST_F(Brightness, NoSoftwareDimmingWhereTheSessionCannotDim)
{
    FakeScreenDimmer veils;
    veils.available = false;
    dimmer = &veils;
    makeService();
    const Target m = addMonitor(QStringLiteral("M"), 3);
    monitor(m).setAnswers(false);
    EXPECT_EQ(readManualNow(m), std::nullopt);
    EXPECT_FALSE(service->softwareDimming().contains(m.identifier));
    EXPECT_FALSE(service->isSoftwareDimmingAvailable());
    // Even a software level made up by the caller is refused, so the rule does not rest on reads
    // returning nothing.
    EXPECT_FALSE(writeNow(50, Level::software(100), m).second);

    // Working hardware is untouched; only the switch to software is refused.
    const Target ddc = addMonitor(QStringLiteral("D"), 4);
    const auto hardware = readManualNow(ddc);
    ASSERT_TRUE(hardware);
    EXPECT_EQ(hardware->controlMethod, Method::hardware);
    EXPECT_FALSE(service->setSoftwareOnly(true, ddc));
    EXPECT_FALSE(service->isSoftwareOnly(ddc.identifier));
    EXPECT_TRUE(veils.veils.isEmpty());
}

TEST_F(Brightness, SoftwareDimmingPanelsFollowLevelsAndDisplays)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    monitor(m).setAnswers(false);
    const auto level = readManualNow(m);
    ASSERT_EQ(level, Level::software(100));
    EXPECT_TRUE(writeNow(0, *level, m).second);
    QPointer<NimboDimmingPanel> panel = service->softwareDimming().value(m.identifier).window;
    ASSERT_TRUE(panel);
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    EXPECT_EQ(panel->geometry(), displays.display(m.id)->frame);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    writeNow(1, *level, m);
    // QWidget keeps its opacity in steps of 1/255, so 0.99 comes back as 252/255, about 0.988. The
    // tolerance is just wider than one step.
    EXPECT_NEAR(panel->windowOpacity(), 0.99, 0.005);
    EXPECT_EQ(service->usableDimmingPercent(m), 1);
    writeNow(100, *level, m);
    // At 100 percent the window goes but the record stays, so the display is still known as one
    // dimmed in software.
    EXPECT_FALSE(service->softwareDimming().value(m.identifier).window);
    EXPECT_TRUE(service->softwareDimming().contains(m.identifier));

    // Unplugged while allowed: the record waits; back again: dimmed again.
    writeNow(40, *level, m);
    // Copied before the removal, because the same display has to be plugged in again later.
    DisplayInfo info = *displays.display(m.id);
    displays.removeDisplay(m.id);
    service->refreshSoftwareDimming({}, {}, true, true);
    EXPECT_EQ(service->softwareDimming().value(m.identifier).percent, 40);
    EXPECT_FALSE(service->softwareDimming().value(m.identifier).window);
    displays.addDisplay(info);
    service->refreshSoftwareDimming({m}, {}, true, true);
    ASSERT_TRUE(service->softwareDimming().value(m.identifier).window);
    EXPECT_NEAR(service->softwareDimming().value(m.identifier).window->windowOpacity(), 0.6, 0.005);
    // Termination removes every record.
    service->refreshSoftwareDimming({}, [](const Target &) { return false; }, false, true);
    // Unlike the unplugging above, where the record kept its 40 percent, this refresh refuses
    // every target and must leave nothing to restore.
    EXPECT_TRUE(service->softwareDimming().isEmpty());
}

TEST_F(Brightness, AnAllBlackPanelLeavesTheDesktopBarsInView)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    monitor(m).setAnswers(false);
    // The desktop keeps a bar at the top of the display.
    DisplayInfo info = *displays.display(m.id);
    // The usable area starts 28 below the top edge, so it differs from the full frame and the two
    // can be told apart.
    info.visibleFrame = info.frame.adjusted(0, 28, 0, 0);
    displays.removeDisplay(m.id);
    displays.addDisplay(info);
    service->refreshSoftwareDimming({m}, {}, true, true);
    const auto level = readManualNow(m);
    ASSERT_EQ(level, Level::software(100));
    const struct
    {
        int percent;
        // The second 0 follows 60, so the panel must also shrink back to the usable area when
        // coming from the full frame. Already 1 percent covers everything: just full black spares
        // the bars.
        QRect frame;
    } cases[] = {{0, info.visibleFrame}, {1, info.frame}, {60, info.frame}, {0, info.visibleFrame}};
    for (const auto &c : cases) {
        EXPECT_TRUE(writeNow(c.percent, *level, m).second);
        QPointer<NimboDimmingPanel> panel = service->softwareDimming().value(m.identifier).window;
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->geometry(), c.frame) << c.percent;
    }
}
