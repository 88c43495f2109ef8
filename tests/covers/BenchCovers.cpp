// CPU time spent per second of animation by tidal glow covers at 1920×1080
// (one, and three sharing a palette), by a ribbed glass cover with animated
// condensation (over whole droplet cycles) and by a static frosted cover,
// painted by the platform QT_QPA_PLATFORM names (offscreen by default) into
// its backing store. With more than one screen it also covers each screen.
//
// With more than one screen, tidal glow is also measured as a rest shows it:
// with the starter style's clock (seconds and date) over each cover, the
// figure tests/bench/program-cost.sh holds the running program against.
//
// On a real X server, NIMBRELLA_XSERVER_PID=<pid> reports the server's
// CPU time beside the program's; tests/support/run-on-xvfb.sh --two-monitors
// sets it for the Xvfb it starts.
//
// Targets: tidal glow ≤ 40 ms for one cover and ≤ 100 ms for three, ribbed
// glass with condensation ≤ 40 ms.
#include "main/covers/CoverWindow.h"
#include "main/covers/TidalGlowView.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboGlassCondensation.h"
#include "platform/linux/SystemClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// User plus system time of another process, from /proc; negative when unknown.
double otherProcessSeconds(qint64 pid)
{
    if (pid <= 0)
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the parenthesised command name; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Cost
{
    double program = 0; // seconds of CPU per second
    double server = -1;
};

Cost measure(Clock &clock, const QList<QRect> &frames, NimboStyle style, const NimboAppearance &appearance, double seconds,
             bool withClock = false)
{
    std::vector<std::unique_ptr<CoverWindow>> windows;
    for (const QRect &frame : frames) {
        auto w = std::make_unique<CoverWindow>(clock);
        w->setGeometry(frame);
        w->applyStyle(style, appearance);
        if (withClock) {
            // As a rest dresses the cover with its style's clock.
            auto *view = new NimboClockView(NimboDisplayStyleLibrary::starterStyle(style).clock, false, 0, std::nullopt, clock);
            CoverWindow::fill(w->currentSurface(), view);
            view->updateAnimation();
            w->clockOverlay = view;
        }
        w->orderFrontRegardless();
        windows.push_back(std::move(w));
    }
    // Let the first frames settle before measuring.
    runFor(300);
    const qint64 serverPid = qEnvironmentVariableIntValue("NIMBRELLA_XSERVER_PID");
    const double serverStart = otherProcessSeconds(serverPid);
    const double cpuStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(int(seconds * 1000));
    const double cpu = processSeconds() - cpuStart;
    const double serverEnd = otherProcessSeconds(serverPid);
    const double elapsed = wall.elapsed() / 1000.0;
    windows.clear();
    Cost cost;
    cost.program = cpu / elapsed;
    if (serverStart >= 0 && serverEnd >= 0)
        cost.server = (serverEnd - serverStart) / elapsed;
    return cost;
}

void report(const char *what, const Cost &cost, const char *extra = "")
{
    if (cost.server >= 0)
        std::printf("%-44s %6.1f ms CPU per second, X server %6.1f ms%s\n", what, cost.program * 1000, cost.server * 1000, extra);
    else
        std::printf("%-44s %6.1f ms CPU per second%s\n", what, cost.program * 1000, extra);
    std::fflush(stdout);
}

QList<QRect> sideBySide(int covers)
{
    QList<QRect> frames;
    for (int i = 0; i < covers; ++i)
        frames.append(QRect(i * 1920, 0, 1920, 1080));
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:size=5760x1080");
    QApplication app(argc, argv);
    SystemClock clock;
    // bench_covers [seconds [word]]: only the cases whose label holds the word.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    auto wanted = [&](const char *label) { return QString::fromUtf8(label).contains(only); };

    NimboAppearance glass;
    glass.ribbedCondensation = true;
    glass.ribbedCondensationMotion = true;
    // Whole droplet cycles, so the quiet stretches between droplets count too.
    const int droplets = int(std::ceil(std::min(glass.ribbedCondensationAmount, 1.0) * 3));
    const double cycle = NimboGlassCondensation::cycleLength(droplets);
    const double glassSeconds = cycle * std::max(1.0, std::ceil(seconds / cycle));

    const QList<QRect> one = sideBySide(1), three = sideBySide(3);
    const auto tidal = [&](const char *label, const QList<QRect> &frames, bool withClock = false) {
        if (!wanted(label))
            return;
        const int renders = TidalGlowView::renderCount();
        const Cost cost = measure(clock, frames, NimboStyle::tidalGlow, NimboAppearance(), seconds, withClock);
        char rendered[64];
        std::snprintf(rendered, sizeof rendered, " (%d frames rendered)", TidalGlowView::renderCount() - renders);
        report(label, cost, rendered);
    };
    const auto ribbed = [&](const char *label, const QList<QRect> &frames) {
        if (wanted(label))
            report(label, measure(clock, frames, NimboStyle::ribbed, glass, glassSeconds));
    };
    tidal("tidal glow, 1 cover 1920x1080:", one);
    tidal("tidal glow, 3 covers 1920x1080:", three);
    ribbed("ribbed glass + condensation, 1 cover:", one);
    if (wanted("frosted, 1 static cover:"))
        report("frosted, 1 static cover:", measure(clock, one, NimboStyle::frosted, NimboAppearance(), seconds));

    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() > 1) {
        QList<QRect> perScreen;
        for (QScreen *screen : screens)
            perScreen.append(screen->geometry());
        const QByteArray count = QByteArray::number(screens.size());
        tidal(("tidal glow, one cover on each of " + count + " screens:").constData(), perScreen);
        tidal(("tidal glow + clock as in a rest, each of " + count + ":").constData(), perScreen, true);
        ribbed(("ribbed glass + cond., each of " + count + " screens:").constData(), perScreen);
    }
    return 0;
}
