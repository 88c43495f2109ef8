// Cost of one frame of each cover artwork at 1920 x 1080 and 3840 x 2160,
// and the repaints an idle cover with a minute clock asks for.

#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboCondensationMotionLayer.h"
#include "main/styles/views/NimboGlassCondensation.h"
#include "main/styles/views/NimboOverlayCardStyle.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/fake/FakeClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Milliseconds per call, the median of a few rounds.
double timeIt(const std::function<void()> &frame)
{
    frame(); // warm caches (fonts, glyphs)
    QList<double> rounds;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        int n = 0;
        // Repeats short frames until 150 ms have passed, so that the timer's resolution hardly
        // matters: a frame of 2 ms runs about 75 times, and 150 ms / 75 gives 2 again. A frame
        // slower than that still runs once, so n is never zero.
        do {
            frame();
            ++n;
        } while (t.nsecsElapsed() < 150'000'000LL);
        rounds.append(double(t.nsecsElapsed()) / 1e6 / n);
    }
    std::sort(rounds.begin(), rounds.end());
    // The middle of five sorted rounds, so one round disturbed by other work does not change the
    // result much.
    return rounds[rounds.size() / 2];
}

double frameOf(QWidget *w, QImage &target)
{
    // The target is reused without clearing, so the time covers drawing alone and new frames go
    // over the old ones.
    return timeIt([&] { w->render(&target, QPoint(), QRegion(), QWidget::DrawChildren); });
}

class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // The event must go on to the view, or the idle cover would be counted without painting.
        return false;
    }
};

NimboClockConfiguration clockConfiguration(NimboClockStyle style, bool date, bool seconds, bool shadow)
{
    NimboClockConfiguration c;
    c.enabled = true;
    c.style = style;
    NimboClockStyleOptions o;
    o.showsDate = date;
    o.showsSeconds = seconds;
    o.shadowEnabled = shadow;
    // Stored under the same style that the configuration selects, as options are kept by style.
    c.styleOptions[style] = o;
    return c;
}

NimboTextConfiguration textConfiguration(NimboTextOrientation orientation)
{
    NimboTextConfiguration c;
    c.enabled = true;
    c.customText = orientation == NimboTextOrientation::vertical ? QStringLiteral("Rest your eyes\nlook far away")
                                                                 : QStringLiteral("Take a short break now and rest your eyes for a minute");
    c.orientation = orientation;
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and runtime files go to a temporary folder, away from the user's own. It is
    // declared before the application and so is removed after it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QApplication app(argc, argv);
    // The rows and the idle runs share this clock, and its time carries over from one to the next.
    FakeClock clock(QDateTime(QDate(2026, 1, 5), QTime(10, 58, 59, 900)));

    std::printf("%-44s %12s %12s\n", "artwork (one full frame, ms)", "1920x1080", "3840x2160");
    auto row = [&](const char *name, const std::function<double(QSize)> &measure) {
        // C++ does not fix which of the two sizes is measured first, so a measurement must set up
        // what it needs and not count on the other.
        std::printf("%-44s %12.2f %12.2f\n", name, measure(QSize(1920, 1080)), measure(QSize(3840, 2160)));
    };
    auto clockRow = [&](const char *name, NimboClockConfiguration c, bool midFlip = false) {
        row(name, [&](QSize size) {
            NimboClockView view(c, false, 0, std::nullopt, clock);
            view.resize(size);
            view.show();
            if (midFlip) {
                // The clock is set back because an earlier run has moved it on. From 10:58:59.9,
                // 0.1 s reaches the new minute and 0.15 s more lands inside the flip. Fake time
                // then stands still, so the timed frames all show that same moment.
                clock.setWallClock(QDateTime(QDate(2026, 1, 5), QTime(10, 58, 59, 900)));
                view.updateAnimation();
                view.setRenderingEnabled(false);
                view.setRenderingEnabled(true);
                clock.advance(0.1 + 0.15);
            }
            QImage target(size, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::black);
            return frameOf(&view, target);
        });
    };
    // The three flags are date, seconds and shadow, in that order.
    clockRow("digital clock + date, shadow", clockConfiguration(NimboClockStyle::digital, true, false, true));
    clockRow("digital clock, no shadow", clockConfiguration(NimboClockStyle::digital, false, false, false));
    clockRow("flip clock + seconds + date, shadow", clockConfiguration(NimboClockStyle::flip, true, true, true));
    clockRow("flip clock mid-flip, shadow", clockConfiguration(NimboClockStyle::flip, false, false, true), true);

    auto textRow = [&](const char *name, NimboTextConfiguration c) {
        row(name, [&](QSize size) {
            NimboTextView view(c, false, 0, clock);
            view.resize(size);
            QImage target(size, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::black);
            return frameOf(&view, target);
        });
    };
    textRow("text, horizontal, shadow", textConfiguration(NimboTextOrientation::horizontal));
    textRow("text, vertical, shadow", textConfiguration(NimboTextOrientation::vertical));

    row("glass condensation (fog + droplets), amount 0.7", [&](QSize size) {
        QImage target(size, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::black);
        const QRectF bounds(QPointF(0, 0), size);
        // The painter is made inside the timed call, so starting and ending it is part of the
        // cost.
        return timeIt([&] {
            QPainter p(&target);
            NimboGlassCondensation::draw(p, bounds, bounds, 0.7);
        });
    });
    row("condensation motion layer frame (3 droplets)", [&](QSize size) {
        QWidget parent;
        parent.resize(size);
        // The layer is a child of the parent, which deletes it when the row ends.
        auto *layer = NimboGlassCondensation::makeMotionLayer(QRectF(QPointF(0, 0), size), 1, 1, clock, &parent);
        parent.show();
        // Moves the motion on from its start before the frame is timed; the clock does not move
        // during the timing.
        clock.advance(1.5);
        QImage target(size, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::black);
        return frameOf(layer, target);
    });
    // Both columns time the same 360 x 220 card, so they should differ by noise alone.
    row("overlay card surface 360x220 (size ignored)", [&](QSize) {
        auto *content = new QWidget;
        content->resize(360, 220);
        std::unique_ptr<QWidget> surface(NimboOverlayCardStyle::makeSurface(content, 18));
        surface->show();
        QImage target(360, 220, QImage::Format_ARGB32_Premultiplied);
        return frameOf(surface.get(), target);
    });

    // Idle cover: a minute clock over ten minutes of fake time.
    for (const auto &[name, style, seconds] : {std::tuple{"digital minute clock", NimboClockStyle::digital, false},
                                                std::tuple{"flip minute clock", NimboClockStyle::flip, false},
                                                std::tuple{"digital clock with seconds", NimboClockStyle::digital, true}}) {
        NimboClockView view(clockConfiguration(style, true, seconds, true), false, 0, std::nullopt, clock);
        view.resize(1920, 1080);
        view.show();
        // The first paints after showing are finished before the counter is installed, so they are
        // not counted as idle repaints.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        PaintCounter counter;
        view.installEventFilter(&counter);
        // 600 seconds in steps of 1/60 s make 36000 steps. Events run after each step, so a
        // repaint asked for in one step is delivered before the next and not merged with later
        // ones.
        for (int frame = 0; frame < 600 * 60; ++frame) {
            clock.advance(1.0 / 60);
            QApplication::processEvents();
        }
        // The run covers ten minutes, so the count is divided by 10: 10 paints print as 1.0 and
        // 600 as 60.0.
        std::printf("idle cover, %-32s %6.1f repaints per minute\n", name, counter.count / 10.0);
    }
    return 0;
}
