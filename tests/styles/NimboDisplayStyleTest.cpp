/*
 * Checks how a display style is turned into a map by saved and rebuilt by fromSaved. Most tests
 * start from a minimal valid map, change or add a few keys, and look at what loading makes of
 * them: a bad id, name or background rejects the style, while other unusable values fall back to
 * defaults. The remaining tests go the other way and check what saving writes, leaves out or
 * clamps. One test sets the static path of the bundled picture and has to clear it at its end.
 */
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/StyleValues.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Holds just the three keys that fromSaved requires. Entries of extra are inserted last and so
// replace a default of the same key; leaving a key out needs a remove on the result.
QVariantMap minimal(const QVariantMap &extra = {})
{
    QVariantMap m{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                  {"name", "Evening"},
                  {"background", "ribbed"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

TEST(NimboDisplayStyle, NewStyleDefaults)
{
    const NimboDisplayStyle a(QStringLiteral("A"));
    const NimboDisplayStyle b(QStringLiteral("A"));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.background, NimboStyle::frosted);
    EXPECT_FALSE(a.clock.enabled);
    EXPECT_TRUE(a.clock.styleOptions.isEmpty());

    const QVariantMap s = a.saved();
    // Written even when no position is set, unlike the keys below, because a missing value makes
    // reminders follow the agenda on loading.
    EXPECT_EQ(s.value("remindersPosition"), QVariant("global"));
    for (const char *absent : {"usesLegacyRandomBackground", "showsEvents", "showsReminders", "showsPlayer",
                               "showsBattery", "showsAppReminders", "agendaPosition", "playerPosition",
                               "batteryPosition", "appReminderPosition", "agendaCustomPosition",
                               "remindersCustomPosition", "playerCustomPosition"})
        EXPECT_FALSE(s.contains(absent)) << absent;
    EXPECT_EQ(s.value("id").toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(NimboDisplayStyle, RequiredKeysRejectTheStyle)
{
    QVariantMap noId = minimal();
    noId.remove("id");
    // Braces around a UUID are refused, and background names are case-sensitive. Letter case in
    // the id does not matter: saving writes upper case, yet the lower-case id at the end loads.
    const QVariantMap rejected[] = {
        noId,
        minimal({{"id", "not-a-uuid"}}),
        minimal({{"id", "{12345678-1234-1234-1234-123456789abc}"}}),
        minimal({{"name", " \n\t "}}),
        minimal({{"name", qint64(5)}}),
        minimal({{"background", "glass"}}),
        minimal({{"background", "Frosted"}}),
    };
    for (const QVariantMap &saved : rejected)
        EXPECT_FALSE(NimboDisplayStyle::fromSaved(saved));
    EXPECT_TRUE(NimboDisplayStyle::fromSaved(minimal({{"id", "12345678-1234-1234-1234-123456789abc"}})));
}

TEST(NimboDisplayStyle, NameIsKeptUntrimmedAndNestedRecordsFallBack)
{
    // A nested record of the wrong type becomes a default one and does not reject the style.
    // Blanks around the name are kept here, while importing a share file trims them.
    const auto style = NimboDisplayStyle::fromSaved(
        minimal({{"name", "  Morning  "}, {"appearance", "oops"}, {"text", QVariantList()}, {"clock", qint64(3)}}));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->name, QStringLiteral("  Morning  "));
    EXPECT_EQ(style->appearance, NimboAppearance());
    EXPECT_EQ(style->text, NimboTextConfiguration());
    EXPECT_EQ(style->clock, NimboClockConfiguration());
}

TEST(NimboDisplayStyle, RemindersPositionFollowsAgendaOnlyWhenAbsent)
{
    auto older = NimboDisplayStyle::fromSaved(minimal({{"agendaPosition", "bottomLeft"}}));
    EXPECT_EQ(older->agendaPosition, NimboOverlayCardPosition::bottomLeft);
    EXPECT_EQ(older->remindersPosition, NimboOverlayCardPosition::bottomLeft);

    auto global = NimboDisplayStyle::fromSaved(minimal({{"agendaPosition", "bottomLeft"}, {"remindersPosition", "global"}}));
    EXPECT_FALSE(global->remindersPosition);

    // A value that is not a string counts as absent, so reminders take topLeft from the agenda.
    auto notString = NimboDisplayStyle::fromSaved(minimal({{"agendaPosition", "topLeft"}, {"remindersPosition", true}}));
    EXPECT_EQ(notString->remindersPosition, NimboOverlayCardPosition::topLeft);

    // Saving and loading must not turn an unset reminders position into the agenda's custom one;
    // the explicit "global" prevents that.
    NimboDisplayStyle following(QStringLiteral("F"));
    following.agendaPosition = NimboOverlayCardPosition::custom;
    EXPECT_EQ(following.saved().value("remindersPosition"), QVariant("global"));
    EXPECT_FALSE(NimboDisplayStyle::fromSaved(following.saved())->remindersPosition);
}

TEST(NimboDisplayStyle, CustomPointsAreTwoClampedNumbers)
{
    // Finite numbers are clamped to 0 to 1, so {1.4, -0.2} becomes (1, 0), and integers are fine.
    // A boolean, an infinity or a count other than two discards the whole point instead of
    // repairing it.
    const struct { QVariant stored; std::optional<QPointF> expected; } cases[] = {
        {QVariantList{1.4, -0.2}, QPointF(1, 0)},
        {QVariantList{0.5}, std::nullopt},
        {QVariantList{true, 0.3}, std::nullopt},
        {QVariantList{0.5, 0.5, 0.5}, std::nullopt},
        {QVariantList{qint64(0), 0.25}, QPointF(0, 0.25)},
        {QVariantMap{{"x", 0.5}, {"y", 0.5}}, std::nullopt},
        {QVariantList{std::numeric_limits<double>::infinity(), 0.3}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto style = NimboDisplayStyle::fromSaved(minimal({{"agendaCustomPosition", c.stored}}));
        EXPECT_EQ(style->agendaCustomPosition, c.expected);
    }
    NimboDisplayStyle s(QStringLiteral("P"));
    // Saving applies the same rules: 2 is stored as 1.0, and a point containing NaN gets no key at
    // all.
    s.playerCustomPosition = QPointF(2, 0.5);
    s.remindersCustomPosition = QPointF(std::numeric_limits<double>::quiet_NaN(), 0.5);
    const QVariantMap saved = s.saved();
    EXPECT_EQ(saved.value("playerCustomPosition"), QVariant(QVariantList{1.0, 0.5}));
    EXPECT_FALSE(saved.contains("remindersCustomPosition"));
}

TEST(NimboDisplayStyle, OlderBuiltInPictureNameIsReplacedOnlyForTheBuiltInPicture)
{
    const QString picture = TestSupport::scratchDirectory() + "/stars.jpg";
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpg");
    file.close();
    NimboMediaAsset::setBundledImagePathForTesting(picture);

    NimboAppearance builtIn;
    builtIn.mediaAsset = NimboMediaAsset::rockyMountainStars();
    ASSERT_TRUE(builtIn.mediaAsset);
    NimboAppearance imported;
    imported.mediaAsset = NimboMediaAsset{QUuid::createUuid(), "lake.jpg", NimboMediaAsset::Kind::image, "jpg",
                                          std::nullopt, std::nullopt, std::nullopt};

    // The rename needs three things together: an old name, a media background and the built-in
    // asset. The second style changes only the asset and the third only the background, and both
    // keep their name.
    for (const char *old : {"暮湖", "Twilight Lake"}) {
        auto renamed = NimboDisplayStyle::fromSaved(
            minimal({{"name", QString::fromUtf8(old)}, {"background", "media"}, {"appearance", builtIn.saved()}}));
        EXPECT_EQ(renamed->name, L("落基星空"));
        auto kept = NimboDisplayStyle::fromSaved(
            minimal({{"name", QString::fromUtf8(old)}, {"background", "media"}, {"appearance", imported.saved()}}));
        EXPECT_EQ(kept->name, QString::fromUtf8(old));
        auto notMedia = NimboDisplayStyle::fromSaved(
            minimal({{"name", QString::fromUtf8(old)}, {"background", "solid"}, {"appearance", builtIn.saved()}}));
        EXPECT_EQ(notMedia->name, QString::fromUtf8(old));
    }
    // The path is static and no fixture resets it, so it would otherwise stay set for later tests
    // in the same process.
    NimboMediaAsset::setBundledImagePathForTesting(QString());
}

TEST(NimboDisplayStyle, EveryFieldRoundTrips)
{
    // The blanks around the name are deliberate input: they have to survive the round trip. A
    // field added to the style needs a value other than its default here, or its loss would go
    // unnoticed.
    NimboDisplayStyle s(QStringLiteral(" Late night "));
    s.background = NimboStyle::tidalGlow;
    s.usesLegacyRandomBackground = true;
    s.appearance.strength = 0.2;
    s.text.enabled = true;
    s.text.setText(QStringLiteral("Hello"));
    s.clock.enabled = true;
    s.clock.styleOptions.insert(NimboClockStyle::digital, NimboClockStyleOptions());
    s.showsEvents = false;
    s.showsReminders = true;
    s.showsPlayer = false;
    s.showsBattery = true;
    s.showsAppReminders = false;
    s.agendaPosition = NimboOverlayCardPosition::custom;
    s.remindersPosition = NimboOverlayCardPosition::bottomCenter;
    s.playerPosition = NimboOverlayCardPosition::topLeft;
    s.agendaCustomPosition = QPointF(0.1, 0.2);
    s.remindersCustomPosition = QPointF(0.3, 0.4);
    s.playerCustomPosition = QPointF(1, 0);
    s.batteryPosition = NimboRestReminderPosition::bottomLeft;
    s.appReminderPosition = NimboRestReminderPosition::topRight;
    const auto back = NimboDisplayStyle::fromSaved(s.saved());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

TEST(NimboDisplayStyle, SavedStyleKeysDescribeTheLookWithoutIdentity)
{
    const QSet<QString> &keys = NimboDisplayStyle::savedStyleKeys();
    // Name, background, appearance, text and clock make 5; five visibility flags, five positions
    // and three custom points bring it to 18. The number has to change along with the set of keys.
    EXPECT_EQ(keys.size(), 18);
    EXPECT_FALSE(keys.contains("id"));
    EXPECT_FALSE(keys.contains("usesLegacyRandomBackground"));
    EXPECT_TRUE(keys.contains("remindersCustomPosition"));
}

} // namespace
