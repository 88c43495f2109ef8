/*
 * Reads and writes the reminder settings in a user defaults store and checks the backdrop values
 * derived from them. The tests that touch the store take a fresh one, so no stored value passes
 * between them. Reading is tolerant, with an unusable value giving the default, while saving
 * writes the form that reading accepts. The last test needs no store and works on backdrop values
 * alone.
 */
#include "main/notices/NimboReminderBackdrop.h"
#include "main/notices/NimboReminderPreferences.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Effect = NimboReminderBackdropEffect;

TEST(ReminderNoticePreferences, EmptySettingsGiveTheDefaults)
{
    auto defaults = TestSupport::freshDefaults();
    const NimboReminderDeliveries deliveries = NimboReminderDeliveries::fromDefaults(*defaults);
    // The two kinds of reminder differ when nothing is stored: health covers the screen, custom
    // uses a floating window.
    EXPECT_EQ(deliveries.health, NimboReminderDelivery::screenOverlay);
    EXPECT_EQ(deliveries.custom, NimboReminderDelivery::floatingWindow);
    EXPECT_EQ(NimboReminderPreferences::visibility(*defaults), NimboReminderVisibility::automatic);
    EXPECT_EQ(NimboReminderPreferences::lastUsedDeliveryForCreation(*defaults), NimboReminderDelivery::floatingWindow);
    EXPECT_EQ(NimboReminderBackdrop::fromDefaults(*defaults), (NimboReminderBackdrop{Effect::dimOnly, 72, 0}));
}

TEST(ReminderNoticePreferences, StoredValuesOfTheWrongFormReadAsDefaults)
{
    auto defaults = TestSupport::freshDefaults();
    // An unknown word, a number in place of a delivery, and an effect name that does not exist
    // must all read as if unset.
    defaults->setValue(QStringLiteral("nimboReminderVisibility"), QStringLiteral("Summary"));
    defaults->setValue(QStringLiteral("lastCreatedCustomReminderDelivery"), qint64(1));
    defaults->setValue(QStringLiteral("nimboReminderBackdropEffect"), QStringLiteral("blur"));
    EXPECT_EQ(NimboReminderPreferences::visibility(*defaults), NimboReminderVisibility::automatic);
    EXPECT_EQ(NimboReminderPreferences::lastUsedDeliveryForCreation(*defaults), NimboReminderDelivery::floatingWindow);
    EXPECT_EQ(NimboReminderBackdrop::fromDefaults(*defaults).effect, Effect::dimOnly);
    // Bad stored values do not block later writes; the setters replace them and the new values
    // read back.
    NimboReminderPreferences::setVisibility(*defaults, NimboReminderVisibility::afterRest);
    NimboReminderPreferences::rememberDeliveryForCreation(*defaults, NimboReminderDelivery::screenOverlay);
    EXPECT_EQ(NimboReminderPreferences::visibility(*defaults), NimboReminderVisibility::afterRest);
    EXPECT_EQ(NimboReminderPreferences::lastUsedDeliveryForCreation(*defaults), NimboReminderDelivery::screenOverlay);
}

TEST(ReminderNoticePreferences, BackdropPercentagesOutsideTheRangeReadAsDefaults)
{
    const struct
    {
        QVariant dim, blur;
        int expectedDim, expectedBlur;
    } cases[] = {
        {qint64(101), qint64(250), 72, 0},
        {qint64(-1), qint64(-5), 72, 0},
        {qint64(100), qint64(100), 100, 100},
        {qint64(0), qint64(0), 0, 0},
        {QStringLiteral("50"), QStringLiteral("40"), 72, 0},
        {true, 2.5, 72, 0},
    };
    for (const auto &c : cases) {
        auto defaults = TestSupport::freshDefaults();
        defaults->setValue(QStringLiteral("nimboReminderBackdropDimPercent"), c.dim);
        defaults->setValue(QStringLiteral("nimboReminderBackdropBlurPercent"), c.blur);
        const NimboReminderBackdrop b = NimboReminderBackdrop::fromDefaults(*defaults);
        EXPECT_EQ(b.customDim, c.expectedDim) << c.dim.toString().toStdString();
        EXPECT_EQ(b.customBlur, c.expectedBlur) << c.blur.toString().toStdString();
    }
}

TEST(ReminderNoticePreferences, SavingKeepsTheCustomPercentagesForLater)
{
    auto defaults = TestSupport::freshDefaults();
    NimboReminderBackdrop{Effect::custom, 30, 60}.save(*defaults);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("nimboReminderBackdropEffect")), QStringLiteral("custom"));
    // The type matters as well as the number, because a percentage stored as text would read back
    // as the default.
    EXPECT_EQ(defaults->value(QStringLiteral("nimboReminderBackdropDimPercent")).typeId(), QMetaType::LongLong);
    // Saving a preset leaves the stored percentages alone: its 10 and 10 are dropped, and 30 and
    // 60 are there when custom is chosen again.
    NimboReminderBackdrop{Effect::softBlur, 10, 10}.save(*defaults);
    const NimboReminderBackdrop read = NimboReminderBackdrop::fromDefaults(*defaults);
    EXPECT_EQ(read, (NimboReminderBackdrop{Effect::softBlur, 30, 60}));
}

TEST(ReminderNoticePreferences, EffectTableWithAndWithoutReducedTransparency)
{
    // The presets carry 10 and 90 to show that these are ignored in favour of fixed values. With
    // reduced transparency the blur is 0 and the effect is dimOnly; presets then dim by 72, not by
    // their own 48 or 54, while custom keeps its 30.
    const struct
    {
        NimboReminderBackdrop backdrop;
        bool reduce;
        Effect effect;
        int dim, blur;
    } rows[] = {
        {{Effect::dimOnly, 10, 90}, false, Effect::dimOnly, 72, 0},
        {{Effect::softBlur, 10, 90}, false, Effect::softBlur, 48, 42},
        {{Effect::strongBlur, 10, 90}, false, Effect::strongBlur, 54, 85},
        {{Effect::custom, 30, 60}, false, Effect::custom, 30, 60},
        {{Effect::dimOnly, 10, 90}, true, Effect::dimOnly, 72, 0},
        {{Effect::softBlur, 10, 90}, true, Effect::dimOnly, 72, 0},
        {{Effect::strongBlur, 10, 90}, true, Effect::dimOnly, 72, 0},
        {{Effect::custom, 30, 60}, true, Effect::dimOnly, 30, 0},
    };
    for (const auto &r : rows) {
        // The row's name goes into the failure text, since the loop's assertions share the same
        // source lines.
        const std::string name = NimboEnum::rawValue(r.backdrop.effect).toStdString() + (r.reduce ? " reduced" : "");
        EXPECT_EQ(r.backdrop.effectiveEffect(r.reduce), r.effect) << name;
        EXPECT_EQ(r.backdrop.dimPercent(r.reduce), r.dim) << name;
        EXPECT_EQ(r.backdrop.blurPercent(r.reduce), r.blur) << name;
    }
}
