// A shortcut recorded on the shortcuts page of the real program, with its
// X11 hot keys, then pressed: the key that was recorded is the one that
// works. Run by tests/support/run-on-xvfb.sh; skipped without X11, xdotool or
// the accessibility bus.
#include "support/SettingsOverAccessibility.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

class ShortcutRecordingOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is needed to press keys";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        app.prepareSettings = [](UserDefaults &settings) {
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                   {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
    }

    int restingDisplays()
    {
        int resting = 0;
        const QJsonArray displays = app.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray();
        for (const QJsonValue &display : displays)
            resting += display.toObject().value(QStringLiteral("resting")).toBool() ? 1 : 0;
        return resting;
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella 设置")};
};

} // namespace

// Ctrl with the keypad's 1 (Num Lock off, as xdotool's KP_End presses that
// key) becomes the scope shortcut; the top row's 1 with Ctrl is another key
// and leaves the covers alone.
TEST_F(ShortcutRecordingOnX11, AKeypadShortcutRecordedInSettingsFiresFromTheKeypad)
{
    pages.openPage(QStringLiteral("快捷键"));
    pages.clickWhenShown(QStringLiteral("更改 当前休息范围"));
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("正在录制。按下新的组合键，或按 Esc 取消。")).has_value(); }))
        << "recording: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+KP_End")});
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("快捷键已更新。")).has_value(); }))
        << "the keypad key is taken: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();

    ASSERT_EQ(restingDisplays(), 0);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+KP_End")});
    EXPECT_TRUE(waitUntilShown([&] { return restingDisplays() > 0; })) << "the keypad key covers the scope";
    // The top row first: when it did nothing, the keypad takes the covers away.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+1")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+KP_End")});
    EXPECT_TRUE(waitUntilShown([&] { return restingDisplays() == 0; })) << "the top row's 1 is not the keypad's";
}
