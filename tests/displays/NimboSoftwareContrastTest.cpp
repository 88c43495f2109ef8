/*
 * Checks contrast made by bending a display's gamma table: the curve itself, then a life cycle of
 * writing, restoring and recovering after a crash. The fixture's gamma double holds the tables,
 * and the state file at contrastPath carries adjustments from one service to the next. A table is
 * put back only while it is still the one the service set.
 */
#include "DisplaysTestSupport.h"

#include "main/displays/NimboSoftwareContrast.h"

#include <QFile>

namespace {

class SoftwareContrast : public BrightnessFixture
{
protected:
    // Looked up through the service at each call, so after makeService() it reaches the new run's
    // object.
    NimboSoftwareContrast &contrast() { return service->softwareContrast(); }
    GammaRamp table(const Target &t) { return gamma.currentRamp(t.identifier); }
};

GammaRamp ramp(std::initializer_list<float> values)
{
    GammaRamp r;
    r.red = values;
    r.green = values;
    r.blue = values;
    return r;
}

} // namespace

TEST(SoftwareContrastCurve, PushesAndPullsAroundTheMiddle)
{
    const GammaRamp base = ramp({0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
    // At 100 the points agree with 3x² - 2x³, which takes 0.25 to 0.15625. At -100 values move
    // towards the middle instead, 0.25 to 0.4375. These fractions are exact in binary, so plain
    // equality works.
    EXPECT_EQ(NimboSoftwareContrast::applying(base, 100).red, (QList<float>{0.0f, 0.15625f, 0.5f, 0.84375f, 1.0f}));
    EXPECT_EQ(NimboSoftwareContrast::applying(base, -100).red, (QList<float>{0.0f, 0.4375f, 0.5f, 0.5625f, 1.0f}));
    for (int p : {-60, -1, 0, 37, 99})
        for (float fixed : {0.0f, 0.5f, 1.0f})
            EXPECT_EQ(NimboSoftwareContrast::applying(ramp({fixed, fixed}), p).red.first(), fixed);
    // The tolerance lies between the two cases: a difference of about 0.00011 still matches,
    // 0.00025 does not.
    EXPECT_TRUE(NimboSoftwareContrast::matches(base, ramp({0.0f, 0.25f + 1.0f / 9000, 0.5f, 0.75f, 1.0f})));
    EXPECT_FALSE(NimboSoftwareContrast::matches(base, ramp({0.0f, 0.25f + 1.0f / 4000, 0.5f, 0.75f, 1.0f})));
}

TEST_F(SoftwareContrast, AdjustsFromTheFirstTableAndGivesItBack)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    const GammaRamp first = table(m);
    EXPECT_EQ(contrast().write(0, m), 0);
    // Zero on an untouched display must not write a table at all.
    EXPECT_EQ(gamma.writes(), 0);
    EXPECT_EQ(contrast().write(40, m), 40);
    EXPECT_EQ(contrast().write(70, m), 70);
    // 70 is applied to the first table, not on top of the 40 already set; otherwise successive
    // changes would pile up.
    EXPECT_TRUE(NimboSoftwareContrast::matches(table(m), NimboSoftwareContrast::applying(first, 70)));
    EXPECT_EQ(contrast().write(0, m), 0);
    // Exact equality, not matches(): the saved table itself comes back, not one computed by
    // undoing the curve.
    EXPECT_EQ(table(m), first);
    EXPECT_TRUE(contrast().adjustments().isEmpty());
    EXPECT_EQ(contrast().write(101, m), std::nullopt);
}

TEST_F(SoftwareContrast, LeavesTablesItDidNotSetAlone)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    EXPECT_EQ(contrast().write(40, m), 40);
    const GammaRamp foreign = NimboSoftwareContrast::applying(FakeGammaControl::identity(256), -30);
    gamma.setRamp(m.identifier, foreign);
    // Taken after the foreign table is in place, so any write by restore() would show as a higher
    // count.
    const int writes = gamma.writes();
    contrast().restore(m);
    EXPECT_EQ(gamma.writes(), writes);
    EXPECT_EQ(table(m), foreign);
    // The next write starts from the new table.
    EXPECT_EQ(contrast().write(50, m), 50);
    EXPECT_TRUE(NimboSoftwareContrast::matches(table(m), NimboSoftwareContrast::applying(foreign, 50)));

    // Extended dynamic range or a table outside 0...1: not offered.
    gamma.setExtendedDynamicRange(m.identifier, true);
    EXPECT_EQ(contrast().write(20, m), std::nullopt);
    gamma.setExtendedDynamicRange(m.identifier, false);
    GammaRamp wide = FakeGammaControl::identity(256);
    // One entry above 1 in a single channel is enough to rule the table out.
    wide.red[255] = 1.2f;
    gamma.setRamp(m.identifier, wide);
    EXPECT_TRUE(contrast().hasIncompatibleTransferTable(m));
    EXPECT_EQ(contrast().write(20, m), std::nullopt);
}

TEST_F(SoftwareContrast, ManualReadsOfferSoftwareContrastWhereNoHardwareAnswers)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    monitor(m).setAnswers(false);
    const auto level = readManualNow(m, Feature::contrast);
    // An assertion that ends the test, because level is dereferenced right after it.
    ASSERT_EQ(level, Level::software(0, Feature::contrast));
    EXPECT_EQ(level->minimumPercent(), -100);
    const auto [written, ok] = writeNow(-100, *level, m);
    EXPECT_TRUE(ok);
    EXPECT_EQ(written, Level::software(-100, Feature::contrast));
    EXPECT_EQ(readManualNow(m, Feature::contrast)->percent, -100);
    // Once the monitor answers, its hardware contrast wins and the table goes back.
    monitor(m).setAnswers(true);
    EXPECT_EQ(readManualNow(m, Feature::contrast)->controlMethod, Method::hardware);
    // The read alone puts the table back; no write of 0 is needed.
    EXPECT_EQ(table(m), FakeGammaControl::identity(256));
}

TEST_F(SoftwareContrast, TablesLeftAdjustedByACrashAreRestoredAtTheNextLaunch)
{
    const Target m = addMonitor(QStringLiteral("M"), 3);
    const Target n = addMonitor(QStringLiteral("N"), 4);
    EXPECT_EQ(contrast().write(60, m), 60);
    EXPECT_EQ(contrast().write(60, n), 60);
    EXPECT_EQ(TestSupport::fileMode(contrastPath), 0600);
    // Another program changed n's table meanwhile: that one stays.
    const GammaRamp foreign = NimboSoftwareContrast::applying(FakeGammaControl::identity(256), -20);
    gamma.setRamp(n.identifier, foreign);
    // A crash: nothing restored, a new run starts.
    QFile::copy(contrastPath, contrastPath + QStringLiteral(".kept"));
    service.release(); // leaks the crashed run on purpose
    // QFile::rename does not overwrite an existing file, so the current one has to go before the
    // kept copy takes its place.
    QFile::remove(contrastPath);
    QFile::rename(contrastPath + QStringLiteral(".kept"), contrastPath);
    makeService();
    // Both displays count as leftovers at first. Whether a table is still ours is settled in the
    // refresh, which clears n's entry too although its table stays, and then the state file goes.
    EXPECT_EQ(contrast().leftoverCount(), 2);
    service->refreshSoftwareDimming({m, n}, {}, true, false);
    EXPECT_EQ(table(m), FakeGammaControl::identity(256));
    EXPECT_EQ(table(n), foreign);
    EXPECT_EQ(contrast().leftoverCount(), 0);
    EXPECT_FALSE(QFile::exists(contrastPath));
}

TEST_F(SoftwareContrast, AnUnreadableStateFileIsKeptAside)
{
    QFile f(contrastPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    // Has to exist before makeService(), since the state is read and the warning given while the
    // service is being made.
    TestSupport::ExpectWarning said(QStringLiteral("^Software contrast state .* could not be read .*; kept aside as"));
    makeService();
    EXPECT_EQ(said.matches(), 1);
    EXPECT_EQ(contrast().leftoverCount(), 0);
    EXPECT_TRUE(QFile::exists(contrastPath + QStringLiteral(".unreadable")));
}
