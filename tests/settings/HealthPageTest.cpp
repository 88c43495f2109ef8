/*
 * Runs the health reminder page inside a real settings window on a fake clock. Tests put
 * reminders, next times and deliveries straight into the settings fields, then show or refresh the
 * page, which builds its rows from them. Actions travel the other way: a switch, a button or a
 * sheet changes the list, and the whole new list is reported through onHealthRemindersChange.
 * Because rows are rebuilt, widgets are looked up by reminder id at the time of use. The last
 * tests check that wrapped hints and editors get the room their contents need.
 */
#include "main/notices/NimboReminderDeliveryOptions.h"
#include "main/settings/HealthReminderEditor.h"
#include "main/settings/NimboHealthPage.h"
#include "main/settings/NimboStepper.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// reported is a list of lists: its size counts the reports and last() is the newest complete
// state. The page is created after settings, whose fields and callbacks it works on, and reminders
// are on before a test shows the window.
struct HealthPageTest : ::testing::Test
{
    HealthPageTest() : defaults(TestSupport::freshDefaults()), settings(clock, displays, *defaults)
    {
        page = new NimboHealthPage(settings, clock);
        settings.onHealthRemindersChange = [this](const QList<HealthReminder> &list,
                                                  const std::optional<NimboReminderDelivery> &created) {
            reported << list;
            reportedDelivery = created;
        };
        settings.healthRemindersEnabled = true;
    }
    ~HealthPageTest() override
    {
        // A test may stop at a failed assertion with a sheet still open. It is ended first, so it
        // is gone before the window is hidden and settings is destroyed.
        if (QDialog *sheet = SettingsSheet::attachedSheet(settings.window()))
            SettingsSheet::end(sheet, 0);
        settings.window()->hide();
    }

    // Seconds since the clock's reference date, the scale that reminder dates and next times
    // share, so now() + 3600 means one hour ahead.
    double now() const { return Clock::referenceSeconds(clock.now()); }
    HealthReminder custom(const QString &title, HealthReminderSchedule schedule = HealthReminderSchedule::daily,
                          bool enabled = true)
    {
        // The new reminder brings its own id, by which the lookups below find its row.
        HealthReminder r = HealthReminder::newCustomReminder(now());
        r.title = title;
        r.schedule = schedule;
        r.enabled = enabled;
        return r;
    }
    void show()
    {
        // Pending events are handled so that layout and visibility are settled before a test looks
        // at them.
        settings.window()->show();
        settings.openHealthPane();
        QApplication::processEvents();
    }
    // The rows' titles in page order, read from their switches.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (QWidget *toggle : settings.healthReminderSwitches)
            titles << toggle->accessibleName();
        return titles;
    }
    NimboSwitch *switchOf(const HealthReminder &r) const
    {
        // Matches the id in the object name, since titles may repeat. The result is null if the
        // reminder has no row, and it should not be kept across a refresh, which rebuilds the
        // rows.
        for (QWidget *toggle : settings.healthReminderSwitches)
            if (toggle->objectName() == uuidText(r.id))
                return static_cast<NimboSwitch *>(toggle);
        return nullptr;
    }
    QToolButton *button(const HealthReminder &r, const char *action) const
    {
        // A row's controls share the reminder's id, so the action property is needed to tell edit
        // from delete. Null means that the row does not offer the action, which is how a test sees
        // that a built-in reminder cannot be deleted.
        for (QWidget *control : settings.healthReminderControls)
            if (control->objectName() == uuidText(r.id) && control->property(kSettingsActionProperty).toByteArray() == action)
                return qobject_cast<QToolButton *>(control);
        return nullptr;
    }
    QStringList detailTexts() const
    {
        QStringList texts;
        for (QWidget *toggle : settings.healthReminderSwitches)
            texts << page->detailText(*std::find_if(settings.healthReminders.cbegin(), settings.healthReminders.cend(),
                                                   [&](const HealthReminder &r) { return uuidText(r.id) == toggle->objectName(); }));
        return texts;
    }
    bool pageShowsText(const QString &text) const
    {
        // isVisibleTo asks whether the label would be seen with the window open, so text inside a
        // closed disclosure or a hidden notice does not count.
        for (QLabel *label : settings.healthList->widget()->findChildren<QLabel *>())
            if (label->text() == text && label->isVisibleTo(settings.window()))
                return true;
        return false;
    }
    SettingsActionConfirmation *confirmation() const
    {
        // Null both when no sheet is open and when the open one is of another kind, such as an
        // editor.
        return qobject_cast<SettingsActionConfirmation *>(SettingsSheet::attachedSheet(settings.window()));
    }

    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults;
    NimbrellaSettings settings;
    NimboHealthPage *page;
    QList<QList<HealthReminder>> reported;
    std::optional<NimboReminderDelivery> reportedDelivery;
};

TEST_F(HealthPageTest, RowsComeBuiltInFirstThenSwitchedOnCustomByNextTimeThenSwitchedOffLastFirst)
{
    // Built by hand with a stored kind, which makes it a built-in reminder; custom() would give
    // one that can be deleted.
    HealthReminder water;
    water.id = QUuid::createUuid();
    water.storedKind = HealthReminderKind::water;
    water.schedule = HealthReminderSchedule::interval;
    water.enabled = true;
    const HealthReminder late = custom(QStringLiteral("Late")), early = custom(QStringLiteral("Early")),
                         tie = custom(QStringLiteral("Tie")), undated = custom(QStringLiteral("Undated"), HealthReminderSchedule::interval),
                         offA = custom(QStringLiteral("Off A"), HealthReminderSchedule::daily, false),
                         offB = custom(QStringLiteral("Off B"), HealthReminderSchedule::daily, false);
    // The list is shuffled on purpose. Early is due in 3600 seconds; Late and Tie share 7200 and
    // keep their list order; undated gets no next time and follows them. offA stands before offB,
    // so newest first has to turn the two round.
    settings.healthReminders = {undated, late, offA, water, early, tie, offB};
    settings.healthReminderNextDates = {{late.id, now() + 7200}, {early.id, now() + 3600}, {tie.id, now() + 7200}};
    show();

    EXPECT_EQ(rowTitles(), (QStringList{water.displayTitle(), "Early", "Late", "Tie", "Undated", "Off B", "Off A"}))
        << "equal next times keep list order; unplanned sorts last; switched-off rows are newest first";
    ASSERT_TRUE(page->inactiveDisclosure);
    // The number in the caption counts the switched-off custom reminders, Off A and Off B.
    EXPECT_EQ(page->inactiveDisclosure->toggle()->text(), L("已关闭的提醒 · %@", QStringLiteral("2")));
    EXPECT_FALSE(switchOf(offA)->isVisibleTo(settings.window())) << "the disclosure starts closed";
    EXPECT_FALSE(button(water, "confirmRemoveHealthReminder")) << "built-in reminders cannot be deleted";
    EXPECT_TRUE(button(late, "confirmRemoveHealthReminder"));

    // Opening the disclosure survives rebuilds; a page without switched-off
    // reminders has none, and without switched-on ones says so.
    page->inactiveDisclosure->toggleDisclosure();
    // The open state is kept in settings rather than in the disclosure alone, because a rebuild
    // would otherwise bring the section back closed.
    EXPECT_TRUE(settings.inactiveHealthRemindersExpanded);
    settings.refreshHealthReminders();
    EXPECT_TRUE(switchOf(offA)->isVisibleTo(settings.window()));
    settings.healthReminders = {water, offA};
    settings.refreshHealthReminders();
    EXPECT_TRUE(pageShowsText(L("暂无已开启的自定义提醒。")));
    settings.healthReminders = {water};
    settings.refreshHealthReminders();
    EXPECT_FALSE(page->inactiveDisclosure);
}

TEST_F(HealthPageTest, CustomRowDetailsNameTheNextTimeTheScheduleAndTheDelivery)
{
    HealthReminder daily = custom(QStringLiteral("Daily"));
    daily.hour = 8;
    daily.minute = 30;
    daily.storedWeekdays = HealthReminder::workdays();
    HealthReminder snoozedPast = custom(QStringLiteral("Snoozed"), HealthReminderSchedule::once);
    snoozedPast.date = now() - 600;
    HealthReminder onTime = custom(QStringLiteral("On time"), HealthReminderSchedule::once);
    onTime.date = now() + 600;
    onTime.setDeliveryOverride(NimboReminderDelivery::screenOverlay);
    settings.healthReminders = {daily, snoozedPast, onTime};
    const double next = now() + 3600;
    // The next time of snoozedPast lies 60 seconds back and differs from its own date, so it reads
    // as a snooze that has run out. For onTime the next time equals its date, and the line leaves
    // out the next-time part.
    settings.healthReminderNextDates = {{daily.id, next}, {snoozedPast.id, now() - 60}, {onTime.id, onTime.date}};
    // The second value applies to custom reminders: daily and snoozedPast show the floating window
    // text although the first value is the overlay. onTime shows the overlay because of its own
    // override.
    settings.healthReminderDeliveries = NimboReminderDeliveries{NimboReminderDelivery::screenOverlay,
                                                                NimboReminderDelivery::floatingWindow};
    // next counts from the clock's reference date and fromSecsSinceEpoch from 1970, so the gap
    // between the two is added before formatting.
    const QString nextText = QDateTime::fromSecsSinceEpoch(qint64(next) + 978307200).toString("yyyy/MM/dd  HH:mm");
    EXPECT_EQ(page->detailText(daily), L("下次提醒 · %@", nextText) + " · 08:30 · " + L("工作日") + " · " + L("浮窗提醒"));
    EXPECT_EQ(page->detailText(snoozedPast), L("稍后提醒已到期") + " · " + L("单次") + " · " + L("浮窗提醒"));
    // Filling the text with an empty string leaves its fixed part, so the check holds whatever
    // time might have followed.
    EXPECT_FALSE(page->detailText(onTime).contains(L("下次提醒 · %@", QString()).trimmed()));
    EXPECT_TRUE(page->detailText(onTime).endsWith(" · " + L("遮罩提醒"))) << "a reminder's own delivery wins";
}

// A reminder skipped from its notice says so on its row for the rest of the
// day; the whole line is read, wrapped rather than cut.
TEST_F(HealthPageTest, ARowSaysItsReminderIsSkippedTodayAndShowsItsDetailsWhole)
{
    HealthReminder daily = custom(QStringLiteral("Stretch with a long name"));
    daily.hour = 8;
    daily.minute = 30;
    settings.healthReminders = {daily};
    settings.healthReminderNextDates = {{daily.id, now() + 86400}};
    // Taken before the skip is set, so the next comparison can demand that the skip puts its words
    // in front and changes nothing else.
    const QString plain = page->detailText(daily);
    EXPECT_FALSE(plain.contains(L("今天已跳过")));
    settings.healthRemindersSkippedToday = {daily.id};
    EXPECT_EQ(page->detailText(daily), L("今天已跳过") + " · " + plain);
    show();
    settings.refreshHealthReminders();
    EXPECT_TRUE(pageShowsText(page->detailText(daily))) << "the row shows the whole line";
    // This loop checks nothing if no label matches, so it relies on the expectation above that the
    // complete line is on the page.
    for (QLabel *label : settings.healthList->widget()->findChildren<QLabel *>())
        if (label->text() == page->detailText(daily))
            EXPECT_TRUE(label->wordWrap());
}

TEST_F(HealthPageTest, MasterSwitchOffGreysTheSwitchesAndDisablesEverythingElse)
{
    const HealthReminder a = custom(QStringLiteral("A"));
    settings.healthReminders = {a};
    // Empty until the page calls back, which keeps "not sent" apart from "sent as off".
    std::optional<bool> sent;
    settings.onHealthEnabledChange = [&](bool on) { sent = on; };
    show();
    EXPECT_FALSE(pageShowsText(page->healthPausedNotice->text()));

    page->healthEnabledToggle->click();
    EXPECT_EQ(sent, false);
    EXPECT_TRUE(pageShowsText(page->healthPausedNotice->text()));
    EXPECT_TRUE(switchOf(a)->isEnabled()) << "row switches keep working";
    // The grey look comes from a graphics effect, because a disabled switch would no longer take
    // clicks.
    EXPECT_TRUE(switchOf(a)->graphicsEffect()) << "but show grey";
    EXPECT_FALSE(page->addHealthReminderButton->isEnabled());
    EXPECT_FALSE(button(a, "editHealthReminder")->isEnabled());
    EXPECT_FALSE(page->healthSnoozeField->isEnabled());
    EXPECT_FALSE(page->healthSnoozeStepper->isEnabled());
    EXPECT_FALSE(page->deliveryOptions->healthReminderPreviewButton->isEnabled());

    // A rebuild keeps the state; the add and edit actions refuse.
    settings.refreshHealthReminders();
    // The button is looked up again: the rebuilt row must come out disabled too, not just the row
    // that was there when the switch was turned.
    EXPECT_FALSE(button(a, "editHealthReminder")->isEnabled());
    // Called directly, past the disabled button, so the method itself has to refuse.
    page->addHealthReminder();
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));

    page->healthEnabledToggle->click();
    EXPECT_EQ(sent, true);
    EXPECT_FALSE(switchOf(a)->graphicsEffect());
    EXPECT_TRUE(button(a, "editHealthReminder")->isEnabled());
}

TEST_F(HealthPageTest, SnoozeIsClampedWrittenToBothControlsAndSentOnlyWhenChanged)
{
    QList<int> sent;
    settings.onHealthSnoozeChange = [&](int minutes) { sent << minutes; };
    struct Case
    {
        QString typed;
        int shown;
    };
    // Numbers out of range go to the nearer limit of 1 to 120. Empty text is no number, so the
    // value from the case before, 120, comes back. The order matters, since a case starts from the
    // previous result: "" and "120" change nothing and send nothing, which leaves 1, 120 and 15.
    for (const Case &c : {Case{"0", 1}, Case{"500", 120}, Case{"", 120}, Case{"120", 120}, Case{"15", 15}}) {
        page->healthSnoozeField->setText(c.typed);
        // setText does not emit editingFinished, which Qt sends on return or loss of focus, so the
        // test emits it.
        emit page->healthSnoozeField->editingFinished();
        EXPECT_EQ(page->healthSnoozeField->text(), QString::number(c.shown)) << c.typed.toStdString();
        EXPECT_EQ(page->healthSnoozeStepper->value(), c.shown) << c.typed.toStdString();
    }
    EXPECT_EQ(sent, (QList<int>{1, 120, 15}));
    page->healthSnoozeStepper->step(1);
    EXPECT_EQ(page->healthSnoozeField->text(), QStringLiteral("16"));
    // setValue moves the stepper without a report, and a step at the upper limit changes nothing,
    // so neither adds to sent and 16 remains its last entry.
    page->healthSnoozeStepper->setValue(120);
    page->healthSnoozeStepper->step(1);
    EXPECT_EQ(page->healthSnoozeStepper->value(), 120) << "the stepper does not wrap";
    EXPECT_EQ(sent, (QList<int>{1, 120, 15, 16}));
}

TEST_F(HealthPageTest, SwitchingRowsReportsTheListAndMovesFocusOrOpensTheEditor)
{
    const HealthReminder a = custom(QStringLiteral("A"));
    HealthReminder expired = custom(QStringLiteral("Expired"), HealthReminderSchedule::once, false);
    expired.date = now() - 60;
    settings.healthReminders = {a, expired};
    show();
    settings.window()->activateWindow();
    // QApplication::focusWidget needs an active window, so the window is made active before the
    // focus is set.
    QApplication::setActiveWindow(settings.window());
    EXPECT_EQ(switchOf(expired)->toolTip(), L("重新选择提醒时间"));

    switchOf(a)->setFocus();
    // Switching A off moves its row into the closed disclosure, where it cannot hold the focus, so
    // the page passes the focus to the add button.
    switchOf(a)->click();
    QApplication::processEvents();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_FALSE(reported.last().first().enabled);
    EXPECT_EQ(QApplication::focusWidget(), page->addHealthReminderButton)
        << "the row went into the closed disclosure";

    // A one-time reminder whose time has gone asks for a new time first,
    // even with reminders off, and saving it switches it on.
    page->healthEnabledToggle->setChecked(false);
    // setChecked does not emit clicked, so the page's handler is called by hand to carry the new
    // state on.
    page->changeHealthEnabled();
    settings.inactiveHealthRemindersExpanded = true;
    settings.refreshHealthReminders();
    switchOf(expired)->click();
    QApplication::processEvents();
    // The click had turned the switch on. The page turns it back and reports nothing until a new
    // time is saved, because the stored date is already past.
    EXPECT_FALSE(switchOf(expired)->isChecked());
    auto *editor = qobject_cast<HealthReminderEditor *>(SettingsSheet::attachedSheet(settings.window()));
    ASSERT_TRUE(editor);
    EXPECT_EQ(reported.size(), 1);
    HealthReminder edited = expired;
    edited.date = now() + 3600;
    // Calls the editor's callback with the change that saving hands over, so its controls stay out
    // of this test. edited still has enabled set to false; the page switches it on because the
    // editor was opened from the row's switch.
    editor->onEdit({HealthReminderEditor::Change::Kind::save, edited, now(), {}});
    ASSERT_EQ(reported.size(), 2);
    EXPECT_TRUE(reported.last().last().enabled);
}

TEST_F(HealthPageTest, DeletingAndClearingAskFirstAndKeepWhatChangedMeanwhile)
{
    const HealthReminder a = custom(QStringLiteral("A")), offA = custom(QStringLiteral("Off A"), HealthReminderSchedule::daily, false),
                         offB = custom(QStringLiteral("Off B"), HealthReminderSchedule::daily, false);
    settings.healthReminders = {a, offA, offB};
    show();

    // This opens the question and leaves the list alone. The report comes after confirm(), with
    // Off A and Off B left in it.
    page->confirmRemoveHealthReminder(uuidText(a.id));
    ASSERT_TRUE(confirmation());
    EXPECT_TRUE(confirmation()->isDestructive());
    confirmation()->confirm();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.last().size(), 2);

    page->confirmClearInactiveHealthReminders();
    ASSERT_TRUE(confirmation());
    EXPECT_TRUE(confirmation()->findChildren<QLabel *>().size() > 0);
    bool asksTwo = false;
    for (QLabel *label : confirmation()->findChildren<QLabel *>())
        asksTwo = asksTwo || label->text() == L("将永久删除 %@ 条已关闭的自定义提醒。", QStringLiteral("2"));
    EXPECT_TRUE(asksTwo);
    // Index 0 is Off A now that A is gone. The question spoke of two reminders, but the list is
    // examined again when the answer comes, so Off B alone is deleted.
    settings.healthReminders[0].enabled = true; // Off A switched on before the answer
    confirmation()->confirm();
    ASSERT_EQ(reported.size(), 2);
    ASSERT_EQ(reported.last().size(), 1);
    EXPECT_EQ(reported.last().first().id, offA.id);

    // While reminders are off, a row's delete is refused.
    page->healthEnabledToggle->setChecked(false);
    // Goes past the button to the method itself. Unticking the master switch is enough for the
    // refusal, without a call to changeHealthEnabled.
    page->removeHealthReminder(offA.id);
    EXPECT_EQ(reported.size(), 2);
}

// One switched-off reminder is asked about in the singular, many in the plural.
TEST_F(HealthPageTest, ClearingAsksWithTheFormOfItsCount)
{
    const QString previous = Localization::resourcesDirectory();
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    // The guard also runs when a failed assertion returns early. The language goes into the
    // standard defaults, not the fixture's own, so leaving it there would change the texts seen by
    // later tests.
    const auto restore = qScopeGuard([&] {
        UserDefaults::standard().remove(QStringLiteral("appLanguage"));
        Localization::setResourcesDirectory(previous);
    });
    const struct
    {
        const char *language;
        const char *one;
        const char *two;
    } cases[] = {
        {"en", "1 turned-off custom reminder will be deleted permanently.",
         "2 turned-off custom reminders will be deleted permanently."},
        {"de", "1 ausgeschaltete eigene Erinnerung wird endgültig gelöscht.",
         "2 ausgeschaltete eigene Erinnerungen werden endgültig gelöscht."},
        {"fr", "1 rappel personnalisé désactivé sera définitivement supprimé.",
         "2 rappels personnalisés désactivés seront définitivement supprimés."},
    };
    show();
    for (const auto &c : cases) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(c.language));
        // The wording for one and for two differs in these languages beyond the number itself, so
        // both are compared as complete sentences.
        for (const auto &[count, expected] : {std::pair{1, c.one}, std::pair{2, c.two}}) {
            settings.healthReminders.clear();
            // Created switched off, since the question counts switched-off custom reminders.
            for (int i = 0; i < count; ++i)
                settings.healthReminders.append(custom(QStringLiteral("Off %1").arg(i), HealthReminderSchedule::daily, false));
            page->confirmClearInactiveHealthReminders();
            ASSERT_TRUE(confirmation()) << c.language;
            QStringList texts;
            for (QLabel *label : confirmation()->findChildren<QLabel *>())
                texts << label->text();
            EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << texts.join(" | ").toStdString();
            // Closes the question without confirming, so nothing is deleted, and lets pending
            // events run before the next round looks for an attached sheet.
            confirmation()->done(0);
            QApplication::processEvents();
        }
    }
}

TEST_F(HealthPageTest, TheEditorsDeleteHoldsWhileRemindersAreOff)
{
    HealthReminder expired = custom(QStringLiteral("Expired"), HealthReminderSchedule::once, false);
    expired.date = now() - 60;
    settings.healthReminders = {expired};
    show();
    page->healthEnabledToggle->setChecked(false);
    page->changeHealthEnabled();
    settings.beginHealthReminderEditor(expired, false, std::nullopt, true);
    auto *editor = qobject_cast<HealthReminderEditor *>(SettingsSheet::attachedSheet(settings.window()));
    ASSERT_TRUE(editor);
    // The editor's delete goes through although reminders are off, unlike removeHealthReminder,
    // which refuses then. A remove change names its target by the id in the last field; the
    // reminder and the time stay at their defaults.
    editor->onEdit({HealthReminderEditor::Change::Kind::remove, {}, 0, expired.id});
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.last().isEmpty());
    EXPECT_TRUE(settings.healthReminders.isEmpty());
}

TEST_F(HealthPageTest, AnEditorOpenedFromARowGivesTheFocusBackToThatRowsButton)
{
    const HealthReminder a = custom(QStringLiteral("A")), b = custom(QStringLiteral("B"));
    settings.healthReminders = {a, b};
    show();
    settings.window()->activateWindow();
    QApplication::setActiveWindow(settings.window());
    // The button has to hold the focus before the editor opens, and the assertion makes sure of
    // it; otherwise there would be nothing to give back.
    button(b, "editHealthReminder")->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button(b, "editHealthReminder"));
    page->editHealthReminder(button(b, "editHealthReminder"));
    auto *editor = qobject_cast<HealthReminderEditor *>(SettingsSheet::attachedSheet(settings.window()));
    ASSERT_TRUE(editor);
    // Saving rebuilds the rows, so the button passed in above is replaced. The focus therefore has
    // to be found again through the reminder and the action, not through the old pointer.
    editor->saveReminder();
    QApplication::processEvents();
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));
    // The window's focus, which it shows once it is active again.
    EXPECT_EQ(settings.window()->focusWidget(), button(b, "editHealthReminder")) << "the rebuilt row's edit button";
}

} // namespace

// The hints under the rows of the rest-screen and notification cards are as
// tall as their wrapped lines: no empty band around them, no line cut off.
TEST(HealthPageLayoutTest, WrappedHintsAreAsTallAsTheirLines)
{
    const QString previous = Localization::resourcesDirectory();
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    for (const char *language : {"en", "zh-Hans", "de"}) {
        // The language is set before settings is built, because texts are looked up while the
        // widgets are made. That is also why a new window is built in each round.
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        FakeClock clock;
        FakeDisplaySystem displays;
        const std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
        NimbrellaSettings settings(clock, displays, *defaults);
        new NimboHealthPage(settings, clock);
        settings.window()->show();
        settings.openHealthPane();
        QApplication::processEvents();
        int hints = 0;
        for (const QLabel *label : settings.window()->findChildren<QLabel *>()) {
            // A hidden label may not have been laid out, so its height says nothing, and an empty
            // one has no lines to measure.
            if (!label->wordWrap() || !label->isVisible() || label->text().isEmpty())
                continue;
            ++hints;
            // heightForWidth gives the height the text needs when wrapped at the label's present
            // width, so equality rules out both spare room and a cut line.
            EXPECT_EQ(label->height(), label->heightForWidth(label->width()))
                << language << ": " << label->text().toStdString();
        }
        // Keeps the loop from passing without having measured anything.
        EXPECT_GE(hints, 2) << language;
        settings.window()->hide();
    }
    // The standard defaults and the resource directory outlive this test, so both are put back for
    // the tests that follow.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(previous);
}

// Every editor opens showing each control whole: nothing cut at the right
// edge, nothing to scroll to.
TEST_F(HealthPageTest, EachReminderEditorOpensLargeEnoughForItsControls)
{
    // The three schedules and a built-in reminder are opened in turn, as the controls an editor
    // shows may differ between them.
    const QList<std::pair<const char *, HealthReminder>> cases = {
        {"by interval", custom(QStringLiteral("Stretch"), HealthReminderSchedule::interval)},
        {"daily", custom(QStringLiteral("Water"), HealthReminderSchedule::daily)},
        {"once", custom(QStringLiteral("Call"), HealthReminderSchedule::once)},
        {"health", HealthReminder::mindfulness()},
    };
    show();
    for (const auto &[name, reminder] : cases) {
        settings.beginHealthReminderEditor(reminder, true, std::nullopt, true);
        auto *editor = qobject_cast<HealthReminderEditor *>(SettingsSheet::attachedSheet(settings.window()));
        ASSERT_TRUE(editor) << name;
        QApplication::processEvents();
        auto *scroll = editor->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll && scroll->widget()) << name;
        // The width is held to the minimum hint, since contents may be squeezed sideways down to
        // it. The height is held to the full size hint, so that there is nothing to scroll.
        EXPECT_GE(scroll->viewport()->width(), scroll->widget()->minimumSizeHint().width()) << name;
        EXPECT_GE(scroll->viewport()->height(), scroll->widget()->sizeHint().height()) << name;
        for (const QWidget *control : scroll->widget()->findChildren<QWidget *>()) {
            // geometry() is relative to the parent, so only direct children of the scrolled widget
            // can be compared with the viewport's width.
            if (!control->isVisibleTo(editor) || control->parentWidget() != scroll->widget())
                continue;
            EXPECT_LE(control->geometry().right(), scroll->viewport()->width()) << name << " " << control->metaObject()->className();
        }
        // Ended before the next round, so that attachedSheet then returns the new editor and not
        // this one.
        SettingsSheet::end(editor, 0);
        QApplication::processEvents();
    }
}
