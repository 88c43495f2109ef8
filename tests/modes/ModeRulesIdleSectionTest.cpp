// The idle section of the mode-rules page: the destination list with its
// placeholder, the notice that says what is missing, enabling, and what a
// change reports.
#include "main/modes/NimboModeRulesView.h"
#include "main/settings/NimboSwitch.h"
#include "main/shell/Localization.h"
#include "platform/fake/FakeClock.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class IdleSectionTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the clock exists before the view is
    // made from it and is destroyed after it.
    FakeClock clock;
    NimboModeRulesView view{clock};
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // Two modes with different ids and the same name, which forces the list to tell them apart by
    // number.
    QList<std::pair<QUuid, QString>> twoNamedAlike() { return {{a, QStringLiteral("专注")}, {b, QStringLiteral("专注")}}; }
};

TEST_F(IdleSectionTest, DurationsReadInMinutesAndHours)
{
    QStringList titles;
    for (int i = 0; i < view.idleDuration()->count(); ++i)
        titles.append(view.idleDuration()->itemText(i));
    EXPECT_EQ(titles, (QStringList{L("%@ 分钟", "1"), L("%@ 分钟", "5"), L("%@ 分钟", "10"), L("%@ 分钟", "15"),
                                   L("%@ 分钟", "30"), L("%@ 小时", "1"), L("%@ 小时", "2"), L("%@ 小时", "6")}));
    // The item data holds the duration in minutes, and 5 is selected before anything has been
    // pushed to the page.
    EXPECT_EQ(view.idleDuration()->currentData().toInt(), 5);
}

TEST_F(IdleSectionTest, DestinationsAreNumberedAfterThePlaceholder)
{
    NimboIdleModePreferences preferences;
    preferences.targetID = b;
    view.syncIdleMode(preferences, twoNamedAlike(), true);
    // Three entries are the placeholder and the two modes. The placeholder takes index 0, so b,
    // the second mode, is at index 2.
    ASSERT_EQ(view.idleDestination()->count(), 3);
    EXPECT_EQ(view.idleDestination()->itemText(0), L("选择模式…"));
    EXPECT_EQ(view.idleDestination()->itemText(1), QStringLiteral("专注 (1)"));
    EXPECT_EQ(view.idleDestination()->itemText(2), QStringLiteral("专注 (2)"));
    EXPECT_EQ(view.idleDestination()->currentIndex(), 2);
    EXPECT_TRUE(view.idleNotice()->isHidden());
}

TEST_F(IdleSectionTest, TheNoticeSaysWhatIsMissing)
{
    // The rows also fix which notice wins when several could apply. Being unable to edit comes
    // before an enabled switch without a target, and a deleted target comes before having no modes
    // at all.
    struct Case
    {
        const char *name;
        bool enabled;
        std::optional<QUuid> target;
        bool withModes;
        bool canEdit;
        QString notice;
    };
    const QList<Case> cases = {
        {"cannot edit", true, std::nullopt, true, false, L("请先结束休息或预览")},
        {"deleted target", false, QUuid::createUuid(), true, true, L("目标模式已不可用。请选择其他模式。")},
        {"deleted target, no modes", false, QUuid::createUuid(), false, true, L("目标模式已不可用。请选择其他模式。")},
        {"no modes", false, std::nullopt, false, true, L("请先在「模式」中创建一个自定义模式。")},
        {"on without target", true, std::nullopt, true, true, L("请选择空闲后要进入的模式。")},
        {"off without target", false, std::nullopt, true, true, QString()},
    };
    for (const Case &c : cases) {
        NimboIdleModePreferences preferences;
        preferences.enabled = c.enabled;
        preferences.targetID = c.target;
        // The same view is synced for each row, so a notice or a disabled control left over from
        // the row before would show up as a failure.
        view.syncIdleMode(preferences, c.withModes ? twoNamedAlike() : QList<std::pair<QUuid, QString>>{}, c.canEdit);
        EXPECT_EQ(view.idleNotice()->text(), c.notice) << c.name;
        EXPECT_EQ(view.idleNotice()->isHidden(), c.notice.isEmpty()) << c.name;
        EXPECT_EQ(view.idleEnabled()->isEnabled(), c.canEdit) << c.name;
        // The destination list needs both editing and at least one mode, whereas the switch above
        // depends on editing alone.
        EXPECT_EQ(view.idleDestination()->isEnabled(), c.canEdit && c.withModes) << c.name;
        // The targets in the table are random ids that match neither mode, so the list has to fall
        // back to the placeholder.
        if (c.target)
            EXPECT_EQ(view.idleDestination()->currentIndex(), 0) << c.name;
    }
}

TEST_F(IdleSectionTest, ChoosingThePlaceholderReportsNoTarget)
{
    NimboIdleModePreferences preferences;
    preferences.enabled = true;
    preferences.targetID = a;
    view.syncIdleMode(preferences, twoNamedAlike(), true);
    std::optional<NimboIdleModePreferences> reported;
    view.onIdleModeChange = [&](const NimboIdleModePreferences &p) { reported = p; };
    view.idleDestination()->setCurrentIndex(0);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the test emits it by
    // hand.
    emit view.idleDestination()->activated(0);
    ASSERT_TRUE(reported);
    EXPECT_FALSE(reported->targetID);
    EXPECT_TRUE(reported->enabled);
    // The page keeps showing what was pushed until the controller pushes again.
    view.idleDuration()->setCurrentIndex(3);
    emit view.idleDuration()->activated(3);
    // Index 3 is the fourth duration: 1, 5, 10, then 15 minutes. The report again carries target
    // a, not the empty target reported just before, because it starts from the preferences last
    // pushed.
    EXPECT_EQ(reported->minutes, 15);
    EXPECT_EQ(reported->targetID, a);
}

} // namespace
