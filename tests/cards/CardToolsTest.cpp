// The reminder delivery, card position and rest-card tools through the
// automation front end, against the controller on fake displays.
#include "notices/NoticesTestSupport.h"

#include "main/Nimbrella.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/cards/NimboOverlayCardFrame.h"
#include "main/notices/NimboReminderBackdrop.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Runs the tools inside the test process: call() hands a tool name and its arguments to the front
// end, and the tests then look at the controller and its reminder engine directly. The fixture
// begins with one fake display and cleared defaults, so the default values expected in the tests
// hold.
class CardToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the controller is built, so it cannot pick up settings left by an earlier
        // test.
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
        display = addScreen(*platform.fakeDisplays, QRect(0, 0, 1440, 900));
        controller = std::make_unique<Nimbrella>(platform, QStringList());
        // Replaced by an empty function, so that ending the program from within the controller
        // does not end the test run.
        controller->terminateProcess = [] {};
    }
    void TearDown() override
    {
        // The controller goes first, then outstanding events are handled, and the defaults are
        // cleared last, so that anything stored on the way out is removed too.
        controller.reset();
        ::settle(); // the notices tests' own: a unity batch may hold another
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    }

    NimboAutomationResult call(const QString &tool, const QByteArray &arguments = "{}")
    {
        // Text that is not valid JSON turns into an empty object without an error. A typing
        // mistake in a test's arguments therefore looks like a call without arguments.
        const QJsonObject object = QJsonDocument::fromJson(arguments).object();
        controller->automationRunning = true; // as with the server started
        return controller->automationFrontEnd().performAutomation(tool, object);
    }
    HealthReminderScheduler &engine() { return controller->healthReminders(); }
    UserDefaults &defaults() { return controller->defaults; }
    // The engine takes a complete list, so the new reminder is appended to the present ones;
    // passing it alone would drop the others. The engine's own copy is returned, and callers go on
    // with that one.
    HealthReminder added(const HealthReminder &reminder)
    {
        QList<HealthReminder> all = engine().state().reminders;
        all.append(reminder);
        engine().update(all);
        return *engine().state().reminder(reminder.id);
    }
    // The reminder must exist, as the lookup is used unchecked. The result is empty when the
    // reminder has no delivery of its own.
    std::optional<NimboReminderDelivery> ownDelivery(const QUuid &id) { return engine().state().reminder(id)->deliveryOverride(); }
    // The fixture adds a single display, so the first is the one.
    QString displayID() const { return controller->restDisplays().first().identifier; }

    // Declared before the controller, which is built on it, so that it is also destroyed after it.
    NoticesTestPlatform platform;
    std::unique_ptr<Nimbrella> controller;
    quint32 display = 0;
};

// Puts an identifier in place of the capital letters ID. The replacement respects letter case, so
// the key reminder_id stays as it is, but the form must not contain a capital ID anywhere else.
QByteArray withID(const char *form, const QUuid &id)
{
    return QByteArray(form).replace("ID", uuidText(id).toLatin1());
}

} // namespace

TEST_F(CardToolsTest, DeliveryGoesToBothCategoriesOneCategoryOrOneCustomReminder)
{
    const HealthReminder custom = added(customReminder(QStringLiteral("Water")));
    // The new reminder was appended, so the first entry is still one the engine brought along. The
    // check below makes sure, since the refusals need a reminder that exists but is not custom.
    const QUuid builtIn = engine().state().reminders.first().id;
    ASSERT_FALSE(engine().state().reminders.first().isCustom());

    // Both categories: the custom reminders carry the choice as their own.
    const NimboAutomationResult both = call("set_reminder_delivery", R"({"delivery":"screenOverlay"})");
    ASSERT_TRUE(both.isSuccess()) << both.code().toStdString();
    EXPECT_EQ(both.result().value("delivery"), "screenOverlay");
    // With neither a category nor an identifier the call covers both categories, and the answer
    // lists them both.
    EXPECT_EQ(both.result().value("deliveries").toObject(),
              (QJsonObject{{"health", "screenOverlay"}, {"custom", "screenOverlay"}}));
    EXPECT_EQ(ownDelivery(custom.id), NimboReminderDelivery::screenOverlay);

    // The health category leaves the custom reminders alone.
    const NimboAutomationResult health = call("set_reminder_delivery", R"({"delivery":"floatingWindow","category":"health"})");
    ASSERT_TRUE(health.isSuccess());
    // A call for one category still answers with both, so the caller sees that custom kept
    // screenOverlay.
    EXPECT_EQ(health.result().value("deliveries").toObject(),
              (QJsonObject{{"health", "floatingWindow"}, {"custom", "screenOverlay"}}));
    EXPECT_EQ(ownDelivery(custom.id), NimboReminderDelivery::screenOverlay);

    // One custom reminder, named in any letter case, answers in upper case.
    const NimboAutomationResult one =
        call("set_reminder_delivery",
             QByteArray(R"({"delivery":"systemNotification","reminder_id":")") + uuidText(custom.id).toLower().toLatin1() + R"("})");
    ASSERT_TRUE(one.isSuccess()) << one.code().toStdString();
    // The call for a single reminder answers with its identifier instead of the two categories.
    EXPECT_EQ(one.result(), (QJsonObject{{"delivery", "systemNotification"}, {"reminder_id", uuidText(custom.id)}}));
    EXPECT_EQ(ownDelivery(custom.id), NimboReminderDelivery::systemNotification);
    // The choice is stored with the one reminder; the category it belongs to keeps its own value.
    EXPECT_EQ(engine().deliveries().custom, NimboReminderDelivery::screenOverlay);

    // Refusals, each changing nothing.
    struct Case
    {
        QByteArray arguments;
        const char *code;
    };
    // A built-in reminder is refused with the same code as an identifier that matches nothing.
    // Text that is no identifier is invalid instead, and so is naming a category together with an
    // identifier. A null is not taken as a missing field: it is refused, although leaving the
    // field out is allowed.
    const Case refused[] = {
        {withID(R"({"delivery":"floatingWindow","reminder_id":"ID"})", builtIn), "custom_reminder_not_found"},
        {withID(R"({"delivery":"floatingWindow","reminder_id":"ID"})", QUuid::createUuid()), "custom_reminder_not_found"},
        {withID(R"({"delivery":"floatingWindow","category":"custom","reminder_id":"ID"})", custom.id), "invalid_arguments"},
        {R"({"delivery":"floatingWindow","reminder_id":"not-a-uuid"})", "invalid_arguments"},
        {R"({"delivery":"floatingWindow","reminder_id":null})", "invalid_arguments"},
        {R"({"delivery":"floatingWindow","category":"work"})", "invalid_arguments"},
        {R"({"delivery":"floatingWindow","category":null})", "invalid_arguments"},
        {R"({"delivery":"banner"})", "invalid_arguments"},
        {R"({"category":"health"})", "invalid_arguments"},
    };
    for (const Case &c : refused) {
        const NimboAutomationResult r = call("set_reminder_delivery", c.arguments);
        EXPECT_EQ(r.code(), QString::fromLatin1(c.code)) << c.arguments.constData();
    }
    EXPECT_EQ(call("set_reminder_delivery", withID(R"({"delivery":"floatingWindow","reminder_id":"ID"})", builtIn)).message(),
              "Choose a custom reminder ID from list_reminders.");
    // The refused calls mostly asked for floatingWindow, while the custom category stands at
    // screenOverlay and the one reminder at systemNotification, so a refusal that stored something
    // for them would show below.
    EXPECT_EQ(engine().deliveries().health, NimboReminderDelivery::floatingWindow);
    EXPECT_EQ(engine().deliveries().custom, NimboReminderDelivery::screenOverlay);
    EXPECT_EQ(ownDelivery(custom.id), NimboReminderDelivery::systemNotification);
}

TEST_F(CardToolsTest, BackdropAnswersThePercentagesInForce)
{
    // The custom percentages start at 72 and 0. Choosing strongBlur answers 54 and 85 as those in
    // force and leaves the custom pair alone. Custom with 40 and 30 stores both, and custom
    // without numbers uses them again. The values 140 and -1 are replaced by the defaults 72 and
    // 0, not moved to the nearest limit, which would have made 140 into 100.
    struct Case
    {
        const char *arguments;
        bool reduce;
        // dim_percent and blur_percent are what is shown now; the two custom_ fields are what is
        // stored for the custom effect. They differ in the reduced transparency case, where the
        // shown blur is 0 and the stored one remains 30.
        QJsonObject answer;
    };
    // Each case follows the one before: the stored custom percentages carry on.
    const Case cases[] = {
        {R"({"effect":"strongBlur"})", false,
         {{"effect", "strongBlur"}, {"effective_effect", "strongBlur"}, {"dim_percent", 54}, {"blur_percent", 85},
          {"custom_dim_percent", 72}, {"custom_blur_percent", 0}}},
        {R"({"effect":"custom","dim_percent":40,"blur_percent":30})", false,
         {{"effect", "custom"}, {"effective_effect", "custom"}, {"dim_percent", 40}, {"blur_percent", 30},
          {"custom_dim_percent", 40}, {"custom_blur_percent", 30}}},
        {R"({"effect":"custom"})", false,
         {{"effect", "custom"}, {"effective_effect", "custom"}, {"dim_percent", 40}, {"blur_percent", 30},
          {"custom_dim_percent", 40}, {"custom_blur_percent", 30}}},
        // Reduced transparency: no blur, whatever was asked.
        {R"({"effect":"custom","dim_percent":40})", true,
         {{"effect", "custom"}, {"effective_effect", "dimOnly"}, {"dim_percent", 40}, {"blur_percent", 0},
          {"custom_dim_percent", 40}, {"custom_blur_percent", 30}}},
        // Out of range (only a caller past the catalogue can send it): the defaults.
        {R"({"effect":"custom","dim_percent":140,"blur_percent":-1})", false,
         {{"effect", "custom"}, {"effective_effect", "custom"}, {"dim_percent", 72}, {"blur_percent", 0},
          {"custom_dim_percent", 72}, {"custom_blur_percent", 0}}},
    };
    for (const Case &c : cases) {
        // Set before each call, so the reduced transparency of one case is taken back for the
        // next.
        platform.fakeAccessibility->set(c.reduce, false);
        const NimboAutomationResult r = call("set_reminder_backdrop", c.arguments);
        ASSERT_TRUE(r.isSuccess()) << c.arguments;
        EXPECT_EQ(r.result(), c.answer) << c.arguments;
    }
    // The controller has to hold the replaced values as well, not just report them in the answer.
    EXPECT_EQ(controller->reminderBackdrop(), (NimboReminderBackdrop{NimboReminderBackdropEffect::custom, 72, 0}));

    // Percentages belong to the custom effect, even as null.
    call("set_reminder_backdrop", R"({"effect":"custom","dim_percent":35})");
    for (const char *arguments : {R"({"effect":"softBlur","dim_percent":null})", R"({"effect":"dimOnly","blur_percent":10})",
                                  R"({"effect":"glass"})", R"({"dim_percent":10})"})
        EXPECT_EQ(call("set_reminder_backdrop", arguments).code(), "invalid_arguments") << arguments;
    EXPECT_EQ(controller->reminderBackdrop(), (NimboReminderBackdrop{NimboReminderBackdropEffect::custom, 35, 0}));
}

TEST_F(CardToolsTest, RestCardCornerAndDisplaysAreStored)
{
    const NimboAutomationResult corner = call("set_rest_reminder_position", R"({"position":"bottomLeft"})");
    ASSERT_TRUE(corner.isSuccess());
    EXPECT_EQ(corner.result(), (QJsonObject{{"position", "bottomLeft"}}));
    EXPECT_EQ(controller->restReminderPosition(), NimboRestReminderPosition::bottomLeft);
    // The names custom and bottomCenter are valid for the overlay cards but not for this card,
    // which takes corners. A number is refused as well, even if it could be read as an index.
    for (const char *arguments : {R"({"position":"custom"})", R"({"position":"bottomCenter"})", R"({"position":2})", "{}"})
        EXPECT_EQ(call("set_rest_reminder_position", arguments).code(), "invalid_arguments") << arguments;
    EXPECT_EQ(controller->restReminderPosition(), NimboRestReminderPosition::bottomLeft);

    const QByteArray specific = QByteArray(R"({"mode":"specificDisplay","display_id":")") + displayID().toUtf8() + R"("})";
    const NimboAutomationResult one = call("set_rest_reminder_displays", specific);
    ASSERT_TRUE(one.isSuccess()) << one.code().toStdString();
    EXPECT_EQ(one.result(), (QJsonObject{{"mode", "specificDisplay"}, {"display_id", displayID()}}));
    EXPECT_EQ(controller->restReminderDisplayTarget(), NimboRestReminderDisplayTarget::specificDisplay(displayID()));

    struct Case
    {
        const char *arguments, *code;
    };
    // Only an identifier given as text with specificDisplay is looked up, so only that case can
    // end in unknown_display. A missing or numeric one is invalid. With the other modes the mere
    // presence of display_id is refused, be it null or an unknown name.
    const Case refused[] = {
        {R"({"mode":"specificDisplay","display_id":"gone"})", "unknown_display"},
        {R"({"mode":"specificDisplay"})", "invalid_arguments"},
        {R"({"mode":"specificDisplay","display_id":7})", "invalid_arguments"},
        {R"({"mode":"restScope","display_id":null})", "invalid_arguments"},
        {R"({"mode":"allDisplays","display_id":"gone"})", "invalid_arguments"},
        {R"({"mode":"everywhere"})", "invalid_arguments"},
    };
    for (const Case &c : refused)
        EXPECT_EQ(call("set_rest_reminder_displays", c.arguments).code(), QString::fromLatin1(c.code)) << c.arguments;
    EXPECT_EQ(call("set_rest_reminder_displays", R"({"mode":"specificDisplay","display_id":"gone"})").message(),
              "Choose a connected display ID from list_rest_displays.");
    // The display stored before the refusals is still the target.
    EXPECT_EQ(controller->restReminderDisplayTarget(), NimboRestReminderDisplayTarget::specificDisplay(displayID()));

    // Going on from specificDisplay shows that the other modes let go of the chosen display.
    for (const char *mode : {"automatic", "restScope", "allDisplays"}) {
        const NimboAutomationResult r = call("set_rest_reminder_displays", QByteArray(R"({"mode":")") + mode + R"("})");
        ASSERT_TRUE(r.isSuccess()) << mode;
        // A default-made QJsonValue is null, so the field has to be present and null; an answer
        // without it would not be equal.
        EXPECT_EQ(r.result(), (QJsonObject{{"mode", mode}, {"display_id", QJsonValue()}}));
        EXPECT_EQ(NimboRestReminderDisplayTarget::rawValue(controller->restReminderDisplayTarget().mode), mode);
    }
}

TEST_F(CardToolsTest, OverlayCardPositionTakesAPointOnlyForCustom)
{
    using Card = Nimbrella::OverlayCard;
    const NimboAutomationResult corner = call("set_overlay_card_position", R"({"card":"player","position":"bottomCenter"})");
    ASSERT_TRUE(corner.isSuccess());
    EXPECT_EQ(corner.result(), (QJsonObject{{"card", "player"}, {"position", "bottomCenter"}}));
    EXPECT_EQ(controller->overlayCardPosition(Card::player), NimboOverlayCardPosition::bottomCenter);
    // The two cards are stored separately: moving the player leaves the agenda at its default.
    EXPECT_EQ(controller->overlayCardPosition(Card::agenda), NimboOverlayCardPosition::topRight);

    // The limits 0 and 1 themselves are accepted.
    ASSERT_TRUE(call("set_overlay_card_position", R"({"card":"agenda","position":"custom","x":0,"y":1})").isSuccess());
    EXPECT_EQ(controller->overlayCardPosition(Card::agenda), NimboOverlayCardPosition::custom);
    EXPECT_EQ(controller->currentCustomPoint(Card::agenda), QPointF(0, 1));
    // Custom without a point keeps the point stored before.
    ASSERT_TRUE(call("set_overlay_card_position", R"({"card":"agenda","position":"topLeft"})").isSuccess());
    // The detour through topLeft matters: it shows that a corner does not erase the stored point,
    // which repeating custom alone would not.
    ASSERT_TRUE(call("set_overlay_card_position", R"({"card":"agenda","position":"custom"})").isSuccess());
    EXPECT_EQ(controller->currentCustomPoint(Card::agenda), QPointF(0, 1));

    // A point outside 0 to 1 is refused here, where the controller's setOverlayCardPoint would
    // clamp it. Other refusals are half a point, a coordinate given as text, and a coordinate sent
    // with a corner, even as null. The clock is no card this tool can place.
    for (const char *arguments : {
             R"({"card":"agenda","position":"custom","x":1.5,"y":0.5})",
             R"({"card":"agenda","position":"custom","x":0.5,"y":-0.01})",
             R"({"card":"agenda","position":"custom","x":0.5})",
             R"({"card":"agenda","position":"custom","x":0.5,"y":"0.5"})",
             R"({"card":"agenda","position":"topLeft","x":0.5,"y":0.5})",
             R"({"card":"agenda","position":"topLeft","y":null})",
             R"({"card":"clock","position":"topLeft"})",
             R"({"card":"agenda","position":"middle"})",
             R"({"position":"topLeft"})",
         })
        EXPECT_EQ(call("set_overlay_card_position", arguments).code(), "invalid_arguments") << arguments;
    EXPECT_EQ(controller->overlayCardPosition(Card::agenda), NimboOverlayCardPosition::custom);
    // The refused calls included valid halves such as x 0.5, so an unchanged (0, 1) shows that no
    // part of a refused point was stored.
    EXPECT_EQ(controller->currentCustomPoint(Card::agenda), QPointF(0, 1));
}

TEST_F(CardToolsTest, WaitingRestCardsAreListedAndDismissed)
{
    // Both reminders get their own delivery before they are added, so the test does not depend on
    // what the custom category is set to.
    HealthReminder water = customReminder(QStringLiteral("Water"));
    water.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
    HealthReminder stretch = customReminder(QStringLiteral("Stretch"));
    stretch.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
    water = added(water);
    stretch = added(stretch);
    controller->toggleCover();
    // The covers have to be up first: the reminders presented next are expected to queue as cards
    // of this rest.
    ASSERT_TRUE(controller->hasRestSession());
    ASSERT_TRUE(controller->presentDueReminder(water));
    ASSERT_TRUE(controller->presentDueReminder(stretch));
    ASSERT_EQ(controller->queuedNimboReminders.size(), 2);

    const NimboAutomationResult full = call("list_pending_rest_reminders");
    ASSERT_TRUE(full.isSuccess());
    // The list keeps the order in which the reminders were presented, Water before Stretch.
    EXPECT_EQ(full.result().value("reminders").toArray(),
              (QJsonArray{QJsonObject{{"id", uuidText(water.id)}, {"title", "Water"}},
                          QJsonObject{{"id", uuidText(stretch.id)}, {"title", "Stretch"}}}));
    // A summary shows no titles.
    defaults().setValue(QStringLiteral("nimboReminderVisibility"), QStringLiteral("summary"));
    // The title field is left out altogether, not sent as an empty text; the identifiers remain,
    // so the cards can still be dismissed.
    EXPECT_EQ(call("list_pending_rest_reminders").result().value("reminders").toArray(),
              (QJsonArray{QJsonObject{{"id", uuidText(water.id)}}, QJsonObject{{"id", uuidText(stretch.id)}}}));

    // Malformed or unknown identifiers name no card.
    for (const QByteArray &arguments : {QByteArray(R"({"reminder_id":"water"})"), QByteArray(R"({"reminder_id":12})"),
                                        withID(R"({"reminder_id":"ID"})", QUuid::createUuid())}) {
        // Malformed text, a number and an unknown identifier get the same code here, whereas
        // set_reminder_delivery answers malformed text with invalid_arguments. None of them may
        // fall back to the front card, which is what a call without an identifier takes.
        const NimboAutomationResult r = call("dismiss_rest_reminder", arguments);
        EXPECT_EQ(r.code(), "no_active_reminder") << arguments.constData();
        EXPECT_EQ(r.message(), "No pending rest reminder matches that ID.");
    }
    EXPECT_EQ(controller->queuedNimboReminders.size(), 2);

    // Names the second card on purpose: a tool that ignored the identifier and took the first
    // would leave the wrong reminder behind.
    const NimboAutomationResult named = call("dismiss_rest_reminder", withID(R"({"reminder_id":"ID"})", stretch.id));
    ASSERT_TRUE(named.isSuccess());
    EXPECT_EQ(named.result(), (QJsonObject{{"dismissed", uuidText(stretch.id)}}));
    ASSERT_EQ(controller->queuedNimboReminders.size(), 1);
    EXPECT_EQ(controller->queuedNimboReminders.first().id, water.id);
}

TEST_F(CardToolsTest, DismissingWithoutAnIDTakesTheFrontCardButNotInAPreview)
{
    HealthReminder water = customReminder(QStringLiteral("Water"));
    water.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
    water = added(water);
    controller->toggleCover();
    ASSERT_TRUE(controller->presentDueReminder(water));
    ::settle();
    // The card in front is known after the events have been handled; without one the first refusal
    // below would prove nothing about the preview.
    ASSERT_TRUE(controller->foregroundRestReminder());

    // While the flag is set, the queued card is real but does not count as the one in front, so
    // the call is refused and the queue keeps it. Once the flag is cleared, the same call
    // succeeds.
    controller->coverLook.previewsReminder = true;
    EXPECT_EQ(call("dismiss_rest_reminder").code(), "no_active_reminder");
    controller->coverLook.previewsReminder = false;
    EXPECT_EQ(controller->queuedNimboReminders.size(), 1);

    const NimboAutomationResult front = call("dismiss_rest_reminder");
    ASSERT_TRUE(front.isSuccess()) << front.code().toStdString();
    EXPECT_EQ(front.result().value("dismissed"), uuidText(water.id));
    EXPECT_TRUE(controller->queuedNimboReminders.isEmpty());
    // With the queue empty there is no front card left, so a second call is refused instead of
    // succeeding without effect.
    EXPECT_EQ(call("dismiss_rest_reminder").code(), "no_active_reminder");
}

// A reminder on a rest card is presented as much as a desktop notice: the
// front card is the one snoozed without an id, one named by its id can be
// skipped for today, and either tool takes the card off the covers.
TEST_F(CardToolsTest, RemindersOnRestCardsCanBeSnoozedAndSkipped)
{
    HealthReminder water = added(customReminder(QStringLiteral("Water")));
    HealthReminder stretch = added(customReminder(QStringLiteral("Stretch")));
    controller->toggleCover();
    ASSERT_TRUE(controller->presentDueReminder(water));
    ASSERT_TRUE(controller->presentDueReminder(stretch));
    ::settle();
    // The test takes the front card from the controller and does not assume which of the two it
    // is; the other one follows from it.
    const std::optional<HealthReminder> front = controller->foregroundRestReminder();
    ASSERT_TRUE(front);
    const QUuid other = front->id == water.id ? stretch.id : water.id;

    const NimboAutomationResult snoozed = call("snooze_reminder");
    ASSERT_TRUE(snoozed.isSuccess()) << snoozed.message().toStdString();
    // The answer names the reminder that was snoozed, which is how a caller who gave no identifier
    // learns which one it was.
    EXPECT_EQ(snoozed.result().value("id").toString(), uuidText(front->id));
    ASSERT_EQ(controller->queuedNimboReminders.size(), 1);
    // Checking the identifier as well as the count shows that the snoozed card left and not its
    // neighbour.
    EXPECT_EQ(controller->queuedNimboReminders.first().id, other);

    // Named by its identifier, although it is by now the single card in the queue, so that this
    // way of choosing is covered too.
    const NimboAutomationResult skipped = call("skip_reminder_today", withID(R"({"reminder_id":"ID"})", other));
    ASSERT_TRUE(skipped.isSuccess()) << skipped.message().toStdString();
    EXPECT_EQ(skipped.result(), (QJsonObject{{"id", uuidText(other)}, {"skipped_today", true}}));
    EXPECT_TRUE(controller->queuedNimboReminders.isEmpty());
    // The snoozed reminder is no longer presented and does not count as active, so there is
    // nothing to snooze a second time.
    EXPECT_EQ(call("snooze_reminder").code(), "no_active_reminder");
}
