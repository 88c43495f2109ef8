/*
 * Runs the agenda sources page in a real settings window over a fake clock and fake displays. Each
 * test passes preferences and a snapshot to syncAgenda, then reads back what the window shows,
 * finding controls by identifier and labels by their text. Choices travel the other way: the page
 * reports changed preferences through the settings callback, and the fixture appends them to a
 * list, so its length tells whether a choice was stored. The last test also changes the
 * process-wide language and resource folder and has to put both back.
 */
#include "main/settings/NimboAgendaSourcesPage.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

struct AgendaSourcesPageTest : ::testing::Test
{
    // Fresh defaults are made first because settings is constructed from them; the callback is
    // installed before any test acts, so sent starts empty and misses no report.
    AgendaSourcesPageTest() : defaults(TestSupport::freshDefaults()), settings(clock, displays, *defaults)
    {
        page = new NimboAgendaSourcesPage(settings, NimboAgendaPreferences());
        settings.onAgendaPreferencesChange = [this](const NimboAgendaPreferences &p) { sent << p; };
        settings.window()->show();
        settings.showContentSources();
    }
    ~AgendaSourcesPageTest() override { settings.window()->hide(); }

    // Gives both kinds the same access; a test that needs them to differ changes one field
    // afterwards. The id "a" becomes a source with the id "a" and the text "A".
    static NimboAgendaSnapshot snapshot(NimboAgendaAccess access, const QStringList &calendars)
    {
        NimboAgendaSnapshot s;
        s.eventAccess = s.reminderAccess = access;
        for (const QString &id : calendars)
            s.calendars << NimboAgendaSource{id, id.toUpper(), QString()};
        return s;
    }
    // Searches the page's current widget on every call, so a test needn't hold a pointer across a
    // sync. The result is null when the control is absent, and tests use that to check that a row
    // isn't there.
    QWidget *control(const QString &identifier) const
    {
        return NimboAgendaSourcesPage::agendaControl(settings.agendaPage->widget(), identifier);
    }
    QStringList labels() const
    {
        QStringList texts;
        // Visibility is judged relative to the window, so a label inside a hidden row is left out
        // even though the widget still exists.
        for (QLabel *label : settings.agendaPage->widget()->findChildren<QLabel *>())
            if (label->isVisibleTo(settings.window()))
                texts << label->text();
        return texts;
    }
    // The calendar must be on the page: the looked-up box is used without a null check.
    bool checked(const QString &id) const
    {
        return static_cast<QCheckBox *>(control("Agenda.Calendar:" + id))->isChecked();
    }
    // A disabled button ignores click(), as it would a user's click. Pending events are run
    // afterwards so that the next lookup sees the settled page.
    void click(const QString &identifier)
    {
        static_cast<QAbstractButton *>(control(identifier))->click();
        QApplication::processEvents();
    }

    FakeClock clock;
    FakeDisplaySystem displays;
    // Members are built in the order they are declared, so clock, displays and defaults have to
    // stay above settings, whose constructor receives them.
    std::unique_ptr<UserDefaults> defaults;
    NimbrellaSettings settings;
    NimboAgendaSourcesPage *page;
    QList<NimboAgendaPreferences> sent;
};

TEST_F(AgendaSourcesPageTest, BeforeAnySnapshotOnlyTheAccessRowsShow)
{
    EXPECT_FALSE(control("changeAgendaRange:"));
    EXPECT_FALSE(control("Agenda.CalendarAccess"));
    EXPECT_EQ(labels().count(L("访问权限")), 2);
    page->syncAgenda(page->agendaPreferences, snapshot(NimboAgendaAccess::denied, {"a"}), std::nullopt);
    EXPECT_TRUE(labels().contains(L("未获授权")));
    EXPECT_FALSE(control("Agenda.Calendar:a")) << "calendars show only with access";
}

TEST_F(AgendaSourcesPageTest, TheRangeListsTodayTomorrowAndTheStoredNumberOfDays)
{
    NimboAgendaPreferences preferences;
    preferences.eventDays = 5;
    page->syncAgenda(preferences, snapshot(NimboAgendaAccess::authorized, {"a"}), std::nullopt);
    auto *range = static_cast<QComboBox *>(control("changeAgendaRange:"));
    ASSERT_TRUE(range);
    QList<int> values;
    for (int i = 0; i < range->count(); ++i)
        values << range->itemData(i).toInt();
    // 5 is none of the usual choices, so it is added in its sorted place between 3 and 7. Tomorrow
    // is the entry with the value -1.
    EXPECT_EQ(values, (QList<int>{1, -1, 3, 5, 7, 14}));
    EXPECT_EQ(range->currentText(), L("未来 %@ 天", QStringLiteral("5")));
    // The argument is an item's index, not a number of days: item 0 holds the value 1. Once 1 is
    // stored, the extra 5 goes and five items remain.
    page->changeAgendaRange(0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.last().eventDays, 1);
    EXPECT_EQ(static_cast<QComboBox *>(control("changeAgendaRange:"))->count(), 5) << "1 adds nothing";
    page->changeAgendaReminderFilter(9);
    EXPECT_EQ(sent.size(), 1) << "an unknown item is ignored";
}

TEST_F(AgendaSourcesPageTest, ChoosingCalendarsStoresASetAndTheBulkButtonKeepsVanishedOnes)
{
    NimboAgendaPreferences preferences;
    preferences.calendarIDs = std::nullopt; // every calendar
    page->syncAgenda(preferences, snapshot(NimboAgendaAccess::authorized, {"a", "b", "c"}), std::nullopt);
    EXPECT_TRUE(checked("a") && checked("b") && checked("c"));
    EXPECT_TRUE(labels().contains(L("已选 %@ 个日历", QStringLiteral("3"))));
    EXPECT_EQ(static_cast<QPushButton *>(control("Agenda.CalendarBulkSelection"))->text(), L("取消全选"));

    click("Agenda.Calendar:b");
    ASSERT_EQ(sent.size(), 1);
    // Unticking one box turns "every calendar" into an explicit set of the others: a, b and c
    // without b leaves a and c.
    EXPECT_EQ(sent.last().calendarIDs, (QSet<QString>{"a", "c"}));
    EXPECT_FALSE(checked("b"));
    EXPECT_TRUE(labels().contains(L("已选 %@ / %@ 个日历", QStringLiteral("2"), QStringLiteral("3"))));

    // A calendar chosen earlier that is gone stays chosen through both bulk actions.
    preferences.calendarIDs = QSet<QString>{"a", "b", "c", "gone"};
    page->syncAgenda(preferences, snapshot(NimboAgendaAccess::authorized, {"a", "b", "c"}), std::nullopt);
    click("Agenda.CalendarBulkSelection");
    // Deselecting removes only the calendars in the snapshot, so "gone" survives in the stored
    // set. The label still reads as none chosen, since it speaks of the listed calendars.
    EXPECT_EQ(sent.last().calendarIDs, QSet<QString>{"gone"});
    EXPECT_TRUE(labels().contains(L("未选择日历")));
    EXPECT_EQ(static_cast<QPushButton *>(control("Agenda.CalendarBulkSelection"))->text(), L("全选"));
    click("Agenda.CalendarBulkSelection");
    EXPECT_EQ(sent.last().calendarIDs, (QSet<QString>{"a", "b", "c", "gone"}));
}

TEST_F(AgendaSourcesPageTest, AnAccessRequestWaitsThenHandsTheFocusToTheRange)
{
    std::optional<NimboAgendaKind> asked;
    settings.onAgendaAccessRequest = [&](NimboAgendaKind kind) { asked = kind; };
    page->syncAgenda(page->agendaPreferences, snapshot(NimboAgendaAccess::notDetermined, {"a"}), std::nullopt);
    QApplication::setActiveWindow(settings.window());
    control("Agenda.CalendarAccess")->setFocus();
    click("Agenda.CalendarAccess");
    EXPECT_EQ(asked, NimboAgendaKind::events);
    EXPECT_TRUE(labels().contains(L("等待系统授权…")));
    EXPECT_FALSE(control("Agenda.CalendarAccess")->isEnabled());
    EXPECT_FALSE(control("Agenda.ReminderAccess")->isEnabled()) << "one request at a time";
    // Called directly to get past the disabled button: the method itself must refuse a second
    // request while the first is pending.
    page->requestAgendaAccess(NimboAgendaKind::reminders);
    EXPECT_EQ(asked, NimboAgendaKind::events);

    NimboAgendaSnapshot granted = snapshot(NimboAgendaAccess::authorized, {"a"});
    granted.reminderAccess = NimboAgendaAccess::notDetermined;
    // The last argument names the kind whose request has been answered. That ends the waiting
    // state; the other syncs here pass no kind.
    page->syncAgenda(page->agendaPreferences, granted, NimboAgendaKind::events);
    EXPECT_FALSE(settings.agendaAccessRequest);
    EXPECT_FALSE(control("Agenda.CalendarAccess"));
    // The focused access button has disappeared with the grant, so the focus must land on a
    // control that still exists.
    EXPECT_EQ(settings.window()->focusWidget(), control("changeAgendaRange:"));

    // New event rows alone leave the page as it is.
    QWidget *before = settings.agendaPage->widget();
    granted.events << NimboAgendaRow{QStringLiteral("e"), QStringLiteral("Event")};
    page->syncAgenda(page->agendaPreferences, granted, std::nullopt);
    EXPECT_EQ(settings.agendaPage->widget(), before);
}

} // namespace

// The count of chosen calendars and lists takes the plural form of its
// number in each language.
TEST_F(AgendaSourcesPageTest, ChosenCountsTakeTheirPluralForm)
{
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    const struct
    {
        const char *language;
        const char *one;
        const char *three;
    } cases[] = {
        {"en", "1 calendar chosen", "All 3 calendars chosen"},
        {"de", "1 Kalender gewählt", "Alle 3 Kalender gewählt"},
        {"fr", "1 calendrier choisi", "Les 3 calendriers sont choisis"},
    };
    for (const auto &c : cases) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(c.language));
        NimboAgendaPreferences preferences;
        preferences.calendarIDs = std::nullopt;
        // With no explicit set every calendar counts as chosen, so the snapshot's length alone
        // sets the number: one id for the singular, three for the plural.
        page->syncAgenda(preferences, snapshot(NimboAgendaAccess::authorized, {"a"}), std::nullopt);
        EXPECT_TRUE(labels().contains(QString::fromUtf8(c.one))) << labels().join(" | ").toStdString();
        page->syncAgenda(preferences, snapshot(NimboAgendaAccess::authorized, {"a", "b", "c"}), std::nullopt);
        EXPECT_TRUE(labels().contains(QString::fromUtf8(c.three))) << labels().join(" | ").toStdString();
    }
    // Both settings outlive the fixture and would change the texts other tests see. EXPECT
    // failures don't leave the test, so these lines are reached; an ASSERT in the loop could skip
    // them.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}
