#include "main/cards/NimboCardDestinations.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using NimboCardDestinations::Destination;
using NimboCardDestinations::Request;
using NimboCardDestinations::compute;
using NimboCardDestinations::storedTarget;
using CardDisplay = NimboCardDestinations::Display;
using Target = NimboRestReminderDisplayTarget;

namespace {

CardDisplay covered(const QString &id, std::optional<bool> style = std::nullopt)
{
    CardDisplay d;
    d.id = id;
    d.covered = true;
    d.styleVisibility = style;
    return d;
}

CardDisplay uncovered(const QString &id)
{
    CardDisplay d;
    d.id = id;
    return d;
}

Request request(const Target &target, const QList<CardDisplay> &among, bool visible = true)
{
    Request r;
    r.target = target;
    r.among = among;
    r.globallyVisible = visible;
    r.appliesLocalVisibility = true;
    return r;
}

Destination ids(std::initializer_list<QString> list, std::optional<QString> automatic = std::nullopt)
{
    return {QSet<QString>(list), automatic};
}

} // namespace

TEST(CardDestinations, NothingCoveredGivesNothingWhateverTheTarget)
{
    for (const Target &target : {Target::automatic(), Target::restScope(), Target::allDisplays(), Target::specificDisplay("A")})
        for (bool coveredOnly : {false, true}) {
            Request r = request(target, {uncovered("A"), uncovered("B")});
            r.coveredOnly = coveredOnly;
            EXPECT_EQ(compute(r), Destination());
        }
}

TEST(CardDestinations, TargetsChooseAmongCoveredDisplays)
{
    const QList<CardDisplay> ab{covered("A"), uncovered("B")};
    EXPECT_EQ(compute(request(Target::allDisplays(), ab)), ids({"A", "B"}));
    EXPECT_EQ(compute(request(Target::restScope(), {covered("A"), covered("B"), uncovered("C")})), ids({"A", "B"}));
    // A specific eligible display that is not covered still gets the card...
    EXPECT_EQ(compute(request(Target::specificDisplay("B"), ab)), ids({"B"}));
    // ... unless only covered displays may: then the first covered one.
    Request onlyCovered = request(Target::specificDisplay("B"), ab);
    onlyCovered.coveredOnly = true;
    EXPECT_EQ(compute(onlyCovered), ids({"A"}));
    // A display that is gone, or shows the online-video cover, makes the target automatic.
    EXPECT_EQ(compute(request(Target::specificDisplay("Z"), ab)), ids({"A"}, "A"));
    CardDisplay video = covered("B");
    video.showsOnlineVideo = true;
    EXPECT_EQ(compute(request(Target::specificDisplay("B"), {covered("A"), video})), ids({"A"}, "A"));
}

TEST(CardDestinations, AutomaticChoiceStaysThenFollowsThePointer)
{
    CardDisplay b = covered("B");
    b.containsPointer = true;
    Request r = request(Target::automatic(), {covered("A"), b, covered("C")});
    r.previous = QStringLiteral("C");
    EXPECT_EQ(compute(r), ids({"C"}, "C"));
    r.among[2].covered = false;
    EXPECT_EQ(compute(r), ids({"B"}, "B"));
    r.among[1].containsPointer = false;
    EXPECT_EQ(compute(r), ids({"A"}, "A"));
}

TEST(CardDestinations, StylesForceCardsOnOrOff)
{
    // The only covered display's style hides the card.
    EXPECT_EQ(compute(request(Target::automatic(), {covered("A", false), uncovered("B")})), Destination());
    // Hidden globally, shown by a style: that display alone, not an automatic choice.
    EXPECT_EQ(compute(request(Target::automatic(), {covered("A"), covered("B", true)}, false)), ids({"B"}));
    // Rest scope: a style that hides it removes its display from the selection.
    EXPECT_EQ(compute(request(Target::restScope(), {covered("A", false), covered("B")})), ids({"B"}));
    // Styles only count when asked to.
    Request ignoring = request(Target::restScope(), {covered("A", false), covered("B")});
    ignoring.appliesLocalVisibility = false;
    EXPECT_EQ(compute(ignoring), ids({"A", "B"}));
    // The online-video cover never receives a card, not even when its style forces it on.
    CardDisplay video = covered("A", true);
    video.showsOnlineVideo = true;
    EXPECT_EQ(compute(request(Target::restScope(), {video, covered("B")}, false)), Destination());
}

TEST(CardDestinations, ScheduledOverrideRulesDisplaysWithoutAScheduledStyle)
{
    CardDisplay scheduled = covered("S", false);
    scheduled.showsScheduledStyle = true;
    Request r = request(Target::automatic(), {covered("A", false), scheduled, covered("B")});
    r.scheduledVisibility = true;
    // A and B follow the override only (A's style is ignored); S follows its style, which hides it.
    EXPECT_EQ(compute(r), ids({"A"}, "A"));
    r.scheduledVisibility = false;
    EXPECT_EQ(compute(r), Destination());
    // Each group chooses its own display; the automatic one reported is the other group's.
    r.scheduledVisibility = true;
    r.among[1].styleVisibility.reset();
    EXPECT_EQ(compute(r), ids({"A", "S"}, "A"));
}

TEST(CardDestinations, StoredTargets)
{
    auto defaults = TestSupport::freshDefaults();
    const QString mode = QStringLiteral("m"), id = QStringLiteral("d");
    EXPECT_EQ(storedTarget(*defaults, mode, id, Target::Mode::restScope), Target::restScope());
    defaults->setValue(mode, QStringLiteral("bogus"));
    EXPECT_EQ(storedTarget(*defaults, mode, id, Target::Mode::automatic), Target::automatic());
    defaults->setValue(mode, QStringLiteral("specificDisplay"));
    EXPECT_EQ(storedTarget(*defaults, mode, id, Target::Mode::restScope), Target::automatic());
    defaults->setValue(id, QStringLiteral("X"));
    EXPECT_EQ(storedTarget(*defaults, mode, id, Target::Mode::restScope), Target::specificDisplay("X"));
}
