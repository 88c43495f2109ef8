// "Settings…" chosen in the tray menu inside a whole Plasma session
// (tests/support/run-on-wayland.sh --plasma-session): Plasma's own tray
// opens the menu, the settings window comes to the front and takes the
// keyboard from another program's window that had it, whether it opens anew
// or was open behind, chosen with the pointer or with the keys. What shows
// is read from KWin's screenshots. Skipped elsewhere.
#include "support/AutomationProcess.h"
#include "support/KWinScreenshot.h"
#include "support/KeyWindow.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using KeyWindows::KeyWindowProgram;

namespace {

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

// The tray grows leftwards by the program's icon: the leftmost run of
// changed columns in the right half of the panel (the clock right of it
// may have changed too).
QPoint newTrayIcon(const QImage &before, const QImage &after, int panelTop)
{
    const QRect panel(after.width() / 2, panelTop, after.width() / 2, after.height() - panelTop);
    const QRect changed = changedIn(before, after, panel);
    if (changed.isEmpty())
        return {};
    int right = changed.left();
    while (right + 1 < after.width() && !changedIn(before, after, QRect(right + 1, panelTop, 3, panel.height())).isEmpty())
        ++right;
    return QPoint((changed.left() + right) / 2, panelTop + panel.height() / 2);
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
    const QPoint icon = newTrayIcon(withoutIcon, shootPrimary(), panelTop);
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
            shown = waitUntil([&] { return changedIn(closed, shootPrimary(), aboveTray).height() > 200; }, 5000);
        }
        if (!shown)
            return {};
        settle(500);
        input.press(KEY_UP);
        input.press(KEY_UP);
        // Once the highlight has stopped moving.
        QRect row;
        waitUntil([&] {
            const QRect before = row;
            settle(300);
            row = highlightedRow(shootPrimary());
            return row.isValid() && row == before;
        }, 5000);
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
        EXPECT_TRUE(waitUntil([&] { return !other.isActive(); }, 10000)) << "the other window kept the focus";
        settle(500);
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
