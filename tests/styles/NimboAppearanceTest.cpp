/*
 * Checks how an appearance is rebuilt from stored key/value data and written out again. The
 * earlier tests hand fromSaved a small dictionary with odd values and look at the field it
 * affects, so a bad value is seen to cost that field alone and not the whole record. Later ones go
 * through saved, save and fromDefaults to show that reading undoes writing and that unset optional
 * values leave the store. The last test covers looping, which is worked out from the asset and the
 * override together.
 */
#include "main/styles/NimboAppearance.h"

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each call makes a fresh id, so two results never compare equal; a test that compares must keep
// the asset it was given. The file stays empty because only its presence matters here.
NimboMediaAsset videoFile()
{
    NimboMediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.displayName = QStringLiteral("holiday.mp4");
    asset.kind = NimboMediaAsset::Kind::video;
    asset.fileExtension = QStringLiteral("mp4");
    // A stored asset reads back only while its file is there.
    QDir().mkpath(QFileInfo(asset.localFilePath()).absolutePath());
    // The directory has to exist by now: opening for writing creates the file but not its missing
    // parents. The file is closed when this object goes out of scope.
    QFile file(asset.localFilePath());
    file.open(QIODevice::WriteOnly);
    return asset;
}

TEST(NimboAppearance, EmptyDictionaryGivesDefaults)
{
    const NimboAppearance a = NimboAppearance::fromSaved({});
    EXPECT_EQ(a, NimboAppearance());
    // The comparison above would still pass if a default changed in the type, so the literals pin
    // the actual values.
    EXPECT_EQ(a.strength, 0.75);
    EXPECT_EQ(a.ribbedColor, (NimboColor{0.08, 0.25, 0.29}));
    EXPECT_EQ(a.ribbedWidth, 40);
    EXPECT_EQ(a.mediaVolume, 0.65);
    EXPECT_FALSE(a.mediaAsset);
    EXPECT_EQ(a.mediaSizing, NimboMediaSizing::fill);
}

TEST(NimboAppearance, FractionsAreClampedAndRoundedToHundredths)
{
    // Numbers outside 0 to 1 are clamped, and halves round up: 0.125 becomes 0.13. Infinity is not
    // clamped to 1 but refused like text and booleans, and the default is used. The integer 1
    // counts as a number although true does not.
    const struct { QVariant stored; double expected; } cases[] = {
        {1.234, 1.0}, {-3, 0.0}, {0.125, 0.13}, {0.456, 0.46}, {qint64(1), 1.0},
        {std::numeric_limits<double>::infinity(), 0.75}, {QStringLiteral("0.5"), 0.75}, {true, 0.75},
    };
    for (const auto &c : cases) {
        const NimboAppearance a = NimboAppearance::fromSaved({{"frostStrengthFraction", c.stored},
                                                              {"nimboMediaVolume", c.stored}});
        EXPECT_DOUBLE_EQ(a.strength, c.expected) << c.stored.toString().toStdString();
        // In the table 0.75 stands for "refused, default used", and the volume has its own default
        // of 0.65. A new row whose valid result is 0.75 would be misread here as a refusal.
        EXPECT_DOUBLE_EQ(a.mediaVolume, c.expected == 0.75 ? 0.65 : c.expected);
    }
}

TEST(NimboAppearance, LegacyFrostStrengthOnlyWithoutFraction)
{
    // The older key holds a step, not a fraction: 0, 1 and 2 map to 0.0, 0.5 and 1.0. A step of 3
    // is not clamped to 1.0 but gives the default 0.75.
    EXPECT_EQ(NimboAppearance::fromSaved({{"frostStrength", qint64(1)}}).strength, 0.5);
    EXPECT_EQ(NimboAppearance::fromSaved({{"frostStrength", qint64(0)}}).strength, 0.0);
    EXPECT_EQ(NimboAppearance::fromSaved({{"frostStrength", qint64(2)}}).strength, 1.0);
    EXPECT_EQ(NimboAppearance::fromSaved({{"frostStrength", qint64(3)}}).strength, 0.75);
    // With both keys usable the fraction wins, giving 0.2 and not the 0.5 of step 1.
    EXPECT_EQ(NimboAppearance::fromSaved({{"frostStrength", qint64(1)}, {"frostStrengthFraction", 0.2}}).strength, 0.2);
    // An unusable fraction falls through to the legacy key.
    EXPECT_EQ(NimboAppearance::fromSaved({{"frostStrength", qint64(2)}, {"frostStrengthFraction", "x"}}).strength, 1.0);
}

TEST(NimboAppearance, RibWidthNeedsAWholeNumberAndIsClamped)
{
    // Whole numbers are clamped to 10 to 50. A broken number such as 12.5 is not rounded but
    // replaced by the default 40, while 30.0 passes because its value is whole.
    EXPECT_EQ(NimboAppearance::fromSaved({{"ribbedNimboWidth", qint64(5)}}).ribbedWidth, 10);
    EXPECT_EQ(NimboAppearance::fromSaved({{"ribbedNimboWidth", qint64(99)}}).ribbedWidth, 50);
    EXPECT_EQ(NimboAppearance::fromSaved({{"ribbedNimboWidth", 12.5}}).ribbedWidth, 40);
    EXPECT_EQ(NimboAppearance::fromSaved({{"ribbedNimboWidth", 30.0}}).ribbedWidth, 30);
    // This is a whole number far beyond the integer types, so it must be limited while still a
    // double; casting it first would be undefined behaviour.
    EXPECT_EQ(NimboAppearance::fromSaved({{"ribbedNimboWidth", 1e300}}).ribbedWidth, 50);
}

TEST(NimboAppearance, ColoursNeedExactlyThreeComponentsWithinRange)
{
    // One bad component refuses the whole colour. Unlike the fractions, 1.2 is not clamped to 1.
    const QVariant bad[] = {
        QVariantList{0.1, 0.2},
        QVariantList{0.1, 1.2, 0.3},
        QVariantList{0.1, QStringLiteral("0.2"), 0.3},
        QVariantList{0.1, 0.2, 0.3, 0.4},
        QVariantList{true, 0.2, 0.3},
        QStringLiteral("red"),
    };
    for (const QVariant &value : bad) {
        // The two keys have different defaults, so using one value for both shows that each colour
        // falls back to its own.
        const NimboAppearance a = NimboAppearance::fromSaved({{"solidNimboColor", value}, {"ribbedNimboColor", value}});
        EXPECT_EQ(a.color, NimboColor::black());
        EXPECT_EQ(a.ribbedColor, NimboAppearance().ribbedColor);
    }
    // Integers are accepted as components, and both ends of the range, 0 and 1, are valid.
    const NimboAppearance good = NimboAppearance::fromSaved({{"solidNimboColor", QVariantList{qint64(1), 0.5, 0}}});
    EXPECT_EQ(good.color, (NimboColor{1, 0.5, 0}));
}

TEST(NimboAppearance, TidalPairIsTakenOnlyWhenBothColoursAreValid)
{
    const QVariantList red{1.0, 0.0, 0.0};
    // A valid first colour alone is not combined with the default second one; the pair stays at
    // its default.
    EXPECT_EQ(NimboAppearance::fromSaved({{"tidalFirstColor", red}}).tidalColors, NimboAppearance().tidalColors);
    EXPECT_EQ(NimboAppearance::fromSaved({{"tidalFirstColor", red}, {"tidalSecondColor", QVariantList{2, 0, 0}}})
                  .tidalColors,
              NimboAppearance().tidalColors);
    const NimboAppearance both = NimboAppearance::fromSaved({{"tidalFirstColor", red}, {"tidalSecondColor", red}});
    EXPECT_EQ(both.tidalColors.first, (NimboColor{1, 0, 0}));
    EXPECT_EQ(both.tidalColors.second, (NimboColor{1, 0, 0}));
}

TEST(NimboAppearance, MediaSizingAndAssetReading)
{
    // Names are matched with their case, so "Fit" is unknown and the default applies.
    EXPECT_EQ(NimboAppearance::fromSaved({{"nimboMediaSizing", "Fit"}}).mediaSizing, NimboMediaSizing::fill);
    EXPECT_EQ(NimboAppearance::fromSaved({{"nimboMediaSizing", "adaptive"}}).mediaSizing, NimboMediaSizing::adaptive);
    EXPECT_FALSE(NimboAppearance::fromSaved({{"nimboMediaAsset", QByteArray("junk")}}).mediaAsset);
    EXPECT_FALSE(NimboAppearance::fromSaved({{"nimboMediaAsset", QStringLiteral("text")}}).mediaAsset);
    // The loop flag needs a real boolean. The integer 1 leaves the override unset, which is
    // different from false.
    EXPECT_FALSE(NimboAppearance::fromSaved({{"nimboMediaLoops", qint64(1)}}).mediaLoopOverride);
}

TEST(NimboAppearance, EveryFieldRoundTrips)
{
    // A field missing from the writer or the reader comes back as its default, so it is noticed
    // only if the value set here differs from that default. The fractions have at most two
    // decimals because reading rounds them: 0.314 would return as 0.31.
    NimboAppearance a;
    a.strength = 0.31;
    a.opacity = 0.9;
    a.color = {0.2, 0.3, 0.4};
    a.ribbedColor = {0.5, 0.6, 0.7};
    a.ribbedWidth = 17;
    a.ribbedTransparency = 0.12;
    a.ribbedTextureStrength = 0.99;
    a.ribbedCondensation = true;
    a.ribbedCondensationAmount = 0.33;
    a.ribbedCondensationMotion = true;
    a.tidalColors = colors(TidalPreset::ember);
    a.mediaAsset = videoFile();
    a.mediaSizing = NimboMediaSizing::fit;
    a.mediaAudioEnabled = true;
    a.mediaAutoPlay = true;
    a.mediaVolume = 0.4;
    // An explicit false must survive as false and not turn into "unset", which would let a local
    // video loop again.
    a.mediaLoopOverride = false;
    EXPECT_EQ(NimboAppearance::fromSaved(a.saved()), a);
    EXPECT_EQ(NimboAppearance::fromSaved(NimboAppearance().saved()), NimboAppearance());
}

TEST(NimboAppearance, UnsetAssetAndLoopOverrideAreNeitherWrittenNorKeptInTheStore)
{
    const QVariantMap saved = NimboAppearance().saved();
    EXPECT_FALSE(saved.contains("nimboMediaAsset"));
    EXPECT_FALSE(saved.contains("nimboMediaLoops"));

    auto defaults = TestSupport::freshDefaults();
    NimboAppearance withMedia;
    withMedia.mediaAsset = videoFile();
    withMedia.mediaLoopOverride = true;
    withMedia.save(*defaults);
    EXPECT_TRUE(defaults->contains("nimboMediaAsset"));
    EXPECT_EQ(NimboAppearance::fromDefaults(*defaults), withMedia);

    // Saving into the same store must remove the two optional keys, not just skip them, or the
    // earlier asset would come back on the next read.
    NimboAppearance().save(*defaults);
    EXPECT_FALSE(defaults->contains("nimboMediaAsset"));
    EXPECT_FALSE(defaults->contains("nimboMediaLoops"));
    EXPECT_EQ(NimboAppearance::fromDefaults(*defaults), NimboAppearance());
}

TEST(NimboAppearance, RegisteredDefaultsCountWhenReadingFromTheStore)
{
    auto defaults = TestSupport::freshDefaults();
    // Nothing is stored for this key, so the value can come only from the registered defaults.
    defaults->registerDefaults({{"frostOpacity", 0.2}});
    EXPECT_EQ(NimboAppearance::fromDefaults(*defaults).opacity, 0.2);
}

TEST(NimboAppearance, MediaLoops)
{
    NimboAppearance a;
    EXPECT_FALSE(a.mediaLoops());
    a.mediaAsset = videoFile();
    // A local video loops without an override, and an explicit false then stops it.
    EXPECT_TRUE(a.mediaLoops());
    a.mediaLoopOverride = false;
    EXPECT_FALSE(a.mediaLoops());
    a.mediaLoopOverride.reset();
    // The override was cleared just before, so the live mark alone turns looping off here.
    a.mediaAsset->identifiedLive = true;
    EXPECT_FALSE(a.mediaLoops());
    a.mediaAsset->identifiedLive.reset();
    a.mediaAsset->kind = NimboMediaAsset::Kind::image;
    // An image does not loop even when the override asks for it.
    a.mediaLoopOverride = true;
    EXPECT_FALSE(a.mediaLoops());

    a.mediaLoopOverride.reset();
    // Without an override this asset does not loop, but an explicit true is honoured, unlike for
    // an image.
    a.mediaAsset = NimboMediaAsset::youTubeAsset("https://youtu.be/aqz-KE-bpKQ");
    EXPECT_FALSE(a.mediaLoops());
    a.mediaLoopOverride = true;
    EXPECT_TRUE(a.mediaLoops());
    a.mediaLoopOverride.reset();
    // Giving the same asset a remote address brings back looping by default, with no override set.
    a.mediaAsset->remoteAddress = QUrl("https://cdn.example/v.m3u8");
    EXPECT_TRUE(a.mediaLoops());
}

} // namespace
