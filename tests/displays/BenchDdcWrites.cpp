// Throughput of DDC/CI brightness writes against a fake monitor that takes
// the 50 ms reply delay a real one needs, on the real worker queue and clock:
// - back to back: each write as soon as the previous one finished (what the
//   bus allows: a Get VCP probe, then the Set VCP);
// - a brightness row's drag from 0 to 100, one point per write with starts
//   spaced 75 ms apart, and the time until the monitor shows 100;
// - the same drag released at once: the rest goes in one write.
// Usage: bench_ddc_writes

#include "main/displays/NimboBrightnessRow.h"
#include "main/displays/NimboBrightnessQueue.h"
#include "main/displays/NimboBrightnessSlider.h"
#include "main/displays/NimboDisplayBrightness.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeDisplayHardware.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/linux/SystemClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct Rig
{
    // Members are destroyed in reverse order, so the fakes, the clock and the defaults declared
    // above service outlive it.
    FakeDisplaySystem displays;
    FakeI2CBus i2c;
    FakeBacklight backlight;
    FakeGammaControl gamma;
    SystemClock clock;
    UserDefaults defaults{QStringLiteral("bench.ddc")};
    std::shared_ptr<FakeDdcMonitor> monitor = std::make_shared<FakeDdcMonitor>();
    std::unique_ptr<NimboDisplayBrightness> service;
    NimboDisplayBrightness::Target target;

    // Start times of the Set VCP requests the monitor received, in ms.
    QMutex mutex;
    // Filled by the monitor's observer and read by report, which can run on different threads, so
    // every access takes mutex.
    QList<double> setStarts;
    QElapsedTimer since;

    // The order matters: addDisplay assigns the identifier under which the monitor is attached to
    // the bus, and the service is built once that monitor can answer.
    explicit Rig(const QString &folder)
    {
        DisplayInfo info;
        info.name = QStringLiteral("Monitor");
        info.frame = QRect(0, 0, 1920, 1080);
        info.edid = FakeDisplayHardware::edid(7, 3);
        const quint32 id = displays.addDisplay(info);
        const DisplayInfo added = *displays.display(id);
        monitor->setFeature(0x10, 0);
        monitor->setHonoursReplyDelay(true);
        monitor->setObserver([this](const QByteArray &request) {
            // Byte 2 of a request is its opcode, and 0x03 is Set VCP. Get VCP probes carry another
            // opcode and are left out, so the counts and gaps describe writes alone.
            if (request.size() >= 3 && quint8(request.at(2)) == 0x03) {
                QMutexLocker lock(&mutex);
                setStarts << double(since.nsecsElapsed()) / 1e6;
            }
        });
        i2c.attach(added.identifier, 3, monitor);
        service = std::make_unique<NimboDisplayBrightness>(
            NimboDisplayBrightness::Hardware{displays, i2c, backlight, gamma, clock}, defaults,
            std::make_unique<NimboThreadBrightnessQueue>(), folder + QStringLiteral("/contrast.json"));
        target = {id, added.identifier, info.name};
    }

    int current() const { return monitor->feature(0x10)->current; }

    // Sets the level in the monitor directly, not through the bus, so no request is recorded for
    // it. The list and its time base are reset under one lock, so a start time is never measured
    // against the previous run's zero.
    void restart(int level)
    {
        monitor->setFeature(0x10, level);
        QMutexLocker lock(&mutex);
        setStarts.clear();
        since.start();
    }

    // Handles events while it waits, since results that arrive through the event loop would
    // otherwise never be seen. The last call of done lets a condition that came true just at the
    // timeout still count.
    bool waitFor(const std::function<bool()> &done, int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    }

    // Starts at 0, 75 and 160 ms give a least gap of 75 and a mean of 80, which is the whole span
    // over n - 1. With fewer than two writes both gaps print as 0, and with none the rate does
    // too.
    void report(const char *what, double elapsedMs)
    {
        QMutexLocker lock(&mutex);
        const qsizetype n = setStarts.size();
        double minGap = 0, meanGap = 0;
        if (n > 1) {
            minGap = 1e9;
            for (qsizetype i = 1; i < n; ++i)
                minGap = std::min(minGap, setStarts[i] - setStarts[i - 1]);
            meanGap = (setStarts.last() - setStarts.first()) / double(n - 1);
        }
        std::printf("%-34s %4lld writes in %7.1f ms: %5.1f writes/s; between write starts: mean %5.1f ms, least %5.1f ms\n",
                    what, static_cast<long long>(n), elapsedMs, n ? double(n) * 1000.0 / elapsedMs : 0.0, meanGap, minGap);
    }
};

// The writes need a Level, so one reading comes first and serves all forty of them.
void backToBack(Rig &rig)
{
    rig.restart(0);
    std::optional<NimboDisplayBrightness::Level> level;
    bool read = false;
    rig.service->read(rig.target, NimboDisplayBrightness::Feature::brightness, [&](std::optional<NimboDisplayBrightness::Level> l) {
        level = l;
        read = true;
    });
    rig.waitFor([&] { return read; });
    if (!level) {
        std::printf("the fake monitor gave no reading\n");
        return;
    }
    // Drops whatever the reading left behind and starts the time base again just before the first
    // write.
    rig.restart(0);
    QElapsedTimer t;
    t.start();
    // Starting at 1 on a monitor that shows 0 makes each step a real change of value.
    for (int percent = 1; percent <= 40; ++percent) {
        bool done = false;
        rig.service->writeManual(percent, *level, rig.target, false, false, [] { return true; },
                                 [&](std::optional<NimboDisplayBrightness::Level>, bool) { done = true; });
        // The next write is queued only when this one has called back, so no two of them can be
        // merged.
        rig.waitFor([&] { return done; });
    }
    rig.report("back to back (no spacing)", double(t.nsecsElapsed()) / 1e6);
}

// Both variants send the same press and moves and differ only in when the button goes up. The time
// runs from the press until the monitor holds 100.
void drag(Rig &rig, bool releaseAtOnce)
{
    rig.restart(0);
    NimboBrightnessRow::Callbacks callbacks;
    callbacks.canAdjust = [] { return true; };
    NimboBrightnessRow row(*rig.service, rig.target, NimboDisplayBrightness::Feature::brightness, rig.target.name, callbacks);
    row.refreshReading(true);
    if (!rig.waitFor([&] { return row.level().has_value(); })) {
        std::printf("the row got no reading\n");
        return;
    }
    NimboBrightnessSlider &slider = *row.slider();
    slider.resize(220, 24);
    // Turns a slider value into a point at half the 24 pixel height. It depends on the size set
    // just above.
    const auto at = [&](int v) { return QPoint(int(std::round(slider.position(v))), 12); };
    rig.restart(0);
    QElapsedTimer t;
    t.start();
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(0));
    for (int v = 1; v <= 100; ++v) {
        // A move carries no button of its own, only the left one as held. sendEvent is
        // synchronous, so all 100 moves reach the slider before the event loop runs again.
        QMouseEvent move(QEvent::MouseMove, at(v), slider.mapToGlobal(at(v)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&slider, &move);
    }
    if (releaseAtOnce)
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(100));
    const bool reached = rig.waitFor([&] { return rig.current() == 100; });
    // Taken before the queue is waited for, so that wait does not lengthen the result.
    const double elapsed = double(t.nsecsElapsed()) / 1e6;
    // The monitor's observer runs after it took the value: count once it returned.
    rig.service->queue().waitForDone();
    if (!releaseAtOnce)
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(100));
    rig.report(releaseAtOnce ? "drag 0 to 100, released at once" : "drag 0 to 100, held", elapsed);
    if (!reached)
        std::printf("  the monitor did not reach 100 (it shows %d)\n", rig.current());
    // The row lives on this stack frame, so its outstanding work gets up to two seconds to finish
    // before it is destroyed.
    rig.waitFor([&] { return !row.isBusy(); }, 2000);
    rig.service->queue().waitForDone();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Has to come before the application and Rig exist, so that settings and caches land in the
    // temporary directory and not in the user's own.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, home.path().toUtf8());
    // A platform chosen by the caller is kept. Otherwise the bench runs without a display server,
    // and QApplication reads this variable when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Rig rig(home.path());
    backToBack(rig);
    drag(rig, false);
    drag(rig, true);
    // The observer uses mutex and setStarts, which are destroyed before service, so the worker
    // must be idle before rig goes away.
    rig.service->queue().waitForDone();
    return 0;
}
