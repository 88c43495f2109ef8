// The agenda card as an assistive technology sees it: the real program on an
// X server of its own reads a folder of iCalendar files, covers its display,
// and the test reads the cover's widgets over the accessibility bus.
// Run by tests/support/run-on-xvfb.sh; skipped without X11 or the bus.
#include "support/AccessibilityBus.h"
#include "support/AutomationProcess.h"

#include "main/cards/NimboAgendaPreferences.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Eight events of today, each from a minute after midnight until the evening,
// so they are all under way whenever the test runs.
void writeCalendar(const QString &folder)
{
    QDir().mkpath(folder);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//agenda//EN\r\n";
    for (int i = 1; i <= 8; ++i) {
        const QString n = QString::number(i), minute = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        text += (QStringLiteral("BEGIN:VEVENT\r\nUID:event-") + n + QStringLiteral("@test\r\nDTSTAMP:") + day
                 + QStringLiteral("T000000Z\r\nDTSTART:") + day + QStringLiteral("T00") + minute + QStringLiteral("00\r\nDTEND:")
                 + day + QStringLiteral("T235900\r\nSUMMARY:Fixture event ") + n + QStringLiteral("\r\nEND:VEVENT\r\n"))
                    .toUtf8();
    }
    text += "END:VCALENDAR\r\n";
    QFile file(folder + QStringLiteral("/today.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(AgendaCardOnX11, ACoveredDisplayShowsSixEventsAndCountsTheRest)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    AccessibilityBus accessibility;
    if (!accessibility.open())
        GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";

    AutomationProcess app;
    const QString calendars = TestSupport::scratchDirectory();
    writeCalendar(calendars + QStringLiteral("/work"));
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
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("covered_displays").toInt(), 1);

    const QString service = accessibility.serviceOf(app.app.processId());
    ASSERT_FALSE(service.isEmpty()) << "the program offers its widgets on the accessibility bus";
    QStringList events, buttons;
    const bool shown = waitUntilShown([&] {
        events.clear();
        buttons.clear();
        for (const SpiNode &node : accessibility.tree(service)) {
            if (!node.showing)
                continue;
            if (node.name.startsWith(QLatin1String("Fixture event")))
                events << node.name;
            if (node.role == QLatin1String("push button"))
                buttons << node.name;
        }
        return !events.isEmpty() && buttons.contains(QStringLiteral("还有 2 项"));
    });
    EXPECT_TRUE(shown) << "buttons: " << buttons.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(events, (QStringList{"Fixture event 1", "Fixture event 2", "Fixture event 3", "Fixture event 4",
                                   "Fixture event 5", "Fixture event 6"}));
}
