// CPU time spent per second of animation by tidal glow covers at 1920×1080
// (one, and three sharing a palette) and by a static frosted cover, painted
// by the offscreen platform into its backing store.
#include "main/covers/CoverWindow.h"
#include "main/covers/TidalGlowView.h"
#include "platform/linux/SystemClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuPerSecond(Clock &clock, int covers, NimboStyle style, double seconds)
{
    std::vector<std::unique_ptr<CoverWindow>> windows;
    for (int i = 0; i < covers; ++i) {
        auto w = std::make_unique<CoverWindow>(clock);
        w->setGeometry(i * 1920, 0, 1920, 1080);
        w->applyStyle(style, NimboAppearance());
        w->orderFrontRegardless();
        windows.push_back(std::move(w));
    }
    // Let the first frames settle before measuring.
    runFor(300);
    const double cpuStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(int(seconds * 1000));
    const double cpu = processSeconds() - cpuStart;
    const double elapsed = wall.elapsed() / 1000.0;
    windows.clear();
    return cpu / elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:size=5760x1080");
    QApplication app(argc, argv);
    SystemClock clock;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int rendersBefore = TidalGlowView::renderCount();
    const double one = cpuPerSecond(clock, 1, NimboStyle::tidalGlow, seconds);
    const int rendersOne = TidalGlowView::renderCount() - rendersBefore;
    const double three = cpuPerSecond(clock, 3, NimboStyle::tidalGlow, seconds);
    const int rendersThree = TidalGlowView::renderCount() - rendersBefore - rendersOne;
    const double frosted = cpuPerSecond(clock, 1, NimboStyle::frosted, seconds);
    std::printf("tidal glow, 1 cover 1920x1080:  %.1f ms CPU per second (%d frames rendered)\n", one * 1000, rendersOne);
    std::printf("tidal glow, 3 covers 1920x1080: %.1f ms CPU per second (%d frames rendered)\n", three * 1000, rendersThree);
    std::printf("frosted, 1 static cover:        %.1f ms CPU per second\n", frosted * 1000);
    return 0;
}
