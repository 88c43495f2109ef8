#include "DisplaysTestSupport.h"
#include "main/displays/NimboBrightnessScenes.h"
#include "main/displays/NimboDisplayBrightnessMenu.h"

#include <QJsonArray>
#include <QJsonDocument>

using Scenes = NimboBrightnessScenes;
using Outcome = Scenes::Outcome;
using Sample = Scenes::Sample;

namespace {

// Displays the callbacks read and write at once; a display without a level is unreadable.
struct FakeLevels
{
    QHash<QString, Sample> levels;
    QHash<QString, std::pair<int, int>> ranges;
    QSet<QString> refuse;

    Scenes::Read read()
    {
        return [this](const QString &id, Scenes::ReadCallback reply) {
            if (!levels.contains(id))
                return reply(std::nullopt);
            const auto range = ranges.value(id, {0, 100});
            reply(Scenes::Reading{levels.value(id), range.first, range.second});
        };
    }
    Scenes::Write write()
    {
        return [this](const QString &id, int percent, std::function<void(bool)> reply) {
            if (refuse.contains(id))
                return reply(false);
            levels[id].percent = percent;
            reply(true);
        };
    }
};

QHash<QString, Outcome> run(Scenes &scenes, const Scenes::Action &action, const QStringList &connected, FakeLevels &f)
{
    QHash<QString, Outcome> result;
    bool done = false;
    EXPECT_TRUE(scenes.run(action, connected, f.read(), f.write(), [&](const auto &o) {
        result = o;
        done = true;
    }));
    EXPECT_TRUE(done);
    return result;
}

const Sample hw(int p) { return {p, "hardware"}; }

} // namespace

TEST(BrightnessScenes, SaveApplyAndRestoreAcrossARelaunch)
{
    auto defaults = TestSupport::freshDefaults();
    FakeLevels f;
    f.levels = {{"A", hw(40)}, {"B", hw(70)}, {"S", {30, "software"}}};
    {
        Scenes scenes(*defaults);
        EXPECT_EQ(run(scenes, Scenes::Action::save(Scenes::Scene::day), {"A", "B"}, f),
                  (QHash<QString, Outcome>{{"A", Outcome::saved}, {"B", Outcome::saved}}));
        // One day scene is stored as an array of its name and its displays.
        const QJsonArray stored = QJsonDocument::fromJson(defaults->dataValue(Scenes::kScenesKey)).array();
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored.at(0).toString(), "day");
        // Saving day again with A only keeps B's earlier level.
        f.levels["A"] = hw(45);
        run(scenes, Scenes::Action::save(Scenes::Scene::day), {"A"}, f);
        EXPECT_EQ(scenes.samples(Scenes::Scene::day), (QHash<QString, Sample>{{"A", hw(45)}, {"B", hw(70)}}));

        f.levels = {{"A", hw(10)}, {"B", hw(70)}, {"S", {30, "software"}}};
        run(scenes, Scenes::Action::save(Scenes::Scene::night), {"A", "B", "S"}, f);
        f.levels = {{"A", hw(90)}, {"B", hw(90)}, {"S", {80, "software"}}};
        EXPECT_EQ(run(scenes, Scenes::Action::apply(Scenes::Scene::day), {"A", "B", "S"}, f),
                  (QHash<QString, Outcome>{{"A", Outcome::applied}, {"B", Outcome::applied}}));
        EXPECT_EQ(run(scenes, Scenes::Action::apply(Scenes::Scene::night), {"A", "B", "S"}, f).value("S"), Outcome::applied);
        EXPECT_EQ(scenes.pending(), (QSet<QString>{"A", "B", "S"}));
        EXPECT_EQ(scenes.preferredScene(), Scenes::Scene::night);
    }
    // After a relaunch only the hardware restore points remain.
    Scenes scenes(*defaults);
    EXPECT_EQ(scenes.pending(), (QSet<QString>{"A", "B"}));
    EXPECT_EQ(run(scenes, Scenes::Action::restore(), {"A", "B", "S"}, f),
              (QHash<QString, Outcome>{{"A", Outcome::applied}, {"B", Outcome::applied}}));
    EXPECT_EQ(f.levels.value("A"), hw(90));
    EXPECT_EQ(f.levels.value("B"), hw(90));
    EXPECT_TRUE(scenes.pending().isEmpty());
    EXPECT_FALSE(defaults->contains(Scenes::kRestoreKey));
}

TEST(BrightnessScenes, OutcomesForTwinsUnreadableMismatchedAndFailedDisplays)
{
    auto defaults = TestSupport::freshDefaults();
    Scenes scenes(*defaults);
    FakeLevels f;
    f.levels = {{"A", hw(40)}, {"T", hw(50)}, {"G", hw(30)}, {"F", hw(20)}, {"S", {60, "software"}}};
    // Nothing readable: the scene stays as it was.
    FakeLevels none;
    run(scenes, Scenes::Action::save(Scenes::Scene::day), {"A"}, none);
    EXPECT_TRUE(scenes.samples(Scenes::Scene::day).isEmpty());
    run(scenes, Scenes::Action::save(Scenes::Scene::day), {"A", "T", "G", "F", "S"}, f);
    f.levels = {{"A", hw(40)}, {"T", hw(10)}, {"G", hw(35)}, {"F", hw(90)}, {"S", {60, "hardware"}}};
    f.ranges.insert("G", {35, 60}); // a guarded range that excludes the saved 30
    f.refuse.insert("F");
    const auto outcomes = run(scenes, Scenes::Action::apply(Scenes::Scene::day), {"A", "T", "T", "G", "F", "S"}, f);
    EXPECT_EQ(outcomes, (QHash<QString, Outcome>{{"A", Outcome::unchanged},
                                                 {"T", Outcome::unavailable},
                                                 {"G", Outcome::incompatible},
                                                 {"F", Outcome::failed},
                                                 {"S", Outcome::incompatible}}));
    // A failed write still leaves its restore point.
    EXPECT_EQ(scenes.pending(), (QSet<QString>{"F"}));
    EXPECT_EQ(scenes.preferredScene(), Scenes::Scene::day);
}

TEST(BrightnessScenes, CurrentStateAgainstTheSavedScenes)
{
    auto defaults = TestSupport::freshDefaults();
    Scenes scenes(*defaults);
    FakeLevels f;
    f.levels = {{"A", hw(40)}};
    run(scenes, Scenes::Action::save(Scenes::Scene::day), {"A"}, f);
    run(scenes, Scenes::Action::save(Scenes::Scene::night), {"A"}, f);
    using Kind = Scenes::CurrentState::Kind;
    EXPECT_EQ(scenes.currentState({{"A"}, {{"A", hw(40)}}}).kind, Kind::both);
    EXPECT_EQ(scenes.currentState({{"A"}, {{"A", hw(41)}}}).kind, Kind::custom);
    EXPECT_EQ(scenes.currentState({{"A"}, {}}).kind, Kind::undetermined);
    EXPECT_EQ(scenes.currentState({{"A", "A"}, {{"A", hw(40)}}}).kind, Kind::undetermined);
    // The scene last applied wins over both.
    run(scenes, Scenes::Action::apply(Scenes::Scene::night), {"A"}, f);
    EXPECT_EQ(scenes.currentState({{"A"}, {{"A", hw(40)}}}), (Scenes::CurrentState{Kind::scene, Scenes::Scene::night}));
    // Busy refuses a second action.
    EXPECT_TRUE(scenes.run(Scenes::Action::save(Scenes::Scene::day), {"A"},
                           [](const QString &, Scenes::ReadCallback) {}, f.write(), [](const auto &) {}));
    EXPECT_FALSE(scenes.run(Scenes::Action::restore(), {"A"}, f.read(), f.write(), [](const auto &) { FAIL(); }));
}

TEST(BrightnessScenes, UndecodableStoresAreKeptAside)
{
    auto defaults = TestSupport::freshDefaults();
    defaults->setValue(Scenes::kScenesKey, QByteArray("[\"day\"]"));
    defaults->setValue(Scenes::kRestoreKey, QByteArray("{\"original\": 1}"));
    Scenes scenes(*defaults);
    EXPECT_TRUE(scenes.samples(Scenes::Scene::day).isEmpty());
    EXPECT_EQ(defaults->dataValue(Scenes::kScenesKey + ".unreadable"), QByteArray("[\"day\"]"));
    EXPECT_EQ(defaults->dataValue(Scenes::kRestoreKey + ".unreadable"), QByteArray("{\"original\": 1}"));
}

TEST(BrightnessSceneRuns, ToleranceIsHalfARawStep)
{
    using Level = NimboDisplayBrightness::Level;
    const auto ddc = [](int maximum) { return Level{50, true, maximum, NimboDisplayBrightness::ControlMethod::hardware}; };
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(ddc(100)), 1);
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(ddc(30)), 2);
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(ddc(10)), 5);
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(Level{50, true}), 1);
}

class BrightnessSceneRunsTest : public BrightnessFixture
{
};

TEST_F(BrightnessSceneRunsTest, ScenesReachMonitorsThroughTheMenu)
{
    const Target a = addMonitor("A", 3);
    const Target b = addMonitor("B", 4);
    monitor(b).setFeature(0x10, 20, 30);
    NimboDisplayBrightnessMenu::Callbacks c;
    c.targets = [&] { return QList<Target>{a, b}; };
    c.canAdjust = [] { return true; };
    c.canAdjustTarget = [](const Target &) { return true; };
    QStringList manual;
    c.onManualChange = [&](const Target &t) { manual << t.identifier; };
    NimboDisplayBrightnessMenu menu(*service, *defaults, c);
    const auto runNow = [&](const Scenes::Action &action) {
        QHash<QString, Outcome> outcomes;
        EXPECT_TRUE(menu.runScene(action, [&](const auto &o) { outcomes = o; }));
        queue->drain();
        return outcomes;
    };
    EXPECT_EQ(runNow(Scenes::Action::save(Scenes::Scene::night)).size(), 2);
    monitor(a).setFeature(0x10, 90);
    monitor(b).setFeature(0x10, 30, 30);
    const auto applied = runNow(Scenes::Action::apply(Scenes::Scene::night));
    EXPECT_EQ(applied.value(a.identifier), Outcome::applied);
    EXPECT_EQ(applied.value(b.identifier), Outcome::applied);
    EXPECT_EQ(monitor(a).feature(0x10)->current, 50);
    EXPECT_EQ(monitor(b).feature(0x10)->current, 20);
    EXPECT_EQ(manual.size(), 2); // scene writes count as manual changes

    // A monitor whose write lands two raw steps off fails the read-back check.
    monitor(a).setFeature(0x10, 40);
    monitor(a).setWriteOffset(-2);
    EXPECT_EQ(runNow(Scenes::Action::restore()).value(a.identifier), Outcome::failed);

    Scenes::Observation seen;
    menu.observeSceneBrightness([&](const Scenes::Observation &o) { seen = o; });
    queue->drain();
    EXPECT_EQ(seen.connected, (QStringList{a.identifier, b.identifier}));
    EXPECT_EQ(seen.samples.value(b.identifier), (Sample{100, "hardware"}));
}
