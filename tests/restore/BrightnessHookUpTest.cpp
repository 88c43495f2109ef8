// The controller's side of brightness: which displays the controls address,
// in which order and under which names, when they may act, and which
// displays follow the built-in one.
#include "restore/LaunchedControllerTest.h"

#include "main/displays/NimboAutomaticBrightnessMenu.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Target = NimboDisplayBrightness::Target;

class BrightnessHookUp : public LaunchedControllerTest
{
protected:
    QString identifier(quint32 id) { return platform.fakeDisplays->display(id)->identifier; }
    // Asks the controller for its targets anew on each call, so the answer reflects the numbers
    // and covers of that moment. A missing display records a failure without stopping the test;
    // the caller goes on with a default Target.
    Target target(quint32 id)
    {
        for (const Target &t : controller->displayBrightnessTargets())
            if (t.id == id)
                return t;
        ADD_FAILURE() << "no target for display " << id;
        return {};
    }
    // Position in the list becomes the stored number, counted from 1: {second, first, third}
    // stores second as 1, first as 2, third as 3. The map replaces what was stored before, so list
    // every display whose number matters.
    void number(const QList<quint32> &inOrder)
    {
        QVariantMap numbers;
        for (int i = 0; i < inOrder.size(); ++i)
            numbers.insert(identifier(inOrder[i]), qint64(i + 1));
        controller->defaults.setValue(QStringLiteral("displayShortcutSlots"), numbers);
    }
};

} // namespace

TEST_F(BrightnessHookUp, TargetsFollowTheDisplayNumbersAndTwinsCarryTheirNumber)
{
    // Shares the name "Right" with the second display, which makes the two twins.
    const quint32 third = platform.fakeDisplays->addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
    number({second, first, third});
    const QList<Target> targets = controller->displayBrightnessTargets();
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[0].id, second);
    // The bracketed number is the display's id, not its shortcut number: this target is number 1
    // but shows the value of second.
    EXPECT_EQ(targets[0].name, QStringLiteral("Right (%1)").arg(second));
    EXPECT_EQ(targets[1].id, first);
    EXPECT_EQ(targets[1].name, QStringLiteral("Left")) << "a name of its own stays plain";
    EXPECT_EQ(targets[2].id, third);
    EXPECT_EQ(targets[2].name, QStringLiteral("Right (%1)").arg(third));
    EXPECT_EQ(targets[2].identifier, identifier(third));

    number({third, first, second});
    EXPECT_EQ(controller->displayBrightnessTargets().first().id, third);
}

TEST_F(BrightnessHookUp, DuringARestOnlyTheUncoveredDisplayMayBeAdjusted)
{
    const Target left = target(first);
    const Target right = target(second);
    ASSERT_TRUE(controller->canAccessDisplayBrightness());
    EXPECT_TRUE(controller->canAccessDisplayBrightness(left));
    // A target whose number no longer matches its display is refused.
    Target moved = left;
    // The copy keeps the left display's identifier but takes the right one's id, so its two keys
    // name different displays.
    moved.id = second;
    EXPECT_FALSE(controller->canAccessDisplayBrightness(moved));

    // Covers only the right display. The left one stays free, which is what sets the two apart in
    // the table below.
    controller->toggleDisplayFromMenu(identifier(second));
    ASSERT_TRUE(controller->restDisplaySession.has_value());

    const struct
    {
        const char *state;
        bool verifyRestore;
        bool any, left, right;
    } cases[] = {
        {"one display rests", false, true, true, false},
        {"verification protects the rest", true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        // The setting changes within the same rest, so access has to follow its current value.
        // With it on, even the uncovered left display is refused.
        controller->defaults.setValue(QStringLiteral("verifyRestore"), c.verifyRestore);
        EXPECT_EQ(controller->canAccessDisplayBrightness(), c.any);
        EXPECT_EQ(controller->canAccessDisplayBrightness(left), c.left);
        EXPECT_EQ(controller->canAccessDisplayBrightness(right), c.right);
    }
    // Off again, so that the refusals below come from the covers and not from verification.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), false);

    // Every display resting leaves nothing to adjust.
    controller->toggleDisplayFromMenu(identifier(first));
    ASSERT_TRUE(controller->restDisplaySession.has_value());
    EXPECT_FALSE(controller->canAccessDisplayBrightness());
    EXPECT_FALSE(controller->canAccessDisplayBrightness(left));
}

TEST_F(BrightnessHookUp, OnlyDisplaysWithAnEnabledValidProfileFollowInTargetOrder)
{
    // Announces the warning for the unreadable value stored at the end of the test, so it has to
    // stand before that read.
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboAutomaticBrightnessDisplays\" could not be read; kept aside as "));
    // B, C and D each break one rule: a minimum of 0, a minimum above the maximum (50 over 40), an
    // offset of 101. E is valid but switched off. F sits on the accepted edges with minimum 1,
    // maximum 100 and offset -100.
    const QByteArray stored = R"({
        "A": {"enabled": true,  "profile": {"minimum": 10, "maximum": 70, "offset": 0}},
        "B": {"enabled": true,  "profile": {"minimum": 0,  "maximum": 70, "offset": 0}},
        "C": {"enabled": true,  "profile": {"minimum": 50, "maximum": 40, "offset": 0}},
        "D": {"enabled": true,  "profile": {"minimum": 10, "maximum": 70, "offset": 101}},
        "E": {"enabled": false, "profile": {"minimum": 10, "maximum": 70, "offset": 0}},
        "F": {"enabled": true,  "profile": {"minimum": 1,  "maximum": 100, "offset": -100}}
    })";
    controller->defaults.setValue(NimboAutomaticBrightnessMenu::kDisplaysKey, stored);
    QList<Target> targets;
    // Runs against the stored order, so F before A in the result proves that the targets set the
    // order. G has no stored entry and must drop out.
    for (const char *id : {"F", "E", "D", "C", "B", "A", "G"})
        targets.append(Target{quint32(targets.size() + 1), QString::fromLatin1(id), QString::fromLatin1(id)});
    const QList<NimboAutomaticBrightnessDriver::Follower> followers = controller->automaticBrightnessMenu().followers(targets);
    ASSERT_EQ(followers.size(), 2);
    EXPECT_EQ(followers[0].display.identifier, QStringLiteral("F"));
    EXPECT_EQ(followers[0].profile.offset, -100);
    EXPECT_EQ(followers[1].display.identifier, QStringLiteral("A"));

    controller->defaults.setValue(NimboAutomaticBrightnessMenu::kDisplaysKey, QByteArray("not json"));
    EXPECT_TRUE(controller->automaticBrightnessMenu().followers(targets).isEmpty());
}
