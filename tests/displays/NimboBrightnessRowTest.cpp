/*
 * Drives one brightness or contrast row against fake monitors and a clock that moves only when
 * told, and checks what reaches the monitor and what the row shows afterwards. makeRow finishes
 * the first reading before it hands the row over. A test then moves the slider, drains the queue
 * to run the work that is due, and advances the clock to make later work due. What was written is
 * recovered from the raw messages the fake monitor received. The percent text is checked
 * separately and needs no fixture.
 */
#include "DisplaysTestSupport.h"
#include "main/displays/NimboBrightnessRow.h"
#include "main/displays/NimboBrightnessSlider.h"
#include "main/shell/Localization.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace {

class BrightnessRowTest : public BrightnessFixture
{
protected:
    // The callbacks capture the fixture, so the row must not outlive it. Draining before the
    // return means that level() and saved already reflect the monitor.
    std::unique_ptr<NimboBrightnessRow> makeRow(const Target &t, Feature f = Feature::brightness)
    {
        NimboBrightnessRow::Callbacks c;
        c.canAdjust = [] { return true; };
        c.onManualChange = [this] { ++manualChanges; };
        c.saveReading = [this](std::optional<Level> l) { saved = l; };
        auto row = std::make_unique<NimboBrightnessRow>(*service, t, f, t.name, c);
        row->refreshReading(true);
        queue->drain();
        return row;
    }
    // Sets the slider as a drag would and reports it.
    void drag(NimboBrightnessRow &row, int value)
    {
        row.slider()->setValue(value);
        row.changeBrightness();
    }
    // Keeps the messages whose byte 2 is the DDC/CI set opcode 0x03 and joins bytes 4 and 5, high
    // byte first: 0x00 0x3C gives 60. Byte 3, the feature code, is not looked at, so brightness
    // and contrast writes would be mixed.
    QList<int> writes(const Target &t)
    {
        QList<int> values;
        for (const QByteArray &r : monitor(t).received())
            if (r.size() >= 6 && quint8(r.at(2)) == 0x03)
                values << ((quint8(r.at(4)) << 8) | quint8(r.at(5)));
        return values;
    }

    int manualChanges = 0;
    std::optional<Level> saved;
};

} // namespace

TEST_F(BrightnessRowTest, WritesAreSpacedAndSerialisedThenReadBack)
{
    const Target t = addMonitor("Monitor", 3);
    monitor(t).setFeature(0x10, 40);
    auto row = makeRow(t);
    ASSERT_TRUE(row->level());
    EXPECT_EQ(saved->percent, 40);
    EXPECT_EQ(row->valueLabel()->text(), NimboBrightnessRow::formatPercent(40));
    monitor(t).clearReceived();

    // Three quick changes: the first goes at once, the latest one after 75 ms.
    drag(*row, 45);
    // 50 is still waiting when 60 arrives and is replaced by it, so it is never sent.
    drag(*row, 50);
    drag(*row, 60);
    queue->drain();
    EXPECT_EQ(writes(t), (QList<int>{45}));
    // 74 ms is just inside the spacing; the next 2 ms bring it to 76 and let the waiting 60 out.
    clock.advance(0.074);
    queue->drain();
    EXPECT_EQ(writes(t), (QList<int>{45}));
    clock.advance(0.002);
    queue->drain();
    EXPECT_EQ(writes(t), (QList<int>{45, 60}));
    // Changes are counted as they are made, so the unsent 50 counts too.
    EXPECT_EQ(manualChanges, 3);

    // Back to the last written value before the next write: nothing is written.
    drag(*row, 70);
    drag(*row, 60);
    clock.advance(0.1);
    queue->drain();
    EXPECT_EQ(writes(t), (QList<int>{45, 60}));
    // A reading taken 200 ms after the last write shows what the monitor says.
    monitor(t).setFeature(0x10, 58);
    // Together with the 0.1 s above this is 0.3 s after the write of 60, so the read-back is due.
    // The monitor was set to 58 by hand, so that number can come only from a real reading.
    clock.advance(0.2);
    queue->drain();
    EXPECT_EQ(row->level()->percent, 58);
    EXPECT_EQ(row->slider()->value(), 58);
}

TEST_F(BrightnessRowTest, GuardedMonitorsShowTheirLimitAndUnreadableOnesSayWhy)
{
    const Target guarded = addMonitor("Guarded", 3, NimboDisplayBrightness::kGuardedVendor, NimboDisplayBrightness::kGuardedProduct);
    monitor(guarded).setFeature(0x10, 40);
    auto row = makeRow(guarded);
    ASSERT_TRUE(row->level());
    // 80 lies above the hardware limit of 60. The row keeps showing the chosen 80, and the badge
    // and the hint tell of the limit.
    drag(*row, 80);
    EXPECT_EQ(row->valueLabel()->text(), NimboBrightnessRow::formatPercent(80));
    EXPECT_FALSE(row->limitBadge()->isHidden());
    EXPECT_EQ(row->limitBadge()->text(), L("最高可用背光"));
    EXPECT_EQ(row->brightnessLimitHint(),
              L("选择 %@，硬件亮度限制为 %@", NimboBrightnessRow::formatPercent(80), NimboBrightnessRow::formatPercent(60)));

    // A monitor that answers no DDC falls back to software contrast over the
    // whole -100...100 range...
    const Target silent = addMonitor("Silent", 4);
    monitor(silent).setAnswers(false);
    auto contrast = makeRow(silent, Feature::contrast);
    ASSERT_TRUE(contrast->level());
    EXPECT_EQ(contrast->slider()->minimum(), -100);
    EXPECT_FALSE(contrast->slider()->isHidden());

    // ...unless its colour table lies outside 0...1: then the row says why.
    GammaRamp wide = FakeGammaControl::identity(256);
    // One entry of 256 above 1 is enough to make the table unusable for contrast.
    wide.red[255] = 1.2f;
    const Target unsure = addMonitor("Wide", 5);
    // Silenced so that contrast has to come from the colour table and not from DDC.
    monitor(unsure).setAnswers(false);
    gamma.setRamp(unsure.identifier, wide);
    auto unreadable = makeRow(unsure, Feature::contrast);
    EXPECT_FALSE(unreadable->level());
    EXPECT_TRUE(unreadable->slider()->isHidden());
    EXPECT_FALSE(unreadable->statusLabel()->isHidden());
    EXPECT_EQ(unreadable->statusLabel()->text(), L("当前色阶不可调"));
}

TEST_F(BrightnessRowTest, ADragWritesOnePointPerSpacedWriteAndTheReleaseCatchesUp)
{
    const Target t = addMonitor("Monitor", 3);
    monitor(t).setFeature(0x10, 40);
    auto row = makeRow(t);
    NimboBrightnessSlider &slider = *row->slider();
    slider.resize(220, 24);
    // Goes through the slider's own mapping, so the test does not depend on where the track
    // begins. 12 is half the height.
    const auto at = [&](double v) { return QPoint(int(std::round(slider.position(v))), 12); };
    monitor(t).clearReceived();

    QTest::mousePress(&slider, Qt::LeftButton, {}, at(40));
    // All twenty moves are sent before the queue runs, so the drag is far ahead of the monitor
    // from the start.
    for (int v = 41; v <= 60; ++v) {
        // Built by hand so that the left button is reported as held during the move.
        QMouseEvent move(QEvent::MouseMove, at(v), slider.mapToGlobal(at(v)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&slider, &move);
    }
    queue->drain();
    EXPECT_EQ(writes(t), (QList<int>{41}));
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.075);
        queue->drain();
    }
    EXPECT_EQ(writes(t), (QList<int>{41, 42, 43, 44}));
    // Released before the monitor caught up: the rest goes in one write.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(60));
    // The jump from 44 to 60 still waits for the 75 ms spacing; 45 to 59 are skipped.
    clock.advance(0.075);
    queue->drain();
    EXPECT_EQ(writes(t), (QList<int>{41, 42, 43, 44, 60}));
}

TEST(BrightnessRowText, PercentagesFollowTheInterfaceLanguagesPattern)
{
    const struct
    {
        const char *language;
        int percent;
        QString expected;
    } cases[] = {
        {"en", 50, QStringLiteral("50%")},
        {"de", 50, QStringLiteral("50\u00a0%")},
        {"fr", 50, QStringLiteral("50\u00a0%")},
        {"ja", 100, QStringLiteral("100%")},
        {"zh-Hans", 0, QStringLiteral("0%")},
        {"de", 7, QStringLiteral("7\u00a0%")},
    };
    for (const auto &c : cases) {
        // formatPercent follows this process-wide setting, so it is set before each case and
        // removed after the last, or later tests would inherit German.
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(c.language));
        EXPECT_EQ(NimboBrightnessRow::formatPercent(c.percent), c.expected) << c.language;
    }
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
}
