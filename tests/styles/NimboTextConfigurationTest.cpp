/*
 * Checks how a text configuration is read from a saved dictionary, changed in place and written
 * back. fromSaved begins with the defaults and replaces a field only when its key holds a usable
 * value, so one bad entry cannot spoil the others. setText and fromSaved apply the same length
 * limit. The last test joins both directions by comparing a changed configuration with its own
 * saved and reread form.
 */
#include "main/shell/Localization.h"
#include "main/styles/NimboTextConfiguration.h"

#include <gtest/gtest.h>

namespace {

TEST(NimboTextConfiguration, EmptyDictionaryGivesDefaults)
{
    const NimboTextConfiguration t = NimboTextConfiguration::fromSaved({});
    EXPECT_EQ(t, NimboTextConfiguration());
    // The comparison above would still hold if a default changed, so these literals pin the actual
    // values.
    EXPECT_EQ(t.lineSpacing, 7);
    EXPECT_EQ(t.size, 40);
    EXPECT_EQ(t.customPosition, QPointF(0.5, 0.5));
    EXPECT_TRUE(t.shadowEnabled);
}

TEST(NimboTextConfiguration, NumbersAreClampedNotRounded)
{
    // Each row stores a single key and names the field it should reach through a pointer to
    // member. Out-of-range numbers move to the nearest limit, so 8 becomes 12 and 500 becomes 160,
    // while 33.333 lies inside the range and keeps its fraction. NaN has no nearest limit and
    // gives the same 7 as an empty dictionary.
    const struct { const char *key; QVariant stored; double NimboTextConfiguration::*field; double expected; } cases[] = {
        {"size", qint64(8), &NimboTextConfiguration::size, 12},
        {"size", 500.0, &NimboTextConfiguration::size, 160},
        {"size", 33.333, &NimboTextConfiguration::size, 33.333},
        {"shadowAngle", -10.0, &NimboTextConfiguration::shadowAngle, 0},
        {"shadowAngle", qint64(400), &NimboTextConfiguration::shadowAngle, 360},
        {"typewriterLoopInterval", qint64(0), &NimboTextConfiguration::typewriterLoopInterval, 1},
        {"letterSpacing", 30.0, &NimboTextConfiguration::letterSpacing, 24},
        {"lineSpacing", std::numeric_limits<double>::quiet_NaN(), &NimboTextConfiguration::lineSpacing, 7},
        {"opacity", true, &NimboTextConfiguration::opacity, 1},
    };
    for (const auto &c : cases) {
        const NimboTextConfiguration t = NimboTextConfiguration::fromSaved({{c.key, c.stored}});
        EXPECT_DOUBLE_EQ(t.*c.field, c.expected) << c.key;
    }
}

TEST(NimboTextConfiguration, EachFieldIsReadOnItsOwn)
{
    // Valid and unusable values are mixed in one dictionary. "Bold" and "Vertical" fail on their
    // capital letter, "slow" is no known speed, a colour needs more than two components, and the
    // integer 1 does not count as a boolean.
    const NimboTextConfiguration t = NimboTextConfiguration::fromSaved(
        {{"positionY", 0.2}, {"weight", "Bold"}, {"orientation", "Vertical"}, {"typewriterSpeed", "slow"},
         {"effect", "fadeIn"}, {"color", QVariantList{0.1, 0.2}}, {"italic", qint64(1)}});
    // Only positionY is stored, so x keeps its default 0.5.
    EXPECT_EQ(t.customPosition, QPointF(0.5, 0.2));
    EXPECT_EQ(t.weight, NimboTextWeight::regular);
    EXPECT_EQ(t.orientation, NimboTextOrientation::horizontal);
    EXPECT_EQ(t.typewriterSpeed, NimboTypewriterSpeed::standard);
    EXPECT_EQ(t.effect, NimboTextEffect::fadeIn);
    EXPECT_EQ(t.color, NimboTextConfiguration().color);
    EXPECT_FALSE(t.italic);
}

TEST(NimboTextConfiguration, TextIsLimitedTo512Characters)
{
    const NimboTextConfiguration read = NimboTextConfiguration::fromSaved({{"text", QString(600, QLatin1Char('a'))}});
    EXPECT_EQ(read.customText->size(), 512);

    NimboTextConfiguration t;
    t.setText(QString(513, QLatin1Char('b')));
    EXPECT_EQ(t.customText->size(), 512);
    // A character is what a reader sees: a family emoji counts once.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    QString many;
    for (int i = 0; i < 513; ++i)
        many += family;
    t.setText(many);
    // One family is 8 UTF-16 units, three surrogate pairs and two joiners, so 512 of them take
    // 4096 units. A limit counted in units would stop after 64 families.
    EXPECT_EQ(*t.customText, many.left(512 * family.size()));
    t.setText(QString());
    // Setting a null string stores an empty text instead of removing the custom text. The
    // assertion must come before the dereference below.
    ASSERT_TRUE(t.customText);
    EXPECT_TRUE(t.customText->isEmpty());
}

TEST(NimboTextConfiguration, BuiltInMessagesWithoutCustomText)
{
    NimboTextConfiguration t;
    EXPECT_EQ(t.text(), L("遮罩默认文字"));
    t.usesBusyMacMessage = true;
    EXPECT_EQ(t.text(), L("电脑正在忙"));
    // The busy flag is still set here, so this shows that custom text outranks both built-in
    // messages.
    t.setText(QStringLiteral("Back soon"));
    EXPECT_EQ(t.text(), QStringLiteral("Back soon"));
}

TEST(NimboTextConfiguration, DefaultSavedFormLeavesOptionalKeysOut)
{
    const QVariantMap s = NimboTextConfiguration().saved();
    EXPECT_FALSE(s.contains("text"));
    EXPECT_FALSE(s.contains("usesBusyMacMessage"));
    EXPECT_FALSE(s.contains("fontFamily"));
    EXPECT_EQ(s.value("color"), QVariant(QVariantList{0.96, 0.96, 0.98}));
    EXPECT_EQ(s.value("shadowColor"), QVariant(QVariantList{0.0, 0.0, 0.0}));
    EXPECT_EQ(s.value("position"), QVariant("automatic"));
}

TEST(NimboTextConfiguration, EveryFieldRoundTrips)
{
    // Values differ from the defaults checked above and lie within the limits. A key that saved()
    // forgot would come back as its default, and a value out of range would come back clamped;
    // either breaks the final equality. The spaces around the text must survive too.
    NimboTextConfiguration t;
    t.enabled = true;
    t.usesBusyMacMessage = true;
    t.setText(QStringLiteral("  spaced  "));
    t.position = NimboTextPosition::custom;
    t.customPosition = {0.25, 0.75};
    t.letterSpacing = 3.5;
    t.lineSpacing = 0;
    t.orientation = NimboTextOrientation::vertical;
    t.fontFamily = QStringLiteral("Noto Serif");
    t.color = {0.1, 0.2, 0.3};
    t.size = 99.5;
    t.weight = NimboTextWeight::heavy;
    t.italic = t.underlined = t.struckThrough = true;
    t.shadowEnabled = false;
    t.shadowAngle = 270;
    t.shadowColor = {1, 1, 1};
    t.opacity = 0.4;
    t.effect = NimboTextEffect::typewriter;
    t.typewriterSpeed = NimboTypewriterSpeed::quick;
    t.typewriterLoops = true;
    t.typewriterLoopInterval = 9;
    EXPECT_EQ(NimboTextConfiguration::fromSaved(t.saved()), t);
}

} // namespace
