// Time of the controller's cover updates with three displays and a library
// of sixty styles (re-dressing every cover, rebuilding every cover, one
// reading of the presentation state), and of drawing a frosted backdrop
// from a 1920×1080 picture of the screen and painting it whole.
#include "CoversTestSupport.h"

#include "main/covers/CoverBackdrop.h"
#include "main/covers/NimboCoverPresentation.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

double microsecondsPerRun(int runs, const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        run();
    return double(timer.nsecsElapsed()) / 1000.0 / runs;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    // The settings of a throw-away home, never the user's.
    const QTemporaryDir temporary;
    const QString home = temporary.path();
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    CoversTestPlatform platform;
    for (int i = 0; i < 3; ++i)
        platform.fakeDisplays->addDisplay(QStringLiteral("Display %1").arg(i + 1), QSize(1920, 1080));
    {
        Nimbrella controller(platform, {});
        controller.terminateProcess = [] {};
        NimboDisplayStyleLibrary &library = controller.displayStyles();
        for (int i = 0; i < 60; ++i) {
            NimboDisplayStyle style(QStringLiteral("Style %1").arg(i));
            style.background = NimboStyle::solid;
            library.save(style);
        }
        controller.nimboStyle = NimboStyle::solid;
        controller.toggleCover();
        if (controller.covers.size() != 3)
            return 1;

        const double reading = microsecondsPerRun(runs * 10, [&] { (void)controller.coverPresentation(); });
        const double redress = microsecondsPerRun(runs, [&] { controller.applyNimboAppearance(); });
        const double rebuild = microsecondsPerRun(runs, [&] { controller.updateWindows(false, true); });
        std::printf("presentation state read once:        %8.1f us\n", reading);
        std::printf("re-dress 3 covers (applyNimboAppearance): %8.1f us\n", redress);
        std::printf("rebuild 3 covers (updateWindows):    %8.1f us\n", rebuild);
        controller.clearNimbos();
    }

    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::gray);
    const double reduce = microsecondsPerRun(20, [&] { (void)CoverBackdrop(screen, screen.size()); });
    const CoverBackdrop backdrop(screen, screen.size());
    const double blur = microsecondsPerRun(20, [&] { (void)backdrop.blurred(0.75); });
    std::printf("frosted backdrop from 1920x1080: reduce %.1f us, blur %.1f us\n", reduce, blur);
    // A cover's whole paint (its entrance, a new size) stretches the blurred
    // picture over the display.
    CoverBackdropView view(backdrop.blurred(0.75));
    view.resize(screen.size());
    QImage window(screen.size(), QImage::Format_RGB32);
    const double whole = microsecondsPerRun(20, [&] { view.render(&window, {}, QRegion(view.rect()), {}); });
    std::printf("frosted backdrop's whole paint at 1920x1080: %.1f us\n", whole);
    return 0;
}
