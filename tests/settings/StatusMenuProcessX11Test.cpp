// The status menu and the pages it leads to as a user reaches them: the real
// program on an X server of its own with a tray host, its icon clicked in the
// tray, its menu and settings read and pressed over the accessibility bus.
// Run by tests/support/run-on-xvfb.sh --tray; skipped without X11, the tray
// host, xdotool or the bus.
#include "support/SettingsOverAccessibility.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class StatusMenuOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        for (const char *tool : {"xdotool", "xwininfo", "trayer"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is needed";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
    }

    void start(const QString &language)
    {
        app.prepareSettings = [language](UserDefaults &settings) {
            settings.setValue(QStringLiteral("appLanguage"), language);
        };
        // The displays are the server's monitors, where covers show.
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                   {QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), displaySizes()}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
    }

    static QString displaySizes()
    {
        QStringList sizes;
        for (const QScreen *screen : QGuiApplication::screens())
            sizes << QStringLiteral("%1x%2").arg(screen->geometry().width()).arg(screen->geometry().height());
        return sizes.join(QLatin1Char(','));
    }

    // Where the program's icon sits in the tray host: the window embedded
    // in its panel.
    static std::optional<QRect> trayIcon()
    {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!tree.waitForFinished(10000))
            return std::nullopt;
        // The panel's subtree is the lines indented deeper than it, down to
        // "0x400006 "Nimbrella": ("nimbrella" "Nimbrella")  22x22+0+0  +1897+1".
        static const QRegularExpression icon(
            QStringLiteral("\\(\"nimbrella\" \"[^\"]*\"\\)\\s+(\\d+)x(\\d+)[-+]\\d+[-+]\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
        const auto indent = [](const QString &line) {
            qsizetype spaces = 0;
            while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
                ++spaces;
            return spaces;
        };
        qsizetype panelIndent = -1;
        for (const QString &line : QString::fromLocal8Bit(tree.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (panelIndent < 0) {
                if (line.contains(QStringLiteral("(\"panel\" \"trayer\")")))
                    panelIndent = indent(line);
                continue;
            }
            if (line.trimmed().isEmpty())
                continue;
            if (indent(line) <= panelIndent)
                break;
            if (const QRegularExpressionMatch found = icon.match(line); found.hasMatch())
                return QRect(found.captured(3).toInt(), found.captured(4).toInt(), found.captured(1).toInt(),
                             found.captured(2).toInt());
        }
        return std::nullopt;
    }

    // The name the tray host reads from the icon's window.
    static std::optional<QString> trayIconName()
    {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!tree.waitForFinished(10000))
            return std::nullopt;
        static const QRegularExpression line(QStringLiteral("0x[0-9a-f]+ \"(.*)\": \\(\"nimbrella\" \"[^\"]*\"\\)\\s+\\d+x\\d+"));
        bool inPanel = false;
        for (const QString &text : QString::fromLocal8Bit(tree.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            inPanel = inPanel || text.contains(QStringLiteral("(\"panel\" \"trayer\")"));
            if (const QRegularExpressionMatch found = line.match(text); inPanel && found.hasMatch())
                return found.captured(1);
        }
        return std::nullopt;
    }

    // Opens the status menu with a click on the icon and walks `path` of
    // submenus, clicking each.
    void openStatusMenu(const QStringList &path = {})
    {
        std::optional<QRect> icon;
        ASSERT_TRUE(waitUntilShown([&] { return (icon = trayIcon()).has_value(); })) << "the icon embeds in the tray";
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(icon->center().x()),
                           QString::number(icon->center().y()), QStringLiteral("click"), QStringLiteral("1")});
        for (const QString &submenu : path)
            clickMenuItem(submenu);
    }

    // Clicks the menu item called `name` once its menu is on the screen: a
    // menu is said to show before the X server maps it, and a click before
    // that lands beneath it and closes every menu.
    void clickMenuItem(const QString &name)
    {
        std::optional<QRect> box;
        ASSERT_TRUE(waitUntilShown([&] {
            const std::optional<SpiNode> item = pages.showing(name, QStringLiteral("menu item"));
            box = item ? accessibility.extents(item->reference) : std::nullopt;
            return box && menuMappedAt(box->center());
        })) << name.toStdString() << " in: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
        SettingsOverAccessibility::clickAt(box->center());
    }

    // Whether the window under `point` is a pop-up (one the window manager
    // leaves alone), as menus are, rather than what lies beneath them.
    static bool menuMappedAt(const QPoint &point)
    {
        QProcess pointer;
        pointer.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                                  QString::number(point.y()), QStringLiteral("getmouselocation"),
                                                  QStringLiteral("--shell")});
        if (!pointer.waitForFinished(10000))
            return false;
        static const QRegularExpression windowLine(QStringLiteral("^WINDOW=(\\d+)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch window = windowLine.match(QString::fromLocal8Bit(pointer.readAllStandardOutput()));
        if (!window.hasMatch())
            return false;
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.captured(1)});
        return info.waitForFinished(10000)
            && QString::fromLocal8Bit(info.readAllStandardOutput()).contains(QStringLiteral("Override Redirect State: yes"));
    }

    // The colour a user sees at `point` of the X screen.
    static QColor colourAt(const QPoint &point)
    {
        // The root window spans every monitor from the primary one's origin.
        return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella 设置")};
};

} // namespace

// Chosen on the general page of an English program, Chinese rebuilds the
// status menu in Chinese.
TEST_F(StatusMenuOnX11, ChoosingChineseInThePickerShowsTheMenuInChinese)
{
    start(QStringLiteral("en"));
    openStatusMenu();
    QStringList names;
    ASSERT_TRUE(waitUntilShown([&] {
        names = pages.shownNames();
        return names.contains(QStringLiteral("Rest Settings")) && names.contains(QStringLiteral("Quit Nimbrella"));
    })) << names.join(QStringLiteral(" | ")).toStdString();
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});

    pages.setWindowTitle(QStringLiteral("Nimbrella Settings"));
    pages.openPage(QStringLiteral("General"));
    // The language picker shows the language in use.
    pages.choose(QStringLiteral("English"), QStringLiteral("简体中文"));
    // The window is built again in the new language.
    pages.setWindowTitle(QStringLiteral("Nimbrella 设置"));
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("Nimbrella 设置"), QStringLiteral("frame")).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();

    openStatusMenu();
    EXPECT_TRUE(waitUntilShown([&] {
        names = pages.shownNames();
        return names.contains(QStringLiteral("休息设置")) && names.contains(QStringLiteral("退出 Nimbrella"));
    })) << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Rest Settings")));
    EXPECT_FALSE(names.contains(QStringLiteral("Quit Nimbrella")));
}

// The style menu's two entries open the Screen Cover tab on the section they
// name, from whatever page the window showed.
TEST_F(StatusMenuOnX11, TheStyleLibraryAndDisplaySettingsItemsLandOnTheirSections)
{
    start(QStringLiteral("zh-Hans"));
    pages.openPage(QStringLiteral("通用"));
    ASSERT_TRUE(waitUntilShown([&] {
        for (const SpiNode &box : pages.shown(QStringLiteral("combo box")))
            if (box.text == QStringLiteral("简体中文"))
                return true;
        return false;
    }))
        << "the language picker of the general page";

    const QStringList styleMenu{QStringLiteral("休息设置"), QStringLiteral("遮罩样式")};
    const auto library = [&] { return pages.showing(QStringLiteral("创建样式…"), QStringLiteral("push button")).has_value(); };
    const auto displays = [&] {
        return pages.showing(QStringLiteral("在 Built-in Display 上全屏预览"), QStringLiteral("push button")).has_value();
    };
    openStatusMenu(styleMenu);
    clickMenuItem(QStringLiteral("打开样式库…"));
    EXPECT_TRUE(waitUntilShown([&] { return library() && !displays(); })) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();

    openStatusMenu(styleMenu);
    clickMenuItem(QStringLiteral("显示器设置…"));
    EXPECT_TRUE(waitUntilShown([&] { return displays() && !library(); })) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
}

// A background colour chosen for a style and previewed covers the display in
// that colour. The global look's own appearance page is shown by no tab or
// menu: the Screen Cover tab's style editor is where a user changes it.
TEST_F(StatusMenuOnX11, ABackgroundColourChosenAndPreviewedCoversTheDisplayInIt)
{
    start(QStringLiteral("zh-Hans"));
    pages.openPage(QStringLiteral("屏幕遮罩"));
    pages.clickWhenShown(QStringLiteral("创建样式…"), QStringLiteral("push button"));
    // The background picker shows the new style's kind.
    const QStringList kinds{QStringLiteral("潮汐柔光"), QStringLiteral("透明磨砂"), QStringLiteral("竖纹玻璃"),
                            QStringLiteral("纯色遮罩"), QStringLiteral("自选媒体")};
    QString kind;
    ASSERT_TRUE(waitUntilShown([&] {
        for (const SpiNode &node : pages.shown(QStringLiteral("combo box")))
            if (kinds.contains(node.text))
                kind = node.text;
        return !kind.isEmpty();
    })) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    if (kind != QLatin1String("纯色遮罩"))
        pages.choose(kind, QStringLiteral("纯色遮罩"));
    pages.clickWhenShown(QStringLiteral("遮罩颜色"), QStringLiteral("push button"));

    // The colour panel: its hexadecimal field, typed into.
    std::optional<SpiNode> field;
    ASSERT_TRUE(waitUntilShown([&] {
        for (const SpiNode &node : pages.shown(QStringLiteral("text")))
            if (node.name.startsWith(QStringLiteral("HTML")))
                field = node;
        return field.has_value();
    })) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    pages.click(*field);
    const QColor chosen(0x1e, 0x7a, 0x44);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), chosen.name()});

    // A style's preview shows on one display, the primary one.
    pages.clickWhenShown(QStringLiteral("全屏预览"), QStringLiteral("push button"));
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    for (const QPoint &corner : {area.bottomLeft() + QPoint(40, -40), area.bottomRight() + QPoint(-40, -40)}) {
        QColor seen;
        EXPECT_TRUE(waitUntilShown([&] {
            seen = colourAt(corner);
            return std::abs(seen.red() - chosen.red()) <= 2 && std::abs(seen.green() - chosen.green()) <= 2
                && std::abs(seen.blue() - chosen.blue()) <= 2;
        })) << "at " << corner.x() << "," << corner.y() << ": " << seen.name().toStdString();
    }
}

// Another window opened from the tray comes in front of the settings, which
// stay open behind it.
TEST_F(StatusMenuOnX11, SettingsStayOpenBehindTheReminderList)
{
    start(QStringLiteral("zh-Hans"));
    pages.openPage(QStringLiteral("通用"));
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("Nimbrella 设置"), QStringLiteral("frame")).has_value(); }));
    openStatusMenu({QStringLiteral("定时提醒")});
    clickMenuItem(QStringLiteral("查看提醒…"));
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("创建提醒…"), QStringLiteral("push button")).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    QThread::msleep(500);
    EXPECT_TRUE(pages.showing(QStringLiteral("Nimbrella 设置"), QStringLiteral("frame")).has_value())
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
}

// At twice the density the icon fills the square slot a 24-pixel panel gives
// it, as at the usual density: Qt asks for 22 scaled pixels, 44 device pixels,
// and the host gave a slot that wide but only 22 tall, the icon in one half.
TEST_F(StatusMenuOnX11, TheTrayIconFillsItsSlotAtTwiceTheDensity)
{
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
               {QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")},
               {QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), displaySizes()}});
    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntilShown([&] { return (icon = trayIcon()).has_value(); })) << "the icon embeds in the tray";
    waitUntilShown([&] {
        icon = trayIcon();
        return icon && icon->width() == icon->height();
    });
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(22, 22)) << "the slot of the panel run-on-xvfb.sh --tray starts, 24 pixels thick";
}

// The icon is drawn for the panel beneath it, looked at once while nothing
// moves: a menu refresh takes no copy of the screen, so a window passing
// over the icon while the menu refreshes leaves its colour alone.
TEST_F(StatusMenuOnX11, AMenuRefreshDoesNotLookAtThePanelAgain)
{
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
               {QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), displaySizes()}});
    const auto shot = [](const QRect &r) {
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    };
    const auto keepAwake = [&](const char *mode) {
        EXPECT_TRUE(app.call(QStringLiteral("set_keep_awake_mode"), {{"mode", mode}}).value("ok").toBool());
    };
    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntilShown([&] { return (icon = trayIcon()).has_value(); })) << "the icon embeds in the tray";
    keepAwake("keepDisplayAwake");
    keepAwake("system");
    // Settled: the icon stays where it is and as it is drawn.
    QImage before;
    ASSERT_TRUE(waitUntilShown([&] {
        const std::optional<QRect> now = trayIcon();
        const QImage drawn = now ? shot(*now) : QImage();
        const bool settled = now == icon && drawn == before;
        icon = now;
        before = drawn;
        return settled && icon;
    }));

    // A window of the panel's opposite lightness over most of the icon: the
    // colour under the icon is then the window's. Its right edge shows
    // whether the icon was drawn anew (its keep-awake mark lies there).
    QList<QRgb> pixels;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            pixels.append(before.pixel(x, y));
    std::nth_element(pixels.begin(), pixels.begin() + pixels.size() / 2, pixels.end(),
                     [](QRgb a, QRgb b) { return qGray(a) < qGray(b); });
    const QColor over = qGray(pixels[pixels.size() / 2]) < 128 ? QColor(Qt::white) : QColor(Qt::black);
    const QRect edge(icon->right() - icon->width() / 4 + 1, icon->top(), icon->width() / 4, icon->height());
    const QImage edgeBefore = shot(edge);
    QWidget cover(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, over);
    cover.setPalette(palette);
    cover.setAutoFillBackground(true);
    cover.setGeometry(icon->x(), icon->y(), icon->width() - edge.width(), icon->height());
    cover.show();
    // This process paints it: its events are handled while waiting.
    ASSERT_TRUE(waitUntil([&] { return shot(*icon).pixelColor(1, icon->height() / 2) == over; }, 20000));

    keepAwake("keepDisplayAwake");
    ASSERT_TRUE(waitUntil([&] { return shot(edge) != edgeBefore; }, 20000)) << "the keep-awake mark shows";
    keepAwake("system");
    EXPECT_TRUE(waitUntil([&] { return shot(edge) == edgeBefore; }, 20000)) << "the icon was drawn for the window over it";
    cover.hide();
    EXPECT_TRUE(waitUntil([&] { return shot(*icon) == before; }, 20000)) << "the icon was drawn for the window over it";
}

// The brightness scenes fill in their status line once the displays are
// read, after the submenu opened to the left of its parent at the tray's
// screen edge: it grew rightwards over its parent, hiding the highlighted
// item (48 px at 96 dpi, 98 px at 192). It stays beside it.
TEST_F(StatusMenuOnX11, TheBrightnessScenesSubmenuStaysBesideItsParentAsItFillsIn)
{
    start(QStringLiteral("en"));
    openStatusMenu({QStringLiteral("Display Adjustments"), QStringLiteral("Brightness Scenes")});
    std::optional<SpiNode> status;
    ASSERT_TRUE(waitUntilShown([&] {
        for (const SpiNode &node : pages.shown(QStringLiteral("menu item")))
            if (node.name.startsWith(QStringLiteral("Current brightness")))
                status = node;
        return status.has_value();
    })) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    const std::optional<SpiNode> parentItem = pages.showing(QStringLiteral("Brightness Scenes"), QStringLiteral("menu item"));
    ASSERT_TRUE(parentItem);
    const std::optional<QRect> parent = accessibility.extents(parentItem->reference);
    ASSERT_TRUE(parent);
    for (const QString &name : {QStringLiteral("Save Current as Day Brightness"), QStringLiteral("Save Current as Night Brightness")}) {
        const std::optional<SpiNode> item = pages.showing(name, QStringLiteral("menu item"));
        ASSERT_TRUE(item) << name.toStdString();
        const std::optional<QRect> frame = accessibility.extents(item->reference);
        ASSERT_TRUE(frame);
        // Side by side: no column of the screen shows both.
        EXPECT_TRUE(frame->right() < parent->left() || frame->left() > parent->right())
            << name.toStdString() << " at x " << frame->left() << "–" << frame->right() << " over its parent's item at x "
            << parent->left() << "–" << parent->right();
    }
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("Escape"),
                                                  QStringLiteral("Escape")});
}

// The icon's window carries the spoken label (the brand, then what the
// program is doing, in words), which the tray host and assistive tools read;
// not the bare program name.
TEST_F(StatusMenuOnX11, TheTrayIconWindowIsNamedAfterItsLabel)
{
    start(QStringLiteral("en"));
    std::optional<QString> name;
    ASSERT_TRUE(waitUntilShown([&] {
        name = trayIconName();
        return name && name->contains(QStringLiteral(" · "));
    })) << "named " << name.value_or(QStringLiteral("(no icon)")).toStdString();
    // Its parts are joined as English joins them, not with a Chinese comma.
    EXPECT_TRUE(name->startsWith(QStringLiteral("Nimbrella, "))) << name->toStdString();
    EXPECT_FALSE(name->contains(QStringLiteral("\uff0c"))) << name->toStdString();
}
