// The real program under a window manager (openbox on two X monitors;
// xfwm4, KWin and Mutter on one): the restore button is seen and takes a
// click when a rest starts, the owner's password prompt stays on top,
// with the keyboard, after clicks on the covers, and clicks pass through
// the covers to the window beneath when mouse-through is on. Run by
// tests/support/run-on-xvfb.sh --window-manager[=NAME]; skipped without X11,
// xdotool or a window manager.
#include "RestoreControlsProcess.h"
#include "support/KeyWindow.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStandardPaths>

#include <QHash>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/extensions/xfixeswire.h>

#include "X11CoverStacking.h"
#include "X11Pixels.h"

using namespace RestoreControlsProcess;

namespace {

bool underWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty()
        && qEnvironmentVariableIsSet("NIMBRELLA_TEST_WINDOW_MANAGER");
}

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

void clickAt(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The first monitor, where the pointer starts the rest and so the button shows.
QRect firstMonitor() { return QGuiApplication::primaryScreen()->geometry(); }

bool startRest(AutomationProcess &app)
{
    xdotool({QStringLiteral("mousemove"), QString::number(firstMonitor().x() + 400), QString::number(firstMonitor().y() + 400)});
    return RestoreControlsProcess::startRest(app, int(QGuiApplication::screens().size()));
}

// Whether every cover window (named "Nimbrella — <monitor>") tells the
// window manager to leave it out of task lists and the window switcher.
bool coversSkipWindowLists()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    const Atom state = XInternAtom(x, "_NET_WM_STATE", False), skip = XInternAtom(x, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False), netName = XInternAtom(x, "_NET_WM_NAME", False);
    int covers = 0, skipping = 0;
    std::function<void(Window)> visit = [&](Window w) {
        unsigned char *name = nullptr;
        Atom type;
        int format;
        unsigned long count, after;
        if (XGetWindowProperty(x, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &name) == Success && name) {
            if (QString::fromUtf8(reinterpret_cast<char *>(name)).startsWith(QStringLiteral("Nimbrella — "))) {
                ++covers;
                unsigned char *atoms = nullptr;
                if (XGetWindowProperty(x, w, state, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &atoms) == Success && atoms) {
                    const auto *list = reinterpret_cast<Atom *>(atoms);
                    skipping += std::count(list, list + count, skip) > 0 ? 1 : 0;
                    XFree(atoms);
                }
            }
            XFree(name);
        }
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(x, w, &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i)
                visit(children[i]);
            if (children)
                XFree(children);
        }
    };
    visit(DefaultRootWindow(x));
    XCloseDisplay(x);
    return covers == QGuiApplication::screens().size() && skipping == covers;
}

} // namespace

// A window manager that keeps every window on the first monitor (xfwm4 on
// Xvfb's two) puts both covers there: each is placed on its own monitor
// again, and the restore button shows on the monitor the pointer is on and
// ends the rest with a click.
TEST(CoversUnderAWindowManagerOnTwoMonitors, EachCoverLiesOnItsMonitorAndTheButtonEndsTheRest)
{
    if (!underWindowManager() || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs two X11 monitors under a window manager (run-on-xvfb.sh --two-monitors --window-manager)";
    AutomationProcess app;
    start(app, QStringLiteral("xcb"), false);
    QRect second;
    QList<QRect> monitors;
    for (const QScreen *screen : QGuiApplication::screens()) {
        monitors.append(screen->geometry());
        if (screen->geometry().topLeft() != QPoint(0, 0))
            second = screen->geometry();
    }
    ASSERT_FALSE(second.isEmpty());
    xdotool({QStringLiteral("mousemove"), QString::number(second.center().x()), QString::number(second.center().y())});
    ASSERT_TRUE(RestoreControlsProcess::startRest(app, int(monitors.size())));
    const auto onTheirMonitors = [&] {
        QList<QRect> places = coverPlaces();
        std::sort(places.begin(), places.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        std::sort(monitors.begin(), monitors.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        return places == monitors;
    };
    EXPECT_TRUE(waitFor(onTheirMonitors, 40000)) << [&] {
        QStringList shown;
        for (const QRect &r : coverPlaces())
            shown << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return shown.join(QStringLiteral("; ")).toStdString();
    }();
    const QPoint pupil = restoreButtonPupil(second);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; }, 40000)) << "the restore button shows where the pointer is";
    clickAt(pupil);
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; })) << "and a click on it ends the rest";
}

// The desktop's windows and its panel stay beneath the covers on every
// monitor, whichever the window manager keeps new windows on; what shows at
// a window's place is the cover, and the restore button shows above it.
TEST(CoversAboveWindowsOnTwoMonitors, EveryCoverLiesAboveTheDesktopsWindows)
{
    if (!underWindowManager() || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs two X11 monitors under a window manager (run-on-xvfb.sh --two-monitors --window-manager)";
    QList<QRect> monitors;
    for (const QScreen *screen : QGuiApplication::screens())
        monitors.append(screen->geometry());
    std::sort(monitors.begin(), monitors.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    // A light window of the user's on each monitor, moved there as far as
    // the window manager lets it (xfwm4 keeps it partly on the first).
    std::vector<std::unique_ptr<QProcess>> windows;
    const auto closeWindows = qScopeGuard([&] {
        for (auto &window : windows) {
            window->kill();
            window->waitForFinished(5000);
        }
    });
    // Where each window shows: a cover's clock, drawn over the middle of
    // each monitor, may lie on a window's centre.
    QList<QRect> placesShown;
    for (const QRect &monitor : monitors) {
        const QString title = QStringLiteral("user-window-%1").arg(monitor.x());
        auto window = std::make_unique<QProcess>();
        window->start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("-bg"), QStringLiteral("white"),
                                                   QStringLiteral("-geometry"), QStringLiteral("500x300"), title});
        ASSERT_TRUE(window->waitForStarted(5000));
        windows.push_back(std::move(window));
        const QPoint at = monitor.center() - QPoint(250, 150);
        QRect shown;
        ASSERT_TRUE(waitFor([&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), title});
            search.waitForFinished(5000);
            const QString id = QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
            if (id.isEmpty())
                return false;
            xdotool({QStringLiteral("windowmove"), id, QString::number(at.x()), QString::number(at.y())});
            shown = placeOf(id.toULong()).intersected(monitor);
            return !shown.isEmpty() && brightnessAt(shown.center()) > 200;
        }, 20000)) << "the user's window shows on " << title.toStdString();
        placesShown.append(shown);
    }
    AutomationProcess app;
    start(app, QStringLiteral("xcb"), false);
    const QRect second = monitors.last();
    xdotool({QStringLiteral("mousemove"), QString::number(second.center().x()), QString::number(second.center().y())});
    ASSERT_TRUE(RestoreControlsProcess::startRest(app, int(monitors.size())));
    EXPECT_TRUE(waitFor([&] {
        QList<QRect> places = coverPlaces();
        std::sort(places.begin(), places.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        return places == monitors;
    }, 40000)) << "each cover lies on its monitor";
    QString above;
    EXPECT_TRUE(waitFor([&] { return (above = windowsAboveCovers(app.app.processId())).isEmpty(); }, 20000)) << "above a cover: " << above.toStdString();
    for (const QRect &place : placesShown)
        EXPECT_TRUE(waitFor([&] { return medianBrightnessIn(place) < 100; }, 20000))
            << "the cover hides the user's window at " << place.x() << "," << place.y();
    const QPoint pupil = restoreButtonPupil(second);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; }, 40000)) << "the restore button shows where the pointer is";
    // Still so a moment later: nothing the window manager does meanwhile brings them up.
    QTest::qWait(1500);
    EXPECT_EQ(windowsAboveCovers(app.app.processId()).toStdString(), "");
    for (const QRect &place : placesShown)
        EXPECT_LT(medianBrightnessIn(place), 100);
    clickAt(pupil);
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; })) << "and a click on it ends the rest";
}

TEST(RestoreControlsUnderAWindowManager, TheRestoreButtonShowsAboveTheCoverAndTakesAClick)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    AutomationProcess app;
    start(app, QStringLiteral("xcb"), false);
    ASSERT_TRUE(startRest(app));
    const QPoint pupil = restoreButtonPupil(firstMonitor());
    // A compositing window manager (Mutter, KWin) draws the cover's entrance
    // slowly on a loaded machine.
    EXPECT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; }, 40000)) << "the restore button shows above the cover";
    // A first start opens the setup guide, a light dialog in the middle:
    // it stays under the covers too, as every other window does.
    EXPECT_LT(brightnessAt(firstMonitor().center() + QPoint(-300, -180)), 100) << "a window of ours shows above the cover";
    EXPECT_TRUE(waitFor(coversSkipWindowLists)) << "the covers stay out of Alt+Tab";
    clickAt(pupil);
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; })) << "and a click on it ends the rest";
}

TEST(RestoreControlsUnderAWindowManager, ThePasswordPromptKeepsTopAndKeyboardAfterClicksOnTheCovers)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    AutomationProcess app;
    start(app, QStringLiteral("xcb"), true);
    ASSERT_TRUE(startRest(app));
    const QPoint pupil = restoreButtonPupil(firstMonitor());
    ASSERT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; }, 40000));
    clickAt(pupil);
    // Found where it shows: it keeps clear of the cover's text and clock.
    std::optional<QPoint> found;
    ASSERT_TRUE(waitFor([&] { return (found = promptGround(shotOf(firstMonitor()))).has_value(); }))
        << "the password prompt shows above the cover";
    const QPoint ground = firstMonitor().topLeft() + *found;

    // Clicks on the other monitor's cover and beside the prompt on its own.
    if (QGuiApplication::screens().size() > 1)
        clickAt(QGuiApplication::screens().at(1)->geometry().center());
    clickAt(firstMonitor().topLeft() + QPoint(200, 200));
    QThread::msleep(500);
    EXPECT_GT(brightnessAt(ground), 200) << "the prompt stays on top";
    // Escape reaches the prompt: the check is cancelled, the covers stay and
    // the restore button is back.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([&] { return brightnessAt(ground) < 100; })) << "the prompt kept the keyboard";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; })) << "the rest goes on, its restore button back";
}

namespace {

// Whether the screen shows the other program's green window at `p`.
bool showsGreenAt(QPoint p)
{
    const QImage shot = shotOf(QRect(p, QSize(1, 1)));
    return !shot.isNull() && qGreen(shot.pixel(0, 0)) > 200 && qRed(shot.pixel(0, 0)) < 80 && qBlue(shot.pixel(0, 0)) < 80;
}

} // namespace

// The window manager frames a cover it manages: with mouse-through on, the
// frame must not take the click the cover lets through. The cover stays
// above the window that got it.
TEST(RestoreControlsUnderAWindowManager, WithMouseThroughOnAClickOnTheCoverReachesTheWindowBeneath)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    const QRect monitor = firstMonitor();
    // Left of the clock and above the restore button.
    const QPoint at = monitor.topLeft() + QPoint(monitor.width() / 5, monitor.height() / 3);
    KeyWindows::KeyWindowProgram beneath;
    ASSERT_TRUE(beneath.start(true));
    ASSERT_TRUE(waitFor([&] { return beneath.isShown() && showsGreenAt(at); })) << "the other window never showed";
    ASSERT_TRUE(waitFor([&] {
        clickAt(at);
        return waitFor([&] { return beneath.clicks() > 0; }, 500);
    })) << "a click never reaches the other window without covers: the check would prove nothing";

    for (const bool through : {false, true}) {
        SCOPED_TRACE(through ? "mouse-through on" : "mouse-through off");
        AutomationProcess app;
        app.prepareSettings = [through](UserDefaults &settings) {
            settings.setValue(QStringLiteral("onboardingPresented"), true); // no setup guide over the window
            settings.setValue(QStringLiteral("allowsMouseThrough"), through);
        };
        start(app, QStringLiteral("xcb"), false);
        ASSERT_TRUE(startRest(app));
        ASSERT_TRUE(waitFor([&] { return brightnessAt(at) >= 0 && !showsGreenAt(at); }, 40000)) << "the cover never hid the window";
        // Whatever the window manager does as it takes the cover on is over.
        QThread::msleep(1500);
        const int clicks = beneath.clicks();
        clickAt(at);
        if (through) {
            EXPECT_TRUE(waitFor([&] { return beneath.clicks() > clicks; }, 5000)) << "the click stayed on the cover or its frame";
        } else {
            QThread::msleep(1000);
            EXPECT_EQ(beneath.clicks(), clicks) << "the click went through a cover that takes the mouse";
        }
        QThread::msleep(1000);
        EXPECT_FALSE(showsGreenAt(at)) << "the clicked window came above the cover";
        app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
        EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; }));
    }
}

namespace {

// How many pointer hides the X server holds for its clients: their XFixes
// HideCursor and ShowCursor requests, as the RECORD extension reports them,
// a client's own dropped as it goes. The server shows no picture of the
// pointer itself.
class PointerHides
{
public:
    PointerHides() : m_control(XOpenDisplay(nullptr)), m_data(XOpenDisplay(nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!m_control || !m_data || !XRecordQueryVersion(m_control, &major, &minor)
            || !XQueryExtension(m_control, "XFIXES", &m_xfixes, &event, &error))
            return;
        XRecordRange *range = XRecordAllocRange();
        range->ext_requests.ext_major = {static_cast<unsigned char>(m_xfixes), static_cast<unsigned char>(m_xfixes)};
        range->ext_requests.ext_minor = {X_XFixesHideCursor, X_XFixesShowCursor};
        range->client_died = true;
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(m_control, XRecordFromClientSequence, &clients, 1, &range, 1);
        XFree(range);
        XSync(m_control, False);
        m_recording = m_context && XRecordEnableContextAsync(m_data, m_context, &PointerHides::intercept,
                                                             reinterpret_cast<XPointer>(this));
    }
    ~PointerHides()
    {
        if (m_context) {
            XRecordDisableContext(m_control, m_context);
            XRecordFreeContext(m_control, m_context);
            XSync(m_control, False);
        }
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
    }
    bool isRecording() const { return m_recording; }
    int held()
    {
        XRecordProcessReplies(m_data);
        int total = 0;
        for (const int n : std::as_const(m_byClient))
            total += n;
        return total;
    }

private:
    static void intercept(XPointer self, XRecordInterceptData *data)
    {
        auto *hides = reinterpret_cast<PointerHides *>(self);
        if (data->category == XRecordFromClient && data->data_len > 0 && data->data[0] == hides->m_xfixes) {
            if (data->data[1] == X_XFixesHideCursor)
                ++hides->m_byClient[data->id_base];
            else if (data->data[1] == X_XFixesShowCursor && hides->m_byClient.value(data->id_base) > 0)
                --hides->m_byClient[data->id_base];
        } else if (data->category == XRecordClientDied) {
            hides->m_byClient.remove(data->id_base);
        }
        XRecordFreeData(data);
    }

    Display *m_control;
    Display *m_data;
    int m_xfixes = 0;
    XRecordContext m_context = 0;
    bool m_recording = false;
    QHash<XID, int> m_byClient;
};

} // namespace

// A cover that lets clicks through shows the cursor of the window beneath
// it: with pointer hiding on, the pointer resting on a cover hides all the
// same, shows at a movement, and shows when the rest ends.
TEST(RestoreControlsUnderAWindowManager, WithMouseThroughOnThePointerRestingOnACoverHides)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    PointerHides hides;
    ASSERT_TRUE(hides.isRecording()) << "the X server records no requests";
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        settings.setValue(QStringLiteral("allowsMouseThrough"), true);
        settings.setValue(QStringLiteral("hidePointerInBlackScreen"), true);
    };
    start(app, QStringLiteral("xcb"), false);
    ASSERT_EQ(hides.held(), 0);
    ASSERT_TRUE(startRest(app));
    const QPoint resting = firstMonitor().topLeft() + QPoint(firstMonitor().width() / 5, firstMonitor().height() / 3);
    xdotool({QStringLiteral("mousemove"), QString::number(resting.x()), QString::number(resting.y())});
    EXPECT_TRUE(waitFor([&] { return hides.held() > 0; }, 10000)) << "the pointer resting on the cover never hid";
    xdotool({QStringLiteral("mousemove"), QString::number(resting.x() + 40), QString::number(resting.y())});
    EXPECT_TRUE(waitFor([&] { return hides.held() == 0; }, 5000)) << "a movement did not show the pointer";
    EXPECT_TRUE(waitFor([&] { return hides.held() > 0; }, 10000)) << "the pointer resting again never hid";
    app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0 && hides.held() == 0; })) << "the pointer stayed hidden after the rest";
}

namespace {

// The stand-in settings portal, beside the program for one test; ended with it.
class ContrastPortal
{
public:
    ContrastPortal()
    {
        m_portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_portal.start(QStringLiteral(NIMBRELLA_SETTINGS_PORTAL), {});
    }
    ~ContrastPortal()
    {
        m_portal.closeWriteChannel();
        if (!m_portal.waitForFinished(5000)) {
            m_portal.kill();
            m_portal.waitForFinished();
        }
    }
    bool ready() { return m_portal.waitForReadyRead(20000) && m_portal.readLine().trimmed() == "ready"; }
    void setContrast(bool high)
    {
        m_portal.write(high ? "contrast 1\n" : "contrast 0\n");
        m_portal.waitForBytesWritten(5000);
    }

private:
    QProcess m_portal;
};

} // namespace

// The desktop's contrast raised through its settings portal while a short
// rest shows: the restore button turns at once to its solid light style
// with its title, the countdown card's "+5 min" to a light capsule; lowered,
// both are as they were.
TEST(DesktopContrastUnderAWindowManager, TheCoversControlsFollowTheDesktopsContrastWhileTheyShow)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    ContrastPortal portal;
    ASSERT_TRUE(portal.ready()) << "no settings portal";
    const auto setContrast = [&portal](bool high) { portal.setContrast(high); };
    AutomationProcess app;
    start(app, QStringLiteral("xcb"), false);
    xdotool({QStringLiteral("mousemove"), QString::number(firstMonitor().x() + 400), QString::number(firstMonitor().y() + 400)});
    app.result(QStringLiteral("start_short_rest"));
    const QPoint pupil = restoreButtonPupil(firstMonitor());
    // Inside the light button with its title (at least 124 wide and 42
    // high), above the title's letters; on the cover beside the 38-point eye.
    const QPoint beside = pupil - QPoint(45, 15);
    ASSERT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; }, 40000)) << "the restore button shows";
    EXPECT_LT(brightnessAt(beside), 100);
    // The countdown lies along the top of the cover: its "+5 min" is a
    // faint capsule until the contrast is raised.
    const QRect top(firstMonitor().x(), firstMonitor().y(), firstMonitor().width(), 120);
    const auto lightCapsule = [&top] {
        const QImage shot = shotOf(top);
        for (int y = 0; y < shot.height(); ++y) {
            int run = 0;
            for (int x = 0; x < shot.width(); ++x) {
                run = qGray(shot.pixel(x, y)) > 200 ? run + 1 : 0;
                if (run >= 40)
                    return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(lightCapsule());

    setContrast(true);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(beside) > 200; })) << "the restore button kept its eye";
    EXPECT_TRUE(waitFor(lightCapsule)) << "\"+5 min\" stayed faint";
    const QString shots = qEnvironmentVariable("NIMBRELLA_TEST_SHOTS");
    if (!shots.isEmpty())
        shotOf(firstMonitor()).save(shots + QStringLiteral("/contrast-high.png"));
    setContrast(false);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(beside) < 100; })) << "the restore button stayed light";
    EXPECT_TRUE(waitFor([&] { return !lightCapsule(); }));
    if (!shots.isEmpty())
        shotOf(firstMonitor()).save(shots + QStringLiteral("/contrast-normal.png"));
}

// The desktop's contrast raised while a reminder shows on its centred card
// over the dimmed screen: the card's light gradient turns at once to one
// solid colour; lowered, the gradient is back.
TEST(DesktopContrastUnderAWindowManager, TheCentredReminderCardFollowsTheDesktopsContrastWhileItShows)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    ContrastPortal portal;
    ASSERT_TRUE(portal.ready()) << "no settings portal";
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    start(app, QStringLiteral("xcb"), false);
    app.result(QStringLiteral("create_reminder"), {{"title", "Stretch"},
                                                   {"delivery", "screenOverlay"},
                                                   {"at", QDateTime::currentDateTimeUtc().addSecs(3).toString(Qt::ISODate)}});
    const QRect monitor = firstMonitor();
    // The light card over the dimmed screen, found from the middle outwards
    // along its top and bottom margins, which hold nothing but the card's ground.
    QRect card;
    const auto findCard = [&] {
        const QImage shot = shotOf(monitor);
        const int x = shot.width() / 2;
        int top = -1, bottom = -1;
        for (int y = 0; y < shot.height() && top < 0; ++y)
            top = qGray(shot.pixel(x, y)) > 200 ? y : -1;
        for (int y = shot.height() - 1; y > top && bottom < 0; --y)
            bottom = qGray(shot.pixel(x, y)) > 200 ? y : -1;
        if (top < 0 || bottom - top < 120)
            return false;
        int left = x, right = x;
        while (left > 0 && qGray(shot.pixel(left - 1, top + 10)) > 200)
            --left;
        while (right < shot.width() - 1 && qGray(shot.pixel(right + 1, top + 10)) > 200)
            ++right;
        card = QRect(QPoint(left, top), QPoint(right, bottom)).translated(monitor.topLeft());
        return card.width() > 200;
    };
    const QString shots = qEnvironmentVariable("NIMBRELLA_TEST_SHOTS");
    const bool shown = waitFor(findCard, 40000);
    if (!shots.isEmpty())
        shotOf(monitor).save(shots + QStringLiteral("/reminder-shown.png"));
    ASSERT_TRUE(shown) << "the reminder's card shows";
    // Just inside two opposite corners, clear of the badge, the texts and the close button.
    const QPoint nearTopLeft = card.topLeft() + QPoint(30, 8), nearBottomRight = card.bottomRight() - QPoint(30, 8);
    const auto isGradient = [&] { return brightnessAt(nearTopLeft) - brightnessAt(nearBottomRight) >= 3; };
    EXPECT_TRUE(isGradient()) << brightnessAt(nearTopLeft) << " " << brightnessAt(nearBottomRight);

    portal.setContrast(true);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(nearTopLeft) == brightnessAt(nearBottomRight); }))
        << "the card kept its gradient: " << brightnessAt(nearTopLeft) << " " << brightnessAt(nearBottomRight);
    if (!shots.isEmpty())
        shotOf(monitor).save(shots + QStringLiteral("/reminder-contrast-high.png"));
    portal.setContrast(false);
    EXPECT_TRUE(waitFor(isGradient)) << "the card stayed solid";
    if (!shots.isEmpty())
        shotOf(monitor).save(shots + QStringLiteral("/reminder-contrast-normal.png"));
}
