// The reminder cards' display target: how it reads from and writes to the
// settings store, and which displays it picks.
#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using Target = NimboRestReminderDisplayTarget;
using Mode = Target::Mode;

namespace {

// Gives each test its own store in a temporary directory. The directory is declared first because
// the store takes its path when built; destruction runs in reverse, so the store goes before the
// directory is deleted.
class RestReminderDisplayTargetStore : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    UserDefaults defaults{QStringLiteral("test.display-target"), folder.path()};
};

} // namespace

TEST_F(RestReminderDisplayTargetStore, ReadsWithTheInvariantAndSaves)
{
    EXPECT_EQ(Target::fromDefaults(defaults), Target::restScope());

    struct Case
    {
        QVariant mode, id;
        Target expected;
    };
    // A specific display needs a non-empty id; without one the pair reads as automatic, not as the
    // rest scope. An id beside another mode is dropped, and a mode that matches no raw value, such
    // as sideways or the number 42, falls back to the rest scope.
    const Case cases[] = {
        {QStringLiteral("specificDisplay"), QVariant(), Target::automatic()},
        {QStringLiteral("specificDisplay"), QStringLiteral(""), Target::automatic()},
        {QStringLiteral("specificDisplay"), QStringLiteral("D-1"), Target::specificDisplay(QStringLiteral("D-1"))},
        {QStringLiteral("restScope"), QStringLiteral("D-1"), Target::restScope()},
        {QStringLiteral("allDisplays"), QVariant(), Target::allDisplays()},
        {QStringLiteral("RestScope"), QVariant(), Target::restScope()},
        {QStringLiteral("sideways"), QStringLiteral("D-1"), Target::restScope()},
        {42, QVariant(), Target::restScope()},
    };
    for (const Case &c : cases) {
        // Both keys are written in each round, so no row reads an id left by the row before it.
        defaults.setValue(QLatin1String(Target::kModeKey), c.mode);
        defaults.setValue(QLatin1String(Target::kDisplayKey), c.id);
        EXPECT_EQ(Target::fromDefaults(defaults), c.expected) << c.mode.toString().toStdString();
    }
    // Another pair of keys with another default.
    EXPECT_EQ(Target::fromDefaults(defaults, Mode::automatic, QStringLiteral("otherMode"), QStringLiteral("otherID")),
              Target::automatic());

    Target::specificDisplay(QStringLiteral("D-2")).save(defaults);
    EXPECT_EQ(defaults.stringValue(QLatin1String(Target::kModeKey)), QStringLiteral("specificDisplay"));
    EXPECT_EQ(defaults.stringValue(QLatin1String(Target::kDisplayKey)), QStringLiteral("D-2"));
    // The store still holds D-2 here, so this also shows that saving a mode without an id removes
    // the old one.
    Target::allDisplays().save(defaults);
    EXPECT_EQ(defaults.stringValue(QLatin1String(Target::kModeKey)), QStringLiteral("allDisplays"));
    EXPECT_FALSE(defaults.contains(QLatin1String(Target::kDisplayKey)));
    EXPECT_EQ(Target::rawValues(), QStringList({"automatic", "restScope", "allDisplays", "specificDisplay"}));
}

TEST(RestReminderDisplayTarget, SelectsTheDisplaysThatShowTheCards)
{
    // Results are compared in this order, while covered is a set without one: {C, A} has to come
    // back as {A, C}.
    const QStringList connected = {"A", "B", "C"};
    const std::optional<QString> none;
    struct Case
    {
        const char *name;
        Target target;
        QSet<QString> covered;
        std::optional<QString> previous, pointer;
        QStringList expected;
    };
    // The automatic choice tries the previous display, then the pointer's, each only if covered,
    // then the first covered one in connected order. With A and B covered, previous C drops out
    // and pointer B wins. A connected specific display need not be covered itself, but with
    // nothing covered the answer is empty even for it.
    const Case cases[] = {
        {"rest scope: the covered ones in connected order", Target::restScope(), {"C", "A"}, none, none, {"A", "C"}},
        {"all displays, covered or not", Target::allDisplays(), {"B"}, none, none, {"A", "B", "C"}},
        {"nothing covered: nothing, whatever the mode", Target::allDisplays(), {}, none, none, {}},
        {"nothing covered, specific display", Target::specificDisplay("A"), {}, none, none, {}},
        {"a specific display that is not covered", Target::specificDisplay("C"), {"A"}, none, none, {"C"}},
        {"a disconnected specific display chooses automatically", Target::specificDisplay("Z"), {"B", "C"}, none, none, {"B"}},
        {"automatic keeps the previous display", Target::automatic(), {"A", "B"}, QString("B"), QString("A"), {"B"}},
        {"automatic follows the pointer once the previous is uncovered", Target::automatic(), {"A", "B"}, QString("C"), QString("B"), {"B"}},
        {"automatic ignores an uncovered pointer display", Target::automatic(), {"B", "C"}, none, QString("A"), {"B"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.target.selectedDisplays(connected, c.covered, c.previous, c.pointer), c.expected) << c.name;

    // A specific display counts as automatic only while it is missing from the connected list: Z
    // does, B does not.
    EXPECT_TRUE(Target::automatic().usesAutomaticDisplay(connected));
    EXPECT_TRUE(Target::specificDisplay("Z").usesAutomaticDisplay(connected));
    EXPECT_FALSE(Target::specificDisplay("B").usesAutomaticDisplay(connected));
    EXPECT_FALSE(Target::restScope().usesAutomaticDisplay(connected));
}
