// The custom mode record: its stored form, the values older versions wrote,
// and which displays a mode covers.
#include "main/rest/NimboRestScene.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Scene = NimboRestScene;

// Checks the mode record against a real settings store kept in a scratch directory under a domain
// of its own. Tests go in two directions: they save scenes and inspect the raw JSON through
// stored(), or plant JSON with store() and see what Scene::load makes of it. Both helpers use the
// one key that Scene itself reads and writes, and the domain is wiped around each test so nothing
// carries over.
class RestSceneTest : public ::testing::Test
{
protected:
    // Clears the domain before the test as well as after it, since a run that was broken off may
    // have left values behind.
    void SetUp() override { defaults.removePersistentDomain(defaults.domainName()); }
    void TearDown() override { defaults.removePersistentDomain(defaults.domainName()); }
    void store(const QByteArray &json) { defaults.setValue(QStringLiteral("nimboRestScenes"), json); }
    // Gives an empty object when the key is missing, the JSON does not parse or the index is out
    // of range. A check that a field is absent therefore means something only beside one that
    // finds a field, such as the id.
    QJsonObject stored(int index = 0)
    {
        return QJsonDocument::fromJson(defaults.dataValue(QStringLiteral("nimboRestScenes"))).array().at(index).toObject();
    }
    UserDefaults defaults{QStringLiteral("local.prototype.nimbrella.modes-test"), TestSupport::scratchDirectory()};
};

// The policy is inserted as raw JSON, so callers can pass broken or outdated objects, while the
// icon is put in quotes. An empty argument leaves its field out altogether: passing "moon" as the
// icon adds "savedIcon":"moon", passing "" adds nothing.
QByteArray sceneJson(const QString &policy, const QString &icon = QString())
{
    QString json = QStringLiteral(R"({"id":"6F1B4C8E-2D3A-4B5C-9D7E-1A2B3C4D5E6F","name":"Focus","displays":[{"id":"A","name":"Left"}])");
    if (!policy.isEmpty())
        json += QStringLiteral(R"(,"savedPolicy":)") + policy;
    if (!icon.isEmpty())
        json += QStringLiteral(R"(,"savedIcon":")") + icon + QLatin1Char('"');
    return (QStringLiteral("[") + json + QStringLiteral("}]")).toUtf8();
}

} // namespace

TEST_F(RestSceneTest, DefaultsAreStoredAsAbsentAndReadBack)
{
    const QUuid style = QUuid::createUuid();
    Scene scene = Scene::make(QStringLiteral("Reading"), {{"A", "Left", style}, {"B", "Right", std::nullopt}},
                              Scene::Policy(), Scene::Icon::generic);
    Scene::save({scene}, defaults);
    QJsonObject object = stored();
    EXPECT_FALSE(object.contains("savedPolicy"));
    EXPECT_FALSE(object.contains("savedIcon"));
    // Ids are stored in upper case without braces, unlike the default output of QUuid::toString(),
    // so both steps are needed for the comparison.
    EXPECT_EQ(object.value("id").toString(), scene.id.toString(QUuid::WithoutBraces).toUpper());
    const QJsonArray displays = object.value("displays").toArray();
    EXPECT_EQ(displays.at(0).toObject().value("styleID").toString(), style.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(displays.at(1).toObject().contains("styleID"));
    EXPECT_EQ(Scene::load(defaults), QList<Scene>{scene});

    // Any field off its default writes the whole policy; back to default removes it.
    Scene::Policy policy;
    policy.keepsMacAwake = true;
    scene.setPolicy(policy);
    scene.setIcon(Scene::Icon::away);
    Scene::save({scene}, defaults);
    object = stored();
    // Only keepsMacAwake was changed, yet all four fields are expected.
    EXPECT_EQ(object.value("savedPolicy").toObject(),
              QJsonObject({{"pausesReminders", false}, {"pausesRestSchedule", false}, {"systemPlans", "normal"}, {"keepsMacAwake", true}}));
    EXPECT_EQ(object.value("savedIcon").toString(), "away");
    scene.setPolicy(Scene::Policy());
    // Setting a policy equal to the default clears the optional itself, so the record in memory
    // matches what a later load would give.
    EXPECT_FALSE(scene.savedPolicy);

    // An empty list removes the key.
    Scene::save({}, defaults);
    EXPECT_FALSE(defaults.contains(QStringLiteral("nimboRestScenes")));
    EXPECT_TRUE(Scene::load(defaults).isEmpty());
}

TEST_F(RestSceneTest, OlderIconNamesAndPolicyValuesAreUnderstood)
{
    // Two old names map to current icons, a current name stays as it is, and an unknown one
    // becomes generic. The empty row tests a missing field, because sceneJson() then writes no
    // icon.
    const struct { QString saved; Scene::Icon shown; } icons[] = {
        {"focus", Scene::Icon::work}, {"sparkle", Scene::Icon::star}, {"moon", Scene::Icon::moon},
        {"nonsense", Scene::Icon::generic}, {"", Scene::Icon::generic}};
    for (const auto &row : icons) {
        store(sceneJson(QString(), row.saved));
        const QList<Scene> scenes = Scene::load(defaults);
        // Stops before first() is called on an empty list, which is not allowed.
        ASSERT_EQ(scenes.size(), 1) << row.saved.toStdString();
        EXPECT_EQ(scenes.first().icon(), row.shown) << row.saved.toStdString();
    }
    // Stored names are compared as stored: "focus" and "work" differ though both show work.
    Scene focus = Scene::load(defaults).first();
    focus.savedIcon = QStringLiteral("focus");
    Scene work = focus;
    work.savedIcon = QStringLiteral("work");
    EXPECT_EQ(focus.icon(), work.icon());
    EXPECT_NE(focus, work);

    // "wifiOnly" is an older value that is now read as paused, so the mode still loads instead of
    // being rejected.
    store(sceneJson(R"({"pausesReminders":true,"pausesRestSchedule":false,"systemPlans":"wifiOnly","keepsMacAwake":false})"));
    const QList<Scene> scenes = Scene::load(defaults);
    ASSERT_EQ(scenes.size(), 1);
    EXPECT_EQ(scenes.first().policy().systemPlans, Scene::Policy::SystemPlans::paused);
    // The next save writes the current name.
    Scene::save(scenes, defaults);
    EXPECT_EQ(stored().value("savedPolicy").toObject().value("systemPlans").toString(), "paused");
}

TEST_F(RestSceneTest, OneUnreadableModeEmptiesTheListAndIsKeptAsideBeforeTheNextSave)
{
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboRestScenes\" could not be read; kept aside as "));
    // Four ways to fail: an unknown systemPlans value, a policy without pausesRestSchedule, an
    // array that is never closed, and a mode without an id.
    const QByteArray bad[] = {
        sceneJson(R"({"pausesReminders":true,"pausesRestSchedule":false,"systemPlans":"sometimes","keepsMacAwake":false})"),
        sceneJson(R"({"pausesReminders":true,"systemPlans":"normal","keepsMacAwake":false})"),
        QByteArray("[{\"id\":\"x\"}"),
        QByteArray("[{\"name\":\"no id\",\"displays\":[]}]"),
    };
    for (const QByteArray &data : bad) {
        store(data);
        EXPECT_TRUE(Scene::load(defaults).isEmpty()) << data.constData();
        // Loading changes nothing.
        EXPECT_EQ(defaults.dataValue(QStringLiteral("nimboRestScenes")), data);
    }
    Scene::save({Scene::make("New", {}, {}, Scene::Icon::moon)}, defaults);
    // The loop ended with the fourth sample still stored, so that is the value the save moves
    // aside before it writes the new list.
    EXPECT_EQ(defaults.dataValue(UnreadableSettings::asideKey(QStringLiteral("nimboRestScenes"))), bad[3]);
    EXPECT_EQ(Scene::load(defaults).size(), 1);
}

TEST_F(RestSceneTest, TargetsAreTheConnectedCoveredDisplaysUnlessAStyleIsGone)
{
    const QUuid kept = QUuid::createUuid(), deleted = QUuid::createUuid();
    Scene scene = Scene::make("m", {{"A", "a", kept}, {"B", "b", deleted}, {"C", "c", std::nullopt}}, {}, Scene::Icon::generic);
    const QSet<QUuid> styles{kept};
    // A is connected and has an existing style, while C is connected but uncovered. B has a
    // deleted style but is not connected, so it does not spoil the answer.
    EXPECT_EQ(scene.targetIDs({"A", "C"}, styles), QSet<QString>{"A"});
    // A connected display with a deleted style: no answer at all.
    EXPECT_EQ(scene.targetIDs({"A", "B"}, styles), std::nullopt);
    // Nothing connected: empty, even though a style is missing.
    EXPECT_EQ(scene.targetIDs({}, styles), QSet<QString>());
    // It is enough that some display names a style; the question is asked without the list of
    // existing ones.
    EXPECT_TRUE(scene.usesRestStyles());

    const Scene behaviourOnly = Scene::make("b", {{"A", "a", std::nullopt}}, {}, Scene::Icon::generic);
    EXPECT_FALSE(behaviourOnly.usesRestStyles());
    // A mode that covers no display gives an empty set, which is a valid answer and differs from
    // the missing one for a deleted style.
    EXPECT_EQ(behaviourOnly.targetIDs({"A"}, styles), QSet<QString>());
}

TEST_F(RestSceneTest, IconsNameTheirSymbolsAndTheKeepingAwakeVariant)
{
    // The flag selects the filled symbol for a mode that keeps the Mac awake; without it the plain
    // outline name is returned.
    EXPECT_EQ(Scene::symbolName(Scene::Icon::away, true), "rectangle.portrait.and.arrow.right.fill");
    EXPECT_EQ(Scene::symbolName(Scene::Icon::meal, false), "fork.knife.circle");
    // Adding or removing an icon means changing this number too.
    EXPECT_EQ(Scene::allIcons().size(), 19);
    // Each raw value must lead back to its own icon. If two icons shared one, the lookup could
    // return only one of them and the other would fail here.
    for (Scene::Icon icon : Scene::allIcons())
        EXPECT_EQ(Scene::iconFromRaw(Scene::rawValue(icon)), icon);
    // A symbol without artwork falls back to the generic one.
    EXPECT_FALSE(Scene::image(Scene::Icon::gaming, false).isNull());
}
