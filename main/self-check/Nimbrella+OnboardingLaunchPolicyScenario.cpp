// Scenario: which launch counts as a first setup, the first-launch defaults
// it writes, that they never land on existing settings, and that resetting
// the preferences brings the initial values back. In a suite of its own.
#include "main/Nimbrella.h"

#include "main/configuration/NimboConfiguration.h"
#include "main/notices/NimboReminderPreferences.h"
#include "main/reminders/NimboReminderDeliveries.h"
#include "main/rest/NimboRestPower.h"
#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboTextConfiguration.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QFile>

// Runs the first-setup decision and its defaults against a throw-away suite, so the user's own
// settings are not touched. An empty suite must count as a first setup and receive the defaults;
// the same suite is then altered step by step to show that existing values block them, that a
// reset restores them and that single marks rule a first setup out. Each step starts from what the
// previous one left, so the order is part of the test. The suite is removed whether the steps pass
// or fail.
bool Nimbrella::testOnboardingLaunchPolicy()
{
    // 1. The throw-away suite lives in the run's own private folder.
    if (AppPaths::runtime().isEmpty())
        return false;
    const QString name = QStringLiteral("NimbrellaOnboardingTest.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    UserDefaults suite(name, AppPaths::runtime());
    const QString style = QStringLiteral("nimboStyle"), clockKey = QStringLiteral("nimboOverlayClock");
    const QString hideAppReminders = QStringLiteral("hideAppRemindersOnRest");

    auto run = [&]() -> bool {
        if (!isFirstSetup(suite) || !applyFirstSetupDefaults(suite))
            return false;
        // 2, 3.
        const NimboClockConfiguration clock = NimboClockConfiguration::fromSaved(suite.dictionaryValue(clockKey));
        // Read from the whole suite, while the clock is read from the dictionary under its own
        // key.
        const NimboAppearance appearance = NimboAppearance::fromSaved(suite.dictionaryRepresentation());
        if (suite.value(style) != QVariant(QStringLiteral("frosted")) || appearance.strength != 0.75 || appearance.opacity != 0.75
            || !clock.enabled || clock.style != NimboClockStyle::digital)
            return false;
        const NimboClockStyleOptions digital = clock.optionsFor(NimboClockStyle::digital);
        if (digital.scale != 0.5 || !digital.showsDate || !digital.showsSeconds || digital.position != NimboClockPosition::automatic
            || digital.palette != NimboColorPreset::white || digital.opacity != 1.0 || digital.dateOffsetX != 0
            || digital.dateOffsetY != 0 || !digital.shadowEnabled || digital.shadowStrength != 0.5 || digital.shadowAngle != 90
            || clock.effectiveShadowColor() != NimboColor::black())
            return false;
        if (NimboTextConfiguration::fromSaved(suite.dictionaryValue(QStringLiteral("nimboOverlayText"))).enabled)
            return false;
        // 4.
        suite.setValue(style, QStringLiteral("tidalGlow"));
        // Removing one default shows that the second call writes nothing at all: it must neither
        // replace the changed style nor fill this gap. containsPersistent looks for a stored
        // value, which a plain read could not tell from a fallback.
        suite.remove(hideAppReminders);
        if (applyFirstSetupDefaults(suite) || suite.value(style) != QVariant(QStringLiteral("tidalGlow"))
            || suite.containsPersistent(hideAppReminders))
            return false;
        // 5.
        NimboKeepAwakeStartup startup;
        // These values differ from the initial ones, so the reset has something visible to undo.
        startup.mode = NimboRestPowerMode::keepDisplayAwake;
        startup.onlyOnAC = true;
        NimboKeepAwakeStartup::save(startup, suite);
        suite.setValue(QStringLiteral("lastCreatedCustomReminderDelivery"), QStringLiteral("screenOverlay"));
        NimboConfiguration::resetPreferences(suite);
        // After the reset no startup choice may be stored, the delivery goes from screenOverlay
        // back to floatingWindow, and the reminder switch removed earlier reads true again.
        if (NimboKeepAwakeStartup::load(suite)
            || NimboReminderPreferences::lastUsedDeliveryForCreation(suite) != NimboReminderDelivery::floatingWindow
            || !suite.boolValue(hideAppReminders))
            return false;
        // 6.
        suite.remove(style);
        // With style and clock gone, the marks set below have to decide the answer.
        suite.remove(clockKey);
        suite.setValue(QStringLiteral("onboardingPresented"), true);
        if (isFirstSetup(suite))
            return false;
        // Asking for onboarding at launch does not turn a known user into a first setup.
        suite.setValue(QStringLiteral("onboardingAtLaunch"), true);
        if (isFirstSetup(suite))
            return false;
        // Swaps one mark for the other, so overlayShortcutDefaultsInitialized is tested without
        // onboardingPresented.
        suite.remove(QStringLiteral("onboardingPresented"));
        suite.setValue(QStringLiteral("overlayShortcutDefaultsInitialized"), true);
        return !isFirstSetup(suite);
    };
    const bool passed = run();
    suite.removePersistentDomain(name);
    QFile::remove(suite.filePath());
    return passed;
}
