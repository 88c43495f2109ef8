/*
 * Exercises the rest power rules from the raw power reading up to the assertions the controller
 * holds. The first tests are plain checks: a reading turned into a power source and a battery
 * snapshot, then preferences written to and read from a defaults store. The controller tests share
 * a fixture whose fake clock, power source, assertions and session monitor feed one controller
 * through its environment. A test changes a fake, then checks the controller's status and the held
 * assertions. State carries over within a test, so its steps depend on their order.
 */
#include "main/rest/NimboBattery.h"
#include "main/rest/NimboRestPower.h"
#include "main/rest/NimboRestPowerController.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakePowerAssertions.h"
#include "platform/fake/FakePowerSource.h"
#include "platform/fake/FakeSessionMonitor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Mode = NimboRestPowerMode;
using Status = NimboRestPowerStatus;
using AssertionKind = PowerAssertions::Kind;

// Builds a supply marked as present, with state and charging left unset unless given. The charge
// is a pair of raw amounts, so 4500 of 5000 stands for 90 percent.
PowerSupply internalBattery(double current, double maximum, std::optional<PowerKind> state = std::nullopt,
                            std::optional<bool> charging = std::nullopt, std::optional<bool> present = true)
{
    PowerSupply supply;
    supply.current = current;
    supply.maximum = maximum;
    supply.state = state;
    supply.charging = charging;
    supply.present = present;
    return supply;
}

TEST(RestPowerSourceTest, readingsForTheControllerAndForTheCard)
{
    // One reading goes through both conversions. An empty optional in card means that no battery
    // snapshot is produced.
    struct Case {
        const char *name;
        PowerSourcesInfo info;
        NimboRestPowerSource rest;
        std::optional<NimboBatterySnapshot> card;
    };
    using S = NimboRestPowerSource;
    using B = NimboBatterySnapshot;
    // The two conversions differ on purpose-built edges. 4990 of 5000 is 99.8 percent: the
    // controller's value is cut to 99, the card's is rounded to 100. 5100 of 5000 is 102 percent:
    // the controller gets no percentage, the card is capped at 100. A supply marked not present
    // still gives the controller 90 but yields no snapshot. On AC the controller's source carries
    // no percentage at all, even with a battery charging.
    const std::vector<Case> cases{
        {"desktop on AC", {true, PowerKind::ac, {}}, {S::ac, {}}, std::nullopt},
        {"unreadable", {}, {S::unavailable, {}}, std::nullopt},
        {"on battery at 90", {true, PowerKind::battery, {internalBattery(4500, 5000)}}, {S::battery, 90}, B{90, B::battery}},
        {"rounding differs", {true, PowerKind::battery, {internalBattery(4990, 5000)}}, {S::battery, 99}, B{100, B::battery}},
        {"above full", {true, PowerKind::battery, {internalBattery(5100, 5000)}}, {S::battery, {}}, B{100, B::battery}},
        {"not present", {true, PowerKind::battery, {internalBattery(4500, 5000, {}, {}, false)}}, {S::battery, 90}, std::nullopt},
        {"charging", {true, PowerKind::ac, {internalBattery(2500, 5000, PowerKind::ac, true)}}, {S::ac, {}}, B{50, B::charging}},
        {"full on AC", {true, PowerKind::ac, {internalBattery(5000, 5000, PowerKind::ac, false)}}, {S::ac, {}}, B{100, B::plugged}},
        {"other providing", {true, PowerKind::other, {}}, {S::unavailable, {}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NimboRestPowerSource::current(c.info), c.rest);
        EXPECT_EQ(NimboBatterySnapshot::current(c.info), c.card);
    }
}

class RestPowerDefaultsTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so SetUp runs before each one. Both tests
    // begin by reading keys they have not yet written, and so need the store to start without
    // them.
    void SetUp() override { m_defaults = std::make_unique<UserDefaults>(QStringLiteral("power.test"), TestSupport::scratchDirectory()); }
    std::unique_ptr<UserDefaults> m_defaults;
};

TEST_F(RestPowerDefaultsTest, preferencesNormaliseAndFallBackWhenUndecodable)
{
    // With nothing stored, reading gives the same value as a default-constructed preferences
    // object.
    EXPECT_EQ(NimboRestPowerPreferences::fromDefaults(*m_defaults), NimboRestPowerPreferences());

    NimboRestPowerPreferences stored;
    stored.mode = Mode::keepMacAwake;
    stored.lowBatteryPercent = 15;
    stored.maximumMinutes = 45;
    stored.wakeInterruptions = false;
    m_defaults->setValue(NimboRestPowerPreferences::defaultsKey, stored.encoded());
    NimboRestPowerPreferences read = NimboRestPowerPreferences::fromDefaults(*m_defaults);
    EXPECT_EQ(read.mode, Mode::keepMacAwake);
    EXPECT_EQ(read.lowBatteryPercent, 15);
    // The 45 written above does not survive the round trip: it comes back as 0, while the low
    // battery value of 15 is kept.
    EXPECT_EQ(read.maximumMinutes, 0);
    EXPECT_FALSE(read.showsWakeInterruptions());
    // The stored form is a binary property list.
    EXPECT_TRUE(m_defaults->dataValue(NimboRestPowerPreferences::defaultsKey).startsWith("bplist00"));

    // An unaccepted percentage is replaced by 20, not moved to the nearest limit: 100 becomes 20
    // just as 0 does. Even 25 is replaced, although 15 is kept above.
    for (int percent : {25, 0, 100})
        EXPECT_EQ((NimboRestPowerPreferences{Mode::system, false, percent, 60, {}}).normalized().lowBatteryPercent, 20);
    EXPECT_EQ((NimboRestPowerPreferences{Mode::system, false, 20, -30, {}}).normalized().maximumMinutes, 0);

    // A record without "maximumMinutes" falls back whole.
    const QByteArray partial = PropertyList::encode(
        QVariantMap{{"mode", "keepMacAwake"}, {"onlyOnAC", true}, {"lowBatteryPercent", qint64(30)}},
        PropertyList::Format::Binary);
    m_defaults->setValue(NimboRestPowerPreferences::defaultsKey, partial);
    EXPECT_EQ(NimboRestPowerPreferences::fromDefaults(*m_defaults), NimboRestPowerPreferences());

    // Equality must take wakeInterruptions into account. If it did not, a change to this field
    // alone would look like no change.
    NimboRestPowerPreferences shown;
    shown.wakeInterruptions = true;
    EXPECT_NE(shown, NimboRestPowerPreferences());
}

TEST_F(RestPowerDefaultsTest, startupAndBatteryPreferencesReadWhatIsUsable)
{
    EXPECT_FALSE(NimboKeepAwakeStartup::load(*m_defaults));
    // A record without onlyOnAC is still usable and loads with that flag true, the more
    // restrictive choice.
    m_defaults->setValue(NimboKeepAwakeStartup::defaultsKey, QVariantMap{{"mode", "keepMacAwake"}});
    EXPECT_EQ(NimboKeepAwakeStartup::load(*m_defaults), (NimboKeepAwakeStartup{Mode::keepMacAwake, true}));
    // An unknown mode makes the whole record unusable, even though its onlyOnAC value is readable.
    m_defaults->setValue(NimboKeepAwakeStartup::defaultsKey, QVariantMap{{"mode", "sometimes"}, {"onlyOnAC", false}});
    EXPECT_FALSE(NimboKeepAwakeStartup::load(*m_defaults));
    NimboKeepAwakeStartup::save(NimboKeepAwakeStartup{Mode::keepDisplayAwake, false}, *m_defaults);
    EXPECT_EQ(NimboKeepAwakeStartup::load(*m_defaults), (NimboKeepAwakeStartup{Mode::keepDisplayAwake, false}));
    // Saving an empty optional removes the key, so a later load finds nothing.
    NimboKeepAwakeStartup::save(std::nullopt, *m_defaults);
    EXPECT_FALSE(m_defaults->containsPersistent(NimboKeepAwakeStartup::defaultsKey));

    // Here each field is judged by itself, unlike the startup record. The unknown visibility
    // becomes always, the position is dropped because 1.2 is out of range, and enabled keeps its
    // stored value.
    m_defaults->setValue(NimboRestBatteryPreferences::defaultsKey,
                         QVariantMap{{"enabled", true}, {"visibility", "never"}, {"customPosition", QVariantList{0.5, 1.2}}});
    NimboRestBatteryPreferences battery = NimboRestBatteryPreferences::fromDefaults(*m_defaults);
    EXPECT_TRUE(battery.enabled);
    EXPECT_EQ(battery.visibility, NimboRestBatteryPreferences::always);
    EXPECT_FALSE(battery.customPosition);

    battery.customPosition = QPointF(0.25, 0.75);
    battery.visibility = NimboRestBatteryPreferences::onBattery;
    battery.save(*m_defaults);
    EXPECT_EQ(NimboRestBatteryPreferences::fromDefaults(*m_defaults), battery);
    // The onBattery setting refuses a plugged snapshot and admits one on battery, at the same 80
    // percent. Further down, clearing enabled overrides even the always setting.
    EXPECT_FALSE(battery.allows({80, NimboBatterySnapshot::plugged}));
    EXPECT_TRUE(battery.allows({80, NimboBatterySnapshot::battery}));
    battery.visibility = NimboRestBatteryPreferences::always;
    EXPECT_TRUE(battery.allows({80, NimboBatterySnapshot::plugged}));
    battery.enabled = false;
    EXPECT_FALSE(battery.allows({80, NimboBatterySnapshot::battery}));
    // The save must remove the position stored earlier. Leaving the old entry in the dictionary
    // would bring the position back at the next read.
    battery.customPosition.reset();
    battery.save(*m_defaults);
    EXPECT_FALSE(m_defaults->dictionaryValue(NimboRestBatteryPreferences::defaultsKey).contains("customPosition"));
}

// A controller over fake power, assertions, clock and session.
class RestPowerControllerTest : public ::testing::Test
{
protected:
    // The callbacks capture the fixture and the environment points at its fakes, so the controller
    // must not outlive the fixture. Tests keep it in a local variable, which is destroyed first.
    // Without a defaults argument the controller gets a null store.
    std::unique_ptr<NimboRestPowerController> make(const NimboRestPowerPreferences &preferences, bool keepAwake = false,
                                                   UserDefaults *defaults = nullptr)
    {
        NimboRestPowerController::Environment environment;
        environment.powerSource = [this] { return NimboRestPowerSource::current(m_power.read()); };
        // Boot time goes on during system sleep, which the maximum duration test relies on.
        environment.now = [this] { return m_clock.bootTime(); };
        environment.createAssertion = [this](Mode mode, double timeout) -> std::optional<quint32> {
            // Only keepDisplayAwake asks for the display assertion; any other mode passed in gets
            // the system sleep one.
            return m_assertions.create(mode == Mode::keepDisplayAwake ? AssertionKind::preventIdleDisplaySleep : AssertionKind::preventIdleSystemSleep,
                                       QStringLiteral("test"), timeout);
        };
        environment.releaseAssertion = [this](quint32 id) { m_assertions.release(id); };
        environment.clock = &m_clock;
        environment.powerNotifications = &m_power;
        environment.session = &m_session;
        auto controller = std::make_unique<NimboRestPowerController>(defaults, preferences, keepAwake, environment);
        // Attached after construction, so m_changes counts only what happens from here on.
        controller->onChange = [this] { ++m_changes; };
        return controller;
    }
    // A maximum of 0 means no time limit, which reaches the assertion as a timeout of 0.
    static NimboRestPowerPreferences prefs(Mode mode, bool onlyOnAC = false, int low = 20, int maximum = 0)
    {
        return {mode, onlyOnAC, low, maximum, {}};
    }
    // Needs at least one held assertion, since constFirst must not be called on an empty list.
    // Callers assert the size first.
    AssertionKind heldKind() const { return m_assertions.held().constFirst().kind; }

    FakeClock m_clock;
    FakePowerSource m_power;
    FakePowerAssertions m_assertions;
    FakeSessionMonitor m_session;
    int m_changes = 0;
};

TEST_F(RestPowerControllerTest, holdsOnACAndFollowsTheBatteryRules)
{
    auto controller = make(prefs(Mode::keepDisplayAwake));
    EXPECT_EQ(controller->status().kind, Status::nextRest);
    controller->setActive(true);
    EXPECT_EQ(controller->status(), Status::holdingMode(Mode::keepDisplayAwake));
    ASSERT_EQ(m_assertions.held().size(), 1);
    EXPECT_EQ(heldKind(), AssertionKind::preventIdleDisplaySleep);
    EXPECT_EQ(m_assertions.held().constFirst().timeoutSeconds, 0);

    struct Case { const char *name; std::function<void()> power; bool onlyOnAC; Status::Kind expected; };
    // The threshold is inclusive: 20 counts as low and 21 does not. The AC-only rule is tested
    // before the percentage, so an unreadable percentage gives waitingForAC with it and
    // powerUnavailable without it. On AC the percentage plays no part, so charging at 5 still
    // holds.
    const std::vector<Case> cases{
        {"at the threshold", [this] { m_power.setBattery(20); }, false, Status::lowBattery},
        {"above it", [this] { m_power.setBattery(21); }, false, Status::holding},
        {"AC only on battery", [this] { m_power.setBattery(80); }, true, Status::waitingForAC},
        {"AC only, unreadable percentage", [this] { m_power.set({true, PowerKind::battery, {}}); }, true, Status::waitingForAC},
        {"unreadable percentage", [this] { m_power.set({true, PowerKind::battery, {}}); }, false, Status::powerUnavailable},
        {"unreadable power", [this] { m_power.setUnreadable(); }, false, Status::powerUnavailable},
        {"plugged in", [this] { m_power.setCharging(5); }, true, Status::holding},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The new preferences are first applied against the previous case's power, so only the
        // status after the power change is checked.
        controller->apply(prefs(Mode::keepDisplayAwake, c.onlyOnAC));
        c.power();  // announced: the controller re-reads
        EXPECT_EQ(controller->status().kind, c.expected);
        EXPECT_EQ(m_assertions.held().size(), c.expected == Status::holding ? 1 : 0);
    }
    controller->setActive(false);
    EXPECT_EQ(controller->status().kind, Status::nextRest);
    EXPECT_TRUE(m_assertions.held().isEmpty());
    // Deactivating also ends the subscription to power changes, not just the assertion.
    EXPECT_FALSE(m_power.isListenedTo());
}

TEST_F(RestPowerControllerTest, lockAndDisplaySleepDifferForRestsAndKeepAwake)
{
    auto rest = make(prefs(Mode::keepDisplayAwake));
    rest->setActive(true);
    m_session.sleepDisplays();
    EXPECT_EQ(rest->status().kind, Status::displaySleeping);
    m_session.wakeDisplays();
    m_session.lockScreen();
    EXPECT_EQ(rest->status().kind, Status::restingSessionUnavailable);
    EXPECT_TRUE(m_assertions.held().isEmpty());
    m_session.unlockScreen();
    // Keeping only the computer awake does not depend on the displays, so their sleep leaves this
    // hold in place, unlike the display mode above.
    rest->apply(prefs(Mode::keepMacAwake));
    m_session.sleepDisplays();
    EXPECT_EQ(rest->status(), Status::holdingMode(Mode::keepMacAwake));
    m_session.wakeDisplays();
    // Destroying an active controller must release its assertion. This also leaves none held
    // before the next controller is made.
    rest.reset();
    EXPECT_TRUE(m_assertions.held().isEmpty());

    // Keep-awake falls back to keeping the computer awake, the new assertion
    // taken before the old one goes.
    auto keepAwake = make(prefs(Mode::keepDisplayAwake), true);
    keepAwake->setActive(true);
    // The log already has entries from the first controller and from this activation. Remembering
    // its length lets the check below look only at what the lock causes.
    const QStringList before = m_assertions.log();
    m_session.lockScreen();
    EXPECT_EQ(keepAwake->status(), Status::holdingMode(Mode::keepMacAwake));
    ASSERT_EQ(m_assertions.held().size(), 1);
    EXPECT_EQ(heldKind(), AssertionKind::preventIdleSystemSleep);
    const QStringList steps = m_assertions.log().mid(before.size());
    ASSERT_EQ(steps.size(), 2);
    EXPECT_TRUE(steps[0].startsWith("create"));
    EXPECT_TRUE(steps[1].startsWith("release"));

    // A system sleep and wake while holding.
    m_session.unlockScreen();
    // Unlike a lock, system sleep makes even keep-awake let go. The unlock comes first, so the
    // wake is expected to restore the display mode and not the fallback.
    m_session.sleepSystem();
    EXPECT_EQ(keepAwake->status().kind, Status::restingSessionUnavailable);
    EXPECT_TRUE(m_assertions.held().isEmpty());
    m_session.wakeSystem();
    EXPECT_EQ(keepAwake->status(), Status::holdingMode(Mode::keepDisplayAwake));
}

TEST_F(RestPowerControllerTest, theMaximumDurationCountsFromTheFirstActivationAndThroughSleep)
{
    auto controller = make(prefs(Mode::keepMacAwake, false, 20, 30));
    controller->setActive(true);
    ASSERT_EQ(m_assertions.held().size(), 1);
    EXPECT_EQ(m_assertions.held().constFirst().timeoutSeconds, 1800);
    m_clock.advance(600);
    controller->setActive(true);  // not restarted

    // Raising the maximum gives a new deadline: a new assertion and timer.
    controller->apply(prefs(Mode::keepMacAwake, false, 20, 60));
    ASSERT_EQ(m_assertions.held().size(), 1);
    // 60 minutes are 3600 seconds, less the 600 already passed, which leaves 3000. Had the second
    // activation restarted the count, this would be 3600.
    EXPECT_EQ(m_assertions.held().constFirst().timeoutSeconds, 3000);

    // Sleep counts: after waking past the deadline the limit is reached.
    m_session.sleepSystem();
    // 600 seconds awake plus 3100 asleep make 3700, past the 3600 second deadline.
    m_clock.sleep(3100);
    m_session.wakeSystem();
    EXPECT_EQ(controller->status().kind, Status::limitReached);
    EXPECT_TRUE(m_assertions.held().isEmpty());
    // A power change makes the controller evaluate again, and that must not revive a hold whose
    // time is used up.
    m_power.setBattery(90);
    EXPECT_EQ(controller->status().kind, Status::limitReached);

    // Only a full off and on starts a new count. Advancing by exactly 3600 seconds then reaches
    // the limit, so the deadline itself counts as expired.
    controller->setActive(false);
    controller->setActive(true);
    EXPECT_TRUE(controller->status().isHolding());
    m_clock.advance(3600);
    EXPECT_EQ(controller->status().kind, Status::limitReached);
}

TEST_F(RestPowerControllerTest, applyWritesOnlyDifferentPreferencesAndARefusalIsReported)
{
    // Declared before the controller that receives its address, so it is destroyed after it.
    UserDefaults defaults(QStringLiteral("power.controller"), TestSupport::scratchDirectory());
    auto controller = make(prefs(Mode::keepDisplayAwake), false, &defaults);
    // Applying equal preferences neither writes the store nor calls onChange.
    controller->apply(prefs(Mode::keepDisplayAwake));
    EXPECT_FALSE(defaults.containsPersistent(NimboRestPowerPreferences::defaultsKey));
    EXPECT_EQ(m_changes, 0);
    controller->apply(prefs(Mode::keepMacAwake));
    EXPECT_TRUE(defaults.containsPersistent(NimboRestPowerPreferences::defaultsKey));
    EXPECT_EQ(m_changes, 1);

    m_assertions.setRefusing(true);
    // The refused create returns no identifier, which shows as the failed status and is reported
    // through one onChange call.
    controller->setActive(true);
    EXPECT_EQ(controller->status().kind, Status::failed);
    EXPECT_EQ(m_changes, 2);
    m_assertions.setRefusing(false);
    // A failure is not final: the announced power change leads to another attempt, which now
    // succeeds.
    m_power.setDesktop();
    EXPECT_EQ(controller->status(), Status::holdingMode(Mode::keepMacAwake));

    // The keep-awake instance persists nothing.
    auto keepAwake = make(prefs(Mode::system), true);
    keepAwake->apply(prefs(Mode::keepMacAwake));
    EXPECT_EQ(NimboRestPowerPreferences::fromDefaults(defaults).mode, Mode::keepMacAwake);
}

} // namespace
