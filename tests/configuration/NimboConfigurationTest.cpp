/*
 * Checks how a configuration snapshot is captured from the user defaults and the style library,
 * decoded from untyped maps and applied back. The tests share one flow: write raw values into the
 * defaults, call capture, decode or apply, then read the result. Capture is forgiving and replaces
 * or drops what cannot travel, while decode and the backup check throw invalidDocument. Apply
 * refuses an invalid backup before it writes anything. The origin id kept in the defaults decides
 * whether a backup counts as local or foreign, and since capture writes that id, its place within
 * a test matters.
 */
#include "main/configuration/NimboConfiguration.h"
#include "main/configuration/NimboConfigurationError.h"
#include "main/rest/NimboModeScript.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Code = NimboConfigurationError::Code;

// SetUp runs before each test and builds a new pair of defaults and library, so a test changes
// only objects of its own.
class Snapshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = TestSupport::freshDefaults();
        library = std::make_unique<NimboDisplayStyleLibrary>(*defaults);
        // A backup with no styles or with an unknown default style is refused (see
        // BackupValidation), so the library needs a default style before a test captures.
        library->ensureDefaultStyle(false);
    }

    NimboConfiguration capture() { return NimboConfiguration::capture(*defaults, *library); }

    // Runs the body and hands back the code of the configuration error it throws. An exception of
    // another type passes through and fails the test in gtest.
    static Code failure(const std::function<void()> &body)
    {
        try {
            body();
        } catch (const NimboConfigurationError &error) {
            return error.code;
        }
        // The return value is only a filler here. ADD_FAILURE has already marked the test as
        // failed, and writeUnknown also differs from the invalidDocument that the callers expect.
        ADD_FAILURE() << "no error";
        return Code::writeUnknown;
    }

    static NimboRestScene mode(const QString &name, const QList<NimboRestScene::Display> &displays = {})
    {
        return NimboRestScene::make(name, displays, {}, NimboRestScene::Icon::generic);
    }

    // Declared before the library, which is built on it, so it is destroyed after the library:
    // members go in reverse order.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<NimboDisplayStyleLibrary> library;
};

} // namespace

TEST_F(Snapshot, CaptureReplacesWhatDoesNotTravel)
{
    defaults->setValue("menuIcon", QStringLiteral("custom"));
    defaults->setValue("restReminderDisplayTarget", QStringLiteral("specificDisplay"));
    defaults->setValue("blackNimbo", true);
    // The rules accept widths from 10 to 50, so 70 must vanish from the snapshot instead of
    // arriving as 50.
    defaults->setValue("ribbedNimboWidth", qint64(70));
    // Stored without shortcutModifiers. A code alone is no usable shortcut, so the capture must
    // carry neither key.
    defaults->setValue("shortcutCode", qint64(12));
    // Only overlayText comes through from this list, as display-1 is tied to a local display. The
    // capture adds overlayClock, which has no binding below while the defaults flag is false, so
    // the expected list is overlayClock, overlayText.
    defaults->setValue("disabledShortcuts", QVariantList{QStringLiteral("overlayText"), QStringLiteral("display-1")});
    defaults->setValue("overlayShortcutDefaultsInitialized", false);
    defaults->setValue("overlayShortcutBindings",
                       QVariantMap{{QStringLiteral("overlayText"),
                                    QVariantMap{{QStringLiteral("code"), qint64(1)}, {QStringLiteral("modifiers"), qint64(256)}}}});
    defaults->setValue("restoreButtonStyle", QStringLiteral("unlocked"));
    // An interval of 60 is above today's limit of 10 and is lowered to 10 by the capture. This is
    // the one number here that is clamped; the next test shows where that stops.
    defaults->setValue("nimboOverlayText", QVariantMap{{QStringLiteral("typewriterLoopInterval"), 60.0}});
    defaults->setValue("nimboLocalAutomationEnabled", true);

    const NimboConfiguration configuration = capture();
    const QVariantMap &s = configuration.settings;
    EXPECT_EQ(s.value("menuIcon").toString(), "nightMist");
    EXPECT_EQ(s.value("restReminderDisplayTarget").toString(), "automatic");
    EXPECT_EQ(s.value("nimboStyle").toString(), "solid");
    EXPECT_FALSE(s.contains("ribbedNimboWidth")); // dropped, never clamped
    EXPECT_FALSE(s.contains("shortcutCode"));
    EXPECT_FALSE(s.contains("shortcutModifiers"));
    EXPECT_EQ(s.value("disabledShortcuts").toList(), (QVariantList{QStringLiteral("overlayClock"), QStringLiteral("overlayText")}));
    EXPECT_EQ(s.value("restoreButtonStyle").toString(), "eye");
    EXPECT_EQ(s.value("nimboOverlayText").toMap().value("typewriterLoopInterval").toDouble(), 10.0);
    EXPECT_FALSE(s.contains("nimboLocalAutomationEnabled"));
    // ASSERT and not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(configuration.backup);
    EXPECT_EQ(configuration.backup->styles.size(), library->styles().size());
}

// Goes with the 60 that became 10 above: 150 is too large to be lowered, so the capture drops the
// interval alone and keeps its neighbour "enabled". Decode has no such leniency and refuses the
// whole document for the same value.
TEST_F(Snapshot, CaptureDropsAnIntervalBeyondTheOldLimit)
{
    defaults->setValue("nimboOverlayText", QVariantMap{{QStringLiteral("typewriterLoopInterval"), 150.0},
                                                       {QStringLiteral("enabled"), true}});
    EXPECT_EQ(capture().settings.value("nimboOverlayText").toMap(), (QVariantMap{{QStringLiteral("enabled"), true}}));
    EXPECT_EQ(failure([] {
                  NimboConfiguration::decode(
                      QVariantMap{{QStringLiteral("nimboStyle"), QStringLiteral("ribbed")},
                                  {QStringLiteral("nimboOverlayText"),
                                   QVariantMap{{QStringLiteral("typewriterLoopInterval"), 150.0}}}},
                      std::nullopt);
              }),
              Code::invalidDocument);
}

TEST_F(Snapshot, DecodeIsStrict)
{
    const NimboConfiguration decoded =
        NimboConfiguration::decode(QVariantMap{{QStringLiteral("nimboStyle"), QStringLiteral("ribbed")}}, std::nullopt);
    // Decode fills in an empty disabledShortcuts when the document has none, so the result holds
    // one key more than the input.
    EXPECT_EQ(decoded.settings, (QVariantMap{{QStringLiteral("nimboStyle"), QStringLiteral("ribbed")},
                                             {QStringLiteral("disabledShortcuts"), QVariantList()}}));
    // One reason for refusal each: an empty map, an unknown key, a shortcut code without
    // modifiers, a number where a boolean belongs, a string instead of a map, and no value at all.
    const QList<QVariant> refused{
        QVariantMap(),
        QVariantMap{{QStringLiteral("nimboStyle"), QStringLiteral("ribbed")}, {QStringLiteral("extra"), true}},
        QVariantMap{{QStringLiteral("nimboStyle"), QStringLiteral("ribbed")}, {QStringLiteral("shortcutCode"), 1.0}},
        QVariantMap{{QStringLiteral("nimboStyle"), QStringLiteral("ribbed")}, {QStringLiteral("allowsMouseThrough"), 1.0}},
        QVariant(QStringLiteral("settings")),
        QVariant(),
    };
    for (const QVariant &settings : refused)
        EXPECT_EQ(failure([&] { NimboConfiguration::decode(settings, std::nullopt); }), Code::invalidDocument);
}

// Round trip: whatever capture leaves out or rewrites must be stable, so that applying a snapshot
// and capturing again yields an equal one.
TEST_F(Snapshot, CaptureApplyCaptureGivesTheSameSnapshot)
{
    defaults->setValue("nimboStyle", QStringLiteral("ribbed"));
    defaults->setValue("frostOpacity", 0.4);
    defaults->setValue("ribbedNimboWidth", qint64(20));
    defaults->setValue("restReminderDisplayTarget", QStringLiteral("allDisplays"));
    defaults->setValue("nimboPlayerDisplayTarget", QStringLiteral("restScope"));
    defaults->setValue("shortcutCode", qint64(12));
    // 0x0900 is 0x0800 plus 0x0100. Both bits are within the accepted mask, so unlike in the first
    // test the shortcut is complete and travels.
    defaults->setValue("shortcutModifiers", qint64(0x0900));
    NimboRestScene::save({mode(QStringLiteral("Focus"), {{QStringLiteral("DP-1"), QStringLiteral("Left"), std::nullopt}})},
                         *defaults);
    const NimboConfiguration first = capture();

    // Change everything, then apply the first snapshot back.
    defaults->setValue("nimboStyle", QStringLiteral("solid"));
    defaults->remove("frostOpacity");
    defaults->setValue("ribbedNimboWidth", qint64(30));
    defaults->setValue("restReminderDisplayTarget", QStringLiteral("specificDisplay"));
    // The display id goes with the specificDisplay choice. Once apply brings back allDisplays the
    // id must be gone too, or it would point at a display nobody chose.
    defaults->setValue("restReminderTargetDisplayID", QStringLiteral("DP-9"));
    defaults->remove("nimboPlayerDisplayTarget");
    // Empties the stored modes, so the single mode found after apply can only come from the backup
    // in the snapshot.
    NimboRestScene::save({}, *defaults);
    first.apply(*defaults, *library, false);

    EXPECT_EQ(defaults->value("restReminderDisplayTarget").toString(), "allDisplays");
    EXPECT_EQ(defaults->value("nimboPlayerDisplayTarget").toString(), "restScope");
    EXPECT_FALSE(defaults->value("restReminderTargetDisplayID").isValid());
    EXPECT_EQ(NimboRestScene::load(*defaults).size(), 1);
    EXPECT_TRUE(capture() == first);
}

// Apply replaces the travelling settings as a whole: a key missing from the snapshot is removed,
// not left at its old value. Entries that belong to this computer are merged back in.
TEST_F(Snapshot, ApplyRemovesAbsentKeysAndKeepsLocalShortcuts)
{
    defaults->setValue("frostOpacity", 0.3);
    defaults->setValue("verifyRestore", true);
    defaults->setValue("frostStrength", 0.5);
    // display-1 is local and must survive, while scope can travel and is missing from the
    // snapshot, so it goes. With the incoming overlayText the result is display-1, overlayText.
    defaults->setValue("disabledShortcuts", QVariantList{QStringLiteral("display-1"), QStringLiteral("scope")});
    const QVariantMap binding{{QStringLiteral("code"), qint64(3)}, {QStringLiteral("modifiers"), qint64(256)}};
    // The same split for bindings: openSettings is not accepted in a snapshot and stays as it is,
    // overlayClock is replaced by what the snapshot holds.
    defaults->setValue("overlayShortcutBindings", QVariantMap{{QStringLiteral("openSettings"), binding},
                                                              {QStringLiteral("overlayClock"), binding}});
    NimboConfiguration configuration;
    configuration.settings = {{QStringLiteral("nimboStyle"), QStringLiteral("frosted")},
                              {QStringLiteral("disabledShortcuts"), QVariantList{QStringLiteral("overlayText")}},
                              {QStringLiteral("overlayShortcutBindings"), QVariantMap{{QStringLiteral("overlayText"), binding}}}};
    configuration.apply(*defaults, *library, false);

    EXPECT_FALSE(defaults->value("frostOpacity").isValid());
    EXPECT_FALSE(defaults->value("frostStrength").isValid());
    // verifyRestore is among the reset keys, yet apply leaves it alone although the snapshot lacks
    // it.
    EXPECT_TRUE(defaults->value("verifyRestore").toBool());
    EXPECT_EQ(defaults->value("disabledShortcuts").toList(),
              (QVariantList{QStringLiteral("display-1"), QStringLiteral("overlayText")}));
    EXPECT_EQ(defaults->dictionaryValue("overlayShortcutBindings").keys(),
              (QStringList{QStringLiteral("openSettings"), QStringLiteral("overlayText")}));
    // The flag must be set after apply, since a false one lets capture add disabled shortcuts that
    // were not stored, as in the first test.
    EXPECT_TRUE(defaults->value("overlayShortcutDefaultsInitialized").toBool());
}

TEST_F(Snapshot, AnInvalidBackupChangesNothing)
{
    defaults->setValue("frostOpacity", 0.3);
    NimboConfiguration configuration = capture();
    // Makes a premature write visible: if apply touched the settings before checking the backup,
    // the stored 0.3 would be removed.
    configuration.settings.remove("frostOpacity");
    // A random id matches none of the captured styles, so the backup has no valid default.
    configuration.backup->defaultStyleID = QUuid::createUuid();
    // Taken after capture, because the first capture stores the origin id and would otherwise show
    // up as a difference.
    const QVariantMap before = defaults->persistentValues();
    EXPECT_EQ(failure([&] { configuration.apply(*defaults, *library, false); }), Code::invalidDocument);
    EXPECT_EQ(defaults->persistentValues(), before);
}

TEST_F(Snapshot, ResetClearsResettableKeysOnly)
{
    QVariantMap all = defaults->persistentValues();
    // Every resettable key gets a value, so one that reset forgets stays in the map and breaks the
    // comparison at the end.
    for (const QString &key : NimboConfiguration::resetKeys())
        all.insert(key, QStringLiteral("x"));
    all.insert("nimboConfigurationProfiles", QByteArray("[]"));
    all.insert("nimboConfigurationBackupOrigin", QStringLiteral("A"));
    defaults->setPersistentDomain(all, defaults->domainName());
    NimboConfiguration::resetPreferences(*defaults);
    QVariantMap left = defaults->persistentValues();
    // Reset does not just delete this key but leaves it as true. take checks the value and removes
    // the entry, so the final list need not name it.
    EXPECT_EQ(left.take("hideAppRemindersOnRest"), QVariant(true));
    // Taken out before comparing, so this test says nothing about what reset does to the stored
    // styles.
    left.remove(NimboDisplayStyleLibrary::kDefaultsKey);
    EXPECT_EQ(left.keys(), (QStringList{"nimboConfigurationBackupOrigin", "nimboConfigurationProfiles"}));
}

TEST_F(Snapshot, BackupValidation)
{
    const NimboConfigurationBackup good = capture().backup.value();
    EXPECT_NO_THROW(good.decodedStyles());
    const QString eighty(80, QLatin1Char('m'));
    // Each entry spoils one thing in an otherwise valid backup. The padded name has 82 characters
    // and is refused although the text inside it has 80. For the duplicate mode the id is copied
    // by hand, so that two modes with different names share one.
    const QList<std::pair<const char *, std::function<void(NimboConfigurationBackup &)>>> broken{
        {"no default", [](auto &b) { b.defaultStyleID = QUuid::createUuid(); }},
        {"duplicate style", [](auto &b) { b.styles << b.styles.first(); }},
        {"no styles", [](auto &b) { b.styles.clear(); }},
        {"spaces only", [](auto &b) { b.modes = {mode(QStringLiteral("   "))}; }},
        {"81 characters", [&](auto &b) { b.modes = {mode(eighty + QLatin1Char('m'))}; }},
        {"80 with spaces around", [&](auto &b) { b.modes = {mode(QLatin1Char(' ') + eighty + QLatin1Char(' '))}; }},
        {"duplicate display",
         [](auto &b) { b.modes = {mode(QStringLiteral("M"), {{QStringLiteral("A"), {}, {}}, {QStringLiteral("A"), {}, {}}})}; }},
        {"long display id", [](auto &b) { b.modes = {mode(QStringLiteral("M"), {{QString(513, QLatin1Char('a')), {}, {}}})}; }},
        {"duplicate mode", [](auto &b) { b.modes = {mode(QStringLiteral("M")), mode(QStringLiteral("N"))}; b.modes[1].id = b.modes[0].id; }},
    };
    for (const auto &[label, breakIt] : broken) {
        // A new copy per case, so that the damage does not add up and each refusal has one cause.
        NimboConfigurationBackup backup = good;
        breakIt(backup);
        EXPECT_EQ(failure([&] { backup.decodedStyles(); }), Code::invalidDocument) << label;
    }
    NimboConfigurationBackup fine = good;
    // The accepted side of the limits: exactly 80 characters, and a display with an empty name.
    fine.modes = {mode(eighty, {{QStringLiteral("A"), QString(), std::nullopt}})};
    EXPECT_NO_THROW(fine.decodedStyles());
}

// A foreign backup brings its modes but not its display choices, and a mode it overwrites loses
// its enabled script. A is known on both sides, B only here, C only in the backup.
TEST_F(Snapshot, ForeignBackupKeepsLocalDisplaysAndSwitchesScriptsOff)
{
    NimboRestScene a = mode(QStringLiteral("A"), {{QStringLiteral("X"), QStringLiteral("Local"), std::nullopt}});
    const NimboRestScene b = mode(QStringLiteral("B"));
    NimboRestScene::save({a, b}, *defaults);
    NimboModeScript script;
    script.enabled = true;
    script.source = QStringLiteral("true");
    script.save(a.id, *defaults);
    script.save(b.id, *defaults);

    NimboConfigurationBackup backup = capture().backup.value();
    // The copy keeps the id of a, and modes are matched by that id, so the new name does not make
    // it a new mode.
    NimboRestScene incomingA = a;
    incomingA.name = QStringLiteral("A from elsewhere");
    incomingA.displays = {{QStringLiteral("Y"), QStringLiteral("Theirs"), std::nullopt}};
    const NimboRestScene c = mode(QStringLiteral("C"), {{QStringLiteral("Z"), QString(), std::nullopt}});
    backup.modes = {incomingA, c};
    // A random origin differs from the stored one, which makes the backup foreign.
    backup.origin = QUuid::createUuid();
    // decodedStyles checks the backup and throws if it is invalid, so it has finished before apply
    // starts to write.
    backup.apply(*defaults, *library, backup.decodedStyles());

    const QList<NimboRestScene> modes = NimboRestScene::load(*defaults);
    // Incoming modes come first in their own order, then the local ones the backup lacks: A, C, B.
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[0].name, "A from elsewhere");
    EXPECT_EQ(modes[0].displays, a.displays);
    EXPECT_EQ(modes[1].id, c.id);
    // Z is a display of the other computer and C has no local choice to fall back on, so the list
    // ends up empty.
    EXPECT_TRUE(modes[1].displays.isEmpty());
    EXPECT_EQ(modes[2].id, b.id);
    EXPECT_FALSE(NimboModeScript::load(a.id, *defaults).enabled);
    // B is not in the backup, so its script stays on.
    EXPECT_TRUE(NimboModeScript::load(b.id, *defaults).enabled);

    // The same computer's backup restores the displays as backed up.
    backup.origin = QUuid::fromString(defaults->stringValue(NimboConfigurationBackup::kOriginKey));
    backup.apply(*defaults, *library, backup.decodedStyles());
    EXPECT_EQ(NimboRestScene::load(*defaults)[0].displays, incomingA.displays);
}

TEST_F(Snapshot, OriginIsMadeByTheFirstCaptureAndKept)
{
    NimboConfigurationBackup backup = capture().backup.value();
    // Without the stored id this computer cannot recognise the backup as its own, even though it
    // was captured here a moment ago.
    defaults->remove(NimboConfigurationBackup::kOriginKey);
    NimboRestScene local = mode(QStringLiteral("L"), {{QStringLiteral("X"), QString(), std::nullopt}});
    NimboRestScene::save({local}, *defaults);
    // Same mode id with another display, so the result tells which side won: X if the backup is
    // foreign, Y if it is local.
    local.displays = {{QStringLiteral("Y"), QString(), std::nullopt}};
    backup.modes = {local};
    backup.apply(*defaults, *library, backup.decodedStyles());
    EXPECT_EQ(NimboRestScene::load(*defaults)[0].displays[0].id, "X"); // foreign without an identity

    const QUuid first = capture().backup->origin;
    EXPECT_EQ(capture().backup->origin, first);
    // The id is stored in upper case without braces. QUuid writes lower case with braces by
    // default, so the expected text has to be converted.
    EXPECT_EQ(defaults->stringValue(NimboConfigurationBackup::kOriginKey), first.toString(QUuid::WithoutBraces).toUpper());
}
