// Cards on the covers as a person sees them on Wayland: the real program on
// headless sway, KWin or mutter (tests/support/run-on-wayland.sh) covers the
// outputs, the test's own pointer moves over them, and grim, KWin's
// screenshots or a screen cast of mutter's read what the outputs show; sway's window tree tells whether anything was mapped
// as a window of its own.
#include "support/AutomationProcess.h"
#include "support/FakeMprisPlayer.h"
#include "support/KWinScreenshot.h"
#include "support/MutterRemoteInput.h"
#include "support/MutterScreenshot.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include "main/cards/NimboAgendaPreferences.h"
#include "platform/Platform.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace WaylandTest;

namespace {

bool onSway() { return Platform::isWaylandSession() && compositor() == QLatin1String("sway"); }
bool onKWin() { return Platform::isWaylandSession() && compositor() == QLatin1String("kwin"); }
bool onMutter() { return Platform::isWaylandSession() && compositor() == QLatin1String("mutter"); }

// The test's own pointer: a virtual one on sway and KWin, mutter's remote
// desktop on mutter.
class TestPointer
{
public:
    TestPointer()
    {
        if (onMutter())
            m_mutter = std::make_unique<MutterRemoteInput>();
        else
            m_virtual = std::make_unique<WaylandVirtualInput>(outputLayoutSize());
    }
    // Mutter moves its pointer only relatively, and the next test's push
    // into the top left corner stops at the edge of the output it is on:
    // it is left on the first output.
    ~TestPointer()
    {
        if (m_mutter)
            m_mutter->moveTo(QPoint(100, 100));
    }
    TestPointer(const TestPointer &) = delete;
    TestPointer &operator=(const TestPointer &) = delete;
    bool isReady() const { return m_mutter ? m_mutter->isReady() : m_virtual->isReady(); }
    void moveTo(QPoint p) { m_mutter ? m_mutter->moveTo(p) : m_virtual->moveTo(p); }
    void click(QPoint p) { m_mutter ? m_mutter->click(p) : m_virtual->click(p); }

private:
    std::unique_ptr<MutterRemoteInput> m_mutter;
    std::unique_ptr<WaylandVirtualInput> m_virtual;
};

// An output as it shows: grim on sway, KWin's screenshots on KWin, a frame
// of a screen cast on mutter.
QImage shoot(const QScreen *screen)
{
    if (onMutter())
        return shootMutterOutput(screen->name());
    return onKWin() ? shootKWinOutput(screen->name()) : shootOutput(screen->name());
}

// Whether `shot` shows a cover rather than the desktop `desktop` shot before
// the rest (on sway and KWin, whose desktop is known, it may be null).
bool showsCover(const QImage &shot, const QImage &desktop)
{
    if (shot.isNull())
        return false;
    const QRgb p = shot.pixel(5, 5);
    if (desktop.isNull())
        return !isBackground(p);
    const QRgb d = desktop.pixel(5, 5);
    return std::abs(qRed(p) - qRed(d)) + std::abs(qGreen(p) - qGreen(d)) + std::abs(qBlue(p) - qBlue(d)) > 30;
}

// What an output shows before a rest, where its desktop is not magenta.
QImage desktopOf(const QScreen *screen) { return onMutter() ? shoot(screen) : QImage(); }

// The windows sway tiles or floats, by name: the covers and cards are layer
// surfaces and sub-surfaces, never among them. None asked elsewhere.
QStringList swayWindows()
{
    if (!onSway())
        return {};
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    QStringList names;
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        if (node.contains(QStringLiteral("pid")))
            names << node.value(QStringLiteral("name")).toString();
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
    return names;
}

// Pixels of `box` brighter in `shot` than in `before` by more than 60 levels.
int brighterPixels(const QImage &shot, const QImage &before, const QRect &box)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += qGray(shot.pixel(x, y)) - qGray(before.pixel(x, y)) > 60 ? 1 : 0;
    return n;
}

void writeTodaysEvent(const QString &folder)
{
    QDir().mkpath(folder);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QFile file(folder + QStringLiteral("/today.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//agenda//EN\r\nBEGIN:VEVENT\r\nUID:e@test\r\n"
                               "DTSTAMP:%1T000000Z\r\nDTSTART:%1T000100\r\nDTEND:%1T235900\r\nSUMMARY:Review\r\nEND:VEVENT\r\n"
                               "END:VCALENDAR\r\n")
                    .arg(day))
                   .toUtf8());
}

void startOnWayland(AutomationProcess &app)
{
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}});
}

// A short rest with reminder cards on the covers.
void startRestWithReminderCards(AutomationProcess &app)
{
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    startOnWayland(app);
    app.result(QStringLiteral("set_overlay"), {{"overlay", "app_reminders"}, {"enabled", true}});
    app.result(QStringLiteral("start_short_rest"), {{"minutes", 5}, {"sound", "mute"}});
}

// A one-time reminder "Water", due in 2 seconds.
void createReminderDueSoon(AutomationProcess &app)
{
    const QString due = QDateTime::currentDateTimeUtc().addSecs(2).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    app.result(QStringLiteral("create_reminder"), {{"title", "Water"}, {"at", due}});
}

QJsonArray pendingReminders(AutomationProcess &app)
{
    return app.result(QStringLiteral("list_pending_rest_reminders")).value("reminders").toArray();
}

// The player playing "Tide", and the program with the player card on.
void startWithPlayerPlaying(AutomationProcess &app, FakeMprisPlayer &player)
{
    FakeMprisPlayer::State playing;
    playing.metadata = FakeMprisPlayer::track(QStringLiteral("Tide"), QStringLiteral("Artist"), QStringLiteral("/track/1"),
                                              200'000'000);
    player.setState(playing);
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        settings.setValue(QStringLiteral("nimboPlayerEnabled"), true);
    };
    startOnWayland(app);
}

} // namespace

// The pointer over an agenda card on a cover shows the card's close button
// on the card, 7 points inside its top-right corner, without sway mapping a
// window for it (which it tiled over the workspace beneath the covers); a
// click on it closes the card.
TEST(CoverCardsOnWayland, TheAgendaCardsCloseButtonShowsOnTheCardAndClosesIt)
{
    if (!onSway() && !onKWin())
        GTEST_SKIP() << "needs headless sway or KWin with screenshots (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady());
    input.moveTo(QPoint(900, 700)); // away from where the card will be
    AutomationProcess app;
    app.prepareSettings = [&app](UserDefaults &settings) {
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        NimboAgendaPreferences agenda;
        agenda.enabled = true;
        agenda.showReminders = false;
        agenda.calendarIDs = std::nullopt;
        agenda.save(settings);
        writeTodaysEvent(app.home + QStringLiteral("/data/calendars/work"));
    };
    startOnWayland(app);
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");
    auto cardShown = [&] {
        for (const QJsonValue &overlay : app.result(QStringLiteral("get_status")).value(QStringLiteral("effective_overlays")).toArray())
            if (overlay.toObject().value(QStringLiteral("calendar_events")).toBool())
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(cardShown)) << "no agenda card on a cover";

    // The card stands in the first output's top-right corner, 24 points in.
    QScreen *first = QGuiApplication::screenAt(QPoint(0, 0));
    ASSERT_TRUE(first);
    const QRect output = first->geometry();
    const QPoint cardTopRight(output.right() + 1 - 24, output.top() + 24);
    const QRect button(cardTopRight.x() - 7 - 24, cardTopRight.y() + 7, 24, 24);
    settle(500);
    const QImage before = shoot(first);
    ASSERT_FALSE(before.isNull());

    input.moveTo(cardTopRight + QPoint(-120, 30));
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = shoot(first);
        return !shot.isNull() && brighterPixels(shot, before, button) >= 20;
    })) << "no close button 7 points inside the card's corner";
    EXPECT_TRUE(swayWindows().isEmpty()) << "sway shows windows: " << swayWindows().join(QStringLiteral(", ")).toStdString();

    input.click(button.center());
    EXPECT_TRUE(waitUntil([&] { return !cardShown(); })) << "the click did not close the card";
    EXPECT_TRUE(swayWindows().isEmpty());
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}

// With a player playing and the card switched on (its display chosen
// automatically), each short rest shows the player card on the cover of the
// output the pointer is on, in its top-right corner, 24 points in, also on
// sway, which stacks a newer surface of the overlay layer beneath the
// covers; the card's pause button reaches the player. Nothing of it is a
// window sway tiles. Compositors tell a program where the pointer is only
// over its own surfaces: the card went to the first output whatever the
// pointer's.
TEST(CoverCardsOnWayland, ThePlayerCardShowsOnTheCoverThePointerIsOnAndItsButtonsReachThePlayer)
{
    if (!onSway() && !onKWin() && !onMutter())
        GTEST_SKIP() << "needs headless sway, or KWin or mutter with screenshots (tests/support/run-on-wayland.sh)";
    TestPointer input;
    ASSERT_TRUE(input.isReady());
    FakeMprisPlayer player(QStringLiteral("nimbrellatest.waylandcard%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(player.isRegistered());
    AutomationProcess app;
    startWithPlayerPlaying(app, player);
    QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_GE(screens.size(), 2);
    std::sort(screens.begin(), screens.end(), [](QScreen *a, QScreen *b) { return a->geometry().x() < b->geometry().x(); });
    for (QScreen *screen : {screens.at(1), screens.at(0), screens.at(1)}) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect output = screen->geometry();
        // Away from where the card will be, with a move over the output
        // before the rest, as a hand on the mouse makes.
        input.moveTo(output.center() + QPoint(0, 100));
        input.moveTo(output.center() + QPoint(0, 120));
        settle(300);
        // Playing again after the last rest's pause.
        FakeMprisPlayer::State playing;
        playing.metadata = FakeMprisPlayer::track(QStringLiteral("Tide"), QStringLiteral("Artist"), QStringLiteral("/track/1"),
                                                  200'000'000);
        player.setState(playing);
        settle(500);
        const QImage desktop = desktopOf(screen);
        const qsizetype callsBefore = player.calls().count(QStringLiteral("PlayPause"));
        app.result(QStringLiteral("start_short_rest"));
        // The card: 320 wide, its top right 24 points inside the output's.
        const QRect card(output.right() + 1 - 24 - 320, output.top() + 24, 320, 90);
        QImage shot;
        int bright = 0;
        const bool shown = waitUntil([&] {
            shot = shoot(screen);
            if (!showsCover(shot, desktop))
                return false;
            int n = 0;
            const QRect inShot = card.translated(-output.topLeft());
            for (int y = inShot.top(); y <= inShot.bottom(); ++y)
                for (int x = inShot.left(); x <= inShot.right(); ++x)
                    n += qGray(shot.pixel(x, y)) > 180 ? 1 : 0;
            bright = n;
            return n >= 100;
        }, 15000);
        keepShot(shot, QStringLiteral("player-card-") + screen->name());
        EXPECT_TRUE(shown) << bright << " light pixels where the card's title and buttons show";
        EXPECT_TRUE(swayWindows().isEmpty()) << "sway shows windows: " << swayWindows().join(QStringLiteral(", ")).toStdString();
        if (shown) {
            // The pause button, the second of the three at the card's lower left.
            input.click(card.topLeft() + QPoint(63, 67));
            EXPECT_TRUE(waitUntil([&] { return player.calls().count(QStringLiteral("PlayPause")) > callsBefore; }))
                << "no card there: calls: " << player.calls().join(QStringLiteral(", ")).toStdString();
        }
        app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
        settle(1000);
    }
}

// A reminder that falls due during a rest shows as a card in the top-right
// corner of each cover, 24 points in, also on sway, which stacked the stacks
// beneath the covers, and on mutter, which piled both at the first output's
// top left; the card's close button on the second output dismisses it.
TEST(CoverCardsOnWayland, AReminderDueDuringARestShowsOnEachCoverAndItsCardAnswersClicks)
{
    if (!onSway() && !onKWin() && !onMutter())
        GTEST_SKIP() << "needs headless sway, or KWin or mutter with screenshots (tests/support/run-on-wayland.sh)";
    TestPointer pointer;
    ASSERT_TRUE(pointer.isReady());
    pointer.moveTo(QPoint(900, 700));
    QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    std::sort(screens.begin(), screens.end(), [](QScreen *a, QScreen *b) { return a->geometry().x() < b->geometry().x(); });
    const QImage desktop = desktopOf(screens.first());
    AutomationProcess app;
    startRestWithReminderCards(app);
    // Each card: 320 wide, its top right 24 points inside its output's.
    const auto cardOn = [](const QScreen *screen) {
        const QRect output = screen->geometry();
        return QRect(output.right() + 1 - 24 - 320, output.top() + 24, 320, 60);
    };
    ASSERT_TRUE(waitUntil([&] { return showsCover(shoot(screens.first()), desktop); }, 15000)) << "no cover";
    settle(800);
    QList<QImage> before;
    for (const QScreen *screen : screens)
        before << shoot(screen);
    createReminderDueSoon(app);
    ASSERT_TRUE(waitUntil([&] { return pendingReminders(app).size() == 1; }, 20000)) << "the reminder never became a card";

    for (qsizetype i = 0; i < before.size(); ++i) {
        const QScreen *screen = screens.at(i);
        const QRect card = cardOn(screen).translated(-screen->geometry().topLeft());
        int brighter = 0;
        QImage shot;
        EXPECT_TRUE(waitUntil([&] {
            shot = shoot(screen);
            brighter = shot.isNull() ? 0 : brighterPixels(shot, before.at(i), card);
            return brighter >= 100;
        }, 10000)) << "no card on " << screen->name().toStdString() << ": " << brighter << " pixels lighter where it shows";
        keepShot(shot, QStringLiteral("reminder-card-") + screen->name());
    }
    EXPECT_TRUE(swayWindows().isEmpty()) << "sway shows windows: " << swayWindows().join(QStringLiteral(", ")).toStdString();

    // The close button, 14 points in from the card's right and 13 from its top.
    const QRect card = cardOn(screens.last());
    const QPoint close(card.right() + 1 - 14 - 12, card.top() + 13 + 12);
    pointer.moveTo(close + QPoint(-150, 10));
    settle(300);
    pointer.moveTo(close);
    settle(300);
    pointer.click(close);
    EXPECT_TRUE(waitUntil([&] { return pendingReminders(app).isEmpty(); })) << "the click on the card's close button did not dismiss it";
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}

namespace {

// Pixels of `box` that differ in `shot` from `before` by more than 40 grey levels.
int changedPixels(const QImage &shot, const QImage &before, const QRect &box)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += std::abs(qGray(shot.pixel(x, y)) - qGray(before.pixel(x, y))) > 40 ? 1 : 0;
    return n;
}

// Clicks `button` on a card of `screen`'s cover and waits for its menu to
// show in `menu` (global coordinates) where the output can be shot; then
// clicks `item`. False when the menu never showed.
bool chooseFromCardMenu(TestPointer &pointer, QScreen *screen, QPoint button, const QRect &menu, QPoint item, const char *what)
{
    const QPoint origin = screen->geometry().topLeft();
    pointer.moveTo(button + QPoint(-60, 40));
    settle(300);
    const QImage before = shoot(screen);
    pointer.click(button);
    int changed = 0;
    QImage shot;
    const bool shown = waitUntil([&] {
        shot = shoot(screen);
        changed = shot.isNull() ? 0 : changedPixels(shot, before, menu.translated(-origin));
        return changed >= menu.width() * menu.height() / 3;
    }, 10000);
    keepShot(shot, QString::fromLatin1(what).replace(QLatin1Char(' '), QLatin1Char('-')) + QLatin1Char('-') + screen->name());
    EXPECT_TRUE(shown) << "no " << what << " beneath its button: " << changed << " pixels changed";
    EXPECT_TRUE(swayWindows().isEmpty()) << "sway shows windows: " << swayWindows().join(QStringLiteral(", ")).toStdString();
    if (!shown)
        return false;
    pointer.moveTo(item + QPoint(-10, 0));
    settle(200);
    pointer.moveTo(item);
    settle(200);
    pointer.click(item);
    return true;
}

} // namespace

// The player card's style button on a cover opens its menu just beneath the
// button, above the cover, also on sway (where the menu was a window tiled
// beneath the covers) and on mutter (which placed it at the first output's
// top left); its "Album cover" entry changes the card's style.
TEST(CoverCardsOnWayland, ThePlayerCardsStyleMenuOpensBeneathItsButtonAndChoosesTheStyle)
{
    if (!onSway() && !onKWin() && !onMutter())
        GTEST_SKIP() << "needs headless sway, or KWin or mutter with screenshots (tests/support/run-on-wayland.sh)";
    TestPointer pointer;
    ASSERT_TRUE(pointer.isReady());
    pointer.moveTo(QPoint(900, 700));
    FakeMprisPlayer player(QStringLiteral("nimbrellatest.waylandmenu%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(player.isRegistered());
    AutomationProcess app;
    startWithPlayerPlaying(app, player);
    ASSERT_EQ(app.result(QStringLiteral("get_status")).value("player_style").toString(), "compact");
    QScreen *first = QGuiApplication::screenAt(QPoint(0, 0));
    ASSERT_TRUE(first);
    app.result(QStringLiteral("start_short_rest"));
    ASSERT_TRUE(waitUntil([&] { return !app.result(QStringLiteral("get_status")).value("effective_overlays").toArray().isEmpty(); }));
    settle(1500); // the card fades in
    // The button: 25 points square, 13 inside the card's top right, which is
    // 24 inside the output's; the menu hangs from its lower right.
    const QPoint cardTopRight(first->geometry().right() + 1 - 24, first->geometry().top() + 24);
    const QPoint button = cardTopRight + QPoint(-13 - 12, 13 + 12);
    const QRect menu(button.x() + 12 - 80, button.y() + 12 + 3 + 4, 70, 36);
    ASSERT_TRUE(chooseFromCardMenu(pointer, first, button, menu, QPoint(button.x() - 40, button.y() + 48), "style menu"));
    EXPECT_TRUE(waitUntil([&] { return app.result(QStringLiteral("get_status")).value("player_style").toString() == "album"; }))
        << "the menu's Album cover entry did not change the card";
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}

// The reminder card's menu button on a cover opens its snooze menu beneath
// the button, above the cover, on sway and mutter too; its last entry ("Don't
// Remind Again" for a one-time reminder) takes the card away.
TEST(CoverCardsOnWayland, AReminderCardsMenuOpensBeneathItsButtonAndItsEntriesAnswer)
{
    if (!onSway() && !onKWin() && !onMutter())
        GTEST_SKIP() << "needs headless sway, or KWin or mutter with screenshots (tests/support/run-on-wayland.sh)";
    TestPointer pointer;
    ASSERT_TRUE(pointer.isReady());
    pointer.moveTo(QPoint(900, 700));
    AutomationProcess app;
    startRestWithReminderCards(app);
    createReminderDueSoon(app);
    QScreen *first = QGuiApplication::screenAt(QPoint(0, 0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return pendingReminders(app).size() == 1; }, 20000)) << "the reminder never became a card";
    settle(1000); // the card fades in
    // The card: 320 wide, its top right 24 points inside the output's; the
    // menu button beside the snooze button on its second row.
    const QPoint cardTopLeft(first->geometry().right() + 1 - 24 - 320, first->geometry().top() + 24);
    const QPoint button = cardTopLeft + QPoint(187, 57);
    const QRect menu(button.x() - 8, button.y() + 16, 60, 120);
    ASSERT_TRUE(chooseFromCardMenu(pointer, first, button, menu, button + QPoint(40, 179), "snooze menu"));
    EXPECT_TRUE(waitUntil([&] { return pendingReminders(app).isEmpty(); })) << "the menu's last entry left the card";
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}
