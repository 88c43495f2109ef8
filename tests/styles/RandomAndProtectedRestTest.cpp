/*
 * Checks two settings records kept in user defaults: the random choice of a rest style, and the
 * options for a protected rest. The random appearance recovers field by field from malformed
 * input, and its choose() draws from a pool that depends on the selection, on whether media is
 * available and on the previous style. The protected options are stored as one encoded record that
 * is accepted or refused as a whole. Their first load takes a value from an older global setting
 * and writes the record, so later loads read that record instead.
 */
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Puts a value of any shape under the settings key of a new store, so tests can pass types that
// save() would not write. The result is returned by value and does not depend on the store, which
// is destroyed on return.
NimboRandomAppearance readStored(const QVariant &stored)
{
    auto defaults = TestSupport::freshDefaults();
    defaults->setValue("randomRestAppearance", stored);
    return NimboRandomAppearance::fromDefaults(*defaults);
}

TEST(NimboRandomAppearance, MissingOrMalformedSettingGivesDefaults)
{
    auto defaults = TestSupport::freshDefaults();
    const NimboRandomAppearance missing = NimboRandomAppearance::fromDefaults(*defaults);
    EXPECT_FALSE(missing.enabled);
    EXPECT_TRUE(missing.usesAllStyles);
    EXPECT_EQ(missing.selectedStyles.size(), 5);
    EXPECT_EQ(readStored(QStringLiteral("on")), NimboRandomAppearance());
    // Neither the integer 1 nor the text "no" is taken as a boolean, so enabled stays false and
    // usesAllStyles stays true.
    EXPECT_EQ(readStored(QVariantMap{{"enabled", qint64(1)}, {"usesAllStyles", "no"}}), NimboRandomAppearance());
}

TEST(NimboRandomAppearance, SelectionSkipsUnknownNamesAndNeverEndsEmpty)
{
    // "glass" is no known style and is dropped, which leaves media as the only selected one.
    const NimboRandomAppearance r =
        readStored(QVariantMap{{"enabled", true}, {"usesAllStyles", false}, {"selectedStyles", QVariantList{"media", "glass"}}});
    EXPECT_EQ(r.selectedStyles, QSet<NimboStyle>{NimboStyle::media});
    // The argument tells whether media can be used. Without it the only selected style drops out
    // and the pool is empty.
    EXPECT_TRUE(r.pool(false).isEmpty());
    // With an empty pool choose() returns its first argument. If that is media, which is not
    // available here, it gives frosted instead.
    EXPECT_EQ(r.choose(NimboStyle::ribbed, false, std::nullopt), NimboStyle::ribbed);
    EXPECT_EQ(r.choose(NimboStyle::media, false, std::nullopt), NimboStyle::frosted);
    // Media is available again but was also the previous style. As the only candidate it is
    // repeated, since avoiding the previous style must not leave nothing to show.
    EXPECT_EQ(r.choose(NimboStyle::media, true, NimboStyle::media), NimboStyle::media);

    // Selections without a usable result fall back to all styles. An unknown name is merely
    // skipped, but an element that is not text rejects the whole list: "solid" beside the number 3
    // does not give a selection of solid alone.
    for (const QVariant &selection : {QVariant(QVariantList{}), QVariant(QVariantList{"glass"}),
                                      QVariant(QVariantList{"solid", qint64(3)}), QVariant("solid")})
        EXPECT_EQ(readStored(QVariantMap{{"selectedStyles", selection}}).selectedStyles, NimboRandomAppearance::allStyles());
}

TEST(NimboRandomAppearance, SavesSortedNamesAndReadsThemBack)
{
    auto defaults = TestSupport::freshDefaults();
    NimboRandomAppearance r;
    r.enabled = true;
    r.usesAllStyles = false;
    r.selectedStyles = {NimboStyle::solid, NimboStyle::frosted, NimboStyle::tidalGlow};
    r.save(*defaults);
    // A QSet has no fixed order, so the names are sorted on saving and the same selection gives
    // the same stored list.
    EXPECT_EQ(defaults->dictionaryValue("randomRestAppearance").value("selectedStyles"),
              QVariant(QVariantList{"frosted", "solid", "tidalGlow"}));
    EXPECT_EQ(NimboRandomAppearance::fromDefaults(*defaults), r);
}

TEST(NimboRandomAppearance, ChoiceAvoidsThePreviousKind)
{
    NimboRandomAppearance r;
    EXPECT_EQ(r.choose(NimboStyle::solid, true, NimboStyle::frosted), NimboStyle::solid); // off
    r.enabled = true;
    r.usesAllStyles = false;
    r.selectedStyles = {NimboStyle::frosted};
    EXPECT_EQ(r.choose(NimboStyle::solid, true, NimboStyle::frosted), NimboStyle::frosted);
    // Leaving out the previous style, frosted, leaves solid alone. Ribbed is passed as the
    // fallback and is not selected, so getting it would show that the pool was bypassed. The draw
    // is repeated because a single one could be right by chance.
    r.selectedStyles = {NimboStyle::frosted, NimboStyle::solid};
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(r.choose(NimboStyle::ribbed, true, NimboStyle::frosted), NimboStyle::solid);
    // From here the two selected styles no longer limit the pool. Five styles without media are
    // four, and without the previous ribbed they are three. With even draws, 300 rounds
    // practically cannot miss one of the three.
    r.usesAllStyles = true;
    QSet<NimboStyle> seen;
    for (int i = 0; i < 300; ++i) {
        const NimboStyle chosen = r.choose(NimboStyle::solid, false, NimboStyle::ribbed);
        EXPECT_NE(chosen, NimboStyle::ribbed);
        EXPECT_NE(chosen, NimboStyle::media);
        seen.insert(chosen);
    }
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(NimboRandomAppearance::availableStyles(false).size(), 4);
}

TEST(NimboProtectedRestOptions, FirstLoadTakesTheGlobalReminderVisibilityAndWritesIt)
{
    // An unknown value such as "bogus" gives the same summary as "automatic", while recognised
    // names carry over unchanged.
    const struct { const char *global; NimboReminderVisibility expected; } cases[] = {
        {"full", NimboReminderVisibility::full},
        {"automatic", NimboReminderVisibility::summary},
        {"bogus", NimboReminderVisibility::summary},
        {"afterRest", NimboReminderVisibility::afterRest},
    };
    for (const auto &c : cases) {
        auto defaults = TestSupport::freshDefaults();
        defaults->setValue("nimboReminderVisibility", c.global);
        const NimboProtectedRestOptions options = NimboProtectedRestOptions::load(*defaults);
        EXPECT_EQ(options.reminders, c.expected) << c.global;
        EXPECT_FALSE(options.showsAgenda);
        EXPECT_TRUE(options.showsClock);
        // Loading also writes. The record must exist after the first load and decode to the same
        // options that were returned.
        ASSERT_TRUE(defaults->containsPersistent("protectedRestOptions"));
        EXPECT_EQ(NimboProtectedRestOptions::decode(defaults->dataValue("protectedRestOptions")), options);
    }
}

TEST(NimboProtectedRestOptions, RoundTripAndDamagedRecordIsLeftAndKeptAside)
{
    // Must be in place before the damaged record is loaded, because that load logs the warning.
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"protectedRestOptions\" could not be read; kept aside as "));
    auto defaults = TestSupport::freshDefaults();
    NimboProtectedRestOptions options;
    options.showsPlayerControls = options.showsTrackInfo = options.showsAgenda = true;
    options.showsClock = false;
    options.reminders = NimboReminderVisibility::afterRest;
    options.save(*defaults);
    EXPECT_EQ(NimboProtectedRestOptions::load(*defaults), options);

    // Removing one key gives a property list that still parses but lacks a field. The whole record
    // is then refused and the standard options are returned, with nothing taken from the fields
    // that remain.
    QVariantMap record = PropertyList::decode(options.encoded()).value.toMap();
    record.remove("showsClock");
    const QByteArray damaged = PropertyList::encode(record, PropertyList::Format::Binary);
    defaults->setValue("protectedRestOptions", damaged);
    QStringList reported;
    // The lambda holds a reference to the local list, so the reporter is cleared again before the
    // list goes out of scope.
    UnreadableSettings::setReporter([&](const QString &key) { reported << key; });
    EXPECT_EQ(NimboProtectedRestOptions::load(*defaults), NimboProtectedRestOptions::standard());
    // The second load meets the same damaged record and gives the same result, but the key is
    // reported only once, as the list below shows.
    EXPECT_EQ(NimboProtectedRestOptions::load(*defaults), NimboProtectedRestOptions::standard());
    UnreadableSettings::setReporter({});
    // The damaged bytes stay under their own key and are also copied to the ".unreadable" key, so
    // loading does not overwrite them with the standard options.
    EXPECT_EQ(defaults->dataValue("protectedRestOptions"), damaged);
    EXPECT_EQ(defaults->dataValue("protectedRestOptions.unreadable"), damaged);
    EXPECT_EQ(reported, QStringList{"protectedRestOptions"});

    // The key is back, but as an integer. Decoding needs a real boolean and refuses the record,
    // where the random appearance above would only ignore the field.
    record.insert("showsClock", qint64(1));
    EXPECT_FALSE(NimboProtectedRestOptions::decode(PropertyList::encode(record, PropertyList::Format::Binary)));
}

} // namespace
