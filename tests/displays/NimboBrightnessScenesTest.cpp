/*
 * Exercises the saved day and night scenes in three layers: the scene store alone, the display
 * menu that carries scenes to monitors, and the submenu that reports on them. The store is fed by
 * callbacks that answer at once, so a run is finished when it returns. The fixture tests use fake
 * monitors, whose work happens while the queue is drained. The submenu tests either answer at once
 * or hold the reply back, to look at the menu before and after a reading arrives. The interface
 * language is a process-wide setting, so tests that change it remove it again.
 */
#include "DisplaysTestSupport.h"
#include "main/displays/NimboBrightnessPopup.h"
#include "main/displays/NimboBrightnessRow.h"
#include "main/displays/NimboBrightnessSlider.h"
#include "main/displays/NimboBrightnessSceneMenu.h"
#include "main/displays/NimboBrightnessScenes.h"
#include "main/displays/NimboDisplayBrightnessMenu.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/SubmenuPlacement.h"
#include "platform/UserDefaults.h"
#include "support/LayoutFit.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QWidgetAction>
#include <QTest>

#include <algorithm>
#include <cmath>

using Scenes = NimboBrightnessScenes;
using Outcome = Scenes::Outcome;
using Sample = Scenes::Sample;

namespace {

// Displays the callbacks read and write at once; a display without a level is unreadable.
struct FakeLevels
{
    QHash<QString, Sample> levels;
    // Lowest and highest percent a display accepts; a display with no entry here gets 0...100.
    QHash<QString, std::pair<int, int>> ranges;
    // Displays whose write answers false and leaves their level as it was.
    QSet<QString> refuse;

    // The returned function captures this object, so it must not outlive it, and it sees changes
    // made to levels after it was handed out.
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
            // Replaces the percent and keeps the method. An id not in levels yet would be added
            // here and become readable.
            levels[id].percent = percent;
            reply(true);
        };
    }
};

// Runs an action to its end and returns the outcome per display. It works only with callbacks that
// answer at once: the reply lambda refers to local variables, and done is checked straight after
// the call.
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
        // This scope ends the first object; the second one below is built on the same defaults and
        // knows only what was stored, as after a relaunch.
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
        // These levels, in place before the first apply, are what restoring has to bring back.
        f.levels = {{"A", hw(90)}, {"B", hw(90)}, {"S", {80, "software"}}};
        // S is connected but has no level in the day scene, so it does not appear among the
        // outcomes at all.
        EXPECT_EQ(run(scenes, Scenes::Action::apply(Scenes::Scene::day), {"A", "B", "S"}, f),
                  (QHash<QString, Outcome>{{"A", Outcome::applied}, {"B", Outcome::applied}}));
        EXPECT_EQ(run(scenes, Scenes::Action::apply(Scenes::Scene::night), {"A", "B", "S"}, f).value("S"), Outcome::applied);
        // Day has already put B at 70, which is also its night level, so night has nothing to
        // change there. B stays pending because of its restore point from day.
        EXPECT_EQ(scenes.pending(), (QSet<QString>{"A", "B", "S"}));
        EXPECT_EQ(scenes.preferredScene(), Scenes::Scene::night);
    }
    // After a relaunch only the hardware restore points remain.
    Scenes scenes(*defaults);
    EXPECT_EQ(scenes.pending(), (QSet<QString>{"A", "B"}));
    // S is connected again, but its software restore point did not survive, so it is left out.
    EXPECT_EQ(run(scenes, Scenes::Action::restore(), {"A", "B", "S"}, f),
              (QHash<QString, Outcome>{{"A", Outcome::applied}, {"B", Outcome::applied}}));
    // 90 is the level before day was applied. Applying night on top did not replace the restore
    // point with day's 45.
    EXPECT_EQ(f.levels.value("A"), hw(90));
    EXPECT_EQ(f.levels.value("B"), hw(90));
    EXPECT_TRUE(scenes.pending().isEmpty());
    // The stored entry goes once no restore point is left.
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
    // Each display now stands for one case: A is already at its saved level, T is listed twice
    // below, G has a narrower range, F refuses writes, and S has changed from software to hardware
    // control.
    f.levels = {{"A", hw(40)}, {"T", hw(10)}, {"G", hw(35)}, {"F", hw(90)}, {"S", {60, "hardware"}}};
    f.ranges.insert("G", {35, 60}); // a guarded range that excludes the saved 30
    f.refuse.insert("F");
    // Two connected displays with the same identifier cannot be told apart, so T is not written
    // although its level differs from the saved 50.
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
    // Both scenes are saved from the same level, so a reading of 40 matches day and night alike.
    run(scenes, Scenes::Action::save(Scenes::Scene::day), {"A"}, f);
    run(scenes, Scenes::Action::save(Scenes::Scene::night), {"A"}, f);
    using Kind = Scenes::CurrentState::Kind;
    EXPECT_EQ(scenes.currentState({{"A"}, {{"A", hw(40)}}}).kind, Kind::both);
    EXPECT_EQ(scenes.currentState({{"A"}, {{"A", hw(41)}}}).kind, Kind::custom);
    // A connected display without a reading leaves the state open, and so does an identifier that
    // occurs twice.
    EXPECT_EQ(scenes.currentState({{"A"}, {}}).kind, Kind::undetermined);
    EXPECT_EQ(scenes.currentState({{"A", "A"}, {{"A", hw(40)}}}).kind, Kind::undetermined);
    // The scene last applied wins over both.
    run(scenes, Scenes::Action::apply(Scenes::Scene::night), {"A"}, f);
    // A was already at 40 and needed no write, yet the run still marks night as the scene last
    // applied.
    EXPECT_EQ(scenes.currentState({{"A"}, {{"A", hw(40)}}}), (Scenes::CurrentState{Kind::scene, Scenes::Scene::night}));
    // Busy refuses a second action.
    EXPECT_TRUE(scenes.run(Scenes::Action::save(Scenes::Scene::day), {"A"},
                           [](const QString &, Scenes::ReadCallback) {}, f.write(), [](const auto &) {}));
    // The read callback given to the save above never replies, so that save stays open. The
    // refused run returns false and must not call its completion, hence the FAIL in it.
    EXPECT_FALSE(scenes.run(Scenes::Action::restore(), {"A"}, f.read(), f.write(), [](const auto &) { FAIL(); }));
}

TEST(BrightnessScenes, UndecodableStoresAreKeptAside)
{
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboBrightnessScene\\w*\" could not be read; kept aside as "));
    auto defaults = TestSupport::freshDefaults();
    // Valid JSON, but the name is not followed by its displays, so it cannot be decoded as scenes.
    defaults->setValue(Scenes::kScenesKey, QByteArray("[\"day\"]"));
    defaults->setValue(Scenes::kRestoreKey, QByteArray("{\"original\": 1}"));
    Scenes scenes(*defaults);
    EXPECT_TRUE(scenes.samples(Scenes::Scene::day).isEmpty());
    // The original bytes are kept unchanged under the key with .unreadable added.
    EXPECT_EQ(defaults->dataValue(Scenes::kScenesKey + ".unreadable"), QByteArray("[\"day\"]"));
    EXPECT_EQ(defaults->dataValue(Scenes::kRestoreKey + ".unreadable"), QByteArray("{\"original\": 1}"));
}

TEST(BrightnessSceneRuns, ToleranceIsHalfARawStep)
{
    using Level = NimboDisplayBrightness::Level;
    // A level read from a monitor whose raw scale ends at the given maximum. One raw step is 100 /
    // maximum percent, so half a step is 0.5 for 100, 1.67 for 30 and 5 for 10; the expected
    // tolerances are 1, 2 and 5.
    const auto ddc = [](int maximum) { return Level{50, true, maximum, NimboDisplayBrightness::ControlMethod::hardware}; };
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(ddc(100)), 1);
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(ddc(30)), 2);
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(ddc(10)), 5);
    // With no raw maximum to go by, the tolerance is 1.
    EXPECT_EQ(NimboDisplayBrightnessMenu::sceneTolerance(Level{50, true}), 1);
}

class BrightnessSceneRunsTest : public BrightnessFixture
{
};

TEST_F(BrightnessSceneRunsTest, ScenesReachMonitorsThroughTheMenu)
{
    const Target a = addMonitor("A", 3);
    const Target b = addMonitor("B", 4);
    // 20 of 30 is about 67 %, so B tests the conversion between percent and raw values.
    monitor(b).setFeature(0x10, 20, 30);
    NimboDisplayBrightnessMenu::Callbacks c;
    c.targets = [&] { return QList<Target>{a, b}; };
    c.canAdjust = [] { return true; };
    c.canAdjustTarget = [](const Target &) { return true; };
    QStringList manual;
    c.onManualChange = [&](const Target &t) { manual << t.identifier; };
    NimboDisplayBrightnessMenu menu(*service, *defaults, c);
    // The outcomes arrive while the queue is drained; returned any earlier, the hash would still
    // be empty.
    const auto runNow = [&](const Scenes::Action &action) {
        QHash<QString, Outcome> outcomes;
        EXPECT_TRUE(menu.runScene(action, [&](const auto &o) { outcomes = o; }));
        queue->drain();
        return outcomes;
    };
    EXPECT_EQ(runNow(Scenes::Action::save(Scenes::Scene::night)).size(), 2);
    // Both monitors are moved away from the saved scene, or applying it would find nothing to
    // change.
    monitor(a).setFeature(0x10, 90);
    monitor(b).setFeature(0x10, 30, 30);
    const auto applied = runNow(Scenes::Action::apply(Scenes::Scene::night));
    EXPECT_EQ(applied.value(a.identifier), Outcome::applied);
    EXPECT_EQ(applied.value(b.identifier), Outcome::applied);
    EXPECT_EQ(monitor(a).feature(0x10)->current, 50);
    // 67 % of 30 is 20.1, so the write lands on the raw value that was saved.
    EXPECT_EQ(monitor(b).feature(0x10)->current, 20);
    EXPECT_EQ(manual.size(), 2); // scene writes count as manual changes

    // A monitor whose write lands two raw steps off fails the read-back check.
    monitor(a).setFeature(0x10, 40);
    // Restoring asks A for 90 and the offset leaves it at 88, which is outside the tolerance.
    monitor(a).setWriteOffset(-2);
    EXPECT_EQ(runNow(Scenes::Action::restore()).value(a.identifier), Outcome::failed);

    Scenes::Observation seen;
    menu.observeSceneBrightness([&](const Scenes::Observation &o) { seen = o; });
    // The observation is answered from the queue; before this line seen is still empty.
    queue->drain();
    EXPECT_EQ(seen.connected, (QStringList{a.identifier, b.identifier}));
    // The same restore brought B back to 30 of 30, which is 100 %.
    EXPECT_EQ(seen.samples.value(b.identifier), (Sample{100, "hardware"}));
}

TEST_F(BrightnessSceneRunsTest, TheSubmenuFollowsSoftwareOnlyAndThePopupKeepsRowsThatWrite)
{
    const Target a = addMonitor("A", 3);
    const Target b = addMonitor("B", 4);
    monitor(a).setFeature(0x10, 40);
    NimboDisplayBrightnessMenu::Callbacks c;
    c.targets = [&] { return QList<Target>{a, b}; };
    c.canAdjust = [] { return true; };
    c.canAdjustTarget = [](const Target &) { return true; };
    QStringList manual, followed;
    c.onManualChange = [&](const Target &t) { manual << t.identifier; };
    // Receives the displays that may follow the ambient light. The list is emptied first because
    // every rebuild of the menu hands over a new one.
    c.appendSettings = [&](QMenu *, const QList<Target> &follow) {
        followed.clear();
        for (const Target &t : follow)
            followed << t.identifier;
    };
    NimboDisplayBrightnessMenu menu(*service, *defaults, c);
    // The monitors have to be read first, as what may follow depends on how each one is
    // controlled.
    menu.prepareControls(false);
    queue->drain();
    // Finds a display's entry in the software-only submenu by its text, or returns null. It is
    // looked up again after each rebuild instead of being kept, since a rebuild may replace the
    // actions.
    const auto softwareOnlyItem = [&](const QString &name) -> QAction * {
        for (QAction *item : menu.menu()->actions())
            if (item->menu() && item->text() == L("仅用软件调暗"))
                for (QAction *display : item->menu()->actions())
                    if (display->text() == name)
                        return display;
        return nullptr;
    };

    // Monitors read over DDC may follow the ambient light.
    EXPECT_TRUE(menu.canFollowBrightness(a));
    menu.rebuild();
    EXPECT_EQ(followed, (QStringList{a.identifier, b.identifier}));
    ASSERT_TRUE(softwareOnlyItem("A"));
    EXPECT_FALSE(softwareOnlyItem("A")->isChecked());

    // Switched to software dimming: no longer followed, ticked, counted as a manual change.
    softwareOnlyItem("A")->trigger();
    queue->drain();
    EXPECT_TRUE(service->isSoftwareOnly(a.identifier));
    EXPECT_FALSE(menu.canFollowBrightness(a));
    EXPECT_EQ(manual, QStringList{a.identifier});
    menu.rebuild();
    EXPECT_EQ(followed, QStringList{b.identifier});
    ASSERT_TRUE(softwareOnlyItem("A"));
    EXPECT_TRUE(softwareOnlyItem("A")->isChecked());
    // A goes back to hardware control before the rows window is opened.
    menu.toggleSoftwareOnly(a.identifier, false);
    queue->drain();
    EXPECT_FALSE(service->isSoftwareOnly(a.identifier));

    // The rows window: one brightness and one contrast row per display; a
    // row still writing survives a rebuild, the others are made anew.
    menu.showRows();
    ASSERT_TRUE(menu.popup());
    QList<NimboBrightnessRow *> rows = menu.popup()->rows();
    ASSERT_EQ(rows.size(), 4);
    // Lets the rows finish their first readings; the level used below comes from them.
    queue->drain();
    NimboBrightnessRow *writing = nullptr, *idle = nullptr;
    for (NimboBrightnessRow *row : rows)
        if (row->feature() == NimboDisplayBrightness::Feature::brightness)
            (row->display().identifier == b.identifier ? writing : idle) = row;
    ASSERT_TRUE(writing && idle);
    ASSERT_TRUE(writing->level());
    // Picks a value that differs from the present one, because an equal value would lead to no
    // write and the row would not be busy.
    writing->slider()->setValue(writing->level()->percent == 30 ? 35 : 30);
    writing->changeBrightness();
    // The queue is deliberately not drained here, so the write is still outstanding during the
    // rebuild.
    ASSERT_TRUE(writing->isBusy());
    // These pointers turn null when their row is deleted, which is how the test tells a kept row
    // from a replaced one.
    QPointer<NimboBrightnessRow> kept(writing), replaced(idle);
    menu.popup()->rebuild();
    // Rows dropped with deleteLater go only when this event is delivered, and no event loop is
    // running here to deliver it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(replaced);
    // Fetched again, because the earlier list still points to the deleted row.
    rows = menu.popup()->rows();
    EXPECT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.contains(kept.data()));
    queue->drain();
    // One second is past both the write spacing and the read-back delay, so the second drain
    // finishes the row's work before the window is closed.
    clock.advance(1);
    queue->drain();
    // Escape closes the window as its Close button does, also from a slider.
    ASSERT_TRUE(menu.popup()->isVisible());
    QApplication::setActiveWindow(menu.popup());
    kept->slider()->setFocus();
    // Sent to the window and not to a widget, so that the key takes the normal way through the
    // focused slider.
    QTest::keyClick(menu.popup()->windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu.popup()->isVisible());
}

TEST(BrightnessSceneMenu, StatusLineTitlesAndReportFollowTheDisplays)
{
    auto defaults = TestSupport::freshDefaults();
    Scenes scenes(*defaults);
    FakeLevels f;
    f.levels = {{"a", hw(40)}, {"b", hw(60)}};
    run(scenes, Scenes::Action::save(Scenes::Scene::day), {"a", "b"}, f);

    // Captured by reference in the callbacks below, so assigning to it later acts like plugging
    // displays in or out.
    QStringList connected{"a", "b"};
    NimboBrightnessSceneMenu::Callbacks c;
    c.canAdjust = [] { return true; };
    c.displays = [&] {
        QList<std::pair<QString, QString>> named;
        for (const QString &id : connected)
            named.append({id, id.toUpper()});
        return named;
    };
    // A connected display without a level is listed but gets no sample, as with one that cannot be
    // read.
    c.observe = [&](std::function<void(const Scenes::Observation &)> reply) {
        Scenes::Observation o;
        o.connected = connected;
        for (const QString &id : connected)
            if (f.levels.contains(id))
                o.samples.insert(id, f.levels.value(id));
        reply(o);
    };
    c.perform = [&](const Scenes::Action &action, std::function<void(const QHash<QString, Outcome> &)> done) {
        return scenes.run(action, connected, f.read(), f.write(), done);
    };
    NimboBrightnessSceneMenu menu(scenes, c);
    QMenu parent;
    menu.append(&parent);
    // Separators and hidden actions are left out, so a line counts only when the user could see
    // it.
    const auto texts = [&] {
        QStringList all;
        for (QAction *a : menu.menu()->actions())
            if (!a->isSeparator() && a->isVisible())
                all << a->text();
        return all;
    };

    // Open: the present levels match the day scene, which lists both displays.
    menu.menuWillOpen();
    EXPECT_EQ(menu.statusText(), L("当前亮度 · 日间方案"));
    EXPECT_TRUE(texts().contains(L("%@ · %@", L("应用日间亮度"), Lcount("%@ 台显示器", 2, {QStringLiteral("2")}))));
    EXPECT_TRUE(texts().contains(L("%@ · %@", QStringLiteral("A"), NimboBrightnessRow::formatPercent(40))));
    EXPECT_FALSE(menu.localizedReport());

    // One display gone and another changed by hand: the title counts the ones online.
    connected = {"a"};
    // The day scene holds 40 for a, so 70 turns the state to custom.
    f.levels["a"] = hw(70);
    menu.menuWillOpen();
    EXPECT_EQ(menu.statusText(), L("当前亮度 · 自定义"));
    // The first number counts the saved displays that are connected, the second all displays in
    // the scene.
    EXPECT_TRUE(texts().contains(L("%@ · %@", L("应用日间亮度"), L("在线 %@/%@ 台", QStringLiteral("1"), QStringLiteral("2")))));

    // Applying says how many displays took it, and how many did not.
    connected = {"a", "b"};
    f.refuse = {"b"};
    // b is moved off its saved 60; at 60 it would need no write and could not fail.
    f.levels["b"] = hw(10);
    menu.run(Scenes::Action::apply(Scenes::Scene::day));
    // a goes from 70 to 40 and b refuses, which makes one applied and one not completed.
    EXPECT_EQ(menu.localizedReport(),
              L("上次操作 · %@", L("%@ · %@", L("已应用 %@ 台", QStringLiteral("1")), L("%@ 台未完成", QStringLiteral("1")))));
    EXPECT_TRUE(texts().contains(*menu.localizedReport()));
    f.refuse = {"a", "b"};
    // The last apply left a at 40, so it is moved again to make the refused write necessary. With
    // no display done, the report uses a sentence of its own and not a count of zero.
    f.levels["a"] = hw(5);
    menu.run(Scenes::Action::apply(Scenes::Scene::day));
    EXPECT_EQ(menu.localizedReport(), L("上次操作 · %@", L("没有显示器完成操作")));
}

// Where no display's brightness can be read, there is nothing to save as a
// scene: the save items are greyed under the reason.
TEST(NimboBrightnessSceneMenu, SavingTheCurrentBrightnessIsOffWhileNothingCanBeRead)
{
    auto defaults = TestSupport::freshDefaults();
    Scenes scenes(*defaults);
    // Read by the observe callback at every call, so assigning to it decides what the next opening
    // of the menu finds.
    std::optional<Scenes::Observation> observed;
    NimboBrightnessSceneMenu::Callbacks callbacks;
    callbacks.canAdjust = [] { return true; };
    callbacks.displays = [] { return QList<std::pair<QString, QString>>{{QStringLiteral("A"), QStringLiteral("Left")}}; };
    callbacks.perform = [](const Scenes::Action &, auto) { return true; };
    callbacks.observe = [&observed](std::function<void(const Scenes::Observation &)> reply) {
        if (observed)
            reply(*observed);
    };
    NimboBrightnessSceneMenu menu(scenes, callbacks);
    // Compares with the texts of the current language, so it works only while the menu is built in
    // that language.
    auto saveItems = [&menu] {
        QList<QAction *> items;
        for (QAction *action : menu.menu()->actions())
            if (action->text() == L("保存当前为日间亮度") || action->text() == L("保存当前为夜间亮度"))
                items << action;
        return items;
    };

    // A is connected but has no sample: a display that is there and cannot be read.
    observed = Scenes::Observation{{QStringLiteral("A")}, {}};
    menu.menuWillOpen();
    EXPECT_EQ(menu.statusText(), L("暂时无法读取当前亮度"));
    ASSERT_EQ(saveItems().size(), 2);
    for (QAction *item : saveItems())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();

    // The heading is the program's own status: read whole in every language,
    // never cut as a long display name is.
    for (const char *language : {"en", "de", "fr", "ja", "ko", "zh-Hans", "zh-Hant"}) {
        SCOPED_TRACE(language);
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        // Opening the menu again is what brings its texts into the language just set.
        menu.menuWillOpen();
        auto *heading = qobject_cast<QWidgetAction *>(menu.menu()->actions().value(0));
        ASSERT_TRUE(heading && heading->defaultWidget());
        const auto *label = heading->defaultWidget()->findChild<QLabel *>();
        ASSERT_TRUE(label);
        // The full text rules out an ellipsis, and the width check after it rules out text cut off
        // at the label's edge.
        EXPECT_EQ(label->text(), L("暂时无法读取当前亮度"));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));

    // A single readable display is enough to enable saving.
    observed = Scenes::Observation{{QStringLiteral("A")}, {{QStringLiteral("A"), Sample{40}}}};
    menu.menuWillOpen();
    for (QAction *item : saveItems())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
}

// The reading fills in the status line and shows the display lines once the
// submenu is open. Opened leftwards at the screen's bottom-right corner, it
// grew rightwards over its parent and past the screen's bottom; sized for
// the reading before it opens, it stays beside its parent and on screen.
TEST(NimboBrightnessSceneMenu, OpenedAtTheScreenCornerItStaysBesideItsParentOnceTheReadingArrives)
{
    SubmenuPlacement::install();
    auto defaults = TestSupport::freshDefaults();
    Scenes scenes(*defaults);
    FakeLevels f;
    f.levels = {{"a", hw(40)}, {"b", hw(60)}, {"c", hw(80)}};
    run(scenes, Scenes::Action::save(Scenes::Scene::day), {"a", "b", "c"}, f);

    // Holds the reply back until the test calls it, so the submenu can be examined while it still
    // waits for its reading.
    std::function<void(const Scenes::Observation &)> pending;
    NimboBrightnessSceneMenu::Callbacks c;
    c.canAdjust = [] { return true; };
    c.displays = [] {
        return QList<std::pair<QString, QString>>{{QStringLiteral("a"), QStringLiteral("Wide Office Monitor on the Left Arm")},
                                                  {QStringLiteral("b"), QStringLiteral("Built-in Display")}};
    };
    c.observe = [&pending](std::function<void(const Scenes::Observation &)> reply) { pending = std::move(reply); };
    c.perform = [](const Scenes::Action &, auto) { return false; };
    NimboBrightnessSceneMenu menu(scenes, c);
    QMenu parent;
    for (const char *title : {"Brightness and Contrast…", "Follow the Room"})
        parent.addAction(QString::fromLatin1(title));
    menu.append(&parent);
    QMenu *scenesMenu = menu.menu();

    const QRect screen = parent.screen()->availableGeometry();
    // In this corner there is no room to the right or below, so the submenu has to open leftwards
    // and upwards.
    parent.popup(screen.bottomRight());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // As the pointer resting on its item opens it.
    parent.setActiveAction(scenesMenu->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scenesMenu));
    ASSERT_TRUE(pending);
    // Taken before the reading arrives, to be compared with the position afterwards.
    const QPoint placed = scenesMenu->pos();

    Scenes::Observation o;
    o.connected = {"a", "b"};
    // 100 % makes the longest percent text, so the lines need their full width.
    o.samples = {{"a", hw(100)}, {"b", hw(60)}};
    pending(o);
    QCoreApplication::processEvents();
    QStringList shown;
    for (QAction *a : scenesMenu->actions())
        if (a->isVisible() && !a->isSeparator())
            shown << a->text();
    EXPECT_TRUE(shown.contains(L("%@ · %@", QStringLiteral("Wide Office Monitor on the Left Arm"), NimboBrightnessRow::formatPercent(100))))
        << shown.join(QStringLiteral(" | ")).toStdString();
    // A menu smaller than its size hint would hide part of a line; the hint is raised to the
    // minimum size where that is larger.
    EXPECT_EQ(scenesMenu->size(), scenesMenu->sizeHint().expandedTo(scenesMenu->minimumSize())) << "a line is cut";
    const QRect frame = scenesMenu->geometry();
    EXPECT_EQ(frame.topLeft(), placed) << "the open submenu moved";
    // The submenu may stand on either side of its parent, as long as the two do not overlap.
    EXPECT_TRUE(frame.right() < parent.geometry().left() || frame.left() > parent.geometry().right())
        << "the submenu at x " << frame.left() << "–" << frame.right() << " covers its parent at x " << parent.geometry().left()
        << "–" << parent.geometry().right();
    EXPECT_TRUE(screen.contains(frame)) << "the submenu reaches y " << frame.bottom() << " below the screen's " << screen.bottom();
    scenesMenu->hide();
    parent.hide();
}

// The status and display lines are as wide as their text needs within
// 270–340 points; a display with a very long name is cut with an ellipsis
// there rather than stretching the submenu, also in the room it keeps for
// its reading before it opens.
TEST(NimboBrightnessSceneMenu, LinesAreAtLeast270AndAtMost340PointsWideAndCutLongNamesWithAnEllipsis)
{
    SubmenuPlacement::install();
    auto defaults = TestSupport::freshDefaults();
    Scenes scenes(*defaults);
    // Far wider than 340 points, so the upper limit has to take effect.
    const QString veryLong = QStringLiteral("Conference Room Projector Behind the Glass Partition on the North Side "
                                            "of the Third Floor Near the Elevators");
    QList<std::pair<QString, QString>> named{{QStringLiteral("short"), QStringLiteral("TV")},
                                                   {QStringLiteral("normal"), QStringLiteral("Wide Office Monitor on the Left Arm")},
                                                   {QStringLiteral("long"), veryLong}};
    // Switches the observe callback between answering at once, for the checks of single lines, and
    // holding the reply for the checks of the open submenu.
    bool replyAtOnce = true;
    std::function<void(const Scenes::Observation &)> pending;
    NimboBrightnessSceneMenu::Callbacks c;
    c.canAdjust = [] { return true; };
    c.displays = [&named] { return named; };
    // Builds the reading from the names present at the time of the call. The held reply carries
    // that reading with it and ignores its argument, so calling pending with an empty observation
    // delivers the right one.
    c.observe = [&](std::function<void(const Scenes::Observation &)> reply) {
        Scenes::Observation o;
        for (const auto &d : named) {
            o.connected << d.first;
            o.samples.insert(d.first, hw(100));
        }
        if (replyAtOnce)
            reply(o);
        else
            pending = [reply, o](const Scenes::Observation &) { reply(o); };
    };
    c.perform = [](const Scenes::Action &, auto) { return false; };
    NimboBrightnessSceneMenu menu(scenes, c);
    QMenu parent;
    parent.addAction(QStringLiteral("Brightness and Contrast…"));
    menu.append(&parent);
    QMenu *scenesMenu = menu.menu();

    struct Line
    {
        QString title;
        QWidget *view = nullptr;
        QLabel *label = nullptr;
    };
    // Collects the visible lines that are drawn by a widget of their own, in menu order, which
    // puts the status line first. Plain text actions are passed over.
    const auto lines = [scenesMenu] {
        QList<Line> found;
        for (QAction *a : scenesMenu->actions())
            if (auto *line = qobject_cast<QWidgetAction *>(a); line && line->isVisible() && line->defaultWidget())
                found.append({a->text(), line->defaultWidget(), line->defaultWidget()->findChild<QLabel *>()});
        return found;
    };

    menu.menuWillOpen();
    const QList<Line> shown = lines();
    ASSERT_EQ(shown.size(), 4) << "the status line and three display lines";
    for (const Line &line : shown)
        ASSERT_TRUE(line.label) << line.title.toStdString();

    // The status line is a heading.
    EXPECT_EQ(shown.at(0).title, L("当前亮度 · 尚未保存方案"));
    EXPECT_EQ(shown.at(0).view->height(), 24);

    struct Case
    {
        const char *what;
        QString name;
        int minimumWidth, maximumWidth;
        bool elided;
    };
    // In the same order as named, so that case i belongs to line i + 1, after the status line.
    const Case cases[]{{"short", QStringLiteral("TV"), 270, 270, false},
                       {"normal", named.at(1).second, 270, 340, false},
                       {"very long", veryLong, 340, 340, true}};
    for (int i = 0; i < 3; ++i) {
        const Case &expected = cases[i];
        SCOPED_TRACE(expected.what);
        const Line &line = shown.at(i + 1);
        const QString full = L("%@ · %@", expected.name, NimboBrightnessRow::formatPercent(100));
        EXPECT_EQ(line.title, full);
        EXPECT_EQ(line.label->toolTip(), full);
        // Rounded up, since a fraction of a point dropped here could cost the last character.
        const int natural = int(std::ceil(QFontMetricsF(line.label->font()).horizontalAdvance(full)));
        // The text gets 38 points of extra room and the sum is held within the limits: a text of
        // 200 gives 238 and so 270, one of 280 gives 318, and one of 500 gives 340.
        EXPECT_EQ(line.view->width(), std::clamp(natural + 38, 270, 340));
        EXPECT_GE(line.view->width(), expected.minimumWidth);
        EXPECT_LE(line.view->width(), expected.maximumWidth);
        EXPECT_EQ(line.view->height(), 20);
        EXPECT_EQ(line.label->x(), 16);
        // The label starts at 16 and leaves 16 on the right as well; of a 340 wide line it gets
        // 308.
        EXPECT_EQ(line.label->width(), line.view->width() - 32);
        if (expected.elided) {
            EXPECT_TRUE(line.label->text().endsWith(QChar(0x2026))) << line.label->text().toStdString();
            // Without the ellipsis the rest must be the beginning of the full text, so the cut is
            // at the end and takes the percentage with it. The tooltip still has the whole line.
            EXPECT_TRUE(full.startsWith(line.label->text().chopped(1))) << line.label->text().toStdString();
            EXPECT_LE(line.label->fontMetrics().horizontalAdvance(line.label->text()), line.label->width());
        } else {
            EXPECT_EQ(line.label->text(), full);
        }
    }

    // Opened for real with the reading still to come: the room kept for it
    // is that of the cut lines, and the submenu is as wide as with short
    // names only, and stays so.
    replyAtOnce = false;
    // Opens the parent and then the submenu through its action, waiting for each window to be
    // shown, because geometry read earlier could still change.
    const auto open = [&] {
        parent.popup(parent.screen()->availableGeometry().center());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
        parent.setActiveAction(scenesMenu->menuAction());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(scenesMenu));
    };
    const auto close = [&] {
        scenesMenu->hide();
        parent.hide();
        // Cleared so that the next check of pending proves that the menu asked again and is not
        // met by the old reply.
        pending = nullptr;
    };
    // A copy of the full list, because named is cut down to the short display for the reference
    // width.
    const QList<std::pair<QString, QString>> all = named;
    named = {all.at(0)};
    open();
    ASSERT_TRUE(pending);
    pending({});
    QCoreApplication::processEvents();
    // Measured with the reading in place; this is the width the long name must not exceed without
    // need.
    const int shortWidth = scenesMenu->width();
    close();

    named = all;
    open();
    ASSERT_TRUE(pending);
    // Measured while the reading is still missing. Both position and width have to be the same
    // once it has arrived.
    const QRect placed = scenesMenu->geometry();
    pending({});
    QCoreApplication::processEvents();
    const QList<Line> filled = lines();
    ASSERT_EQ(filled.size(), 4);
    EXPECT_EQ(scenesMenu->pos(), placed.topLeft()) << "the submenu moved once the reading arrived";
    EXPECT_EQ(scenesMenu->width(), placed.width()) << "the submenu grew once the reading arrived";
    // A line's left offset within the submenu, counted for both sides.
    const int margins = 2 * filled.last().view->x();
    // The larger of the two is allowed, since the submenu's other entries may already need more
    // than 340 points.
    EXPECT_LE(scenesMenu->width(), std::max(shortWidth, 340 + margins)) << "a long display name stretched the submenu";
    close();
}

// The rows window follows a change of the interface language while it is
// open and when it is opened again: its title, its labels and its numbers;
// the label column fits the longest word of the language.
TEST_F(BrightnessSceneRunsTest, TheRowsWindowFollowsTheInterfaceLanguage)
{
    const Target a = addMonitor("A", 3);
    monitor(a).setFeature(0x10, 70);
    NimboDisplayBrightnessMenu::Callbacks c;
    c.targets = [&] { return QList<Target>{a}; };
    c.canAdjust = [] { return true; };
    c.canAdjustTarget = [](const Target &) { return true; };
    NimboDisplayBrightnessMenu menu(*service, *defaults, c);
    // Stores the language, applies it and lets the open window rebuild. The deferred deletions are
    // sent explicitly, as processing events does not deliver them here, and dropped rows would
    // otherwise still be found by the searches below.
    const auto switchTo = [](const char *language) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        // As a language chosen in the settings is applied.
        AppLanguage::applyDisplayLocale();
        // The window rebuilds on the next turn; the rows it drops go, the new ones show.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    // Visibility is judged relative to the window, so labels hidden within it are left out whether
    // or not the window itself is on screen.
    const auto shownTexts = [&] {
        QStringList texts;
        for (const QLabel *label : menu.popup()->findChildren<QLabel *>())
            if (label->isVisibleTo(menu.popup()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    };
    const auto brightnessRow = [&] {
        for (NimboBrightnessRow *row : menu.popup()->rows())
            if (row->feature() == NimboDisplayBrightness::Feature::brightness)
                return row;
        // The cast gives both return statements the same type, which the lambda needs to deduce
        // its result. Callers check for null before using the row.
        return static_cast<NimboBrightnessRow *>(nullptr);
    };
    // Set before the menu prepares anything, so the test does not depend on the language of the
    // machine.
    switchTo("en");
    menu.prepareControls(false);
    menu.showRows();
    queue->drain();
    ASSERT_TRUE(menu.popup());
    ASSERT_TRUE(brightnessRow() && brightnessRow()->level());
    EXPECT_EQ(menu.popup()->windowTitle(), QStringLiteral("Display Adjustments"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("70%"))) << shownTexts().join(QLatin1Char('|')).toStdString();

    // Open across the change.
    switchTo("fr");
    // The rows made by the rebuild read the monitor anew, and their percent text depends on that
    // reading.
    queue->drain();
    EXPECT_EQ(menu.popup()->windowTitle(), QStringLiteral("Réglages de l’affichage"));
    // French puts a no-break space before the percent sign, so this text cannot be left over from
    // the English rows.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("70\u00a0%"))) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Luminosité"))) << shownTexts().join(QLatin1Char('|')).toStdString();
    // As wide as the same window opened in French: every row shows whole.
    EXPECT_GE(menu.popup()->width(), menu.popup()->sizeHint().width());
    const QStringList cut = LayoutFit::problems(menu.popup());
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();

    // Closed, the language changed, opened again.
    menu.popup()->close();
    // Changed while the window is closed, so the new texts have to be in place when showRows opens
    // it again.
    switchTo("de");
    menu.showRows();
    queue->drain();
    EXPECT_EQ(menu.popup()->windowTitle(), QStringLiteral("Bildschirmanpassungen"));
    // Gives the window the size its content asks for before the label is measured.
    menu.popup()->adjustSize();
    // Without this flag the loop would pass unnoticed if no label carried the word.
    bool backlightShown = false;
    for (const QLabel *label : menu.popup()->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Hintergrundbeleuchtung")) {
            backlightShown = true;
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << "the word is cut";
        }
    EXPECT_TRUE(backlightShown) << shownTexts().join(QLatin1Char('|')).toStdString();
    // Both steps are needed: the setting is removed, and then the default language is applied to
    // the running process for the tests that follow.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    AppLanguage::applyDisplayLocale();
}
