#include "main/settings/NimboPositionPad.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/shell/Localization.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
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
    EXPECT_EQ(iface->text(QAccessible::Description), L("点击或拖动定位"));
    EXPECT_EQ(iface->text(QAccessible::Value), L("横向 %@，纵向 %@", QStringLiteral("50%"), QStringLiteral("50%")));

    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(L("向右移")));
    actions->doAction(L("向右移"));
    EXPECT_EQ(iface->text(QAccessible::Value), L("横向 %@，纵向 %@", QStringLiteral("51%"), QStringLiteral("50%")));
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
