/*
 * Pins the arithmetic of the brightness track, then the slider's answer to mouse events. ticks
 * gives the marks for a range, fraction and value convert between numbers and places along those
 * marks, and snapped pulls a number to a mark close by. The slider tests watch the changed signal,
 * so they fix both which values are reported and when.
 */
#include "main/displays/NimboBrightnessScale.h"
#include "main/displays/NimboBrightnessSlider.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace NimboBrightnessScale;

TEST(BrightnessScale, TicksSitAtQuartersOrNearbyMultiplesOfFive)
{
    EXPECT_EQ(ticks(0, 100), (QList<int>{0, 25, 50, 75, 100}));
    // The quarters are 26.25, 37.5 and 48.75. The outer two move to 25 and 50; 37.5 is 2.5 from
    // the nearest multiple of five and is rounded to 38 instead.
    EXPECT_EQ(ticks(15, 60), (QList<int>{15, 25, 38, 50, 60}));
    EXPECT_EQ(ticks(-100, 100), (QList<int>{-100, -50, 0, 50, 100}));
    EXPECT_EQ(ticks(0, 10), (QList<int>{0, 10}));
    // Each segment is a quarter of the track: 38 lies in the middle of 15...60.
    EXPECT_DOUBLE_EQ(fraction(38, ticks(15, 60)), 0.5);
    // 20 is halfway from 15 to 25, and half of the first quarter is 0.125. A fraction past the
    // end, such as 2, gives the maximum.
    EXPECT_DOUBLE_EQ(fraction(20, ticks(15, 60)), 0.125);
    EXPECT_DOUBLE_EQ(value(0.125, ticks(15, 60)), 20);
    EXPECT_DOUBLE_EQ(value(2, ticks(0, 100)), 100);
}

TEST(BrightnessScale, ClicksSnapToNearbyTicks)
{
    // On 0...100 a tick catches values up to 5 away: 45 goes to 50 and 44 stays. On 0...10 the
    // value 5 is equally far from both ends and stays.
    const struct
    {
        int value, minimum, maximum, expected;
    } cases[] = {{49, 0, 100, 50}, {45, 0, 100, 50}, {44, 0, 100, 44}, {3, 0, 100, 0},   {120, 0, 100, 100},
                 {2, 0, 10, 0},    {7, 0, 10, 10},   {5, 0, 10, 5},     {33, 15, 60, 38}, {-3, -100, 100, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(snapped(c.value, c.minimum, c.maximum), c.expected) << c.value << " in " << c.minimum << "..." << c.maximum;
}

TEST(BrightnessSlider, ClicksSnapDragsPassEveryValueAndCommitOnRelease)
{
    NimboBrightnessSlider slider;
    slider.resize(220, 24); // a track of 200 points: one point per value on 0...100
    slider.setValue(20);
    QSignalSpy actions(&slider, &NimboBrightnessSlider::changed);
    const auto at = [&](double v) { return QPoint(int(std::round(slider.position(v))), 12); };

    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(48));
    EXPECT_EQ(slider.value(), 50);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(44));
    EXPECT_EQ(slider.value(), 44);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(3));
    EXPECT_EQ(slider.value(), 0);
    // A click is a press and a release, yet it reports once.
    EXPECT_EQ(actions.size(), 3);

    // A drag across 50 passes 49, 50 and 51; release at 52 snaps to 50.
    slider.setValue(47);
    actions.clear();
    QList<int> seen;
    QObject::connect(&slider, &NimboBrightnessSlider::changed, [&] { seen << slider.value(); });
    // The slider already stands at 47, so the press reports nothing and the list starts at 48.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(47));
    for (int v = 48; v <= 52; ++v) {
        QMouseEvent move(QEvent::MouseMove, at(v), slider.mapToGlobal(at(v)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(52));
    EXPECT_EQ(seen, (QList<int>{48, 49, 50, 51, 52, 50}));

    // Committing on release: nothing while dragging, nothing for a drag back to the start.
    slider.commitsOnRelease = true;
    slider.setValue(40);
    seen.clear();
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(40));
    // Returns to the value held at the press, and 40 is too far from the ticks at 25 and 50 to
    // snap.
    for (int v : {43, 46, 40}) {
        QMouseEvent move(QEvent::MouseMove, at(v), slider.mapToGlobal(at(v)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(40));
    EXPECT_TRUE(seen.isEmpty());
    // Ending elsewhere sends one action, on release.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(40));
    for (int v : {43, 46}) {
        QMouseEvent move(QEvent::MouseMove, at(v), slider.mapToGlobal(at(v)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&slider, &move);
    }
    EXPECT_TRUE(seen.isEmpty());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(46));
    // 46 is 4 away from the tick at 50, so the release snaps before it reports.
    EXPECT_EQ(seen, (QList<int>{50}));
}
