// The settings pages as a user reaches them: the real
// program on an X server of its own, its settings opened by a second launch,
// read and pressed over the accessibility bus.
// Run by tests/support/run-on-xvfb.sh; skipped without X11 or the bus.
#include "support/SettingsOverAccessibility.h"

#include "main/cards/NimboAgendaPreferences.h"

#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// One event of today per title, under way whenever the test runs.
void writeCalendar(const QString &folder, const QStringList &titles)
{
    QDir().mkpath(folder);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//pages//EN\r\n";
    for (const QString &title : titles)
        text += (QStringLiteral("BEGIN:VEVENT\r\nUID:") + QString(title).replace(QLatin1Char(' '), QLatin1Char('-'))
                 + QStringLiteral("@test\r\nDTSTAMP:") + day + QStringLiteral("T000000Z\r\nDTSTART:") + day
                 + QStringLiteral("T000100\r\nDTEND:") + day + QStringLiteral("T235900\r\nSUMMARY:") + title
                 + QStringLiteral("\r\nEND:VEVENT\r\n"))
                    .toUtf8();
    text += "END:VCALENDAR\r\n";
    QFile file(folder + QStringLiteral("/events.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class SettingsPagesOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is needed to click a settings tab";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        calendars = TestSupport::scratchDirectory();
        writeCalendar(calendars + QStringLiteral("/work"), {QStringLiteral("Work review")});
        writeCalendar(calendars + QStringLiteral("/home"), {QStringLiteral("Home visit")});
        app.prepareSettings = [](UserDefaults &settings) {
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
            NimboAgendaPreferences agenda;
            agenda.enabled = true;
            agenda.showReminders = false;
            agenda.calendarIDs = std::nullopt; // every calendar
            agenda.save(settings);
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                   {QStringLiteral("NIMBRELLA_FAKE_CALENDARS"), calendars}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella 设置")};
    QString calendars;
};

} // namespace

// Reminders made from outside show on the health page at once, the sooner
// one first whatever the order they were made in.
TEST_F(SettingsPagesOnX11, RemindersMadeThroughAutomationAreRowsInDueOrder)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    app.result(QStringLiteral("create_reminder"),
               {{"title", "Later stretch"}, {"at", now.addSecs(3 * 3600).toString(Qt::ISODate)}});
    app.result(QStringLiteral("create_reminder"),
               {{"title", "Sooner water"}, {"at", now.addSecs(3600).toString(Qt::ISODate)}});
    pages.openPage(QStringLiteral("提醒"));

    QStringList names;
    const bool shown = waitUntilShown([&] {
        names = pages.shownNames();
        return names.contains(QStringLiteral("Sooner water")) && names.contains(QStringLiteral("Later stretch"));
    });
    ASSERT_TRUE(shown) << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_LT(names.indexOf(QStringLiteral("Sooner water")), names.indexOf(QStringLiteral("Later stretch")));
    EXPECT_TRUE(names.contains(QStringLiteral("编辑 Sooner water")));

    // Made while the page is open, a third one joins it in its place.
    app.result(QStringLiteral("create_reminder"),
               {{"title", "Middle walk"}, {"at", now.addSecs(2 * 3600).toString(Qt::ISODate)}});
    ASSERT_TRUE(waitUntilShown([&] {
        names = pages.shownNames();
        return names.contains(QStringLiteral("Middle walk"));
    }));
    EXPECT_LT(names.indexOf(QStringLiteral("Sooner water")), names.indexOf(QStringLiteral("Middle walk")));
    EXPECT_LT(names.indexOf(QStringLiteral("Middle walk")), names.indexOf(QStringLiteral("Later stretch")));
}

// A calendar switched off on the content-sources page leaves the agenda card
// of the next rest; the others stay.
TEST_F(SettingsPagesOnX11, ACalendarSwitchedOffLeavesTheAgendaCard)
{
    pages.openPage(QStringLiteral("内容来源"));
    std::optional<SpiNode> work;
    ASSERT_TRUE(waitUntilShown([&] {
        work = pages.showing(QStringLiteral("work"), QStringLiteral("check box"));
        return work && pages.showing(QStringLiteral("home"), QStringLiteral("check box"));
    })) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    pages.click(*work);
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("已选 1 / 2 个日历")).has_value(); }));

    ASSERT_GE(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("covered_displays").toInt(), 1);
    QStringList names;
    const bool shown = waitUntilShown([&] {
        names = pages.shownNames();
        return names.contains(QStringLiteral("Home visit"));
    });
    EXPECT_TRUE(shown) << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Work review"))) << names.join(QStringLiteral(" | ")).toStdString();
}

// A screen reader's press on a checkable button does what a click does: a
// tab opens its page, a calendar's check box leaves the selection, a switch
// turns its setting on.
TEST_F(SettingsPagesOnX11, AScreenReadersPressOnCheckableButtonsActsAsAClick)
{
    const auto press = [this](const QString &name, const QString &role = {}) {
        std::optional<SpiNode> node;
        EXPECT_TRUE(waitUntilShown([&] {
            node = pages.showing(name, role, role.isEmpty() ? QStringLiteral("label") : QString());
            return node.has_value();
        })) << name.toStdString() << " in: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(node && accessibility.doAction(node->reference)) << name.toStdString();
    };
    pages.openWindow();
    press(QStringLiteral("内容来源"));
    press(QStringLiteral("work"), QStringLiteral("check box"));
    EXPECT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("已选 1 / 2 个日历")).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();

    const QString entry = app.home + QStringLiteral("/config/autostart/local.prototype.nimbrella.desktop");
    press(QStringLiteral("通用"));
    press(QStringLiteral("登录时启动 Nimbrella"));
    EXPECT_TRUE(waitUntilShown([&] { return QFile::exists(entry); }));
}

// The connection test started on the general page hands out a code; an
// assistant answering with it through the automation bridge shows as
// connected on the page.
TEST_F(SettingsPagesOnX11, TheConnectionTestAnsweredWithItsCodeShowsConnected)
{
    pages.openPage(QStringLiteral("通用"));
    // The button is named by what it shows.
    pages.clickWhenShown(QStringLiteral("测试连接"), QStringLiteral("push button"));
    QString code;
    ASSERT_TRUE(waitUntilShown([&] {
        static const QRegularExpression digits(QStringLiteral("[0-9]{6}"));
        code = digits.match(QGuiApplication::clipboard()->text()).captured();
        return !code.isEmpty();
    })) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(app.result(QStringLiteral("test_connection"), {{"code", code}}).value(QStringLiteral("connected")).toBool());
    EXPECT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("已收到 Codex Desktop 对话发回的连接测试。")).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
}

// "Start at login" writes an autostart entry the desktop accepts, and
// switching it off removes the entry.
TEST_F(SettingsPagesOnX11, StartAtLoginWritesAnAutostartEntryAndOffRemovesIt)
{
    const QString entry = app.home + QStringLiteral("/config/autostart/local.prototype.nimbrella.desktop");
    pages.openPage(QStringLiteral("通用"));
    pages.clickWhenShown(QStringLiteral("登录时启动 Nimbrella"));
    ASSERT_TRUE(waitUntilShown([&] { return QFile::exists(entry); }));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entry});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
    pages.clickWhenShown(QStringLiteral("登录时启动 Nimbrella"));
    EXPECT_TRUE(waitUntilShown([&] { return !QFile::exists(entry); }));
}

// Under a window manager, which gives the keyboard to the window it chooses
// when the settings window goes: run by its own entry with openbox.
class PreviewKeysOnX11 : public SettingsPagesOnX11
{
};

// The agenda preview, started from the content-sources page, takes the
// keyboard: Escape pressed on the keyboard ends it.
TEST_F(PreviewKeysOnX11, EscapeEndsTheAgendaPreview)
{
    pages.openPage(QStringLiteral("内容来源"));
    pages.clickWhenShown(QStringLiteral("日程与提醒事项 · 预览"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntilShown([&] { return app.result(QStringLiteral("get_status")).value("previewing").toBool(); }));
    // Pressed again until the cover, mapped by then, has the keyboard.
    ASSERT_TRUE(waitUntilShown([&] {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        return !app.result(QStringLiteral("get_status")).value("previewing").toBool();
    })) << "Escape ends the preview";
}
