#include "main/settings/NimboPositionPad.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/shell/Localization.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QButtonGroup>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// What an assistive technology (AT-SPI) sees of the kit's controls.

TEST(SettingsAccessibility, PositionPadIsAGroupWithAValueAndMoveActions)
{
    NimboPositionPad pad(std::nullopt, QStringLiteral("Restore button"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&pad);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Grouping);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Restore button"));
    // The value is the description too: Qt gives screen readers no value of
    // a control of ours, and they speak a focused control's new description.
    EXPECT_EQ(iface->text(QAccessible::Description), L("横向 %@，纵向 %@", QStringLiteral("50%"), QStringLiteral("50%")));
    EXPECT_EQ(iface->text(QAccessible::Value), L("横向 %@，纵向 %@", QStringLiteral("50%"), QStringLiteral("50%")));

    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(L("向右移")));
    actions->doAction(L("向右移"));
    EXPECT_EQ(iface->text(QAccessible::Value), L("横向 %@，纵向 %@", QStringLiteral("51%"), QStringLiteral("50%")));
    EXPECT_EQ(iface->text(QAccessible::Description), L("横向 %@，纵向 %@", QStringLiteral("51%"), QStringLiteral("50%")));
}

// Segments of which one is chosen are radio buttons, as are the buttons of
// any exclusive group (the PIN length, the sound panel's choices); segments
// each on or off are check boxes.
TEST(SettingsAccessibility, ExclusiveChoicesAreRadioButtons)
{
    SettingsAccessibility::install(); // as the program does at start-up
    SettingsSegmentedControl one({QStringLiteral("4 digits"), QStringLiteral("6 digits")}, SettingsSegmentedControl::Tracking::selectOne);
    SettingsSegmentedControl any({QStringLiteral("Bold"), QStringLiteral("Italic")}, SettingsSegmentedControl::Tracking::selectAny);
    // Shown, as the program's are: Qt's own interface, made before the
    // segments were checkable, gives way to ours as they first show.
    one.show();
    any.show();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(one.segment(i))->role(), QAccessible::RadioButton) << i;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(any.segment(i))->role(), QAccessible::CheckBox) << i;
    }
    QWidget row;
    QButtonGroup group;
    auto *first = new QToolButton(&row);
    first->setCheckable(true);
    group.addButton(first);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->role(), QAccessible::RadioButton);
    group.setExclusive(false);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->role(), QAccessible::CheckBox);
}

TEST(SettingsAccessibility, SectionAndWeekdayButtonsReportTheirCheckedState)
{
    SettingsSubsectionBar bar({QStringLiteral("One"), QStringLiteral("Two")}, QStringLiteral("Kinds"), nullptr, nullptr, [](int) {});
    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(bar.buttons()[0]);
    QAccessibleInterface *second = QAccessible::queryAccessibleInterface(bar.buttons()[1]);
    EXPECT_EQ(first->role(), QAccessible::RadioButton);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("One"));
    EXPECT_TRUE(first->state().checked);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar.selectedIndex(), 1);
    EXPECT_FALSE(first->state().checked);
    EXPECT_TRUE(second->state().checked);

    NimboWeekdayPicker picker;
    QAccessibleInterface *day = QAccessible::queryAccessibleInterface(picker.buttons()[0]);
    EXPECT_EQ(day->role(), QAccessible::CheckBox);
    EXPECT_FALSE(day->state().checked);
    day->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(day->state().checked);
    EXPECT_TRUE(picker.selectedDays().contains(picker.buttons()[0]->tag()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&picker)->text(QAccessible::Name), L("选择重复日期"));
}

TEST(SettingsAccessibility, DisclosureButtonReportsExpansion)
{
    SettingsDisclosure disclosure(QStringLiteral("Advanced"), {new QLabel(QStringLiteral("a"))});
    QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(disclosure.toggle());
    EXPECT_TRUE(toggle->state().expandable);
    EXPECT_FALSE(toggle->state().expanded);
    toggle->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(disclosure.isExpanded);
    EXPECT_TRUE(toggle->state().expanded);
}

} // namespace
