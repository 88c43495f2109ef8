#include "main/settings/NimboPositionPad.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboColor.h"
#include "support/DarkPalette.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <optional>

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

double contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb c) { return NimboColor::bytes(qRed(c), qGreen(c), qBlue(c)).relativeLuminance(); };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A segment drawn by its style as it shows, on or off, with or without the
// keyboard's focus.
QImage drawnSegment(QAbstractButton &segment, bool on, bool focused)
{
    QImage image(segment.size(), QImage::Format_RGB32);
    image.fill(segment.palette().color(QPalette::Window));
    QPainter painter(&image);
    const QStyle::State state = QStyle::State_Enabled | QStyle::State_Raised | (on ? QStyle::State_On : QStyle::State_Off)
                                | (focused ? QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange : QStyle::State_None);
    if (qobject_cast<QToolButton *>(&segment)) {
        QStyleOptionToolButton option;
        option.initFrom(&segment);
        option.state = state;
        option.text = segment.text();
        option.subControls = QStyle::SC_ToolButton;
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
        segment.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &segment);
    } else {
        QStyleOptionButton option;
        option.initFrom(&segment);
        option.state = state;
        option.text = segment.text();
        segment.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &segment);
    }
    return image;
}

// The focus of a segment is seen whether the segment is on (drawn in the
// highlight) or off, in a light palette and a dark one: a ring of pixels
// the focus changes, at 3:1 or more against what they were.
TEST(SettingsAccessibility, AFocusedSegmentShowsItsFocusOnAndOff)
{
    for (const bool dark : {false, true}) {
        std::optional<DarkPaletteScope> palette;
        if (dark)
            palette.emplace();
        QPushButton push(QStringLiteral("5 min"));
        QToolButton tool;
        tool.setText(QStringLiteral("Short Rest"));
        for (QAbstractButton *segment : {static_cast<QAbstractButton *>(&push), static_cast<QAbstractButton *>(&tool)}) {
            segment->setCheckable(true);
            SettingsSegmentedControl::showSelection(segment);
            segment->resize(96, 26);
            for (const bool on : {false, true}) {
                const QImage plain = drawnSegment(*segment, on, false);
                const QImage focused = drawnSegment(*segment, on, true);
                int seen = 0;
                for (int y = 0; y < plain.height(); ++y)
                    for (int x = 0; x < plain.width(); ++x)
                        if (contrast(focused.pixel(x, y), plain.pixel(x, y)) >= 3)
                            ++seen;
                // Most of a ring round the segment's inside.
                const int ring = 2 * (segment->width() + segment->height()) - 40;
                EXPECT_GE(seen, ring) << (dark ? "dark " : "light ") << segment->metaObject()->className() << (on ? " on" : " off");
            }
        }
    }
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
    // One of several that its owner keeps exclusive, outside any group.
    auto *sound = new QPushButton(QStringLiteral("Creek"), &row);
    sound->setCheckable(true);
    SettingsAccessibility::setOneOfMany(sound);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sound)->role(), QAccessible::RadioButton);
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
