/*
 * Pins down which values a setting rule accepts and the exact form it returns, then which keys the
 * configuration allows and resets. Most tests feed a table of labelled inputs through expectCases,
 * which calls normalized and compares both type and value. Strict mode refuses a map with unknown
 * or wrong entries, lenient mode leaves those entries out. The last test runs the real rule table
 * at its limits, so a changed range or key shows up there.
 */
#include "main/configuration/NimboConfiguration.h"
#include "main/configuration/SettingRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RuleCase
{
    const char *label;
    QVariant input;
    std::optional<QVariant> expected; // none: rejected
};

// Runs in strict mode unless told otherwise. The label is printed on failure, as the input alone
// would be hard to find in a table.
void expectCases(const SettingRule &rule, const QList<RuleCase> &cases, bool strict = true)
{
    for (const RuleCase &c : cases) {
        const std::optional<QVariant> got = rule.normalized(c.input, strict);
        // ASSERT leaves this helper at the first mismatch. Going on with a result where none was
        // expected would dereference an empty optional below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.label;
        if (got) {
            // The type is checked on its own, so that a rule cannot return 100.0 where the integer
            // 100 is due.
            EXPECT_EQ(got->typeId(), c.expected->typeId()) << c.label;
            EXPECT_TRUE(propertyListValuesEqual(*got, *c.expected)) << c.label;
        }
    }
}

// Lets a table mix types in one list. A plain 0 or 1 becomes an int variant, so the decimals cases
// also prove that integers are turned into doubles.
QVariantList list(std::initializer_list<QVariant> values) { return QVariantList(values); }

} // namespace

TEST(SettingRule, NumbersNeverBooleansNeverStringsNeverClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A double is fine as long as it is whole: 100.0 comes back as the integer 100, 100.5 is
    // refused and not rounded. 101 is refused and not lowered to 100.
    expectCases(SettingRule::integer(0, 100), {
        {"100", qint64(100), QVariant(qint64(100))},
        {"100.0", 100.0, QVariant(qint64(100))},
        {"100.5", 100.5, std::nullopt},
        {"101", qint64(101), std::nullopt},
        {"true", true, std::nullopt},
        {"string", QStringLiteral("50"), std::nullopt},
        {"NaN", nan, std::nullopt},
        {"infinity", inf, std::nullopt},
    });
    expectCases(SettingRule::decimal(0, 1), {
        {"1.0", 1.0, QVariant(1.0)},
        {"integer 1", qint64(1), QVariant(1.0)},
        {"just above", 1.0000001, std::nullopt},
        {"boolean", false, std::nullopt},
    });
    // The count must match exactly, and one bad element refuses the whole list.
    expectCases(SettingRule::decimals(3, 0, 1), {
        {"three", list({0, 0.5, 1}), QVariant(list({0.0, 0.5, 1.0}))},
        {"two", list({0, 1}), std::nullopt},
        {"four", list({0, 0, 0, 0}), std::nullopt},
        {"string inside", list({0, QStringLiteral("a"), 1}), std::nullopt},
        {"boolean inside", list({0, true, 1}), std::nullopt},
    });
    // QVariant itself would convert true to 1 and "5" to 5, so number has to look at the stored
    // type before converting.
    EXPECT_EQ(SettingRule::number(true), std::nullopt);
    EXPECT_EQ(SettingRule::number(QStringLiteral("5")), std::nullopt);
    EXPECT_EQ(SettingRule::number(qint64(5)), 5.0);
}

TEST(SettingRule, StringsCountCharactersAndBytes)
{
    // At most 512 characters and 16384 bytes, and both limits must hold.
    const SettingRule rule = SettingRule::string(512, 16384);
    // This character takes two UTF-16 units, so 300 of them are 600 units but still 300 characters
    // and 1200 bytes. Counting with QString::size would wrongly refuse them.
    const QString fourByte = QString::fromUcs4(U"\U0001F600");
    // Three characters of 4 bytes and two joiners of 3 bytes make 12 + 6 = 18 bytes in UTF-8.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 18 bytes
    expectCases(rule, {
        {"512 ASCII", QString(512, QLatin1Char('a')), QVariant(QString(512, QLatin1Char('a')))},
        {"513 ASCII", QString(513, QLatin1Char('a')), std::nullopt},
        {"300 four-byte", fourByte.repeated(300), QVariant(fourByte.repeated(300))},
        {"not trimmed", QStringLiteral(" a "), QVariant(QStringLiteral(" a "))},
        {"number", 1.0, std::nullopt},
    });
    // A character of several scalars counts once against the characters, by all its bytes against the bytes.
    EXPECT_TRUE(SettingRule::string(1, 18).normalized(family, true));
    // One byte short of the 18 needed, so the byte limit refuses it although the character limit
    // of 1 is met.
    EXPECT_FALSE(SettingRule::string(1, 17).normalized(family, true));
}

// The result is a set in sorted order, so equal choices compare equal however they were stored: b,
// a, b becomes a, b. An unknown word refuses the list instead of being skipped, and an empty list
// is valid.
TEST(SettingRule, ChoicesAreSortedSetsOfKnownWords)
{
    const SettingRule rule = SettingRule::choices({QStringLiteral("a"), QStringLiteral("b")});
    expectCases(rule, {
        {"duplicates", list({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}),
         QVariant(list({QStringLiteral("a"), QStringLiteral("b")}))},
        {"empty", QVariantList(), QVariant(QVariantList())},
        {"stranger", list({QStringLiteral("a"), QStringLiteral("c")}), std::nullopt},
        {"number", list({QStringLiteral("a"), 1.0}), std::nullopt},
    });
    expectCases(SettingRule::choice({QStringLiteral("a")}), {
        {"member", QStringLiteral("a"), QVariant(QStringLiteral("a"))},
        {"case matters", QStringLiteral("A"), std::nullopt},
    });
}

// Strict refuses the map for one unknown key or wrong value. Lenient drops just that entry, which
// can leave an empty map, but still refuses a value that is not a map.
TEST(SettingRule, ObjectsAreStrictOrLenient)
{
    const SettingRule rule = SettingRule::object({{QStringLiteral("x"), SettingRule::boolean()}});
    const QVariantMap extra{{QStringLiteral("x"), true}, {QStringLiteral("y"), 1.0}};
    const QVariantMap wrong{{QStringLiteral("x"), 1.0}};
    EXPECT_FALSE(rule.normalized(extra, true));
    EXPECT_EQ(rule.normalized(extra, false)->toMap(), (QVariantMap{{QStringLiteral("x"), true}}));
    EXPECT_FALSE(rule.normalized(wrong, true));
    EXPECT_EQ(rule.normalized(wrong, false)->toMap(), QVariantMap());
    EXPECT_FALSE(rule.normalized(QVariantList(), false));
}

TEST(SettingRule, ShortcutsNeedACodeAndAPrimaryModifier)
{
    // The parameter type makes the nested braces in the table build a map, which is then wrapped
    // as a single variant.
    auto shortcut = [](QVariantMap map) { return QVariant(map); };
    const QString code = QStringLiteral("code"), modifiers = QStringLiteral("modifiers");
    // Given as doubles on purpose: both must come back as integers, 12.0 as 12 and 256.0 as 256.
    const QVariantMap good{{code, 12.0}, {modifiers, 256.0}};
    QVariantMap extra = good;
    extra.insert(QStringLiteral("other"), true);
    // 256 is 0x0100 and is enough alone, 512 is 0x0200 and is not. The code must be below 128, and
    // both keys are required.
    expectCases(SettingRule::shortcut(), {
        {"command", shortcut(good), QVariant(QVariantMap{{code, qint64(12)}, {modifiers, qint64(256)}})},
        {"shift only", shortcut({{code, 12.0}, {modifiers, 512.0}}), std::nullopt},
        {"code 128", shortcut({{code, 128.0}, {modifiers, 256.0}}), std::nullopt},
        {"no modifiers", shortcut({{code, 12.0}}), std::nullopt},
        {"extra key strict", shortcut(extra), std::nullopt},
    });
    // Lenient mode drops "other" and keeps code and modifiers, hence two entries.
    EXPECT_EQ(SettingRule::shortcut().normalized(extra, false)->toMap().size(), 2);
    // 0x1B00 is 0x1000 + 0x0800 + 0x0200 + 0x0100, all the bits allowed together. 0x0400 lies
    // outside that mask and is refused, not masked away.
    expectCases(SettingRule::shortcutModifiers(), {
        {"all", qint64(0x1B00), QVariant(qint64(0x1B00))},
        {"command", qint64(0x0100), QVariant(qint64(0x0100))},
        {"command shift", qint64(0x0300), QVariant(qint64(0x0300))},
        {"caps lock bit", qint64(0x0400), std::nullopt},
        {"none", qint64(0), std::nullopt},
    });
}

TEST(ConfigurationRules, WhitelistAndResetKeys)
{
    // The totals are fixed on purpose: adding or removing a rule or a reset key fails here until
    // the number is changed too.
    EXPECT_EQ(NimboConfiguration::ruleKeys().size(), 46);
    EXPECT_EQ(NimboConfiguration::rules().size(), 46);
    EXPECT_EQ(NimboConfiguration::resetKeys().size(), 93);
    EXPECT_TRUE(NimboConfiguration::resetKeys().contains(QStringLiteral("hideAppRemindersOnRest")));
    EXPECT_TRUE(NimboConfiguration::resetKeys().contains(QStringLiteral("verifyRestore")));
    // Saved profiles and the origin id must outlive a reset. Without the id, this computer's own
    // backups would count as foreign.
    EXPECT_FALSE(NimboConfiguration::resetKeys().contains(QStringLiteral("nimboConfigurationProfiles")));
    EXPECT_FALSE(NimboConfiguration::resetKeys().contains(QStringLiteral("nimboConfigurationBackupOrigin")));

    const auto &rules = NimboConfiguration::rules();
    // Most limits are tried from both sides, such as a width of 10 and 9, or 50 and 50.5. The
    // seamWidth limit of 0.2 also holds inside a single clock style, and openSettings and
    // display-1 are refused because they stay local.
    const struct
    {
        const char *key;
        QVariant value;
        bool accepted;
    } cases[] = {
        {"menuIcon", QStringLiteral("custom"), false},
        {"menuIcon", QStringLiteral("privacy"), true},
        {"restReminderDisplayTarget", QStringLiteral("specificDisplay"), false},
        {"ribbedNimboWidth", 10.0, true},
        {"ribbedNimboWidth", 50.0, true},
        {"ribbedNimboWidth", 9.0, false},
        {"ribbedNimboWidth", 50.5, false},
        {"nimboOverlayText", QVariantMap{{QStringLiteral("typewriterLoopInterval"), 10.0}}, true},
        {"nimboOverlayText", QVariantMap{{QStringLiteral("typewriterLoopInterval"), 10.5}}, false},
        {"nimboOverlayClock", QVariantMap{{QStringLiteral("seamWidth"), 0.2}}, true},
        {"nimboOverlayClock", QVariantMap{{QStringLiteral("seamWidth"), 0.19}}, false},
        {"nimboOverlayClock", QVariantMap{{QStringLiteral("dateOffsetX"), -64.0}}, true},
        {"nimboOverlayClock", QVariantMap{{QStringLiteral("dateOffsetX"), -64.5}}, false},
        {"nimboOverlayClock",
         QVariantMap{{QStringLiteral("enabled"), true},
                     {QStringLiteral("style"), QStringLiteral("flip")},
                     {QStringLiteral("styles"),
                      QVariantMap{{QStringLiteral("digital"), QVariantMap{{QStringLiteral("scale"), 1.0}}},
                                  {QStringLiteral("flip"), QVariantMap{{QStringLiteral("scale"), 0.5}}}}}},
         true},
        {"nimboOverlayClock",
         QVariantMap{{QStringLiteral("styles"),
                      QVariantMap{{QStringLiteral("flip"), QVariantMap{{QStringLiteral("seamWidth"), 0.19}}}}}},
         false},
        {"overlayShortcutBindings",
         QVariantMap{{QStringLiteral("overlayText"), QVariantMap{{QStringLiteral("code"), 1.0}, {QStringLiteral("modifiers"), 256.0}}}},
         true},
        {"overlayShortcutBindings",
         QVariantMap{{QStringLiteral("openSettings"), QVariantMap{{QStringLiteral("code"), 1.0}, {QStringLiteral("modifiers"), 256.0}}}},
         false},
        {"disabledShortcuts", QVariantList{QStringLiteral("scope")}, true},
        {"disabledShortcuts", QVariantList{QStringLiteral("display-1")}, false},
        {"appLanguage", QStringLiteral("zh-Hant"), true},
        {"hideAppRemindersOnRest", 1.0, false},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // Looking up a missing key would give a default rule, and a case that expects refusal
        // might then pass because of a misspelt key.
        ASSERT_TRUE(rules.contains(key)) << c.key;
        // Only acceptance is compared here, not the returned value. For map values the printed
        // text is empty, so a failure shows just the key.
        EXPECT_EQ(rules.value(key).normalized(c.value, true).has_value(), c.accepted)
            << c.key << " " << c.value.toString().toStdString();
    }
}
