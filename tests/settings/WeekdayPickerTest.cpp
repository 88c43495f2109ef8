/*
 * Checks the weekday picker against the interface language: the order of its buttons, their names,
 * the text that sums up a set of days, and how it answers clicks, calls from code and keyboard
 * focus. Days are numbered from 1 for Sunday to 7 for Saturday, whichever day the week starts on.
 * The language lives in the standard settings the tests share, so a test that depends on it sets
 * it before it builds a picker or asks for names, and the fixture removes it afterwards.
 */
#include "main/settings/NimboWeekdayPicker.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"

#include <QImage>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The pickers read the interface language from the standard settings.
struct WeekdayFixture : ::testing::Test
{
    void setLanguage(const QString &raw) { UserDefaults::standard().setValue(QStringLiteral("appLanguage"), raw); }
    // Runs even when an ASSERT leaves the test early, so the next test does not inherit the
    // language.
    ~WeekdayFixture() override { UserDefaults::standard().remove(QStringLiteral("appLanguage")); }
};

// The seven day numbers from `first` on, wrapping after 7: for 2, the first pass gives (2 - 1 + 0)
// % 7 + 1 = 2 and the last (2 - 1 + 6) % 7 + 1 = 1, hence 2, 3, 4, 5, 6, 7, 1.
QList<int> orderFrom(int first)
{
    QList<int> order;
    for (int i = 0; i < 7; ++i)
        order << (first - 1 + i) % 7 + 1;
    return order;
}

TEST_F(WeekdayFixture, WeekOrderFollowsTheInterfaceLanguage)
{
    // English takes its first day from AppLanguage, so that case checks only that the picker
    // agrees with it; the others pin the day itself.
    const std::pair<const char *, int> cases[] = {
        {"zh-Hans", 2}, {"zh-Hant", 2}, {"de", 2}, {"fr", 2}, {"ja", 1}, {"ko", 1},
        {"en", AppLanguage(AppLanguage::English).firstWeekday()},
    };
    for (const auto &[raw, first] : cases) {
        setLanguage(QString::fromLatin1(raw));
        EXPECT_EQ(NimboWeekdayPicker::dayOrder(), orderFrom(first)) << raw;
        NimboWeekdayPicker picker;
        QList<int> shown;
        for (auto *button : picker.buttons())
            shown << button->tag();
        EXPECT_EQ(shown, orderFrom(first)) << raw;
    }
}

TEST_F(WeekdayFixture, SimplifiedChineseReadsMondayToSundayInChinese)
{
    setLanguage(QStringLiteral("zh-Hans"));
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    NimboWeekdayPicker picker;
    ASSERT_EQ(picker.buttons().size(), 7);
    EXPECT_EQ(picker.buttons().first()->text(), chinese.standaloneDayName(1, QLocale::ShortFormat));
    EXPECT_EQ(picker.buttons().last()->text(), chinese.standaloneDayName(7, QLocale::ShortFormat));
    EXPECT_EQ(picker.buttons().last()->accessibleName(), picker.buttons().last()->text());
    EXPECT_EQ(picker.accessibleName(), L(QStringLiteral("选择重复日期")));

    int reports = 0;
    picker.onSelectionChange = [&] { ++reports; };
    picker.buttons()[5]->click(); // Saturday
    picker.buttons()[6]->click(); // Sunday
    // In a Monday-first week, positions 5 and 6 hold days 7 and 1: the selection stores day
    // numbers, not positions.
    EXPECT_EQ(picker.selectedDays(), (QSet<int>{7, 1}));
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(NimboWeekdayPicker::summary(picker.selectedDays(), QStringLiteral(", ")), L(QStringLiteral("周末")));
}

TEST_F(WeekdayFixture, SummariesNameThePatternOrTheDaysInWeekOrder)
{
    setLanguage(QStringLiteral("de"));
    const QStringList names = NimboWeekdayPicker::dayNames();
    const QLocale german(QStringLiteral("de"));
    EXPECT_EQ(names[0], german.standaloneDayName(7, QLocale::ShortFormat)) << "entry 1 is Sunday";
    EXPECT_EQ(NimboWeekdayPicker::summary({1, 2, 3, 4, 5, 6, 7}, QStringLiteral(" ")), L(QStringLiteral("每天")));
    EXPECT_EQ(NimboWeekdayPicker::summary({2, 3, 4, 5, 6}, QStringLiteral(" ")), L(QStringLiteral("工作日")));
    EXPECT_EQ(NimboWeekdayPicker::summary({1, 7}, QStringLiteral(" ")), L(QStringLiteral("周末")));
    // Names stay indexed by day number minus one, so Monday is names[1] and Sunday names[0]; only
    // the order of joining follows the language.
    EXPECT_EQ(NimboWeekdayPicker::summary({1, 2}, QStringLiteral(", ")), names[1] + QStringLiteral(", ") + names[0])
        << "Monday first when the week starts on Monday";
    EXPECT_EQ(NimboWeekdayPicker::summary({}, QStringLiteral(", ")), QString());
    // 0 and 8 are no days and leave neither a name nor a separator behind.
    EXPECT_EQ(NimboWeekdayPicker::summary({0, 3, 8}, QStringLiteral(" · ")), names[2]);
    // Six days match no pattern, so they are listed one by one, with five separators between them.
    EXPECT_EQ(NimboWeekdayPicker::summary({1, 2, 3, 4, 5, 6}, QStringLiteral(" · ")).count(QStringLiteral(" · ")), 5);

    setLanguage(QStringLiteral("ja"));
    const QStringList japanese = NimboWeekdayPicker::dayNames();
    EXPECT_EQ(NimboWeekdayPicker::summary({1, 2}, QStringLiteral(", ")), japanese[0] + QStringLiteral(", ") + japanese[1])
        << "Sunday first when the week starts on Sunday";
}

TEST_F(WeekdayFixture, SelectionFromCodeIgnoresOutOfRangeAndDoesNotReport)
{
    NimboWeekdayPicker picker;
    int reports = 0;
    picker.onSelectionChange = [&] { ++reports; };
    picker.setSelectedDays({0, 3, 8});
    EXPECT_EQ(picker.selectedDays(), QSet<int>{3});
    EXPECT_EQ(reports, 0);

    // Found by tag because its position varies: day 3 is at index 1 in a Monday-first week and at
    // index 2 in a Sunday-first one.
    NimboWeekdayButton *wednesday = nullptr;
    for (auto *button : picker.buttons())
        if (button->tag() == 3)
            wednesday = button;
    ASSERT_NE(wednesday, nullptr);
    wednesday->click();
    // The first click clears the day and the second chooses it again: the set ends as it began,
    // yet both changes are reported.
    wednesday->click();
    EXPECT_EQ(picker.selectedDays(), QSet<int>{3});
    EXPECT_EQ(reports, 2);
    picker.setSelectedDays({});
    EXPECT_TRUE(picker.selectedDays().isEmpty());
}

// A chosen day with the keyboard focus looks otherwise than without it: the
// ring shows on the accent fill too.
TEST_F(WeekdayFixture, TheFocusShowsOnAChosenDay)
{
    NimboWeekdayPicker picker;
    picker.setSelectedDays({3});
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    NimboWeekdayButton *wednesday = nullptr, *other = nullptr;
    for (auto *button : picker.buttons())
        (button->tag() == 3 ? wednesday : other) = button;
    ASSERT_TRUE(wednesday && other && wednesday->isChecked());
    // Focus goes to another button of the same active window, so that the two pictures differ by
    // the focus alone and not by the window's activation.
    other->setFocus();
    const QImage without = wednesday->grab().toImage();
    wednesday->setFocus();
    ASSERT_TRUE(wednesday->hasFocus());
    const QImage with = wednesday->grab().toImage();
    // Inside the button's edge, where the accent ring cannot be told from the fill.
    const QRect inner = wednesday->rect().adjusted(3, 3, -3, -3);
    EXPECT_NE(with.copy(inner), without.copy(inner));
}

} // namespace
