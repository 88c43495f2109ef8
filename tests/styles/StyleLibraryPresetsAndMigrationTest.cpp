/*
 * Checks how the style library is filled, upgraded, stored and merged with styles from a
 * configuration. Opening a library reads the stored document, and ensureDefaultStyle then does the
 * launch work: it writes presets into an empty store, takes over an older global look, picks a
 * missing default, adds the text-only style once and renames placeholders. Tests imitate further
 * launches by opening another library on the same defaults. A marker key in prepared documents
 * shows whether the library has written, and a counter shows whether it has announced a change.
 */
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/styles/StyleValues.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class Presets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = TestSupport::freshDefaults();
        stars = TestSupport::scratchDirectory() + "/stars.jpg";
        QFile f(stars);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is no real image. The starter styles only need the file to be there.
        f.write("jpg");
        f.close();
        NimboMediaAsset::setBundledImagePathForTesting(stars);
    }
    // The path is set through a static function and would outlast the fixture, so it is reset for
    // the tests that follow.
    void TearDown() override { NimboMediaAsset::setBundledImagePathForTesting(QString()); }

    // Opens a library on the shared store, so a second call within a test acts like the next
    // launch. The callback is attached after construction, so nothing done by the constructor is
    // counted. It captures the fixture, which must therefore outlive the library.
    std::unique_ptr<NimboDisplayStyleLibrary> open()
    {
        auto library = std::make_unique<NimboDisplayStyleLibrary>(*defaults);
        library->onChange = [this] { ++changes; };
        return library;
    }

    static QStringList names(const QList<NimboDisplayStyle> &styles)
    {
        QStringList out;
        for (const auto &s : styles)
            out << s.name;
        return out;
    }

    // Stores a library document with a marker key a write would drop.
    void storeDocument(const QList<NimboDisplayStyle> &styles, std::optional<QUuid> defaultID, bool busyAdded,
                       const char *key = NimboDisplayStyleLibrary::kDefaultsKey)
    {
        QVariantList list;
        for (const auto &s : styles)
            list << s.saved();
        // The library does not know the marker key and leaves it out when it writes its own
        // document. Its absence later proves a write even if the styles are unchanged.
        QVariantMap document{{"styles", list}, {"hasAddedBusyMacStyle", busyAdded}, {"marker", true}};
        // Without an identifier the key is left out altogether, which is how a test gets a library
        // with no default.
        if (defaultID)
            document.insert("default", StyleValues::uuidText(*defaultID));
        defaults->setValue(QLatin1String(key), document);
    }

    // True once the current key holds a document without the marker. A missing document counts as
    // not written, which matters when only the legacy key is filled.
    bool written() const
    {
        const QVariantMap doc = defaults->dictionaryValue(NimboDisplayStyleLibrary::kDefaultsKey);
        return !doc.isEmpty() && !doc.contains("marker");
    }

    std::unique_ptr<UserDefaults> defaults;
    QString stars;
    // Counts the notifications of all libraries opened in the test, so tests reset it or read it
    // with earlier steps in mind.
    int changes = 0;
};

TEST_F(Presets, EightPresetsInOrderWithFreshIdentifiers)
{
    const QList<NimboDisplayStyle> first = NimboDisplayStyleLibrary::presetStyles();
    const QList<NimboDisplayStyle> second = NimboDisplayStyleLibrary::presetStyles();
    EXPECT_EQ(names(first), QStringList({L("薄雾"), L("小憩 · 月白"), L("深海青"), L("墨夜"), L("落基星空"), L("纯文字"),
                                         L("纯黑样式"), L("日程一览")}));
    // Two calls give 8 styles each. Finding 16 different identifiers shows that none is shared
    // within a list or between the two.
    QSet<QUuid> ids;
    for (const auto &s : first + second)
        ids.insert(s.id);
    EXPECT_EQ(ids.size(), 16);
    QList<NimboStyle> kinds;
    for (const auto &s : first)
        kinds << s.background;
    // The order matches the names above. Later tests rely on it when they take index 5 for the
    // text-only preset and index 6 for the pure black one.
    EXPECT_EQ(kinds, QList<NimboStyle>({NimboStyle::frosted, NimboStyle::tidalGlow, NimboStyle::ribbed, NimboStyle::solid,
                                        NimboStyle::media, NimboStyle::frosted, NimboStyle::solid, NimboStyle::tidalGlow}));
}

TEST_F(Presets, StarterClocks)
{
    const NimboDisplayStyle frosted = NimboDisplayStyleLibrary::starterStyle(NimboStyle::frosted);
    EXPECT_TRUE(frosted.clock.enabled);
    // One value is changed step by step and compared several times, so the order of these checks
    // matters. It has no date for the flip clock, gains one for the digital clock and loses it
    // again for the solid style below.
    NimboClockStyleOptions expected;
    expected.scale = 0.5;
    expected.clockWeight = NimboTextWeight::thin;
    expected.dateWeight = NimboTextWeight::regular;
    expected.showsSeconds = true;
    EXPECT_EQ(frosted.clock.optionsFor(NimboClockStyle::flip), expected);
    expected.showsDate = true;
    EXPECT_EQ(frosted.clock.optionsFor(NimboClockStyle::digital), expected);

    const NimboDisplayStyle solid = NimboDisplayStyleLibrary::starterStyle(NimboStyle::solid);
    EXPECT_EQ(solid.clock.style, NimboClockStyle::flip);
    EXPECT_EQ(solid.appearance.color, (NimboColor{0.048, 0.054, 0.066}));
    const NimboClockStyleOptions flip = solid.clock.optionsFor(NimboClockStyle::flip);
    EXPECT_EQ(flip.scale, 0.75);
    // The weights are optional. These checks mean that no weight is set, not that it has some low
    // value.
    EXPECT_FALSE(flip.clockWeight);
    EXPECT_FALSE(flip.dateWeight);
    EXPECT_EQ(flip.palette, NimboColorPreset::black);
    EXPECT_EQ(flip.cardPalette, NimboColorPreset::white);
    EXPECT_TRUE(flip.showsDate);
    EXPECT_EQ(flip.seamWidth, 0.5);
    EXPECT_EQ(flip.seamOpacity, 0.1);
    // Solid shows the flip clock, yet it also carries options for the digital one. Each clock
    // style keeps its own set, so switching between them does not carry settings over.
    expected.showsDate = false;
    EXPECT_EQ(solid.clock.optionsFor(NimboClockStyle::digital), expected);

    EXPECT_EQ(NimboDisplayStyleLibrary::starterStyle(NimboStyle::tidalGlow).clock.options().palette, NimboColorPreset::ice);
    const NimboDisplayStyle ribbed = NimboDisplayStyleLibrary::starterStyle(NimboStyle::ribbed);
    EXPECT_EQ(ribbed.clock.options().palette, NimboColorPreset::mint);
    EXPECT_EQ(ribbed.appearance.ribbedWidth, 34);
    EXPECT_TRUE(ribbed.appearance.ribbedCondensationMotion);
}

TEST_F(Presets, MediaStarterWithAndWithoutTheBuiltInPicture)
{
    NimboDisplayStyle media = NimboDisplayStyleLibrary::starterStyle(NimboStyle::media);
    EXPECT_FALSE(media.clock.enabled);
    EXPECT_EQ(media.appearance.mediaAsset, NimboMediaAsset::rockyMountainStars());
    // No palette is chosen here, and a custom colour is given in its place.
    EXPECT_FALSE(media.clock.options().palette);
    EXPECT_EQ(media.clock.options().customColor, (NimboColor{0.94, 0.92, 0.88}));
    EXPECT_EQ(media.clock.options().shadowStrength, 0.42);

    // With the picture gone the starter is still a media style, only without an asset, so code
    // that shows it must cope with the missing value.
    QFile::remove(stars);
    media = NimboDisplayStyleLibrary::starterStyle(NimboStyle::media);
    EXPECT_EQ(media.background, NimboStyle::media);
    EXPECT_FALSE(media.appearance.mediaAsset);
}

TEST_F(Presets, BusyTextAndPureBlackPresets)
{
    const QList<NimboDisplayStyle> presets = NimboDisplayStyleLibrary::presetStyles();
    const NimboDisplayStyle &busy = presets[5];
    EXPECT_FALSE(busy.clock.enabled);
    EXPECT_TRUE(busy.text.enabled);
    EXPECT_TRUE(busy.text.usesBusyMacMessage);
    EXPECT_EQ(busy.text.position, NimboTextPosition::center);
    EXPECT_EQ(busy.text.effect, NimboTextEffect::typewriter);
    EXPECT_EQ(busy.text.typewriterSpeed, NimboTypewriterSpeed::relaxed);
    // An interval is set although looping is off, so the two fields have to be checked separately.
    EXPECT_EQ(busy.text.typewriterLoopInterval, 6);
    EXPECT_FALSE(busy.text.typewriterLoops);

    const NimboDisplayStyle &black = presets[6];
    EXPECT_EQ(black.appearance.color, NimboColor::black());
    EXPECT_EQ(black.clock.style, NimboClockStyle::digital);
    EXPECT_FALSE(black.clock.optionsFor(NimboClockStyle::digital).showsDate);
    EXPECT_FALSE(black.clock.optionsFor(NimboClockStyle::flip).showsDate);
    // Pure black stores these five flags as false, and the other presets leave the keys out. The
    // two states must stay distinct: a missing key yields an invalid QVariant, which does not
    // equal false.
    const QStringList flags{"showsEvents", "showsReminders", "showsPlayer", "showsBattery", "showsAppReminders"};
    for (int i = 0; i < presets.size(); ++i) {
        const QVariantMap saved = presets[i].saved();
        for (const QString &flag : flags) {
            if (i == 6)
                EXPECT_EQ(saved.value(flag), QVariant(false)) << flag.toStdString();
            else
                EXPECT_FALSE(saved.contains(flag)) << i << flag.toStdString();
        }
    }
}

TEST_F(Presets, FreshInstallationGetsThePresetsWrittenOnce)
{
    auto library = open();
    library->ensureDefaultStyle(false);
    EXPECT_EQ(library->styles().size(), 8);
    EXPECT_EQ(library->styles().first().name, L("薄雾"));
    EXPECT_EQ(library->defaultStyleID(), library->styles().first().id);
    EXPECT_TRUE(library->hasAddedBusyMacStyle());
    EXPECT_TRUE(library->requiresNamedDefault());
    // Filling an empty store is written to the defaults but is not announced through onChange.
    EXPECT_EQ(changes, 0);
    const QVariantMap doc = defaults->dictionaryValue(NimboDisplayStyleLibrary::kDefaultsKey);
    EXPECT_EQ(doc.value("styles").toList().size(), 8);
    EXPECT_EQ(doc.value("hasAddedBusyMacStyle"), QVariant(true));

    // Presets get new identifiers whenever they are made. Equality with the first library,
    // identifiers included, therefore shows that the stored ones were read and not made again.
    auto again = open();
    again->ensureDefaultStyle(true);
    EXPECT_EQ(again->styles(), library->styles());
}

TEST_F(Presets, UpgradeFromTheSingleGlobalLookMigratesIntoTheDefault)
{
    // These keys describe the single look used before there was a library. No library document
    // exists yet, which is what makes the upgrade run.
    defaults->setValue("nimboStyle", "ribbed");
    defaults->setValue("ribbedNimboWidth", qint64(21));
    NimboTextConfiguration text;
    text.enabled = true;
    text.setText("Gone fishing");
    defaults->setValue("nimboOverlayText", text.saved());
    NimboRandomAppearance random;
    random.enabled = true;
    random.save(*defaults);

    auto library = open();
    // With true the old look goes into the first preset; the next test passes false on similar
    // settings and leaves the preset alone.
    library->ensureDefaultStyle(true);
    ASSERT_EQ(library->styles().size(), 8);
    const NimboDisplayStyle &mist = library->styles().first();
    // The style keeps the name and first place of the preset while its background, width and text
    // come from the old settings.
    EXPECT_EQ(mist.name, L("薄雾"));
    EXPECT_EQ(library->defaultStyleID(), mist.id);
    EXPECT_EQ(mist.background, NimboStyle::ribbed);
    EXPECT_EQ(mist.appearance.ribbedWidth, 21);
    EXPECT_EQ(mist.text, text);
    // No old clock setting was stored, so the clock is a plain default and not the starter clock
    // that the preset brings along.
    EXPECT_EQ(mist.clock, NimboClockConfiguration());
    // Random choice was a global setting. When it is on, the migrated style carries a flag for it.
    EXPECT_TRUE(mist.usesLegacyRandomBackground);
    EXPECT_EQ(open()->styles().first(), mist);

    // Migration happens once: the next launch finds a default.
    defaults->setValue("nimboStyle", "solid");
    auto next = open();
    next->ensureDefaultStyle(true);
    EXPECT_EQ(next->styles().first().background, NimboStyle::ribbed);
}

TEST_F(Presets, UpgradeOnTheFirstSetupLaunchLeavesThePresets)
{
    defaults->setValue("nimboStyle", "ribbed");
    auto library = open();
    library->ensureDefaultStyle(false);
    EXPECT_EQ(library->styles().first().background, NimboStyle::frosted);
    EXPECT_FALSE(library->styles().first().usesLegacyRandomBackground);
}

TEST_F(Presets, LibraryWithoutDefaultTakesItsFirstStyle)
{
    const NimboDisplayStyle a("A"), b("B");
    // The busy flag is true, so the text-only style is not added and the count below stays at 2.
    storeDocument({a, b}, std::nullopt, true);
    auto library = open();
    library->ensureDefaultStyle(true);
    EXPECT_EQ(library->defaultStyleID(), a.id);
    EXPECT_EQ(library->styles().size(), 2);
    EXPECT_TRUE(written());
}

TEST_F(Presets, BusyStyleIsOfferedOnceAndNotDuplicated)
{
    const NimboDisplayStyle a("A");
    // With the flag false, the text-only style is appended after the existing one and the flag is
    // set.
    storeDocument({a}, a.id, false);
    auto library = open();
    library->ensureDefaultStyle(true);
    EXPECT_EQ(library->styles().size(), 2);
    EXPECT_EQ(library->styles().last().name, L("纯文字"));
    EXPECT_TRUE(library->styles().last().text.usesBusyMacMessage);
    EXPECT_TRUE(library->hasAddedBusyMacStyle());
    // Removing the style does not clear the flag, so the next launch respects the removal and
    // leaves one style.
    library->remove(library->styles().last().id);
    auto next = open();
    next->ensureDefaultStyle(true);
    EXPECT_EQ(next->styles().size(), 1);

    // A style that already uses the busy message stands in for the built-in one, whatever its
    // name. Nothing is added, but the flag is still set and written, so the question does not come
    // up again.
    NimboDisplayStyle own("Mine");
    own.text.usesBusyMacMessage = true;
    storeDocument({own}, own.id, false);
    auto third = open();
    third->ensureDefaultStyle(true);
    EXPECT_EQ(third->styles().size(), 1);
    EXPECT_TRUE(third->hasAddedBusyMacStyle());
    EXPECT_TRUE(written());
}

TEST_F(Presets, PlaceholderNamesBecomeBackgroundNames)
{
    // Placeholders exist in English and in both Chinese scripts, and each takes the name of its
    // background. The ribbed name already belongs to the second style, so the first gets " 2"
    // although it comes earlier: names are compared with the whole list. Of the two solid styles
    // the first takes the plain name and the second gets " 2".
    NimboDisplayStyle previous("Previous Rest Style");
    previous.background = NimboStyle::ribbed;
    NimboDisplayStyle taken(L("竖纹玻璃"));
    NimboDisplayStyle first("原有休息样式"), second("原有休息样式"), traditional("原有休息樣式");
    first.background = second.background = NimboStyle::solid;
    traditional.background = NimboStyle::media;
    storeDocument({previous, taken, first, second, traditional}, previous.id, true);
    auto library = open();
    library->ensureDefaultStyle(true);
    EXPECT_EQ(names(library->styles()), QStringList({L("竖纹玻璃") + " 2", L("竖纹玻璃"), L("纯色遮罩"),
                                                    L("纯色遮罩") + " 2", L("自选媒体")}));
    EXPECT_TRUE(written());
}

TEST_F(Presets, ReadyLibraryIsNotWrittenAtLaunchButAnOlderOneIsMoved)
{
    const NimboDisplayStyle a("A");
    storeDocument({a}, a.id, true);
    // Nothing needs completing, so the launch must leave the document alone, marker included.
    open()->ensureDefaultStyle(true);
    EXPECT_FALSE(written());

    // The current key has to be empty, so that the styles can only come from the legacy key.
    defaults->remove(NimboDisplayStyleLibrary::kDefaultsKey);
    storeDocument({a}, a.id, true, NimboDisplayStyleLibrary::kLegacyDefaultsKey);
    open()->ensureDefaultStyle(true);
    EXPECT_TRUE(written());
    // The styles are copied to the current key. The legacy document keeps its marker, which shows
    // that it was neither removed nor rewritten.
    EXPECT_TRUE(defaults->dictionaryValue(NimboDisplayStyleLibrary::kLegacyDefaultsKey).contains("marker"));
}

TEST_F(Presets, MakeStyleReadsTheGlobalLook)
{
    auto library = open();
    // No nimboStyle is stored yet, so this older switch alone decides the background. The settings
    // are read on each call, which is why one open library sees all the changes below.
    defaults->setValue("blackNimbo", true);
    EXPECT_EQ(library->makeStyle("X").background, NimboStyle::solid);
    // An unknown name with the switch off ends at frosted.
    defaults->setValue("nimboStyle", "hologram");
    defaults->setValue("blackNimbo", false);
    const NimboDisplayStyle made = library->makeStyle(" X ");
    EXPECT_EQ(made.background, NimboStyle::frosted);
    // The name is taken as given, without trimming the spaces.
    EXPECT_EQ(made.name, " X ");
    EXPECT_FALSE(made.usesLegacyRandomBackground);
    defaults->setValue("nimboStyle", "tidalGlow");
    defaults->setValue("nimboOverlayClock", QVariantMap{{"enabled", true}});
    const NimboDisplayStyle tidal = library->makeStyle("T");
    EXPECT_EQ(tidal.background, NimboStyle::tidalGlow);
    EXPECT_TRUE(tidal.clock.enabled);
}

TEST_F(Presets, LegacyConfigurationWithoutADefaultChangesNothing)
{
    defaults->setValue("nimboStyle", "solid");
    auto library = open();
    // There is no default style to apply the old look to, so the call must not even create the
    // library document.
    library->applyLegacyConfiguration();
    EXPECT_FALSE(defaults->contains(NimboDisplayStyleLibrary::kDefaultsKey));
}

// Reuses the fixture under its own suite name; it adds no state.
class ConfigurationMerge : public Presets
{
};

TEST_F(ConfigurationMerge, ProfileOrderComesFirstAndExistingStylesStay)
{
    NimboDisplayStyle a("A"), b("B"), c("C");
    auto library = open();
    for (const auto &s : {a, b, c})
        library->save(s);
    library->setDefault(a.id);
    library->assign(c.id, "d1");
    library->hideAgendaCard(NimboAgendaKind::events, "d1", c.id);
    // The text-only style is appended here because it has not been added before. That is where the
    // fifth name in the list below comes from.
    library->ensureDefaultStyle(false);
    // The preparation above may have announced changes; only those of the merge are to be counted.
    changes = 0;

    // The copy keeps the identifier of B, so it replaces B under its new name. D is unknown and is
    // added.
    NimboDisplayStyle bPrime = b;
    bPrime.name = "B'";
    const NimboDisplayStyle d("D");
    library->applyConfigurationStyles({bPrime, d}, d.id);
    // Incoming styles come first in their own order, B' and D. The local ones they do not mention
    // follow in their old order, A, C and the text-only style.
    EXPECT_EQ(names(library->styles()), QStringList({"B'", "D", "A", "C", L("纯文字")}));
    EXPECT_EQ(library->defaultStyleID(), d.id);
    // The display assignment and the hidden card refer to C by identifier, so they survive
    // although C has moved.
    EXPECT_EQ(library->assignments().value("d1"), c.id);
    EXPECT_TRUE(library->isAgendaCardHidden(NimboAgendaKind::events, "d1", c.id));
    // A merge is stored but not announced through onChange; the caller has to refresh whatever
    // shows the styles.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(open()->styles(), library->styles());
}

TEST_F(ConfigurationMerge, LocalImportedMediaIsKeptForMediaStylesOnly)
{
    const NimboMediaAsset video{QUuid::createUuid(), "v.mp4", NimboMediaAsset::Kind::video, "mp4",
                                std::nullopt, std::nullopt, std::nullopt};
    NimboDisplayStyle local("Local");
    local.background = NimboStyle::media;
    local.appearance.mediaAsset = video;
    NimboDisplayStyle builtIn("Stars");
    builtIn.background = NimboStyle::media;
    builtIn.appearance.mediaAsset = NimboMediaAsset::rockyMountainStars();
    NimboDisplayStyle frostedLocal("Frosted");
    // Holds the same imported video, but its background is not set to media.
    frostedLocal.appearance.mediaAsset = video;
    auto library = open();
    for (const auto &s : {local, builtIn, frostedLocal})
        library->save(s);

    QList<NimboDisplayStyle> incoming;
    // The incoming copies keep their identifiers and lose only their media, like a configuration
    // that cannot carry imported files.
    for (NimboDisplayStyle s : {local, builtIn, frostedLocal}) {
        s.appearance.mediaAsset.reset();
        incoming << s;
    }
    library->applyConfigurationStyles(incoming, local.id);
    // Only the first style gets its media back. The built-in picture is not restored because it
    // was not imported, and the third style because it is no media style.
    EXPECT_EQ(library->styles()[0].appearance.mediaAsset, video);
    EXPECT_FALSE(library->styles()[1].appearance.mediaAsset);
    EXPECT_FALSE(library->styles()[2].appearance.mediaAsset);
}

TEST_F(ConfigurationMerge, UnknownDefaultKeepsTheCurrentOne)
{
    auto library = open();
    library->ensureDefaultStyle(false);
    // The dereference relies on the call above having set a default.
    const QUuid current = *library->defaultStyleID();
    const NimboDisplayStyle d("D");
    // D is added, making 8 + 1 = 9 styles, but the random identifier belongs to none of them and
    // the old default stays.
    library->applyConfigurationStyles({d}, QUuid::createUuid());
    EXPECT_EQ(library->defaultStyleID(), current);
    // A display without an assignment is given the default style.
    EXPECT_EQ(library->style("unassigned")->id, current);
    EXPECT_EQ(library->styles().size(), 9);

    // An empty list removes nothing. The call then only moves the default to D, which is already
    // in the library.
    library->applyConfigurationStyles({}, d.id);
    EXPECT_EQ(library->defaultStyleID(), d.id);
    EXPECT_EQ(library->styles().size(), 9);
    auto reopened = open();
    EXPECT_EQ(reopened->defaultStyleID(), d.id);
}

} // namespace

// Built-in names made in one language show in the one chosen later, at the
// next launch and at once when the language changes; own names stay.
TEST_F(Presets, BuiltInNamesFollowTheInterfaceLanguage)
{
    // Preset names are fixed in the current language when they are made, so resources and language
    // must be set before that. The language lives in the standard defaults, not in the store of
    // the fixture.
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    QList<NimboDisplayStyle> styles = NimboDisplayStyleLibrary::presetStyles();
    // Confirms that the English texts were found; otherwise the rest would compare untranslated
    // names.
    ASSERT_EQ(styles.at(1).name, QStringLiteral("Short Rest · Moonlight"));
    NimboDisplayStyle own = styles.first();
    // A new identifier makes this a style of its own and not a second copy of the first preset.
    own.id = QUuid::createUuid();
    own.name = QStringLiteral("Mist at noon");
    styles << own;
    storeDocument(styles, styles.first().id, true);
    const QStringList keys{"薄雾", "小憩 · 月白", "深海青", "墨夜", "落基星空", "纯文字", "纯黑样式", "日程一览"};

    for (const char *language : {"ja", "zh-Hans", "ko"}) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        // The expected names are looked up after the language is set, because L() answers in the
        // language of the moment.
        QStringList expected;
        for (const QString &key : keys)
            expected << L(key);
        EXPECT_EQ(names(open()->styles()), expected + QStringList{QStringLiteral("Mist at noon")}) << language;
    }

    // The library is opened while Korean is still set, so the change to German reaches it only
    // through the call below.
    auto library = open();
    UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("de"));
    library->followInterfaceLanguage();
    EXPECT_EQ(library->styles().at(0).name, QStringLiteral("Dunst"));
    EXPECT_EQ(library->styles().at(2).name, L("深海青"));
    EXPECT_EQ(library->styles().last().name, QStringLiteral("Mist at noon"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(written());
    // The names already match, so a repeated call must not announce another change.
    library->followInterfaceLanguage();
    EXPECT_EQ(changes, 1);

    // Both settings reach beyond this test and would change the language of those that run after
    // it.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}
