// The real program's tray menu on headless sway (swaybar) and KWin (waybar),
// both with the tray at the right end of the bar, so that every level opens
// leftwards: the menu and each submenu are surfaces of the overlay layer that
// the program places itself. What it asks of the compositor is read from its
// Wayland requests (WAYLAND_DEBUG), what shows from screenshots. Run by
// tests/support/run-on-wayland.sh; skipped elsewhere.
#include "main/rest/NimboRestSoundMenuView.h"
#include "support/AutomationProcess.h"
#include "support/KWinScreenshot.h"
#include "support/WaitUntil.h"
#include "support/WaylandMenuSurfaces.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandTrayHosts.h"
#include "support/WaylandVirtualInput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace WaylandTest;

namespace {

// The first output (where the bar's tray is) as it shows: grim on sway,
// KWin's screenshot interface on KWin (run-on-wayland.sh --screenshots).
QImage shootFirstOutput()
{
    QScreen *screen = QGuiApplication::screenAt({0, 0});
    if (!screen)
        return {};
    if (compositor() != QLatin1String("kwin"))
        return shootOutput(screen->name());
    return shootKWinOutput(screen->name());
}

// What shows where no window is: sway's background, KWin's black.
bool isDesktop(QRgb p)
{
    return isBackground(p) || (compositor() == QLatin1String("kwin") && qRed(p) < 10 && qGreen(p) < 10 && qBlue(p) < 10);
}

// The share of the desktop seen down the inner edges of `frame`, where a
// menu shows its face (and an icon or a letter here and there).
double desktopShare(const QImage &shot, const QRect &frame)
{
    int desktop = 0;
    int seen = 0;
    for (int x : {frame.left() + 3, frame.right() - 3})
        for (int y = frame.top() + 4; y <= frame.bottom() - 4; ++y, ++seen)
            desktop += isDesktop(shot.pixel(x, y)) ? 1 : 0;
    return seen > 0 ? double(desktop) / seen : 1.0;
}

QString describe(const QRect &r)
{
    return QStringLiteral("x %1–%2, y %3–%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

// Walks the menu at the end of `chain` (its surfaces, the first-level menu
// first): each item with an arrow is hovered, in two passes, so that each
// submenu opens twice, again after a sibling; each must lie beside its own
// parent, over none of the menus it opens from, on the output; its own
// submenus are walked in turn. Counts the submenus opened per level.
void walk(WaylandVirtualInput &input, LayerSurfaces &surfaces, QList<LayerSurfaces::Surface> chain, QList<int> &opened)
{
    const LayerSurfaces::Surface parent = chain.constLast();
    const int level = int(chain.size()); // of the submenus opened here
    const QList<int> rows = arrowRows(shootFirstOutput(), parent.frame);
    const QRect output = QGuiApplication::screenAt({0, 0})->geometry();
    QList<int> opens = rows;
    std::optional<LayerSurfaces::Surface> open;
    const auto stillShown = [&] {
        const QList<LayerSurfaces::Surface> now = surfaces.shown();
        return open && std::any_of(now.cbegin(), now.cend(), [&](const LayerSurfaces::Surface &s) { return s.serial == open->serial; });
    };
    for (int pass = 0; pass < 2; ++pass) {
        // The pointer on an item without a submenu closes the one open, so
        // that the next pass opens each anew, the only one of a menu too.
        for (int y = parent.frame.top() + 8; y < parent.frame.bottom() - 8 && stillShown(); y += 10) {
            if (std::none_of(rows.cbegin(), rows.cend(), [&](int row) { return std::abs(row - y) < 16; })) {
                hover(input, {parent.frame.left() + parent.frame.width() / 3, y});
                waitUntil([&] { return !stillShown(); }, 3000);
            }
        }
        for (int y : rows) {
            if (!opens.contains(y))
                continue;
            SCOPED_TRACE(QStringLiteral("level %1, pass %2, the item at y %3 of the menu at %4")
                             .arg(level + 1)
                             .arg(pass + 1)
                             .arg(y)
                             .arg(describe(parent.frame))
                             .toStdString());
            const int before = surfaces.lastSerial();
            hover(input, {parent.frame.left() + parent.frame.width() / 3, y});
            const std::optional<LayerSurfaces::Surface> sub = surfaces.newSince(before, 3000);
            if (!sub) {
                // Not a submenu's arrow after all (a shortcut); a submenu
                // opened once must open again.
                EXPECT_EQ(pass, 0) << "the submenu did not open again";
                opens.removeOne(y);
                continue;
            }
            ++opened[level];
            open = sub;
            const QRect frame = sub->frame;
            const bool beside = std::abs(frame.right() + 1 - parent.frame.left()) <= 2 || std::abs(frame.left() - 1 - parent.frame.right()) <= 2;
            EXPECT_TRUE(beside) << "the submenu at " << describe(frame).toStdString() << " is not beside its parent";
            bool overAMenu = false;
            for (const LayerSurfaces::Surface &above : chain) {
                const bool over = frame.intersects(above.frame.adjusted(4, 0, -4, 0));
                EXPECT_FALSE(over) << "the submenu at " << describe(frame).toStdString() << " lies over the menu at "
                                   << describe(above.frame).toStdString();
                overAMenu = overAMenu || over;
            }
            EXPECT_TRUE(frame.top() <= y && frame.bottom() >= y) << "the submenu at " << describe(frame).toStdString()
                                                                 << " is not beside its item";
            EXPECT_TRUE(output.contains(frame)) << "the submenu leaves the output";
            // Its own face shows where it was placed, not its parent's.
            const QImage shot = shootFirstOutput();
            EXPECT_LT(desktopShare(shot, frame), 0.25) << "the submenu does not show";
            if (beside && !overAMenu && level < 3) {
                QList<LayerSurfaces::Surface> deeper = chain;
                deeper.append(*sub);
                walk(input, surfaces, deeper, opened);
            }
        }
    }
}


// The short rest's submenu of the open menu `menu`: the one its sound panel
// makes that large.
std::optional<LayerSurfaces::Surface> openShortRestMenu(WaylandVirtualInput &input, LayerSurfaces &surfaces,
                                                         const LayerSurfaces::Surface &menu)
{
    for (int y : arrowRows(shootFirstOutput(), menu.frame)) {
        const int before = surfaces.lastSerial();
        hover(input, {menu.frame.left() + menu.frame.width() / 3, y});
        const std::optional<LayerSurfaces::Surface> submenu = surfaces.newSince(before, 3000);
        if (submenu && submenu->frame.width() >= NimboRestSoundMenuView::kWidth
            && submenu->frame.height() >= NimboRestSoundMenuView::kHeight)
            return submenu;
    }
    return std::nullopt;
}

// The windows sway lays out or floats, with their frames.
QList<QPair<QString, QRect>> swayWindows()
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    QList<QPair<QString, QRect>> windows;
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        if (node.contains(QStringLiteral("pid"))) {
            const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
            windows.append({node.value(QStringLiteral("name")).toString(),
                            QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                                  r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt())});
        }
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
    return windows;
}

// The tick marks of the short-rest sound panel inside the menu at `frame`:
// small strokes of the accent colour at the right end of its sound rows,
// told from the panel's accent buttons and segments by their height. Their
// middle points, top first.
QList<QPoint> panelTicks(const QImage &shot, const QRect &frame)
{
    const auto accent = [&](int x, int y) {
        const QRgb p = shot.pixel(x, y);
        return qBlue(p) - qRed(p) > 70 && !isDesktop(p);
    };
    QList<QPoint> ticks;
    const int left = std::max(frame.left(), frame.right() - 60);
    int runStart = -1;
    int runLeft = 0;
    int runRight = 0;
    for (int y = frame.top() + 2; y <= frame.bottom() - 1; ++y) {
        int first = -1;
        int last = -1;
        for (int x = left; x <= frame.right() - 2; ++x)
            if (accent(x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        // A tick is narrow; a button of the accent colour spans the band.
        const bool tick = first >= 0 && last - first <= 16;
        if (tick && runStart < 0) {
            runStart = y;
            runLeft = first;
            runRight = last;
        } else if (tick) {
            runLeft = std::min(runLeft, first);
            runRight = std::max(runRight, last);
        }
        if (!tick && runStart >= 0) {
            if (y - runStart >= 4 && y - runStart <= 16)
                ticks.append({(runLeft + runRight) / 2, (runStart + y - 1) / 2});
            runStart = -1;
        }
    }
    return ticks;
}
// The real program with its icon in the bar's tray at the right end: sway's
// own bar on sway, waybar on KWin.
class StatusMenuOnWayland : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const bool sway = compositor() == QLatin1String("sway");
        const bool kwin = compositor() == QLatin1String("kwin");
        if (QGuiApplication::platformName() != QLatin1String("wayland") || (!sway && !kwin))
            GTEST_SKIP() << "needs headless sway or KWin (tests/support/run-on-wayland.sh)";
        if (kwin && (QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty() || shootFirstOutput().isNull()))
            GTEST_SKIP() << "needs waybar, the tray host, and KWin's screenshots (tests/support/run-on-wayland.sh --kwin --screenshots)";
        ASSERT_TRUE(input.isReady()) << "the compositor lends the test no pointer";
        if (sway) {
            ASSERT_TRUE(swayBar.emplace().start()) << "swaybar offers no tray";
        } else {
            ASSERT_TRUE(waybar.emplace().start(Waybar::Tray::right)) << "waybar offers no tray";
        }
        ASSERT_TRUE(logs.isValid());
        app.errorFile = log;
        app.prepareSettings = [this](UserDefaults &settings) {
            settings.setValue(QStringLiteral("onboardingPresented"), true);
            prepare(settings);
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
                   {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")},
                   {QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client")}});
        ASSERT_TRUE(waitUntil([&] { return !(icon = rightmostTrayIcon(shootFirstOutput())).isNull(); }, 30000))
            << "the program's icon never showed in the bar";
    }

    virtual void prepare(UserDefaults &settings) { Q_UNUSED(settings); }

    WaylandVirtualInput input{outputLayoutSize()};
    std::optional<SwayBar> swayBar;
    std::optional<Waybar> waybar;
    QTemporaryDir logs;
    QString log = logs.filePath(QStringLiteral("wayland.log"));
    AutomationProcess app;
    LayerSurfaces surfaces{log};
    QPoint icon;
};

} // namespace

// Every submenu of every level, opened twice in each of two openings of the
// menu, lies beside the menu it opens from, never over it nor over the
// menus further up; Escape then closes the open levels one by one, the
// first-level menu last.
TEST_F(StatusMenuOnWayland, EverySubmenuOpensBesideItsOwnParentAndEscapeClosesTheMenu)
{
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
        const std::optional<LayerSurfaces::Surface> menu = openTrayMenu(input, surfaces, icon);
        ASSERT_TRUE(menu) << "a click on the icon at " << icon.x() << "," << icon.y() << " opened no menu";
        EXPECT_NE(menu->keyboard, 0) << "the menu asks for no keys";
        QList<int> opened(4, 0);
        walk(input, surfaces, {*menu}, opened);
        // A fresh home with two outputs: nine submenus of the menu; Rest
        // Settings' two and Display Adjustments' one; the three of Cover
        // Style; each opened twice in each walk of its parent. Fewer: a
        // submenu did not open where its item was hovered.
        EXPECT_GE(opened[1], 9 * 2) << "submenus of the menu did not open";
        EXPECT_GE(opened[2], 3 * 2 * 2) << "submenus of the second level did not open";
        EXPECT_GE(opened[3], 3 * 2 * 4) << "submenus of the third level did not open";

        // Escape closes the newest level each time, the menu last.
        ASSERT_FALSE(surfaces.shown().isEmpty()) << "the menu closed by itself";
        for (int open = int(surfaces.shown().size()); open > 0; --open) {
            input.press(KEY_ESC);
            ASSERT_TRUE(waitUntil([&] { return surfaces.shown().size() < open; }, 5000))
                << "Escape did not close the menu's last level of " << open;
            EXPECT_EQ(surfaces.shown().size(), open - 1) << "Escape closed more than the last level";
        }
        const QRect frame = menu->frame;
        EXPECT_TRUE(waitUntil([&] {
            const QImage shot = shootFirstOutput();
            return !shot.isNull() && desktopShare(shot, frame) > 0.9;
        })) << "the menu is still drawn";
    }
}

// The short rest's sound panel inside the open menu shows each choice as it
// is made and stays usable: a sound chosen moves the tick, a tab switched
// shows that tab's choices, and the panel's start button then starts the
// rest. What is stored is read over the automation socket, what is drawn
// from screenshots.
class SoundPanelOnWayland : public StatusMenuOnWayland
{
protected:
    void prepare(UserDefaults &settings) override { settings.setValue(QStringLiteral("preferredShortRestSound"), QStringLiteral("creek")); }
};

TEST_F(SoundPanelOnWayland, ChoicesInTheOpenMenuShowAtOnceAndItsStartButtonStartsARest)
{
    const std::optional<LayerSurfaces::Surface> menu = openTrayMenu(input, surfaces, icon);
    ASSERT_TRUE(menu) << "a click on the icon at " << icon.x() << "," << icon.y() << " opened no menu";
    const std::optional<LayerSurfaces::Surface> submenu = openShortRestMenu(input, surfaces, *menu);
    ASSERT_TRUE(submenu) << "no submenu of the menu at " << describe(menu->frame).toStdString() << " holds the sound panel";
    const QRect frame = submenu->frame;

    // The short-rest tab shows first, with the stored sound ticked: Creek,
    // the fourth of Mute, Random, Ocean Waves, Creek, Gentle Rain, ….
    ASSERT_EQ(app.result(QStringLiteral("get_status")).value(QStringLiteral("short_rest_default_sound")).toString(),
              QStringLiteral("creek"));
    QList<QPoint> ticks;
    ASSERT_TRUE(waitUntil([&] { return (ticks = panelTicks(shootFirstOutput(), frame)).size() == 1; }, 5000))
        << "the panel at " << describe(frame).toStdString() << " shows " << ticks.size() << " ticks";
    // The panel's own places, from the tick's (its rows lie 32 apart).
    const QPoint creek = ticks.constFirst();
    const int firstRow = creek.y() - 3 * 32;
    const int panelLeft = creek.x() - 281;
    const int tabs = firstRow - 37;
    const auto tickedRows = [&] {
        QList<int> rows;
        for (const QPoint &tick : panelTicks(shootFirstOutput(), frame))
            rows.append(qRound((tick.y() - firstRow) / 32.0));
        return rows;
    };

    // Gentle Rain, the row beneath: stored, and the tick moves there.
    input.click({panelLeft + 120, creek.y() + 32});
    EXPECT_TRUE(waitUntil([&] {
        return app.result(QStringLiteral("get_status")).value(QStringLiteral("short_rest_default_sound")).toString()
               == QLatin1String("gentleRain");
    }, 5000)) << "the choice was not stored";
    QList<int> rows;
    EXPECT_TRUE(waitUntil([&] { return (rows = tickedRows()) == QList<int>{4}; }, 5000))
        << "after choosing Gentle Rain the ticked rows are " << ::testing::PrintToString(std::vector<int>(rows.cbegin(), rows.cend()));

    // The ambient tab: its own choices, the stored ambient sound ticked.
    input.click({panelLeft + 84, tabs});
    const QStringList ambient{QStringLiteral("random"), QStringLiteral("oceanWaves"), QStringLiteral("creek"),
                              QStringLiteral("gentleRain"), QStringLiteral("fireplace"), QStringLiteral("nightTrain")};
    const qsizetype ambientRow =
        ambient.indexOf(app.result(QStringLiteral("get_status")).value(QStringLiteral("ambient_sound_selection")).toString());
    ASSERT_GE(ambientRow, 0);
    ASSERT_NE(ambientRow, 4) << "the ambient sound ticked would not tell the tabs apart";
    EXPECT_TRUE(waitUntil([&] { return (rows = tickedRows()) == QList<int>{int(ambientRow)}; }, 5000))
        << "on the ambient tab the ticked rows are " << ::testing::PrintToString(std::vector<int>(rows.cbegin(), rows.cend()));

    // Back on the short-rest tab, its start button starts the rest.
    input.click({panelLeft + 228, tabs});
    EXPECT_TRUE(waitUntil([&] { return tickedRows() == QList<int>{4}; }, 5000)) << "the short-rest tab did not show again";
    input.click({panelLeft + 156, firstRow + 312});
    EXPECT_TRUE(waitUntil([&] {
        return app.result(QStringLiteral("get_status")).value(QStringLiteral("short_rest_ends_at")).isString();
    }, 10000)) << "the start button started no rest";
}

// "Keyboard Menu…", the short rest submenu's last item, opens the keyboard
// menu as a menu: floating at its own size over the user's window, which
// sway keeps in its place (it tiled the menu as a window titled Nimbrella
// beside it, halving it); the menu shows and answers keys.
TEST_F(StatusMenuOnWayland, TheKeyboardMenuFloatsAtItsOwnSizeOverTheUsersWindowAndAnswersKeys)
{
    if (compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    // The user's window, tiled over the first output's workspace.
    QWidget users;
    users.setWindowTitle(QStringLiteral("the user's window"));
    users.show();
    const auto usersFrame = [] {
        for (const auto &[name, frame] : swayWindows())
            if (name == QLatin1String("the user's window"))
                return frame;
        return QRect();
    };
    ASSERT_TRUE(waitUntil([&] { return usersFrame().width() > 1000; })) << "sway did not tile the user's window";
    settle(300);
    const QRect whole = usersFrame();

    const std::optional<LayerSurfaces::Surface> menu = openTrayMenu(input, surfaces, icon);
    ASSERT_TRUE(menu) << "a click on the icon opened no menu";
    const std::optional<LayerSurfaces::Surface> shortRest = openShortRestMenu(input, surfaces, *menu);
    ASSERT_TRUE(shortRest) << "the short rest submenu did not open";
    const QPoint item(shortRest->frame.left() + shortRest->frame.width() / 3, shortRest->frame.bottom() - 14);
    const int before = surfaces.lastSerial();
    hover(input, item);
    input.click(item);
    const std::optional<LayerSurfaces::Surface> keyboardMenu = surfaces.newSince(before, 4000);
    ASSERT_TRUE(keyboardMenu) << "no keyboard menu opened";
    QStringList windows;
    for (const auto &[name, frame] : swayWindows())
        windows << name;
    EXPECT_EQ(windows, QStringList{QStringLiteral("the user's window")}) << "sway lays out the program's windows";
    EXPECT_EQ(usersFrame(), whole) << "the user's window lost its place";
    const QRect frame = keyboardMenu->frame;
    EXPECT_LT(frame.width(), 600) << describe(frame).toStdString();
    EXPECT_LT(frame.height(), 600) << describe(frame).toStdString();
    EXPECT_LT(desktopShare(shootFirstOutput(), frame), 0.25) << "the keyboard menu does not show";
    EXPECT_EQ(surfaces.shown().size(), 1) << "the status menu stayed open";

    // Its keys: it opens on its first item, "Start a 5 min Rest", which
    // Return starts.
    input.press(KEY_ENTER);
    EXPECT_TRUE(waitUntil([&] { return surfaces.shown().isEmpty(); }, 5000)) << "Return did not close the keyboard menu";
    EXPECT_TRUE(waitUntil([&] { return app.result(QStringLiteral("get_status")).value(QStringLiteral("short_rest_ends_at")).isString(); }))
        << "Return on the first item started no short rest";
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}
