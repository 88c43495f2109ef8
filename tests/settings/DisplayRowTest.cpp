/*
 * Drives a display row with hand-built mouse events, then checks how a display's picture is
 * chosen. The first test presses and releases on the row itself, so the row, not Qt's check box,
 * decides whether the click counts. The second follows the data from a power reading to a list of
 * source types, on to an optional yes or no about an internal battery, and then to a symbol name;
 * "unknown" stays a separate answer along the whole path.
 */
#include "main/settings/DisplaySettingsArtwork.h"
#include "platform/PowerSource.h"
#include "main/settings/DisplaySettingsRow.h"
#include "main/shell/Localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void mouse(QWidget *w, QEvent::Type type, QPointF at)
{
    // Qt reports the buttons still down after the event, so a left release carries none while a
    // press carries the left button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(DisplaySettingsRow, ReleaseInsideTheRowTogglesItsCheckBoxOutsideDoesNot)
{
    std::unique_ptr<DisplaySettingsRow> row(DisplaySettingsRow::forDisplay(QStringLiteral("DISPLAY-1"), QStringLiteral("Studio"), true, false));
    row->resize(300, 24);
    int actions = 0;
    QObject::connect(row->checkbox(), &QCheckBox::clicked, [&] { ++actions; });

    mouse(row.get(), QEvent::MouseButtonPress, {5, 12});
    // The row is 300 wide, so x = 400 releases beyond its right edge and cancels the click; x =
    // 150 further down is inside.
    mouse(row.get(), QEvent::MouseButtonRelease, {400, 12});
    EXPECT_FALSE(row->checkbox()->isChecked());
    EXPECT_EQ(actions, 0);

    mouse(row.get(), QEvent::MouseButtonPress, {5, 12});
    mouse(row.get(), QEvent::MouseButtonRelease, {150, 12});
    EXPECT_TRUE(row->checkbox()->isChecked());
    EXPECT_EQ(actions, 1);

    EXPECT_EQ(row->checkbox()->accessibleName(), QStringLiteral("Studio"));
    EXPECT_EQ(row->checkbox()->objectName(), QStringLiteral("DISPLAY-1"));
    EXPECT_EQ(row->checkbox()->accessibleDescription(), L("内建显示器"));
    std::unique_ptr<DisplaySettingsRow> external(DisplaySettingsRow::forDisplay(QStringLiteral("X"), QStringLiteral("<b>TV</b>"), false, true));
    EXPECT_TRUE(external->checkbox()->accessibleDescription().isEmpty());
    EXPECT_TRUE(external->checkbox()->isChecked());
}

TEST(DisplaySettingsArtwork, BuiltInDisplayIsALaptopOnlyWithAnInternalBattery)
{
    using Types = DisplaySettingsArtwork::PowerSourceTypes;
    const QString internal = QStringLiteral("InternalBattery");
    const QString ups = QStringLiteral("UPSPower");
    // An internal battery settles the answer even beside an unreadable entry. Without one, an
    // unreadable entry leaves it open: {ups, nullopt} gives nullopt, whereas {ups} alone gives
    // false. An empty list is a real "no", unlike an absent list.
    const std::pair<Types, std::optional<bool>> cases[] = {
        {Types(QList<std::optional<QString>>{ups, internal}), true},
        {Types(QList<std::optional<QString>>{std::nullopt, internal}), true},
        {Types(QList<std::optional<QString>>{ups}), false},
        {Types(QList<std::optional<QString>>{}), false},
        {Types(QList<std::optional<QString>>{ups, std::nullopt}), std::nullopt},
        {Types(), std::nullopt},
    };
    for (const auto &[types, expected] : cases)
        EXPECT_EQ(DisplaySettingsArtwork::internalBattery(types), expected);

    EXPECT_EQ(DisplaySettingsArtwork::symbolName(true, true), QStringLiteral("laptopcomputer"));
    EXPECT_EQ(DisplaySettingsArtwork::symbolName(true, false), QStringLiteral("desktopcomputer"));
    EXPECT_EQ(DisplaySettingsArtwork::symbolName(true, std::nullopt), QStringLiteral("display"));
    EXPECT_EQ(DisplaySettingsArtwork::symbolName(false, true), QStringLiteral("display"));

    // The platform's reading: only a battery that powers the computer counts.
    PowerSupply mouse;
    mouse.internal = false;
    // The kind of power in use makes no difference: on ac the internal supply still gives true. A
    // default PowerSupply counts as internal, which is why the mouse has to clear the flag.
    const std::pair<PowerSourcesInfo, std::optional<bool>> readings[] = {
        {PowerSourcesInfo{true, PowerKind::battery, {PowerSupply{}}}, true},
        {PowerSourcesInfo{true, PowerKind::ac, {mouse, PowerSupply{}}}, true},
        {PowerSourcesInfo{true, PowerKind::ac, {mouse}}, false},
        {PowerSourcesInfo{true, PowerKind::ac, {}}, false},
        {PowerSourcesInfo{}, std::nullopt},
    };
    for (const auto &[info, expected] : readings)
        EXPECT_EQ(DisplaySettingsArtwork::internalBattery(DisplaySettingsArtwork::powerSourceTypes(info)), expected);
}

} // namespace
