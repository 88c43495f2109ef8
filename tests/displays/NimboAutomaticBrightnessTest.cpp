#include "DisplaysTestSupport.h"
#include "main/displays/NimboAutomaticBrightness.h"
#include "main/displays/NimboAutomaticBrightnessMenu.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

using Model = NimboAutomaticBrightness;
using Profile = NimboAutomaticBrightness::Profile;

namespace {

// Settles the model on `source` from t = 0: seeded, then 4 s later past the wait.
QList<Model::Adjustment> settled(Model &m, double source, const QList<Model::Target> &targets, double &t)
{
    m.evaluate(true, true, source, {}, t);
    t += 4;
    return m.evaluate(true, true, source, targets, t);
}

} // namespace

TEST(AutomaticBrightnessModel, FollowsASettledSourceWithinTheProfile)
{
    Model m;
    double t = 1;
    // The first evaluation only seeds the source.
    EXPECT_TRUE(m.evaluate(true, true, 50, {{"A", 20, {}}}, t).isEmpty());
    t += 4;
    EXPECT_EQ(m.evaluate(true, true, 50, {{"A", 20, {}}}, t), (QList<Model::Adjustment>{{"A", 50}}));
    // Decided once, the display waits 8 s whether or not its write happened.
    t += 4;
    EXPECT_TRUE(m.evaluate(true, true, 50, {{"A", 20, {}}}, t).isEmpty());
    t += 4.5;
    EXPECT_EQ(m.evaluate(true, true, 50, {{"A", 20, {}}}, t).size(), 1);

    // Clamping, offsets and rounding.
    const struct
    {
        double source;
        Profile profile;
        int current, expected;
    } cases[] = {{50, {10, 100, -100}, 50, 10}, {50, {10, 70, 100}, 20, 70}, {49.5, {1, 100, 0}, 10, 50}, {0.4, {1, 100, 0}, 50, 1}};
    for (const auto &c : cases) {
        Model fresh;
        double at = 1;
        EXPECT_EQ(settled(fresh, c.source, {{"B", c.current, c.profile}}, at), (QList<Model::Adjustment>{{"B", c.expected}}))
            << c.source;
    }
    // Less than 3 points away is left alone; 3 points is written.
    Model near;
    double at = 1;
    EXPECT_TRUE(settled(near, 50, {{"C", 48, {}}}, at).isEmpty());
    Model far;
    at = 1;
    EXPECT_EQ(settled(far, 50, {{"C", 47, {}}}, at).size(), 1);
}

TEST(AutomaticBrightnessModel, SmoothsWaitsAndSkips)
{
    Model m;
    double t = 1;
    m.evaluate(true, true, 40, {}, t);
    // A move of more than 2 points restarts the 3 s wait; drifting within 2 does not.
    t += 2;
    m.evaluate(true, true, 60, {}, t);
    t += 2;
    EXPECT_TRUE(m.evaluate(true, true, 61, {{"A", 0, {1, 100, 0}}}, t).isEmpty());
    t += 1.5;
    const auto adjusted = m.evaluate(true, true, 60, {{"A", 0, {1, 100, 0}}}, t);
    ASSERT_EQ(adjusted.size(), 1);
    // Smoothed with a 2 s time constant: 40 → 60 over 5.5 s is not all the way yet.
    EXPECT_GT(adjusted.first().percent, 55);
    EXPECT_LT(adjusted.first().percent, 60);

    // The same or an earlier time changes nothing; a gap of more than 15 s reseeds.
    EXPECT_TRUE(m.evaluate(true, true, 60, {{"B", 0, {}}}, t).isEmpty());
    t += 16;
    EXPECT_TRUE(m.evaluate(true, true, 60, {{"B", 0, {}}}, t).isEmpty());

    // Unreadable followers and impossible profiles are skipped.
    Model skip;
    double at = 1;
    EXPECT_TRUE(settled(skip, 50, {{"a", std::nullopt, {}}, {"b", -1, {}}, {"c", 101, {}}, {"d", 20, {0, 50, 0}},
                                   {"e", 20, {60, 50, 0}}},
                        at)
                    .isEmpty());
}

TEST(AutomaticBrightnessModel, AManualChangePausesADisplayFor900Seconds)
{
    Model m;
    m.recordManualAdjustment("A", 100);
    m.recordManualAdjustment("A", 50); // an earlier time never replaces a later one
    double t = 995;
    m.evaluate(true, true, 50, {}, t);
    t = 999;
    EXPECT_TRUE(m.evaluate(true, true, 50, {{"A", 10, {}}}, t).isEmpty());
    t = 1000;
    EXPECT_EQ(m.evaluate(true, true, 50, {{"A", 10, {}}}, t).size(), 1);
}

class AutomaticBrightnessDriverTest : public BrightnessFixture
{
};

TEST_F(AutomaticBrightnessDriverTest, ExternalMonitorsFollowThePanelUntilTouchedByHand)
{
    const Target panel = addPanel(0.8);
    const Target external = addMonitor("Monitor", 3);
    monitor(external).setFeature(0x10, 20);
    NimboAutomaticBrightnessDriver driver(*service);
    driver.update(panel, {{external, {10, 100, 0}}}, true, false);
    queue->drain();
    EXPECT_TRUE(driver.hasReadableSource());
    // Seeded now; 4 s later the panel has settled and the monitor follows.
    clock.advance(4);
    driver.sample();
    queue->drain();
    EXPECT_EQ(monitor(external).feature(0x10)->current, 80);

    // The same arguments change nothing; a topology change restarts.
    const int generation = driver.generation();
    driver.update(panel, {{external, {10, 100, 0}}}, true, false);
    EXPECT_EQ(driver.generation(), generation);
    driver.update(panel, {{external, {10, 100, 0}}}, true, true);
    EXPECT_EQ(driver.generation(), generation + 1);
    queue->drain();

    // A hand-made change pauses following.
    driver.manualAdjustment(external.identifier);
    backlight.setPanel(displays.display(panel.id)->identifier, 0.3);
    for (int i = 0; i < 3; ++i) {
        clock.advance(4);
        driver.sample();
        queue->drain();
    }
    EXPECT_EQ(monitor(external).feature(0x10)->current, 80);
    driver.update(std::nullopt, {}, false, false);
    EXPECT_FALSE(driver.isRunning());
}

TEST(AutomaticBrightnessSettings, ProfilesAreRememberedAndChecked)
{
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboAutomaticBrightnessDisplays\" could not be read; kept aside as "));
    auto defaults = TestSupport::freshDefaults();
    int changes = 0;
    NimboAutomaticBrightnessMenu menu(*defaults, [&] { ++changes; });
    menu.setEnabled(false);
    EXPECT_EQ(changes, 0);
    menu.setEnabled(true);
    EXPECT_EQ(changes, 1);

    EXPECT_EQ(menu.storedProfile("D"), (Profile{10, 70, 0}));
    for (const Profile &bad : {Profile{0, 50, 0}, Profile{60, 50, 0}, Profile{10, 101, 0}, Profile{10, 70, 101}})
        EXPECT_FALSE(menu.setProfile(bad, "D"));
    EXPECT_TRUE(menu.setProfile(Profile{1, 1, -100}, "D"));
    EXPECT_TRUE(menu.setProfile(Profile{100, 100, 100}, "D"));
    changes = 0;
    EXPECT_TRUE(menu.setProfile(Profile{100, 100, 100}, "D"));
    EXPECT_EQ(changes, 0); // equal entry: nothing written
    // Off keeps the numbers for the next time on.
    EXPECT_TRUE(menu.setProfile(std::nullopt, "D"));
    EXPECT_FALSE(menu.profile("D"));
    EXPECT_EQ(menu.storedProfile("D"), (Profile{100, 100, 100}));

    EXPECT_EQ(NimboAutomaticBrightnessMenu::parseNumber(QString::fromUtf8("\uFF11\uFF15")), 15);
    EXPECT_EQ(NimboAutomaticBrightnessMenu::parseNumber(" 20 "), 20);
    EXPECT_EQ(NimboAutomaticBrightnessMenu::parseNumber(QString::fromUtf8("\u22125")), -5);
    EXPECT_FALSE(NimboAutomaticBrightnessMenu::parseNumber("5%"));
    EXPECT_FALSE(NimboAutomaticBrightnessMenu::parseNumber(""));

    // Undecodable settings read as none and are kept aside before the next save.
    defaults->setValue(NimboAutomaticBrightnessMenu::kDisplaysKey, QByteArray("{\"D\": 3}"));
    EXPECT_TRUE(menu.displaySettings().isEmpty());
    EXPECT_TRUE(menu.setProfile(Profile{20, 60, 0}, "E"));
    EXPECT_EQ(defaults->dataValue(NimboAutomaticBrightnessMenu::kDisplaysKey + ".unreadable"), QByteArray("{\"D\": 3}"));
}
