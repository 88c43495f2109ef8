// "Settings…" chosen in the tray menu inside whole desktop sessions
// (tests/support/run-on-wayland.sh --plasma-session, --gnome-session): the
// settings window comes to the front and takes the keyboard from another
// program's window that had it, whether it opens anew or was open behind.
// On Plasma the tray's click opens the program's own menu, chosen in with
// the pointer or the keys; on GNOME the tray extension draws the menu. What
// shows is read from KWin's screenshots and the screenshot portal's.
// Skipped elsewhere.
#include "support/AutomationProcess.h"
#include "support/MutterRemoteInput.h"
#include "support/KWinScreenshot.h"
#include "support/KeyWindow.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using KeyWindows::KeyWindowProgram;

namespace {

// The whole desktop as GNOME's screenshot portal shows it, without asking:
// the portal's permission for programs outside a sandbox is granted first,
// as a user who allowed it once.
class PortalShot : public QObject
{
    Q_OBJECT
public:
    PortalShot()
    {
        QDBusMessage grant = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
            QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("SetPermission"));
        grant << QStringLiteral("screenshot") << true << QStringLiteral("screenshot") << QString() << QStringList{QStringLiteral("yes")};
        QDBusConnection::sessionBus().call(grant);
    }
    QImage shoot()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString token = QStringLiteral("shot") + QUuid::createUuid().toString(QUuid::Id128);
        const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        const QString desktop = QStringLiteral("org.freedesktop.portal.Desktop");
        const QString requests = QStringLiteral("org.freedesktop.portal.Request");
        m_file.clear();
        m_answered = false;
        bus.connect(desktop, request, requests, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(desktop, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
        if (bus.call(call, QDBus::Block, 20000).type() != QDBusMessage::ErrorMessage)
            waitUntil([this] { return m_answered; }, 20000);
        bus.disconnect(desktop, request, requests, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        if (m_file.isEmpty())
            return {};
        QImage shot(m_file);
        QFile::remove(m_file);
        return shot.convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void response(uint, const QVariantMap &results)
    {
        m_file = QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile();
        m_answered = true;
    }

private:
    QString m_file;
    bool m_answered = false;
};

QImage shootPrimary() { return WaylandTest::shootKWinOutput(QGuiApplication::primaryScreen()->name()); }

// Where `after` differs from `before` within `area`.
QRect changedIn(const QImage &before, const QImage &after, const QRect &area)
{
    QRect changed;
    if (before.size() != after.size())
        return changed;
    const QRect within = area.intersected(before.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// The program's icon, new in the tray's strip of the screen: the leftmost
// run of changed columns (the tray grows leftwards; the clock right of it
// may have changed too).
QPoint newTrayIcon(const QImage &before, const QImage &after, const QRect &tray)
{
    const QRect changed = changedIn(before, after, tray);
    if (changed.isEmpty())
        return {};
    int right = changed.left();
    while (right + 1 <= tray.right() && !changedIn(before, after, QRect(right + 1, tray.top(), 3, tray.height())).isEmpty())
        ++right;
    return QPoint((changed.left() + right) / 2, tray.center().y());
}

// The rows of light text in a dark menu, top to bottom (separator lines are
// thinner).
QList<QRect> textRows(const QImage &shot, const QRect &menu)
{
    QList<QRect> rows;
    QRect row;
    for (int y = menu.top(); y <= menu.bottom() + 1; ++y) {
        bool text = false;
        for (int x = menu.left(); y <= menu.bottom() && x <= menu.left() + menu.width() * 2 / 3 && !text; ++x)
            text = qGray(shot.pixel(x, y)) > 180;
        if (text) {
            row |= QRect(menu.left(), y, menu.width(), 1);
        } else if (row.isValid()) {
            if (row.height() >= 8)
                rows.append(row);
            row = QRect();
        }
    }
    return rows;
}

// The lowest row in the right half of the screen drawn in the desktop's
// selection colour, across most of a menu's width: the menu's highlighted
// item.
QRect highlightedRow(const QImage &shot)
{
    const auto selected = [](QRgb p) { return qBlue(p) > 180 && qBlue(p) - qRed(p) > 100; };
    QRect row;
    for (int y = shot.height() - 1; y >= 0 && !(row.isValid() && row.top() > y + 1); --y) {
        for (int x = shot.width() / 2, run = 0; x < shot.width(); ++x) {
            run = selected(shot.pixel(x, y)) ? run + 1 : 0;
            if (run == 150)
                row |= QRect(x - run + 1, y, run, 1);
        }
    }
    return row;
}

// The other window has lost the keyboard for good: the program's menu
// takes it as it opens and gives it back as it closes, before the window
// chosen comes.
bool keyboardStaysAway(const KeyWindowProgram &other)
{
    return waitUntil([&] {
        if (other.isActive())
            return false;
        const QByteArray changes = other.focusChanges();
        settle(1500);
        return other.focusChanges() == changes;
    }, 15000);
}

} // namespace

TEST(SettingsFromTheTrayInPlasma, SettingsChosenInTheTrayMenuTakesTheKeyboard)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    WaylandVirtualInput input(QSize(3840, 1080));
    ASSERT_TRUE(input.isReady()) << "KWin lends the test no pointer";
    // A key typed with the desktop focused opens the launcher's search: the
    // other window is typed into only once it has the keyboard.
    KeyWindowProgram other;
    ASSERT_TRUE(other.start(true));
    ASSERT_TRUE(waitUntil([&] { return other.isShown() && other.isActive(); }, 15000));
    // The tray as it stays before the program starts: its applets have loaded.
    QImage withoutIcon = shootPrimary();
    ASSERT_FALSE(withoutIcon.isNull()) << "KWin shows the test nothing";
    const int panelTop = withoutIcon.height() - 40;
    const QRect tray(withoutIcon.width() / 2, panelTop, withoutIcon.width() / 2, 40);
    ASSERT_TRUE(waitUntil([&] {
        settle(1000);
        const QImage now = shootPrimary();
        return changedIn(std::exchange(withoutIcon, now), now, tray).isEmpty();
    }, 30000)) << "Plasma's tray never settled";

    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"));
    const auto ours = [&] {
        const QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
        return std::any_of(items.cbegin(), items.cend(), [&](const QString &item) {
            return QDBusConnection::sessionBus().interface()->servicePid(item.section(QLatin1Char('/'), 0, 0)).value() == app.app.processId();
        });
    };
    ASSERT_TRUE(waitUntil(ours, 30000)) << "the program's icon never reached Plasma's tray";
    settle(2000);
    const QPoint icon = newTrayIcon(withoutIcon, shootPrimary(), tray);
    ASSERT_FALSE(icon.isNull()) << "the program's icon never showed in Plasma's tray";

    // Opens the menu from the tray and highlights "Settings…", the last
    // item but one; its row on screen.
    const auto openMenuAtSettings = [&]() -> QRect {
        const QImage closed = shootPrimary();
        const QRect aboveTray(closed.width() / 2, 0, closed.width() / 2, panelTop);
        // A click Plasma's tray missed (it came while the tray was busy) is
        // made again.
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            input.click(icon);
            // Off the icon at once: with the pointer resting on it as the
            // menu opened, Plasma's shell has now and then crashed.
            input.moveTo(QPoint(icon.x(), icon.y() - 400));
            shown = waitUntil([&] { return changedIn(closed, shootPrimary(), aboveTray).height() > 200; }, 5000);
        }
        if (!shown)
            return {};
        // Once the highlight has stopped moving. Keys that came before the
        // menu had the keyboard highlight nothing: they are pressed again.
        QRect row;
        for (int attempt = 0; attempt < 2 && !row.isValid(); ++attempt) {
            settle(500);
            input.press(KEY_UP);
            input.press(KEY_UP);
            waitUntil([&] {
                const QRect before = row;
                settle(300);
                row = highlightedRow(shootPrimary());
                return row.isValid() && row == before;
            }, 4000);
        }
        return row;
    };
    // The other window, filling the screen, takes the keyboard back with a
    // click beside the settings window.
    const auto focusOther = [&] {
        return waitUntil([&] {
            input.click(QPoint(200, 500));
            return waitUntil([&] { return other.isActive(); }, 1000);
        }, 10000);
    };
    const auto expectSettingsToHoldTheKeyboard = [&](const char *how) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(keyboardStaysAway(other)) << "the other window kept the focus or took it back";
        const QByteArray typed = other.typed();
        input.press(KEY_X);
        settle(500);
        EXPECT_EQ(other.typed(), typed) << "a key typed after choosing Settings… reached the other window";
    };

    ASSERT_TRUE(openMenuAtSettings().isValid()) << "the tray menu never showed";
    input.press(KEY_ENTER);
    expectSettingsToHoldTheKeyboard("opened anew, chosen with the keys");

    ASSERT_TRUE(focusOther()) << "the other window never took the keyboard back";
    QRect row = openMenuAtSettings();
    ASSERT_TRUE(row.isValid()) << "the tray menu never showed";
    input.click(row.center());
    expectSettingsToHoldTheKeyboard("open behind, chosen with the pointer");

    ASSERT_TRUE(focusOther()) << "the other window never took the keyboard back";
    ASSERT_TRUE(openMenuAtSettings().isValid()) << "the tray menu never showed";
    input.press(KEY_ENTER);
    expectSettingsToHoldTheKeyboard("open behind, chosen with the keys");

    // The keys reach the settings window itself: Ctrl+W closes it, and the
    // other window has the keyboard again.
    input.chord({KEY_LEFTCTRL, KEY_W});
    EXPECT_TRUE(waitUntil([&] { return other.isActive(); }, 10000)) << "Ctrl+W did not close the settings window";
}

// GNOME's tray extension draws the menu from the program's copy of it; a
// click on "Settings…" (the last row but one) there gives the settings
// window the keyboard, opened anew and open behind.
TEST(SettingsFromTheTrayInGnome, SettingsChosenInTheTrayMenuTakesTheKeyboard)
{
    if (WaylandTest::compositor() != QLatin1String("gnome-session"))
        GTEST_SKIP() << "needs a GNOME session";
    MutterRemoteInput input;
    ASSERT_TRUE(input.isReady()) << "mutter's remote desktop lends the test no pointer";
    PortalShot shots;
    const QRect output = QGuiApplication::primaryScreen()->geometry();
    const auto shoot = [&] { return shots.shoot().copy(output); };
    // The settings window opens at the top left, clear of this point.
    const QPoint besideSettings(output.width() * 3 / 4, output.height() * 4 / 5);
    const auto focusOther = [&](KeyWindowProgram &other) {
        return waitUntil([&] {
            input.click(besideSettings);
            return waitUntil([&] { return other.isActive(); }, 1000);
        }, 15000);
    };
    KeyWindowProgram other;
    ASSERT_TRUE(other.start(true));
    ASSERT_TRUE(waitUntil([&] { return other.isShown(); }, 15000));
    ASSERT_TRUE(focusOther(other)) << "the other window never took the keyboard";

    // The top bar's right third, with the tray, as it stays before the
    // program starts. The clock in the middle is left out: a minute turning
    // over while the program starts was taken for its icon, and the click
    // opened the calendar.
    const QRect tray(output.width() * 2 / 3, 0, output.width() / 3, 30);
    QImage withoutIcon = shoot();
    ASSERT_FALSE(withoutIcon.isNull()) << "the screenshot portal shows the test nothing";
    ASSERT_TRUE(waitUntil([&] {
        settle(1000);
        const QImage now = shoot();
        return changedIn(std::exchange(withoutIcon, now), now, tray).isEmpty();
    }, 30000)) << "the top bar never settled";
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"));
    const auto items = [&] { return watcher.property("RegisteredStatusNotifierItems").toStringList().size(); };
    const qsizetype others = items();
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    ASSERT_TRUE(waitUntil([&] { return items() > others; }, 30000)) << "the program's icon never reached the tray";
    settle(2000);
    const QPoint icon = newTrayIcon(withoutIcon, shoot(), tray);
    ASSERT_FALSE(icon.isNull()) << "the program's icon never showed in the top bar";

    for (const char *how : {"opened anew", "open behind", "open behind again"}) {
        SCOPED_TRACE(how);
        const QImage closed = shoot();
        // Right of where GNOME's banners show ("… is ready").
        const QRect belowTray(output.width() * 2 / 3, tray.bottom() + 1, output.width() / 3, output.height() / 2);
        input.click(icon);
        // Once it has stopped growing: GNOME unfolds its menus.
        QRect menu;
        QImage opened;
        ASSERT_TRUE(waitUntil([&] {
            const QRect before = menu;
            settle(300);
            opened = shoot();
            menu = changedIn(closed, opened, belowTray);
            return menu.height() > 200 && menu == before;
        }, 10000)) << "one click on the icon opened no menu";
        const QList<QRect> rows = textRows(opened, menu);
        ASSERT_GE(rows.size(), 2) << "the menu shows no rows";
        input.click(rows.at(rows.size() - 2).center());

        EXPECT_TRUE(keyboardStaysAway(other)) << "the other window kept the focus or took it back";
        const QByteArray typed = other.typed();
        input.press(KEY_X);
        settle(500);
        EXPECT_EQ(other.typed(), typed) << "a key typed after choosing Settings… reached the other window";
        ASSERT_TRUE(focusOther(other)) << "the other window never took the keyboard back";
    }
}

#include "SettingsFromTrayInSessionTest.moc"
