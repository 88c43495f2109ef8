// The real program under an X11 window manager with mouse-through on: its
// covers leave the window manager, and a reminder card and the player card
// on them must still lie above them in the server's stacking order, where
// they are seen. Run by tests/support/run-on-xvfb.sh --window-manager[=NAME]
// on a session bus of its own (the test player is on it); skipped without
// X11 or a window manager. NIMBRELLA_TEST_SHOT_DIR, when set, keeps a
// picture of each monitor for a person to open.
#include "support/AutomationProcess.h"
#include "support/FakeMprisPlayer.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QScreen>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include "restore/X11CoverStacking.h"
#include "restore/X11Pixels.h"

namespace {

bool underWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && qEnvironmentVariableIsSet("NIMBRELLA_TEST_WINDOW_MANAGER");
}

// How many covers lie outside the window manager's hands (override-redirect).
int coversOutsideWindowManager()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return 0;
    int outside = 0;
    for (const auto &[monitor, cover] : coverTopLevels(x)) {
        XWindowAttributes attributes;
        outside += XGetWindowAttributes(x, cover, &attributes) && attributes.override_redirect ? 1 : 0;
    }
    XCloseDisplay(x);
    return outside;
}

struct Stacked
{
    QRect place;
    bool aboveItsCover = false;
};

// The program's viewable top-level windows other than its covers that lie
// on a covered monitor, and whether each lies above that monitor's cover.
QList<Stacked> programWindowsOnCovers(qint64 program)
{
    QList<Stacked> found;
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return found;
    const QList<std::pair<QRect, Window>> covers = coverTopLevels(x);
    Window rootReturn, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &n)) {
        // Bottom to top.
        QHash<Window, unsigned> level;
        for (unsigned i = 0; i < n; ++i)
            level.insert(children[i], i);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable
                || attributes.width < 40 || attributes.height < 20 || !isOfProcess(x, children[i], program))
                continue;
            const QRect place(attributes.x, attributes.y, attributes.width, attributes.height);
            for (const auto &[monitor, cover] : covers)
                if (cover != children[i] && monitor.contains(place))
                    found.append({place, i > level.value(cover)});
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(x);
    return found;
}

} // namespace

TEST(CardsOnCoversUnderAWindowManager, WithMouseThroughOnTheReminderAndPlayerCardsLieAboveTheCovers)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11 and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    FakeMprisPlayer player(QStringLiteral("nimbrellatest.stacking%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(player.isRegistered());
    FakeMprisPlayer::State playing;
    playing.metadata = FakeMprisPlayer::track(QStringLiteral("Tide"), QStringLiteral("Artist"), QStringLiteral("/track/1"),
                                              200'000'000);
    player.setState(playing);

    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        settings.setValue(QStringLiteral("nimboPlayerEnabled"), true);
        settings.setValue(QStringLiteral("allowsMouseThrough"), true);
        settings.setValue(QStringLiteral("verifyRestore"), false);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    app.result(QStringLiteral("set_overlay"), {{"overlay", "app_reminders"}, {"enabled", true}});
    app.result(QStringLiteral("start_short_rest"), {{"minutes", 5}, {"sound", "mute"}});
    ASSERT_TRUE(waitUntil([] { return coversOutsideWindowManager() > 0; }, 15000))
        << "no cover left the window manager: the check would prove nothing";
    const QString due = QDateTime::currentDateTimeUtc().addSecs(2).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    app.result(QStringLiteral("create_reminder"), {{"title", "Water"}, {"at", due}});
    ASSERT_TRUE(waitUntil([&] { return app.result(QStringLiteral("list_pending_rest_reminders")).value("reminders").toArray().size() == 1; },
                          20000))
        << "the reminder never became a card";

    // The player card and the reminder card on the monitor the rest started on.
    QList<Stacked> windows;
    const bool shown = waitUntil([&] {
        windows = programWindowsOnCovers(app.app.processId());
        return windows.size() >= 2;
    }, 15000);
    EXPECT_TRUE(shown) << windows.size() << " of the program's windows besides its covers show on a covered monitor";
    // A new background brings the covers to the front again, as every
    // change of their look does.
    app.result(QStringLiteral("set_appearance"), {{"style", "solid"}});
    // Whatever the window manager does as it takes the cards on is over.
    QThread::msleep(1500);
    windows = programWindowsOnCovers(app.app.processId());
    for (const Stacked &window : std::as_const(windows))
        EXPECT_TRUE(window.aboveItsCover) << "a card at " << window.place.x() << "," << window.place.y() << " "
                                          << window.place.width() << "x" << window.place.height() << " lies beneath its cover";
    const QString folder = qEnvironmentVariable("NIMBRELLA_TEST_SHOT_DIR");
    if (!folder.isEmpty())
        for (const QScreen *screen : QGuiApplication::screens())
            shotOf(screen->geometry())
                .save(QStringLiteral("%1/cards-above-covers-%2-%3.png")
                          .arg(folder, qEnvironmentVariable("NIMBRELLA_TEST_WINDOW_MANAGER"), screen->name()));
    app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
}
