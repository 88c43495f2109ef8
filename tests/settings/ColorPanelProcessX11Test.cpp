// The colour panel of the settings as a user meets it under a window
// manager: the real program on an X server with openbox and a tray host, its
// text page opened and its colour well clicked with the pointer.
// Run by tests/support/run-on-xvfb.sh --window-manager --tray; skipped
// without X11, xdotool, xprop or the accessibility bus.
#include "support/SettingsOverAccessibility.h"

#include "main/style-editor/NimboColorWell.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The shown window called exactly `title`; none while there is none.
std::optional<QString> windowNamed(const QString &title)
{
    const QStringList ids = outputOf(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--name"),
                                                               QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return std::nullopt;
    return ids.last();
}

QRect geometryOf(const QString &window)
{
    const QString shell = outputOf(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    auto value = [&shell](const char *key) {
        const QRegularExpression line(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(key)), QRegularExpression::MultilineOption);
        return line.match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// The window manager's stacking order, bottom to top, as window numbers.
QList<qulonglong> stacking()
{
    QList<qulonglong> ids;
    const QString line = outputOf(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    for (QRegularExpressionMatchIterator it = id.globalMatch(line); it.hasNext();)
        ids << it.next().captured(0).toULongLong(nullptr, 16);
    return ids;
}

qulonglong activeX11Window()
{
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    return id.match(outputOf(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}))
        .captured(0)
        .toULongLong(nullptr, 16);
}

class ColorPanelOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        for (const char *tool : {"xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is needed";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        if (stacking().isEmpty() && outputOf(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                        .contains(QStringLiteral("not found")))
            GTEST_SKIP() << "needs a window manager (run-on-xvfb.sh --window-manager)";
        app.prepareSettings = [](UserDefaults &settings) {
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
        };
        // With the session's own display services, as a user's program has them.
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella 设置")};
};

} // namespace

// The style editor's colour panel opens beside the editor, clear of its
// section buttons and of the well that opened it, and a click on the editor
// keeps it above the editor, open.
TEST_F(ColorPanelOnX11, ThePanelOpensBesideTheEditorAndStaysAboveIt)
{
    pages.openPage(QStringLiteral("屏幕遮罩"));
    pages.clickWhenShown(QStringLiteral("编辑默认样式…"));
    std::optional<QString> editor, panel;
    ASSERT_TRUE(waitUntilShown([&] { return (editor = windowNamed(QStringLiteral("编辑样式"))).has_value(); }))
        << "the style editor opens";
    std::optional<SpiNode> tab;
    ASSERT_TRUE(waitUntilShown([&] { return (tab = pages.showing(QStringLiteral("文字"), {}, QStringLiteral("label"))).has_value(); }));
    const std::optional<QRect> tabBox = accessibility.extents(tab->reference);
    pages.click(*tab);
    pages.clickWhenShown(QStringLiteral("显示自定义文字"));
    std::optional<SpiNode> well;
    ASSERT_TRUE(waitUntilShown([&] { return (well = pages.showing(QStringLiteral("文字颜色"), QStringLiteral("push button"))).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    const std::optional<QRect> wellBox = accessibility.extents(well->reference);
    ASSERT_TRUE(wellBox && tabBox);
    pages.click(*well);
    ASSERT_TRUE(waitUntilShown([&] { return (panel = windowNamed(QStringLiteral("文字颜色"))).has_value(); }))
        << "the colour panel shows";
    // Beside the editor where the screen has room (two monitors); where it has
    // not (one of 1280x1024), the panel keeps clear of the sections and the well.
    QRect panelFrame;
    const QRect editorFrame = geometryOf(*editor);
    waitUntilShown([&] {
        panelFrame = geometryOf(*panel);
        return !panelFrame.intersects(*wellBox) && !panelFrame.intersects(*tabBox);
    });
    const auto described = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_FALSE(panelFrame.intersects(*wellBox)) << "panel " << described(panelFrame) << " over its well " << described(*wellBox);
    EXPECT_FALSE(panelFrame.intersects(*tabBox)) << "panel " << described(panelFrame) << " over the tab " << described(*tabBox);
    // The screens' usable areas as the window manager counts them.
    const auto native = [](const QScreen *s) {
        const QRect area = s->availableGeometry();
        const qreal ratio = s->devicePixelRatio();
        return QRect(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio), qRound(area.height() * ratio));
    };
    const QScreen *own = QGuiApplication::screenAt(QPoint(qRound(editorFrame.center().x() / qApp->devicePixelRatio()),
                                                          qRound(editorFrame.center().y() / qApp->devicePixelRatio())));
    if (!own)
        own = QGuiApplication::primaryScreen();
    QList<QRect> others;
    for (const QScreen *other : QGuiApplication::screens())
        if (other != own)
            others << native(other);
    const QRect clear = NimboColorWell::besideWindow(panelFrame.size(), editorFrame, *wellBox, native(own), others);
    if (!clear.intersects(editorFrame))
        EXPECT_FALSE(panelFrame.intersects(editorFrame)) << "panel " << described(panelFrame) << " over the editor " << described(editorFrame);

    // A click on the editor's title bar makes it the active window, raised;
    // the panel stays above it, open.
    const qulonglong panelID = panel->toULongLong(), editorID = editor->toULongLong();
    SettingsOverAccessibility::clickAt(QPoint(editorFrame.center().x(), editorFrame.top() - 8));
    ASSERT_TRUE(waitUntilShown([&] { return activeX11Window() == editorID; })) << "the click activates the editor";
    const QList<qulonglong> order = stacking();
    ASSERT_TRUE(order.contains(panelID) && order.contains(editorID));
    EXPECT_GT(order.indexOf(panelID), order.indexOf(editorID)) << "the panel went below the editor it serves";
    EXPECT_TRUE(windowNamed(QStringLiteral("文字颜色"))) << "the panel stays open";
    // It still takes the keyboard when chosen.
    SettingsOverAccessibility::clickAt(QPoint(panelFrame.center().x(), panelFrame.top() + 8));
    EXPECT_TRUE(waitUntilShown([&] { return activeX11Window() == panelID; })) << "a click chooses the panel";

    // A click inside the editor, on its tab (as one goes back to the editor
    // to look at the preview), raises the editor again: the panel stays above.
    SettingsOverAccessibility::clickAt(tabBox->center());
    ASSERT_TRUE(waitUntilShown([&] { return activeX11Window() == editorID; })) << "the click activates the editor";
    // The stacking once the window manager has restacked after the click
    // (the panel buried as soon as it is).
    const auto settled = [&] {
        QList<qulonglong> now;
        for (int i = 0; i < 8; ++i) {
            now = stacking();
            if (now.indexOf(panelID) < now.indexOf(editorID))
                break;
            QThread::msleep(200);
        }
        return now;
    };
    QList<qulonglong> later = settled();
    EXPECT_GT(later.indexOf(panelID), later.indexOf(editorID)) << "a second click on the editor buried the panel";
    EXPECT_TRUE(windowNamed(QStringLiteral("文字颜色"))) << "the panel stays open";
    // And again, a click on the editor while it has the keyboard already.
    SettingsOverAccessibility::clickAt(tabBox->center());
    later = settled();
    EXPECT_GT(later.indexOf(panelID), later.indexOf(editorID)) << "a click on the active editor buried the panel";
}
