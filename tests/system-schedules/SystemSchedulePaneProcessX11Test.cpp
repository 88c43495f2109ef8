// The system-schedule page as a user reaches it: the real program on the fake
// platform, its settings opened by a second launch, read and pressed over the
// accessibility bus. Run by tests/support/run-on-xvfb.sh; skipped without X11.
#include "support/SettingsOverAccessibility.h"

#include "main/system-schedules/NimboSystemScheduleStore.h"

#include <QFile>

#include <algorithm>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// A daily rule on the full hour. The tests find rows by texts with this time in them, such as
// 23:00 for the display rule.
NimboSystemRule rule(NimboSystemAction action, int hour, bool enabled)
{
    NimboSystemRule r;
    r.id = QUuid::createUuid();
    r.action = action;
    r.hour = hour;
    r.minute = 0;
    r.weekdays = {1, 2, 3, 4, 5, 6, 7};
    r.enabled = enabled;
    return r;
}

// Starts the program as a process of its own on a prepared schedule file. Contact with it runs
// through the accessibility bus for the page, the schedule file for the saved state and a log file
// for the actions performed.
class SystemSchedulePaneOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each missing requirement skips the test and leaves SetUp before the program is started.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is needed to click";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        actionsLog = TestSupport::scratchDirectory() + QStringLiteral("/actions.log");
        app.prepareSettings = [this](UserDefaults &settings) {
            // The tests look widgets up by their Chinese names, so the language must not depend on
            // the machine.
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
            NimboSystemScheduleStore store(folder());
            // The rules are chosen so that every row has a different thing to say: one ready to
            // run, one switched off, one imported and waiting, and two Wi-Fi rules that collide at
            // 20:00.
            store.setPaused(false);
            store.save(rule(NimboSystemAction::displaySleep, 23, true), false);
            store.save(rule(NimboSystemAction::lockScreen, 22, false), false);
            NimboSystemRule imported = rule(NimboSystemAction::shutdown, 21, false);
            imported.importedFromMorvit = true;
            store.save(imported, false);
            store.save(rule(NimboSystemAction::disconnectWifi, 20, true), false);
            store.save(rule(NimboSystemAction::connectWifi, 20, true), false);
        };
        // The environment selects X11 and makes the fake actions write to the log, which is the
        // one way to see from here what was performed.
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_system_action_schedules"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                   {QStringLiteral("NIMBRELLA_FAKE_SYSTEM_ACTIONS"), actionsLog}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
    }

    QString folder() const { return app.home + QStringLiteral("/data/local.prototype.nimbrella/SystemActions"); }
    // Reads what the program has saved, not what the page shows. A file that cannot be opened or
    // has no such key counts as not paused, so callers wait for true.
    bool paused() const
    {
        QFile file(folder() + QStringLiteral("/schedule.json"));
        return file.open(QIODevice::ReadOnly)
            && QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("paused")).toBool(false);
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    // Holds on to the bus and the process, so it is declared after both.
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella 设置")};
    QString actionsLog;
};

} // namespace

TEST_F(SystemSchedulePaneOnX11, RowsSwitchAndRunNow)
{
    pages.openPage(QStringLiteral("定时"));
    pages.clickWhenShown(QStringLiteral("系统计划"));

    // Each rule's row says how it stands.
    QStringList names;
    // The page fills in after the click. The conflict text has to appear twice, once for each
    // Wi-Fi rule, and the last names seen are kept for the failure message.
    const bool shown = waitUntilShown([&] {
        names = pages.shownNames();
        return names.count(QStringLiteral("同一时间有冲突的 Wi-Fi 规则")) == 2;
    });
    ASSERT_TRUE(shown) << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("此计划已关闭")));
    EXPECT_TRUE(names.contains(QStringLiteral("等待接管 Morvit 规则")));
    EXPECT_TRUE(std::any_of(names.cbegin(), names.cend(), [](const QString &n) { return n.startsWith(QStringLiteral("下次执行 · ")); }))
        << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("每天 · 23:00")));

    // Run now on the display-sleep rule: its menu, then the confirmation.
    // Its menu opens under the pointer; its first entry is taken with the keys.
    pages.clickWhenShown(QStringLiteral("显示器休眠 · 每天 · 23:00 的操作"));
    // The menu must be open and have the keyboard before the keys are sent, or they would go to
    // the window behind it.
    QThread::msleep(500);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    // Asking for a push button keeps the search from settling on something else with the same
    // name.
    pages.clickWhenShown(QStringLiteral("立即执行"), QStringLiteral("push button"));
    QStringList performed;
    ASSERT_TRUE(waitUntilShown([&] {
        QFile log(actionsLog);
        // The log may not exist until the first action is written; that counts as empty and the
        // wait goes on.
        performed = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                  : QStringList();
        return !performed.isEmpty();
    }));
    // Another half second before reading the log again, so that a second run from the same
    // confirmation would show as a second line.
    QThread::msleep(500);
    QFile log(actionsLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1);

    // The master switch pauses every schedule, in the file.
    ASSERT_FALSE(paused());
    pages.clickWhenShown(QStringLiteral("启用系统计划"));
    // The program saves the pause in its own time, so the file is polled and not read once.
    EXPECT_TRUE(waitUntilShown([&] { return paused(); }));
    EXPECT_TRUE(waitUntilShown([&] {
        return pages.showing(QStringLiteral("系统计划已关闭。打开上方总开关后，已启用的计划才会运行。")).has_value();
    }));
}
