// Shortcut bindings read from the settings, their defaults, display numbers
// and the renumbering that hot-key refreshes and automation do.
#include "restore/LaunchedControllerTest.h"

#include "main/rest/NimboRestScene.h"
#include "main/reminders/HealthReminder.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/ShortcutKeys.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"

#include <QMainWindow>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The modifier mask that the expected defaults share. Combined with code 18 it is the shortcut of
// display number 1, with 19 that of number 2 and with 20 that of number 3.
constexpr quint32 kDefault = 0xB00;

// Builds one binding in its stored form. Both keys are needed, because the lookup ignores an entry
// that has a code but no modifiers.
QVariantMap entry(qint64 code, qint64 modifiers)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("modifiers"), modifiers}};
}

// Runs each test on a launched controller with two displays named Left and Right. Tests change the
// stored settings through defaults(), then compare three views: what the settings ask for
// (binding()), what the controller holds (hotKeys) and what the fake system has registered.
class ShortcutBindingsTest : public LaunchedControllerTest
{
protected:
    // The controller's own settings, not a copy. The next binding() call sees a value written here
    // at once; to bring the registered keys along, the tests call refreshHotKeys().
    UserDefaults &defaults() { return controller->defaults; }
    QString left() { return identifier(QStringLiteral("Left")); }
    QString right() { return identifier(QStringLiteral("Right")); }
    // Searches the current rest displays at each call and returns a null string when the name is
    // not among them. A test that unplugs or replaces a display must therefore fetch its
    // identifier first.
    QString identifier(const QString &name)
    {
        for (const NimboDisplay &d : controller->restDisplays())
            if (d.info.name == name)
                return d.identifier;
        return QString();
    }
    // Replaces the whole stored table, so a display left out of the argument loses its number. The
    // values go in as integers because a single row of another type makes the table read as empty.
    void setSlots(const QHash<QString, int> &numbers)
    {
        QVariantMap map;
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
            map.insert(it.key(), qint64(it.value()));
        defaults().setValue(QStringLiteral("displayShortcutSlots"), map);
    }
    // Gives the binding the settings call for, whether or not it could be registered. An empty
    // result means the shortcut has no keys at all.
    std::optional<ShortcutBinding> binding(const QString &id) { return controller->configuredShortcut(id); }
};

} // namespace

TEST_F(ShortcutBindingsTest, StoredBindingsDefaultsAndWhatOverridesThem)
{
    using B = std::optional<ShortcutBinding>;
    EXPECT_EQ(binding("scope"), B({6, kDefault}));
    EXPECT_EQ(binding("allDisplays"), B({0, kDefault}));
    EXPECT_EQ(binding("openSettings"), B({43, kDefault}));
    EXPECT_EQ(binding("openStatusMenu"), B({31, kDefault}));
    EXPECT_EQ(binding("mode.daily"), B({29, kDefault}));
    EXPECT_EQ(binding("mode." + QUuid::createUuid().toString(QUuid::WithoutBraces)), B()) << "custom modes have no default";
    // A display identifier without a number has no digit to derive a default from, and nothing is
    // stored for it either.
    EXPECT_EQ(binding("unnumbered-display"), B());

    // A code without its modifiers is ignored; "scope" then takes its entry among the display bindings.
    defaults().setValue("shortcutCode", qint64(40));
    EXPECT_EQ(binding("scope"), B({6, kDefault}));
    defaults().setValue("displayShortcutBindings", QVariantMap{{"scope", entry(3, 0x100)}, {"unnumbered-display", entry(7, 0x1000)}});
    EXPECT_EQ(binding("scope"), B({3, 0x100}));
    EXPECT_EQ(binding("unnumbered-display"), B({7, 0x1000}));
    // Both numbers stored win, clamped to 32 bits.
    defaults().setValue("shortcutCode", qint64(-5));
    defaults().setValue("shortcutModifiers", qint64(5'000'000'000));
    // -5 is raised to 0 and 5'000'000'000 lowered to 4294967295. A plain cast to 32 bits would
    // wrap them to 4294967291 and 705032704 instead. The entry {3, 0x100} is still stored for the
    // scope and loses to this pair.
    EXPECT_EQ(binding("scope"), B({0, 4294967295u}));

    defaults().setValue("overlayShortcutBindings", QVariantMap{{"overlayClock", entry(9, 0x900)}, {"overlayText", QVariantMap{{"code", 1}}}});
    defaults().setValue("modeShortcutBindings", QVariantMap{{"mode.meeting", entry(12, 0x1100)}, {"overlayReminder", entry(1, 0x100)}});
    EXPECT_EQ(binding("overlayClock"), B({9, 0x900}));
    EXPECT_EQ(binding("overlayText"), B({17, kDefault})) << "an entry without modifiers is ignored";
    EXPECT_EQ(binding("mode.meeting"), B({12, 0x1100}));
    EXPECT_EQ(binding("overlayReminder"), B({15, kDefault})) << "overlay bindings are read from their own dictionary";

    defaults().setValue("disabledShortcuts", QVariantList{"overlayClock", "scope"});
    // Both shortcuts still have usable stored bindings, so being on the disabled list outranks
    // stored values as well as defaults.
    EXPECT_EQ(binding("overlayClock"), B());
    EXPECT_EQ(binding("scope"), B());
}

TEST_F(ShortcutBindingsTest, NumbersAreHandedOutBuiltInFirstAroundTakenDigits)
{
    // The launch numbered the built-in panel 1 and the other display 2.
    EXPECT_EQ(controller->displaySlots(), (Nimbrella::DisplaySlots{{left(), 1}, {right(), 2}}));
    // Nothing is stored for this display; code 19 follows from its number 2.
    EXPECT_EQ(binding(right()), std::optional<ShortcutBinding>({19, kDefault}));
    EXPECT_EQ(controller->orderedDisplays().first().identifier, left());

    // A value that is not an integer makes the whole table unreadable.
    defaults().remove("displayShortcutSlots");
    defaults().setValue("displayShortcutSlots", QVariantMap{{left(), qint64(1)}, {right(), QStringLiteral("2")}});
    EXPECT_TRUE(controller->displaySlots().isEmpty());

    // Super+Alt+Shift+1 taken by another shortcut: numbers start at 2.
    defaults().remove("displayShortcutSlots");
    defaults().setValue("overlayShortcutBindings", QVariantMap{{"overlayText", entry(18, kDefault)}});
    controller->refreshHotKeys();
    EXPECT_EQ(controller->displaySlots(), (Nimbrella::DisplaySlots{{left(), 2}, {right(), 3}}));

    // With one display nothing is handed out and stored numbers stay.
    setSlots({{QStringLiteral("gone"), 4}});
    // The right-hand side is evaluated before the override is set, so the single display is taken
    // from the real list. It gets no number from the refresh, and the row of the absent display
    // "gone" is not cleaned up.
    controller->restDisplaysForTesting = QList<NimboDisplay>{controller->restDisplays().last()};
    controller->refreshHotKeys();
    EXPECT_EQ(controller->displaySlots(), (Nimbrella::DisplaySlots{{QStringLiteral("gone"), 4}}));
}

TEST_F(ShortcutBindingsTest, OlderOverlayBindingsSwitchTheTextAndClockShortcutsOffOnce)
{
    // With the flag gone, the next refresh treats these settings as not yet migrated.
    defaults().remove("overlayShortcutDefaultsInitialized");
    defaults().setValue("disabledShortcuts", QVariantList{"shortRest"});
    defaults().setValue("overlayShortcutBindings", QVariantMap{{"overlayClock", entry(8, 0x100)}});
    controller->refreshHotKeys();
    // overlayClock has a stored binding and stays on, while overlayText has none and is switched
    // off. The earlier shortRest entry survives, and the list is compared in order: overlayText
    // comes first although it was added later.
    EXPECT_EQ(defaults().arrayValue("disabledShortcuts"), (QVariantList{"overlayText", "shortRest"}));
    EXPECT_TRUE(defaults().boolValue("overlayShortcutDefaultsInitialized"));
    // Emptying the list turns the text shortcut back on. The old overlay binding is still stored,
    // so the flag is what keeps the refresh from switching it off again.
    defaults().setValue("disabledShortcuts", QVariantList{});
    controller->refreshHotKeys();
    EXPECT_EQ(defaults().arrayValue("disabledShortcuts"), QVariantList{}) << "the migration runs once";

    // With nothing stored before, both stay on.
    defaults().remove("overlayShortcutDefaultsInitialized");
    defaults().remove("overlayShortcutBindings");
    controller->refreshHotKeys();
    EXPECT_EQ(defaults().arrayValue("disabledShortcuts"), QVariantList{});
}

TEST_F(ShortcutBindingsTest, RenumberingSwapsRefusesConflictsAndWaitsForTheCovers)
{
    // Number 2 belongs to the right display, so the two trade: left goes from 1 to 2, right takes
    // the freed 1, and the result names the display that had to move.
    NimboAutomationResult swapped = controller->setDisplayNumber(2, left());
    ASSERT_TRUE(swapped.isSuccess());
    EXPECT_EQ(swapped.result().value("swapped_display_id").toString(), right());
    EXPECT_EQ(controller->displaySlots(), (Nimbrella::DisplaySlots{{left(), 2}, {right(), 1}}));
    EXPECT_EQ(controller->orderedDisplays().first().identifier, right());

    // Asking for the number a display already has succeeds, and the result lacks the key entirely
    // instead of naming the display itself.
    const NimboAutomationResult same = controller->setDisplayNumber(2, left());
    EXPECT_TRUE(same.isSuccess());
    EXPECT_FALSE(same.result().contains("swapped_display_id"));

    // A free number: the display alone moves.
    const NimboAutomationResult moved = controller->setDisplayNumber(5, left());
    EXPECT_TRUE(moved.result().value("swapped_display_id").isNull());
    EXPECT_EQ(controller->displaySlots(), (Nimbrella::DisplaySlots{{left(), 5}, {right(), 1}}));

    // 0 and 10 lie just outside the digits 1 to 9. The third case has a valid, free number but an
    // unknown display, and gets the same error code.
    for (const auto &[number, display] : {std::pair{0, left()}, {10, left()}, {3, QStringLiteral("gone")}})
        EXPECT_EQ(controller->setDisplayNumber(number, display).code(), "invalid_display_number") << number;

    // Super+Alt+Shift+3 is the text shortcut now: number 3 would clash.
    defaults().setValue("overlayShortcutBindings", QVariantMap{{"overlayText", entry(20, kDefault)}});
    // Code 20 is the key of digit 3. The refusal must also leave the table alone, so the display
    // keeps number 5.
    EXPECT_EQ(controller->setDisplayNumber(3, left()).code(), "shortcut_conflict");
    EXPECT_EQ(controller->displaySlots().value(left()), 5);
    // A display with a binding of its own keeps it whatever its number.
    defaults().setValue("displayShortcutBindings", QVariantMap{{left(), entry(7, 0x1000)}});
    // The stored binding {7, 0x1000} now supplies this display's keys, so number 3 no longer leads
    // to code 20 and the text shortcut is not in the way.
    EXPECT_TRUE(controller->setDisplayNumber(3, left()).isSuccess());

    controller->toggleCover();
    // Number 4 is free and the display exists, so the covers being up are the sole reason for this
    // refusal.
    EXPECT_EQ(controller->setDisplayNumber(4, left()).code(), "display_order_unavailable");
    controller->restore();
}

TEST_F(ShortcutBindingsTest, ADefaultTakenOnPurposeIsShadowed)
{
    // These are the keys mode.picker has by default. Whether that default is shadowed depends on
    // what other shortcuts have stored, which the steps below change one at a time.
    const ShortcutBinding picker{40, kDefault};
    EXPECT_FALSE(controller->isShadowedShortcutDefault("mode.picker", picker));
    defaults().setValue("shortcutCode", qint64(40));
    defaults().setValue("shortcutModifiers", qint64(kDefault));
    EXPECT_TRUE(controller->isShadowedShortcutDefault("mode.picker", picker));
    EXPECT_FALSE(controller->isShadowedShortcutDefault("scope", picker)) << "the one who chose it keeps it";
    // A picker bound on purpose to the same keys is not a default any more.
    defaults().setValue("modeShortcutBindings", QVariantMap{{"mode.picker", entry(40, kDefault)}});
    // The keys still coincide with the scope's. The answer changes because the picker now has a
    // stored entry, and the check concerns defaults that give way, not clashes in general.
    EXPECT_FALSE(controller->isShadowedShortcutDefault("mode.picker", picker));
}

TEST_F(ShortcutBindingsTest, DisplaysAreOrderedByNumberThenBuiltInThenIdentifier)
{
    auto display = [](const QString &id, bool builtIn) {
        NimboDisplay d;
        d.identifier = id;
        d.isBuiltIn = builtIn;
        d.info.name = id;
        return d;
    };
    // The list is given out of order on purpose, so that each rule has to move something:
    // "numbered" comes last here yet goes first by its number, "panel" passes the others as
    // built-in, and "ext-a" passes "ext-b" by identifier.
    controller->restDisplaysForTesting = QList<NimboDisplay>{display("ext-b", false), display("ext-a", false),
                                                             display("panel", true), display("numbered", false)};
    setSlots({{QStringLiteral("numbered"), 1}});
    QStringList order;
    for (const NimboDisplay &d : controller->orderedDisplays())
        order << d.identifier;
    EXPECT_EQ(order, (QStringList{"numbered", "panel", "ext-a", "ext-b"}));
}

// ---- Registration ------------------------------------------------------------------

TEST_F(ShortcutBindingsTest, TheLaunchRegistersEveryWantedShortcutAndARefreshWithoutChangesTouchesNothing)
{
    FakeHotKeys &keys = *platform.fakeHotKeys;
    // Scope, all displays, two digits, eight overlays, four modes.
    EXPECT_EQ(keys.registered.size(), 16);
    // numberOf() gives the registration behind a combination, or 0 when there is none.
    EXPECT_NE(keys.numberOf(6, kDefault), 0u);
    EXPECT_NE(keys.numberOf(18, kDefault), 0u);
    EXPECT_NE(keys.numberOf(19, kDefault), 0u);
    EXPECT_EQ(controller->hotKeys.value("scope").binding, (ShortcutBinding{6, kDefault}));

    // Both counters must stand still. A refresh that dropped every key and registered it again
    // would end with the same table, and only the counters would show it.
    const int requests = keys.registrationRequests;
    controller->refreshHotKeys();
    EXPECT_EQ(keys.registrationRequests, requests);
    EXPECT_EQ(keys.unregistrations, 0);

    // A default taken on purpose by another shortcut stays unregistered; a
    // switched-off one goes.
    defaults().setValue("shortcutCode", qint64(40));
    defaults().setValue("shortcutModifiers", qint64(kDefault));
    defaults().setValue("disabledShortcuts", QVariantList{"overlayClock"});
    controller->refreshHotKeys();
    // Code 40 was the picker's until this refresh. The controller refuses keys that another of its
    // shortcuts holds, so the picker has to let go before the scope can register them.
    EXPECT_EQ(controller->hotKeys.value("scope").binding, (ShortcutBinding{40, kDefault}));
    EXPECT_FALSE(controller->hotKeys.contains("mode.picker"));
    EXPECT_FALSE(controller->hotKeys.contains("overlayClock"));
    // Key 8 goes because the clock shortcut is disabled, key 6 because the scope moved to 40.
    // Checking the fake system as well shows that the old registrations were really given back.
    EXPECT_EQ(keys.numberOf(8, kDefault), 0u);
    EXPECT_EQ(keys.numberOf(6, kDefault), 0u);
}

TEST_F(ShortcutBindingsTest, AHeldShortcutActsOnceAndDigitsToggleTheirDisplay)
{
    FakeHotKeys &keys = *platform.fakeHotKeys;
    ASSERT_TRUE(keys.press(6, kDefault));
    EXPECT_EQ(controller->covers.size(), 2);
    keys.press(6, kDefault); // held: the key repeats
    EXPECT_EQ(controller->covers.size(), 2);
    // The release arms the key again. The press after it counts as a new one and takes both covers
    // away, where the repeat above changed nothing.
    keys.release(6, kDefault);
    keys.press(6, kDefault);
    keys.release(6, kDefault);
    EXPECT_TRUE(controller->covers.isEmpty());

    // Super+Alt+Shift+2 covers the second display alone.
    keys.press(19, kDefault);
    keys.release(19, kDefault);
    ASSERT_EQ(controller->covers.size(), 1);
    EXPECT_TRUE(controller->covers.contains(second));
    keys.press(19, kDefault);
    keys.release(19, kDefault);
    EXPECT_TRUE(controller->covers.isEmpty());
}

// A display that leaves takes its digit shortcut along, also when it ends a
// style preview showing on it.
TEST_F(ShortcutBindingsTest, AnUnpluggedDisplayLetsItsDigitGoWhenItEndsAPreview)
{
    FakeHotKeys &keys = *platform.fakeHotKeys;
    ASSERT_NE(keys.numberOf(19, kDefault), 0u);
    // Fetched before the display is unplugged, because right() can no longer find it afterwards.
    const QString gone = right();
    controller->showDisplayStyleAssignments();
    controller->previewDisplayStyle(NimboDisplayStyle(QStringLiteral("S")), gone, false);
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    ASSERT_TRUE(controller->covers.contains(second));

    platform.fakeDisplays->removeDisplay(second);
    ControllerTesting::settle();
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_FALSE(controller->hotKeys.contains(gone));
    // The controller's table and the system are checked separately: a key dropped from the table
    // alone would stay occupied without doing anything. The remaining display keeps its digit.
    EXPECT_EQ(keys.numberOf(19, kDefault), 0u);
    EXPECT_NE(keys.numberOf(18, kDefault), 0u);
}

TEST_F(ShortcutBindingsTest, ModeShortcutsToggleTheModeInForceAndEnterACustomModeFromAnyMode)
{
    const NimboRestScene quiet = NimboRestScene::make(QStringLiteral("Quiet"), {}, {}, NimboRestScene::Icon::moon);
    NimboRestScene::save({quiet}, defaults());
    // saveShortcut() returns a message when it refuses and nothing when it succeeds, so false is
    // the good outcome here.
    ASSERT_FALSE(controller->saveShortcut(QStringLiteral("mode.") + NimboRestScene::uuidString(quiet.id), {32, kDefault}));
    constexpr quint32 daily = 29, meeting = 46, blackScreen = 11, custom = 32;
    using Mode = Nimbrella::OperationMode;
    // One full press and release of a key, and the state expected after it. Each row starts from
    // the state the row before it left, so rows cannot be reordered or removed on their own.
    struct Step
    {
        quint32 key;
        Mode mode;
        bool inCustomMode;
        bool covered;
    };
    // A custom mode leaves operationMode at daily, so the mode alone cannot tell it from plain
    // daily use; that is why inCustomMode is a column of its own. The last two rows press the
    // daily key twice: the first leaves black screen, the second has nothing to toggle and stays
    // in daily.
    const Step steps[] = {
        {meeting, Mode::meeting, false, false},
        {meeting, Mode::daily, false, false},
        {custom, Mode::daily, true, false},
        {custom, Mode::daily, false, false},
        {blackScreen, Mode::blackScreen, false, true},
        {blackScreen, Mode::daily, false, false},
        // A custom mode is entered from meeting mode, and black screen leaves it.
        {meeting, Mode::meeting, false, false},
        {custom, Mode::daily, true, false},
        {blackScreen, Mode::blackScreen, false, true},
        {daily, Mode::daily, false, false},
        {daily, Mode::daily, false, false},
    };
    FakeHotKeys &keys = *platform.fakeHotKeys;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(keys.press(steps[i].key, kDefault));
        // Without the release, the next press of the same key would count as a repeat and do
        // nothing.
        keys.release(steps[i].key, kDefault);
        EXPECT_EQ(controller->operationMode, steps[i].mode);
        EXPECT_EQ(controller->isRestSceneActive(quiet), steps[i].inCustomMode);
        EXPECT_EQ(!controller->covers.isEmpty(), steps[i].covered);
    }
}

TEST_F(ShortcutBindingsTest, ACombinationHeldByAnotherProgramIsReportedAndTriedAgain)
{
    FakeHotKeys &keys = *platform.fakeHotKeys;
    defaults().setValue("shortcutCode", qint64(16));
    defaults().setValue("shortcutModifiers", qint64(0x1000));
    keys.takenByOthers.insert({16, 0x1000});
    controller->refreshHotKeys();
    // The scope held code 6 since the launch. After the new combination is refused it has no
    // registration at all; it does not fall back to the old keys.
    EXPECT_FALSE(controller->hotKeys.contains("scope"));
    bool reported = false;
    // The diagnostics object is shared and may hold other entries, so any match counts, whatever
    // its position.
    for (const NimboDiagnostics::Entry &entry : NimboDiagnostics::shared().entries())
        reported |= entry.event == NimboDiagnostics::Event::shortcutRegistrationFailed && entry.statusCode == HotKeys::kTaken;
    EXPECT_TRUE(reported);

    keys.takenByOthers.clear();
    controller->refreshHotKeys();
    // The refusal is not remembered: a later refresh asks again and succeeds once the combination
    // is free.
    EXPECT_EQ(controller->hotKeys.value("scope").binding, (ShortcutBinding{16, 0x1000}));
    // Another shortcut of ours with the same keys is refused without asking the system.
    const int requests = keys.registrationRequests;
    EXPECT_FALSE(controller->registerShortcut("overlayText", {16, 0x1000}));
    // The unchanged count shows that the clash was found in the controller's own table.
    EXPECT_EQ(keys.registrationRequests, requests);
}

// A desktop that takes a registration and then binds nothing for it (KDE,
// when another program holds the key): the row says so and names the holder.
TEST_F(ShortcutBindingsTest, AKeyTheDesktopGaveAnotherProgramIsShownRefusedNamingIt)
{
    platform.fakeHotKeys->heldByLater.insert({0, kDefault}, QStringLiteral("Other Tool"));
    controller->refreshHotKeys();
    // The registration itself succeeded, so being in hotKeys does not prove that a key works. The
    // row's available flag also takes the holder reported later into account.
    ASSERT_TRUE(controller->hotKeys.contains("allDisplays"));
    for (const ShortcutSetting &row : controller->shortcutSettings()) {
        if (row.id == QLatin1String("allDisplays")) {
            EXPECT_FALSE(row.available);
            EXPECT_EQ(row.heldBy, QStringLiteral("Other Tool"));
        } else if (row.id == QLatin1String("scope")) {
            EXPECT_TRUE(row.available);
            EXPECT_TRUE(row.heldBy.isEmpty());
        }
    }
}

// ---- Editing -------------------------------------------------------------------------

TEST_F(ShortcutBindingsTest, SavingRefusesCombinationsInUseAndStoresWhatItRegistered)
{
    const QList<ShortcutSetting> rows = controller->shortcutSettings();
    // All displays and the scope, two displays, eight overlays and four modes. The checks below
    // rely on this order: the two general rows first, then the displays.
    ASSERT_EQ(rows.size(), 2 + 2 + 8 + 4);
    EXPECT_EQ(rows.at(0).id, "allDisplays");
    EXPECT_EQ(rows.at(1).id, "scope");
    EXPECT_EQ(rows.at(2).id, left());
    EXPECT_EQ(rows.at(2).label, QStringLiteral("Super+Alt+Shift+1"));
    EXPECT_TRUE(rows.at(2).available);

    // Its own combination again is fine; another row's is not.
    EXPECT_EQ(controller->saveShortcut("scope", {6, kDefault}), std::nullopt);
    // Code 17 is the text shortcut's default. The refusal has to name the row that holds it, so
    // that the user knows which one to change.
    const std::optional<QString> taken = controller->saveShortcut("scope", {17, kDefault});
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->contains(ShortcutOverlays::title(ShortcutOverlay::text))) << taken->toStdString();
    // A display that is not connected keeps its digit.
    setSlots({{left(), 1}, {right(), 2}, {QStringLiteral("gone"), 3}});
    // Code 20 belongs to number 3, held by the absent display. No key is registered for it, yet
    // the stored number alone is enough to refuse.
    EXPECT_TRUE(controller->saveShortcut("overlayText", {20, kDefault}));
    // Another program's combination: nothing stored.
    platform.fakeHotKeys->takenByOthers.insert({16, 0x1000});
    EXPECT_TRUE(controller->saveShortcut("overlayText", {16, 0x1000}));
    // Neither refusal may leave a trace. Had the binding been stored before the system accepted
    // it, the dictionary would exist by now.
    EXPECT_FALSE(defaults().contains("overlayShortcutBindings"));

    // The key code is the one just refused. Different modifiers make it another combination, which
    // is free.
    EXPECT_EQ(controller->saveShortcut("overlayText", {16, 0x1100}), std::nullopt);
    EXPECT_EQ(binding("overlayText"), std::optional<ShortcutBinding>({16, 0x1100}));
    EXPECT_EQ(controller->hotKeys.value("overlayText").binding, (ShortcutBinding{16, 0x1100}));
    // Taking the scope's default for the text shortcut leaves the scope unregistered, not clashing.
    EXPECT_EQ(controller->saveShortcut("scope", {1, 0x1800}), std::nullopt);
    EXPECT_EQ(controller->saveShortcut("overlayText", {6, kDefault}), std::nullopt);
    // Compares registration numbers: the one the system has for code 6 must be the one the
    // controller keeps for the text shortcut.
    EXPECT_EQ(platform.fakeHotKeys->numberOf(6, kDefault), controller->hotKeys.value("overlayText").registration);
}

TEST_F(ShortcutBindingsTest, CustomModesAreRowsInStoredOrderAndTakeAShortcut)
{
    const NimboRestScene reading = NimboRestScene::make("Reading", {}, {}, NimboRestScene::Icon::reading);
    const NimboRestScene focus = NimboRestScene::make("Focus", {}, {}, NimboRestScene::Icon::generic);
    NimboRestScene::save({reading, focus}, defaults());

    const QList<ShortcutSetting> rows = controller->shortcutSettings();
    // Custom modes are appended after the fixed rows, which is why they are addressed from the end
    // of the list.
    ASSERT_EQ(rows.size(), 2 + 2 + 8 + 4 + 2);
    const QString readingID = "mode." + NimboRestScene::uuidString(reading.id);
    EXPECT_EQ(rows.at(rows.size() - 2).id, readingID);
    EXPECT_EQ(rows.at(rows.size() - 2).title, "Reading");
    EXPECT_EQ(rows.at(rows.size() - 2).target, ShortcutSetting::Target::mode);
    EXPECT_EQ(rows.last().id, "mode." + NimboRestScene::uuidString(focus.id));
    // A custom mode has no default, so its row has no label until keys are saved for it.
    EXPECT_FALSE(rows.last().label);

    EXPECT_EQ(controller->saveShortcut(readingID, {3, 0x1000}), std::nullopt);
    EXPECT_TRUE(controller->hotKeys.contains(readingID));
    // The earlier list was built before the save and does not change, so the rows are fetched
    // again.
    const QList<ShortcutSetting> after = controller->shortcutSettings();
    EXPECT_EQ(after.at(after.size() - 2).label, shortcutDescription({3, 0x1000}));
    // Taken by the mode: another row asking for it is told the mode's name.
    const std::optional<QString> taken = controller->saveShortcut("overlayText", {3, 0x1000});
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->contains("Reading")) << taken->toStdString();
}

TEST_F(ShortcutBindingsTest, ClearingRestoringAndResetting)
{
    // A built-in shortcut is cleared by putting it on the disabled list. Just removing a stored
    // binding would bring its default back.
    controller->clearShortcut("mode.daily");
    EXPECT_FALSE(controller->hotKeys.contains("mode.daily"));
    EXPECT_EQ(defaults().arrayValue("disabledShortcuts"), QVariantList{"mode.daily"});
    const QList<ShortcutSetting> rows = controller->shortcutSettings();
    const auto daily = std::find_if(rows.cbegin(), rows.cend(), [](const ShortcutSetting &r) { return r.id == "mode.daily"; });
    ASSERT_NE(daily, rows.cend());
    EXPECT_TRUE(daily->canRestoreDefault);
    EXPECT_FALSE(daily->label);

    // A custom mode's key goes entirely and has nothing to restore.
    const QString custom = "mode." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    defaults().setValue("modeShortcutBindings", QVariantMap{{custom, entry(3, 0x1000)}});
    controller->clearShortcut(custom);
    EXPECT_FALSE(defaults().dictionaryValue("modeShortcutBindings").contains(custom));
    // The custom mode is not added here. It has no default that would need holding back, so
    // deleting its entry is enough.
    EXPECT_EQ(defaults().arrayValue("disabledShortcuts"), QVariantList{"mode.daily"});

    // Its default now used elsewhere: the restore is refused and it stays off.
    EXPECT_EQ(controller->saveShortcut("overlayClock", {29, kDefault}), std::nullopt);
    // Code 29 is the daily mode's default and now belongs to the clock shortcut. The restore
    // returns a message and keeps the mode on the disabled list, where it can be tried again.
    EXPECT_TRUE(controller->restoreShortcut("mode.daily"));
    EXPECT_EQ(defaults().arrayValue("disabledShortcuts"), QVariantList{"mode.daily"});
    // Moving the clock shortcut away frees code 29, and the same restore then succeeds.
    EXPECT_EQ(controller->saveShortcut("overlayClock", {8, 0x1000}), std::nullopt);
    EXPECT_EQ(controller->restoreShortcut("mode.daily"), std::nullopt);
    EXPECT_TRUE(controller->hotKeys.contains("mode.daily"));
    EXPECT_FALSE(defaults().dictionaryValue("modeShortcutBindings").contains("mode.daily")) << "it follows its default again";

    const Nimbrella::DisplaySlots numbers = controller->displaySlots();
    controller->clearShortcut("scope");
    controller->resetShortcuts();
    EXPECT_EQ(binding("scope"), std::optional<ShortcutBinding>({6, kDefault}));
    EXPECT_EQ(binding("overlayClock"), std::optional<ShortcutBinding>({8, kDefault}));
    // The reset brings back default keys but leaves display numbers alone, since those decide the
    // order of displays as well as their shortcuts.
    EXPECT_EQ(controller->displaySlots(), numbers);
    // The same count as after the launch: the scope that was cleared is registered again and
    // nothing is left over.
    EXPECT_EQ(platform.fakeHotKeys->registered.size(), 16);
}

// The lock screen eats the key-up of a mode key held as it locks; after
// unlock the key acts at its next press. A reminder editor open in settings
// ends with the lock, nothing saved.
TEST_F(ShortcutBindingsTest, ALockForgetsHeldModeKeysAndEndsTheReminderEditor)
{
    FakeHotKeys &keys = *platform.fakeHotKeys;
    auto &session = static_cast<FakeSessionMonitor &>(platform.sessionMonitor());
    constexpr quint32 meeting = 46;
    // Deliberately not released, so the controller still regards the key as held when the screen
    // locks.
    ASSERT_TRUE(keys.press(meeting, kDefault));
    ASSERT_EQ(controller->operationMode, Nimbrella::OperationMode::meeting);
    session.lockScreen();
    // The fake's set is emptied directly instead of through release(), so the controller never
    // hears of the key-up.
    keys.held.clear(); // released behind the lock screen
    session.unlockScreen();
    // If the controller still took the key for held, this press would pass as a repeat and meeting
    // mode would stay on.
    ASSERT_TRUE(keys.press(meeting, kDefault));
    keys.release(meeting, kDefault);
    EXPECT_EQ(controller->operationMode, Nimbrella::OperationMode::daily);

    const auto draft = HealthReminder::draftFromSelection(QStringLiteral("Buy milk"), Clock::referenceSeconds(platform.clock().now()));
    ASSERT_TRUE(draft);
    controller->openNewReminder(draft);
    NimbrellaSettings &window = controller->settings();
    ASSERT_TRUE(window.healthReminderEditor);
    session.lockScreen();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.healthReminderEditor);
    session.unlockScreen();
    // Unlocking must not bring the editor back.
    EXPECT_FALSE(window.healthReminderEditor);
    window.window()->close();
}

// The status line names the shortcut that covers the rest scope, as long as
// one is registered.
TEST_F(ShortcutBindingsTest, TheStatusLineNamesTheRegisteredScopeShortcut)
{
    controller->installStatusMenu();
    // The test needs a registered scope shortcut to start from, and saves one if the launch left
    // none.
    if (!controller->hotKeys.contains(Nimbrella::scopeShortcutID))
        ASSERT_FALSE(controller->saveShortcut(Nimbrella::scopeShortcutID, {18, kDefault}));
    controller->refreshMenu();
    // The text is made before the shortcut is cleared, because clearing removes the binding it is
    // made from. The status line is copied below for the same reason: the second refresh
    // overwrites it.
    const QString keys = shortcutDescription(controller->hotKeys.value(Nimbrella::scopeShortcutID).binding);
    ASSERT_FALSE(keys.isEmpty());
    const QString named = controller->statusMenuActivity;
    controller->clearShortcut(Nimbrella::scopeShortcutID);
    controller->refreshMenu();
    EXPECT_EQ(named, Lcount("未遮罩 · %@ 块屏幕 · %@", 2, {QStringLiteral("2"), keys}));
    // Without a shortcut the whole last part goes, separator included, so no empty slot shows in
    // the line.
    EXPECT_EQ(controller->statusMenuActivity, Lcount("未遮罩 · %@ 块屏幕", 2, {QStringLiteral("2")}));
}
