// The real program driven by the keyboard alone, as a person who uses no
// pointer does, and read over the accessibility bus as a screen reader reads
// it. Run by tests/support/run-on-xvfb.sh under a window manager; skipped
// without X11, xdotool or the bus.
#include "support/SettingsOverAccessibility.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

void press(const QString &keys) { QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

class KeyboardAccessOnX11 : public ::testing::Test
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
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
    }

    // The showing page tabs, in the toolbar's order.
    QList<SpiNode> tabs() { return pages.shown(QStringLiteral("page tab")); }

    // The names of the selected tabs and of the one with the focus.
    QString selectedTab()
    {
        QStringList selected;
        for (const SpiNode &tab : tabs())
            if (tab.has(SpiState::selected))
                selected << tab.name;
        return selected.join(QStringLiteral(" + "));
    }
    QString focusedName()
    {
        for (const SpiNode &node : accessibility.tree(pages.attach()))
            if (node.showing && node.focused)
                return node.role + QStringLiteral(" ") + node.name;
        return {};
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella Settings")};
};

} // namespace

// The ten tabs are one tab list: Ctrl+Tab and Ctrl+Page Down change the
// page from anywhere, Tab reaches the chosen tab, the arrows choose another.
TEST_F(KeyboardAccessOnX11, TheSettingsTabsAreATabListTheKeysReach)
{
    pages.openWindow();
    QList<SpiNode> all;
    ASSERT_TRUE(waitUntilShown([&] {
        all = tabs();
        return all.size() >= 10 && !pages.shown(QStringLiteral("page tab list")).isEmpty();
    })) << "tabs as page tabs in a page tab list: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    QStringList names;
    for (const SpiNode &tab : all)
        names << tab.name;
    // The page the window opens on is the one chosen first.
    const qsizetype first = names.indexOf(selectedTab());
    ASSERT_GE(first, 0) << "one tab is selected: " << selectedTab().toStdString();
    const auto at = [&](qsizetype step) { return names.at(((first + step) % names.size() + names.size()) % names.size()); };

    const struct
    {
        const char *keys;
        qsizetype step;
    } steps[] = {
        {"ctrl+Tab", 1}, {"ctrl+Next", 2}, {"ctrl+Prior", 1}, {"ctrl+shift+Tab", 0}, {"ctrl+shift+Tab", -1}, {"ctrl+Tab", 0},
    };
    for (const auto &s : steps) {
        press(QString::fromLatin1(s.keys));
        EXPECT_TRUE(waitUntilShown([&] { return selectedTab() == at(s.step); }))
            << s.keys << " chooses " << at(s.step).toStdString() << ", not " << selectedTab().toStdString();
    }


    // Tab goes round the window's controls and comes to the chosen tab, the
    // list's one stop.
    QString focused;
    for (int i = 0; i < 120 && !focused.startsWith(QLatin1String("page tab")); ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(60);
        focused = focusedName();
    }
    ASSERT_EQ(focused, QStringLiteral("page tab ") + at(0)) << "Tab never reaches the tabs";

    const struct
    {
        const char *key;
        qsizetype tab;
    } arrows[] = {{"Right", first + 1}, {"Right", first + 2}, {"Left", first + 1}, {"End", names.size() - 1},
                  {"Right", 0}, {"Left", names.size() - 1}, {"Home", 0}};
    for (const auto &a : arrows) {
        press(QString::fromLatin1(a.key));
        EXPECT_TRUE(waitUntilShown([&] {
            return selectedTab() == names.at(a.tab) && focusedName() == QStringLiteral("page tab ") + names.at(a.tab);
        })) << a.key << " to " << names.at(a.tab).toStdString() << ", not " << selectedTab().toStdString() << " focused "
            << focusedName().toStdString();
    }
}
